/*
 * Offers a file to a nick and streams it. dcc_send_thread opens a listener on a port the system
 * chooses, checks that the path is a regular file, sends the offer through the server connection,
 * waits for the peer within the configured timeout, and then hands the file to dcc_send_blocks,
 * which alternates one block out with one acknowledgement read. Each stage reports to the status
 * dialog through post_item, and most failures also print a line in the general window. The
 * listener and the data socket are lent to a DccCancel, so another thread can break any blocking
 * step. start_dcc_send and auto_dcc_send copy their inputs into a DccSendJob, so the thread owns
 * its values.
 */
#include "dcc/dcc_send.h"

#include <cinttypes>
#include <filesystem>
#include <vector>

#include "common/text.h"
#include "conversation/output.h"
#include "conversation/registry.h"
#include "dcc/dcc_common.h"
#include "irc/connection.h"
#include "irc/dcc_offer.h"
#include "irc/interpreter.h"

namespace {

void print_outcome(const DccSendJob& job, const std::string& name, const std::string& outcome) {
  print_msg(1, nick_corr_head.load(),
            strfmt("DCC SEND %s file %s %s\n", job.nick.c_str(), name.c_str(), outcome.c_str()));
}

// The size of a file that can be sent; nothing when the path names no
// regular file (a directory, a device, nothing at all).
bool regular_file_size(const std::string& path, std::int64_t* size) {
  std::error_code ec;
  // The error_code overloads do not throw: any filesystem error counts as no sendable file.
  if (!std::filesystem::is_regular_file(path, ec) || ec) return false;
  const auto bytes = std::filesystem::file_size(path, ec);
  if (ec) return false;
  *size = static_cast<std::int64_t>(bytes);
  return true;
}

void send_offer(const DccSendJob& job, const std::string& name, std::uint16_t port,
                std::int64_t size) {
  const std::uint32_t addr = dcc_local_addr();
  nick_corr* general = nick_corr_head.load();
  // The NOTICE shows the address in readable form. The PRIVMSG is the CTCP request, framed by byte
  // 1 on both sides, with the address as one decimal number. Example: port 5000 and size 1234 end
  // the request with "5000 1234".
  write_to_server(general, strfmt("/NOTICE %s :DCC SEND %s %s", job.nick.c_str(),
                                  addr_to_text(addr).c_str(), name.c_str()));
  write_to_server(general, strfmt("/PRIVMSG %s :%cDCC SEND %s %" PRIu32 " %u %" PRId64 "%c\r\n",
                                  job.nick.c_str(), 1, name.c_str(), addr,
                                  static_cast<unsigned>(port), size, 1));
}

}  // namespace

bool dcc_send_blocks(std::FILE* file, std::size_t block_size, const DccSendStream& io) {
  // 64 bits: the acknowledgements carry only the low 32, but the count of
  // a file over 4 GiB must not wrap.
  std::int64_t total = 0;
  std::vector<char> block(block_size);
  char ack[kDccAckMax];
  for (;;) {
    // The last block may be shorter than block_size; got is 0 at end of file, and the loop ends
    // there with true.
    const std::size_t got = std::fread(block.data(), 1, block.size(), file);
    if (got == 0) return true;
    io.send(block.data(), got);
    total += static_cast<std::int64_t>(got);
    // The next block waits for this receive. A closed or failed connection returns 0 or less and
    // ends the send as failed.
    if (io.receive(ack, sizeof ack) <= 0) return false;
    io.progress(total);
  }
}

void dcc_send_thread(DccSendJob job) {
  const HWND stat = job.stat;
  // Without a cancel from the caller, a local one still takes the sockets, so attach and cancelled
  // behave the same either way.
  const auto cancel = job.cancel != nullptr ? job.cancel : std::make_shared<DccCancel>();
  const int block_size = dcc_block_size();
  const std::string name = dcc_shown_name(job.path);
  post_item(stat, kStatFile, name);
  post_item(stat, kStatNick, job.nick);

  SocketGuard listener(sock_create());
  if (listener.get() <= 0) {
    post_item(stat, kStatNick, "Socket Failed");
    psock_errno("Socket()");
    return;
  }
  cancel->attach(listener.get());
  // Port 0 lets the system pick a free port, which is read back below for the offer.
  if (sock_bind(listener.get(), 0, 0) != 0) {
    post_item(stat, kStatNick, "Bind Failed");
    psock_errno("Bind()");
    return;
  }
  std::uint16_t port = 0;
  if (sock_local_addr(listener.get(), nullptr, &port) != 0) psock_errno("getsockname()");
  // A backlog of one: only a single peer is expected.
  if (sock_listen(listener.get(), 1) != 0) {
    post_item(stat, kStatNick, "Listen Failed");
    psock_errno("Listen()");
    return;
  }

  std::int64_t size = 0;
  // The file is checked before the offer goes out, so a path that is not a regular file is never
  // offered.
  if (!regular_file_size(job.path, &size)) {
    post_item(stat, kStatState, "Open Error");
    print_outcome(job, name, "failed file open error");
    return;
  }
  post_item(stat, kStatSize, strfmt("%" PRId64, size));
  // Without a server the offer never leaves (the interpreter says so), and
  // a listener nobody was told about would only hold its port.
  const bool offered = read_thread_id.load() != 0;
  send_offer(job, name, port, size);
  if (!offered) {
    post_item(stat, kStatState, "Failed Connect");
    print_outcome(job, name, "failed, not connected to a server");
    return;
  }

  post_item(stat, kStatState, "Pending Connect");
  const int timeout = dcc_timeout_seconds();
  // The limit is in milliseconds: 300 seconds gives 300000. A result of 0 means the time passed,
  // and below 0 means an error, as the branches below tell apart.
  SocketGuard data(sock_accept_within(listener.get(), timeout * 1000));
  if (data.get() <= 0) {
    // A cancel shuts the listener down, so the accept fails, and the flag decides which state is
    // shown.
    post_item(stat, kStatState, cancel->cancelled() ? "Cancelled" : "Failed Connect");
    if (cancel->cancelled()) {
      print_outcome(job, name, "cancelled");
    } else if (data.get() == 0) {
      print_outcome(job, name, dcc_timeout_outcome(timeout));
    } else {
      psock_errno("Accept()");
      print_outcome(job, name, "failed connection error");
    }
    return;
  }
  // Lent so that a cancel also ends a send or receive blocked on the peer.
  cancel->attach(data.get());
  post_item(stat, kStatState, "Complete Connect");
  // A block that leaves in two segments would otherwise wait for the
  // peer's delayed acknowledgement, about 40 ms a block.
  sock_set_nodelay(data.get());

  FileHandle file = open_transfer_file(job.path, "rb");
  if (!file) {
    post_item(stat, kStatState, "Open Error");
    print_outcome(job, name, "failed file open error");
    return;
  }

  const SOCKET sock = data.get();
  TransferProgress progress(stat, kStatState);
  // The socket is captured by value. progress is captured by reference and lives until this
  // function returns, after the stream is done.
  const bool sent = dcc_send_blocks(
      file.get(), static_cast<std::size_t>(block_size),
      DccSendStream{
          [sock](const char* bytes, std::size_t len) { return sock_send(sock, bytes, len); },
          [sock](char* buffer, std::size_t len) { return sock_recv(sock, buffer, len); },
          [&progress](std::int64_t total) { progress.update(total); }});
  if (!sent) {
    const bool cancelled = cancel->cancelled();
    post_item(stat, kStatState, cancelled ? "Cancelled" : "Send/Recv Error");
    print_outcome(job, name, cancelled ? "cancelled" : "failed send/recv error");
    return;
  }
  progress.finish();
  post_item(stat, kStatButton, "Complete");
  print_outcome(job, name, "is complete");
}

int start_dcc_send(DccSendJob job) {
  // Cut once here, so the status dialog and the outcome lines show the same nick.
  job.nick.assign(cut_field(job.nick));
  return start_dcc_thread([job = std::move(job)] { dcc_send_thread(job); });
}

int auto_dcc_send(std::string_view nick, std::string_view file) {
  // The slot is what the next send dialog offers to; the transfer itself
  // takes its own copies.
  dccTempNick.set(cut_field(nick));
  DccSendJob job;
  job.nick.assign(cut_field(nick));
  // The path is cut to kDccPathMax bytes on a UTF-8 boundary.
  job.path.assign(cut_utf8(file, kDccPathMax));
  const int id = start_dcc_send(std::move(job));
  // The command is echoed as typed, uncut, and whether or not a thread was started.
  print_user_msg(1, nick_corr_head.load(),
                 strfmt("DCC SEND %.*s file %.*s\n", static_cast<int>(nick.size()), nick.data(),
                        static_cast<int>(file.size()), file.data()));
  return id;
}

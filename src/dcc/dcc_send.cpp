#include "dcc/dcc_send.h"

#include <cinttypes>
#include <filesystem>
#include <vector>

#include "common/text.h"
#include "conversation/output.h"
#include "conversation/registry.h"
#include "dcc/dcc_common.h"
#include "irc/dcc_offer.h"
#include "irc/interpreter.h"

namespace {

void print_outcome(const DccSendJob& job, const std::string& name, const char* outcome) {
  print_msg(1, nick_corr_head.load(),
            strfmt("DCC SEND %s file %s %s\n", job.nick.c_str(), name.c_str(), outcome));
}

// The size of a file that can be sent; nothing when the path names no
// regular file (a directory, a device, nothing at all).
bool regular_file_size(const std::string& path, std::int64_t* size) {
  std::error_code ec;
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
    const std::size_t got = std::fread(block.data(), 1, block.size(), file);
    if (got == 0) return true;
    io.send(block.data(), got);
    total += static_cast<std::int64_t>(got);
    if (io.receive(ack, sizeof ack) <= 0) return false;
    io.progress(total);
  }
}

void dcc_send_thread(DccSendJob job) {
  const HWND stat = job.stat;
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
  if (sock_bind(listener.get(), 0, 0) != 0) {
    post_item(stat, kStatNick, "Bind Failed");
    psock_errno("Bind()");
    return;
  }
  std::uint16_t port = 0;
  if (sock_local_addr(listener.get(), nullptr, &port) != 0) psock_errno("getsockname()");
  if (sock_listen(listener.get(), 1) != 0) {
    post_item(stat, kStatNick, "Listen Failed");
    psock_errno("Listen()");
    return;
  }

  std::int64_t size = 0;
  if (!regular_file_size(job.path, &size)) {
    post_item(stat, kStatState, "Open Error");
    print_outcome(job, name, "failed file open error");
    return;
  }
  post_item(stat, kStatSize, strfmt("%" PRId64, size));
  send_offer(job, name, port, size);

  post_item(stat, kStatState, "Pending Connect");
  SocketGuard data(sock_accept(listener.get()));
  if (data.get() <= 0) {
    post_item(stat, kStatState, "Failed Connect");
    psock_errno("Accept()");
    print_outcome(job, name, "failed connection error");
    return;
  }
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
  const bool sent = dcc_send_blocks(
      file.get(), static_cast<std::size_t>(block_size),
      DccSendStream{
          [sock](const char* bytes, std::size_t len) { return sock_send(sock, bytes, len); },
          [sock](char* buffer, std::size_t len) { return sock_recv(sock, buffer, len); },
          [&progress](std::int64_t total) { progress.update(total); }});
  if (!sent) {
    post_item(stat, kStatState, "Send/Recv Error");
    print_outcome(job, name, "failed send/recv error");
    return;
  }
  progress.finish();
  post_item(stat, kStatButton, "Complete");
  print_outcome(job, name, "is complete");
}

int start_dcc_send() {
  DccSendJob job;
  job.nick.assign(cut_field(dccTempNick.get()));
  job.path = dccTempFile.get();
  job.stat = hwndTempStat.load();
  return start_dcc_thread([job = std::move(job)] { dcc_send_thread(job); });
}

int auto_dcc_send(std::string_view nick, std::string_view file) {
  dccTempNick.set(cut_field(nick));
  dccTempFile.set(cut_utf8(file, kDccPathMax));
  hwndTempStat = 0;
  const int id = start_dcc_send();
  print_user_msg(1, nick_corr_head.load(),
                 strfmt("DCC SEND %.*s file %.*s\n", static_cast<int>(nick.size()), nick.data(),
                        static_cast<int>(file.size()), file.data()));
  return id;
}

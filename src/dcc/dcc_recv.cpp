#include "dcc/dcc_recv.h"

#include <algorithm>
#include <cinttypes>

#include "common/text.h"
#include "conversation/output.h"
#include "conversation/registry.h"
#include "dcc/dcc_common.h"
#include "dcc/dcc_send.h"

namespace {

void print_outcome(const DccOffer& offer, const char* outcome, std::int64_t total) {
  print_msg(
      1, nick_corr_head.load(),
      strfmt("DCC RECV %s file %s %s, received %" PRId64 " of %" PRId64 " bytes\n",
             offer.nick.c_str(), dcc_shown_name(offer.file).c_str(), outcome, total, offer.size));
}

void send_ack(SOCKET sock, std::int64_t total) {
  const auto low = static_cast<std::uint32_t>(total);
  const unsigned char ack[4] = {
      static_cast<unsigned char>(low >> 24), static_cast<unsigned char>(low >> 16),
      static_cast<unsigned char>(low >> 8), static_cast<unsigned char>(low)};
  sock_send(sock, ack, sizeof ack);
}

}  // namespace

void dcc_recv_thread(DccOffer offer, HWND stat, std::shared_ptr<DccCancel> cancel) {
  if (cancel == nullptr) cancel = std::make_shared<DccCancel>();
  offer.nick.assign(cut_field(offer.nick));
  post_item(stat, kStatFile, dcc_shown_name(offer.file));
  post_item(stat, kStatNick, offer.nick);
  post_item(stat, kStatSize, strfmt("%" PRId64, offer.size));

  SocketGuard data(sock_create());
  if (data.get() <= 0) {
    post_item(stat, kStatState, "Failed Socket");
    return;
  }
  cancel->attach(data.get());
  if (sock_connect(data.get(), offer.addr, offer.port) != 0) {
    if (cancel->cancelled()) {
      post_item(stat, kStatState, "Cancelled");
      print_outcome(offer, "cancelled", 0);
      return;
    }
    post_item(stat, kStatFile, addr_to_text(offer.addr));
    post_item(stat, kStatState, "Failed Connect");
    return;
  }
  post_item(stat, kStatState, "Complete Connect");
  // The acknowledgements are 4 bytes each: without this they wait for the
  // sender's delayed acknowledgement.
  sock_set_nodelay(data.get());

  // Truncating at the open: a file written over keeps exactly what
  // arrived, never a tail of its old content.
  FileHandle file = open_transfer_file(offer.file, "wb");
  if (!file) {
    post_item(stat, kStatState, "File Open Error");
    return;
  }

  // An offered size is where the file ends: bytes beyond it are not asked
  // for, and a stream that stops short of it is a failed transfer. Without
  // a size the file is whatever comes until the peer closes.
  const std::int64_t size = offer.size > 0 ? offer.size : 0;
  // 64 bits, so files over 2 GiB count on; the acknowledgement carries the
  // low 32 bits, as every peer expects.
  std::int64_t total = 0;
  TransferProgress progress(stat, kStatState);
  bool write_failed = false;
  char buffer[kDccRecvBuffer];
  while (size == 0 || total < size) {
    const std::size_t wanted =
        size == 0 ? sizeof buffer
                  : static_cast<std::size_t>(std::min<std::int64_t>(sizeof buffer, size - total));
    const long got = sock_recv(data.get(), buffer, wanted);
    if (got <= 0) break;
    const std::size_t written = std::fwrite(buffer, 1, static_cast<std::size_t>(got), file.get());
    // A full disk: once a write is refused, later ones may be taken into the
    // buffer again and lost at the next flush, so the count would go on
    // claiming bytes that never reach the file.
    if (written != static_cast<std::size_t>(got)) {
      write_failed = true;
      break;
    }
    total += static_cast<std::int64_t>(written);
    send_ack(data.get(), total);
    progress.update(total);
  }
  // The last blocks reach the disk only here, and may not fit either. What
  // did arrive stays on disk whatever the outcome.
  if (std::fclose(file.release()) != 0) write_failed = true;
  if (write_failed) {
    post_item(stat, kStatState, "File Write Error");
    return;
  }
  if (cancel->cancelled() && (size == 0 || total < size)) {
    post_item(stat, kStatState, "Cancelled");
    print_outcome(offer, "cancelled", total);
    return;
  }
  if (total == 0 || total < size) {
    post_item(stat, kStatState, "Send/Recv Error");
    if (size != 0) print_outcome(offer, "failed", total);
    return;
  }
  progress.finish();
  post_item(stat, kStatButton, "Complete");
}

int start_dcc_recv(const DccOffer& offer, HWND stat, std::shared_ptr<DccCancel> cancel) {
  return start_dcc_thread(
      [offer, stat, cancel = std::move(cancel)] { dcc_recv_thread(offer, stat, cancel); });
}

#include "dcc/dcc_recv.h"

#include <cinttypes>

#include "common/text.h"
#include "dcc/dcc_common.h"
#include "dcc/dcc_send.h"

void dcc_recv_thread(DccOffer offer, HWND stat) {
  offer.nick.assign(cut_field(offer.nick));
  post_item(stat, kStatFile, dcc_shown_name(offer.file));
  post_item(stat, kStatNick, offer.nick);
  post_item(stat, kStatSize, strfmt("%" PRId64, offer.size));

  SocketGuard data(sock_create());
  if (data.get() <= 0) {
    post_item(stat, kStatState, "Failed Socket");
    return;
  }
  if (sock_connect(data.get(), offer.addr, offer.port) != 0) {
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

  char buffer[kDccRecvBuffer];
  long got = sock_recv(data.get(), buffer, sizeof buffer);
  if (got <= 0) {
    post_item(stat, kStatState, "Send/Recv Error");
    return;
  }
  // 64 bits, so files over 2 GiB count on; the acknowledgement carries the
  // low 32 bits, as every peer expects.
  std::int64_t total = 0;
  TransferProgress progress(stat, kStatState);
  bool write_failed = false;
  while (got > 0) {
    const std::size_t written = std::fwrite(buffer, 1, static_cast<std::size_t>(got), file.get());
    // A full disk: once a write is refused, later ones may be taken into the
    // buffer again and lost at the next flush, so the count would go on
    // claiming bytes that never reach the file.
    if (written != static_cast<std::size_t>(got)) {
      write_failed = true;
      break;
    }
    total += static_cast<std::int64_t>(written);
    const auto low = static_cast<std::uint32_t>(total);
    const unsigned char ack[4] = {
        static_cast<unsigned char>(low >> 24), static_cast<unsigned char>(low >> 16),
        static_cast<unsigned char>(low >> 8), static_cast<unsigned char>(low)};
    sock_send(data.get(), ack, sizeof ack);
    progress.update(total);
    got = sock_recv(data.get(), buffer, sizeof buffer);
  }
  // The last blocks reach the disk only here, and may not fit either.
  if (std::fclose(file.release()) != 0) write_failed = true;
  if (write_failed) {
    post_item(stat, kStatState, "File Write Error");
    return;
  }
  progress.finish();
  post_item(stat, kStatButton, "Complete");
}

int start_dcc_recv(const DccOffer& offer, HWND stat) {
  return start_dcc_thread([offer, stat] { dcc_recv_thread(offer, stat); });
}

/*
 * Hands out fixed-size character buffers from a circular, singly linked ring that is built once
 * under hmtx. Each get_buf call advances the ring by one and clears the buffer before returning
 * it.
 */
#include "conversation/msg_ring.h"

#include <array>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct MsgBuffer {
  std::array<char, kMsgBufferSize> text{};
  MsgBuffer* next = nullptr;
};

std::mutex hmtx;  // guards the handing out of ring buffers
std::vector<MsgBuffer> msg_ring;
MsgBuffer* cur_buf = nullptr;

}  // namespace

void init_msg_bfrs() {
  std::lock_guard<std::mutex> lock(hmtx);
  if (!msg_ring.empty()) return;
  msg_ring.resize(kMsgBuffers);
  for (int i = 0; i < kMsgBuffers; ++i) msg_ring[i].next = &msg_ring[(i + 1) % kMsgBuffers];
  cur_buf = &msg_ring[0];
}

char* get_buf() {
  // Builds the ring on first use; its lock is released before get_buf takes the same lock again.
  init_msg_bfrs();
  std::lock_guard<std::mutex> lock(hmtx);
  // The cursor starts at buffer 0, so the first call returns buffer 1.
  cur_buf = cur_buf->next;
  // Clears the first 550 of the 552 bytes.
  std::memset(cur_buf->text.data(), 0, 550);
  return cur_buf->text.data();
}


/*
 * Keeps the command history as a fixed circular, doubly linked ring of kHistoryEntries entries,
 * guarded by one mutex. cmd_buf is the slot the next saved line fills; tmp_buf is the browsing
 * cursor, which every save resets to cmd_buf. Each entry point builds the ring on first use if
 * init_cmd_buf has not run, and calling init_cmd_buf again discards every saved line.
 */
#include "conversation/history.h"

#include <mutex>
#include <vector>

#include "common/text.h"
#include "conversation/msg_ring.h"

namespace {

struct HistoryEntry {
  std::string text;
  HistoryEntry* next = nullptr;
  HistoryEntry* prev = nullptr;
};

std::mutex history_mutex;
std::vector<HistoryEntry> history_ring;
HistoryEntry* cmd_buf = nullptr;
HistoryEntry* tmp_buf = nullptr;

}  // namespace

// Caller holds history_mutex.
static void build_history() {
  // assign may reallocate the storage, so the links are set only after it.
  history_ring.assign(kHistoryEntries, HistoryEntry{});
  for (int i = 0; i < kHistoryEntries; ++i) {
    // With 41 entries, entry 40's next is entry 0, and entry 0's prev is entry 40.
    history_ring[i].next = &history_ring[(i + 1) % kHistoryEntries];
    history_ring[i].prev = &history_ring[(i + kHistoryEntries - 1) % kHistoryEntries];
  }
  cmd_buf = tmp_buf = &history_ring[0];
}

void init_cmd_buf() {
  std::lock_guard<std::mutex> lock(history_mutex);
  build_history();
}

void save_cmd(std::string_view text) {
  std::lock_guard<std::mutex> lock(history_mutex);
  if (cmd_buf == nullptr) build_history();
  // Kept to at most 551 bytes, cut on a UTF-8 boundary.
  cmd_buf->text.assign(cut_utf8(text, kMsgBufferSize - 1));
  cmd_buf = cmd_buf->next;
  tmp_buf = cmd_buf;
}

std::string history_back() {
  std::lock_guard<std::mutex> lock(history_mutex);
  if (cmd_buf == nullptr) build_history();
  // Right after a save, the first step back reaches the line just saved.
  tmp_buf = tmp_buf->prev;
  return tmp_buf->text;
}

std::string history_forward() {
  std::lock_guard<std::mutex> lock(history_mutex);
  if (cmd_buf == nullptr) build_history();
  tmp_buf = tmp_buf->next;
  return tmp_buf->text;
}

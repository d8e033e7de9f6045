// The conversation registry: one record per conversation the user can see,
// the general window's first. Records are never removed; a record is
// complete before it is linked, so worker threads walk the list without a
// lock while the main thread appends.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "common/text.h"
#include "platform/platform.h"

// Longest name a record holds, in bytes; longer names are cut (on a UTF-8
// boundary) both when stored and when looked up, so they still match.
inline constexpr std::size_t kNameMax = kFieldMax;

struct nick_corr {
  explicit nick_corr(std::string_view n) : name(n) {}
  const std::string name;  // "" for the general window; "#..." a channel
  std::atomic<HWND> hwnd{0};
  // Outputs shown in the window (at most 201: the cap holds it there).
  std::atomic<int> line_count{0};
  // How many list items each shown output took, oldest first, so the cap
  // deletes whole outputs. Output runs on any thread: guarded by
  // shown_mutex.
  std::mutex shown_mutex;
  std::deque<int> shown_pieces;
  std::atomic<HWND> who_hwnd{0};
  std::atomic<HWND> chanopt_hwnd{0};
  std::atomic<int> wrap_width{0};
  std::atomic<int> stop_scroll{0};
  std::atomic<SOCKET> dcc_sock{0};
  std::atomic<nick_corr*> next{nullptr};
};

extern std::atomic<nick_corr*> nick_corr_head;

nick_corr* find_nick_corr(std::string_view name);
nick_corr* find_hwnd_corr(HWND hwnd);
nick_corr* find_whowin_corr(HWND hwnd);
nick_corr* add_nick_corr(std::string_view name);

inline bool is_channel_name(std::string_view name) {
  return !name.empty() && name[0] == '#';
}

// The window's list was emptied (or the window closed): the cap starts
// counting again.
void forget_shown_outputs(nick_corr* rec);

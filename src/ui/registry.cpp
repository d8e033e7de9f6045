/*
 * Keeps the registry of conversations: a singly linked list of nick_corr records, one per channel
 * or private partner, matched by name without regard to letter case. Records are appended under a
 * lock and read by lock-free walks with acquire loads. A record outlives its windows:
 * create_chat_win opens or raises a conversation window for it, and win_dismissed clears its
 * handles and socket when the window goes.
 */
#include "ui/registry.h"

#include <cstdio>
#include <mutex>

#include "common/text.h"
#include "irc/connection.h"
#include "irc/interpreter.h"
#include "resources/resources.h"
#include "script/filter.h"
#include "settings/settings_file.h"
#include "shell/globals.h"
#include "ui/chat_window.h"
#include "ui/output.h"

std::atomic<nick_corr*> nick_corr_head{nullptr};
// The record create_chat_win last found or created.
nick_corr* nick_corr_temp = nullptr;

namespace {

// Only the main thread appends, but the tail is also reached from tests on
// other threads; the lock keeps two appenders from racing. Readers never
// take it.
std::mutex append_mutex;

// Names are stored cut to kNameMax, and lookups cut the wanted name the same way, so a longer name
// finds the record made from it.
std::string_view stored_name(std::string_view name) { return cut_utf8(name, kNameMax); }

template <typename Match>
nick_corr* find_first(Match match) {
  for (nick_corr* rec = nick_corr_head.load(std::memory_order_acquire); rec != nullptr;
       rec = rec->next.load(std::memory_order_acquire)) {
    if (match(*rec)) return rec;
  }
  return nullptr;
}

// A stored window position "x y cx cy", applied when the key is present.
bool apply_stored_position(HWND hwnd, const char* key, int* width) {
  std::string value;
  // A missing key or a value without all four numbers leaves the window and *width as they were.
  if (read_ini(key, value) != 1) return false;
  int x = 0, y = 0, cx = 0, cy = 0;
  if (std::sscanf(value.c_str(), "%i %i %i %i", &x, &y, &cx, &cy) != 4) return false;
  set_window_pos(hwnd, HWND_TOP, x, y, cx, cy, SWP_ACTIVATE | SWP_SHOW | SWP_MOVE | SWP_SIZE);
  *width = cx;
  return true;
}

}  // namespace

nick_corr* find_nick_corr(std::string_view name) {
  const std::string_view wanted = stored_name(name);
  return find_first([&](const nick_corr& rec) { return iequals_ascii(rec.name, wanted); });
}

nick_corr* find_hwnd_corr(HWND hwnd) {
  return find_first([&](const nick_corr& rec) { return rec.hwnd.load() == hwnd; });
}

nick_corr* find_whowin_corr(HWND hwnd) {
  return find_first([&](const nick_corr& rec) {
    return rec.who_hwnd.load() == hwnd || rec.chanopt_hwnd.load() == hwnd;
  });
}

nick_corr* add_nick_corr(std::string_view name) {
  std::lock_guard<std::mutex> lock(append_mutex);
  // The lookup under the lock keeps two appenders from adding the same name twice.
  if (nick_corr* existing = find_nick_corr(name)) return existing;
  // Complete before it is linked: a concurrent walk never meets half a record.
  auto* rec = new nick_corr(stored_name(name));
  nick_corr* head = nick_corr_head.load(std::memory_order_acquire);
  if (head == nullptr) {
    nick_corr_head.store(rec, std::memory_order_release);
    return rec;
  }
  nick_corr* tail = head;
  while (nick_corr* next = tail->next.load(std::memory_order_acquire)) tail = next;
  // The release store publishes the fully built record to walkers using acquire loads.
  tail->next.store(rec, std::memory_order_release);
  return rec;
}

int wrap_width_for(int cx) {
  // Too narrow to wrap: -1 tells the caller to keep its present width.
  if (cx <= 70) return -1;
  const int char_width = avg_char_width.load() > 0 ? avg_char_width.load() : 6;
  // For example, cx 400 with a 4-pixel border and 7-pixel characters gives (400 - 20 - 8) / 7 = 53
  // characters, which create_chat_win rounds to 52.
  return (cx - 20 - 2 * query_sys_value(SV_CXSIZEBORDER)) / char_width;
}

int create_chat_win(std::string_view name) {
  nick_corr* rec = find_nick_corr(name);
  if (rec == nullptr) rec = add_nick_corr(name);
  nick_corr_temp = rec;

  if (rec->hwnd != 0) {
    // An open window is only raised; 0 tells the caller that nothing was created.
    set_window_pos(rec->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE | SWP_ZORDER);
    return 0;
  }

  const HWND hwnd = load_dialog(hwndFrame, MainChatProc, dialog_template(DLG_CHAT));
  rec->hwnd = hwnd;
  rec->line_count = 0;

  int cx = 0;
  std::string title;
  if (is_channel_name(rec->name)) {
    // Without a stored position, the template's own width sets the wrap width.
    if (!apply_stored_position(hwnd, "channel_window", &cx)) cx = query_window_pos(hwnd).cx;
    title = rec->name;
  } else {
    if (!apply_stored_position(hwnd, "private_window", &cx)) cx = query_window_pos(hwnd).cx;
    title = strfmt("%s - Private Chat", rec->name.c_str());
  }
  if (filter) call_filter_proc(filter_in, title);
  set_window_text(hwnd, title);
  send_item(hwnd, kChatEntry, EM_SETTEXTLIMIT, 250);

  // At creation the width is rounded down to an even number of characters.
  const int width = wrap_width_for(cx);
  if (width >= 0) rec->wrap_width = width - (width % 2);
  rec->stop_scroll = 0;
  return 1;
}

nick_corr* win_dismissed(HWND hwnd) {
  nick_corr* rec = find_hwnd_corr(hwnd);
  if (rec == nullptr) return nullptr;
  // A part is sent only for a channel, and only while read_thread_id is nonzero.
  if (is_channel_name(rec->name) && read_thread_id != 0) {
    write_to_server(rec, strfmt("/PART %s", rec->name.c_str()));
  }
  // exchange(0) takes each handle once, so a window is destroyed only by the path that took it.
  if (HWND who = rec->who_hwnd.exchange(0)) destroy_window(who);
  if (HWND opt = rec->chanopt_hwnd.exchange(0)) destroy_window(opt);
  rec->hwnd = 0;
  rec->line_count = 0;
  // The record stays linked with its name, ready for a later create_chat_win.
  if (SOCKET dcc = rec->dcc_sock.exchange(0)) sock_close(dcc);
  return rec;
}

void cascade_win() {
  int offset = 0;
  for (nick_corr* rec = nick_corr_head.load(); rec != nullptr; rec = rec->next.load()) {
    const HWND hwnd = rec->hwnd;
    if (hwnd == 0) continue;
    // Each open window is placed 30 pixels further down and right than the one before, then
    // restored and brought to the top.
    set_window_pos(hwnd, HWND_TOP, offset, offset, 0, 0, SWP_MOVE);
    set_window_pos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE | SWP_ZORDER);
    offset += 30;
  }
}

void reset_registry_for_tests() {
  std::lock_guard<std::mutex> lock(append_mutex);
  // Only the head and nick_corr_temp are cleared; the lock keeps a concurrent append from linking
  // into the dropped list.
  nick_corr_head.store(nullptr);
  nick_corr_temp = nullptr;
}

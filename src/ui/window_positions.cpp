/*
 * Saves window positions in one batch write, as "x y cx cy" under one key per kind of window, and
 * puts a window back from such a key. For channel, private and who-is-here windows, only the first
 * matching record after the general window's is saved.
 */
#include "ui/window_positions.h"

#include <vector>

#include "common/text.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "settings/settings_file.h"
#include "settings/settings_values.h"
#include "ui/window_list.h"

namespace {

// For example, x 10, y 20, cx 300, cy 200 gives "10 20 300 200".
std::string position_text(const Swp& swp) {
  return strfmt("%i %i %i %i", swp.x, swp.y, swp.cx, swp.cy);
}

// The first record after the general window's that `pick` accepts.
template <typename Pick>
nick_corr* first_after_general(Pick pick) {
  // The head is the general window and is skipped; an empty registry gives null.
  nick_corr* head = nick_corr_head.load();
  for (nick_corr* rec = head != nullptr ? head->next.load() : nullptr; rec != nullptr;
       rec = rec->next.load())
    if (pick(*rec)) return rec;
  return nullptr;
}

}  // namespace

void save_win_pos() {
  std::vector<IniSetting> positions;
  auto save = [&](const char* key, HWND window) {
    positions.push_back({key, position_text(query_window_pos(window))});
  };
  save("main_window", hwndFrame);
  nick_corr* head = nick_corr_head.load();
  // With no registry yet, the chat dialog stands in as the general window.
  save("general_window", head != nullptr ? head->hwnd.load() : hwndChatDlg.load());
  if (TaskLstDlg != 0 && is_window(TaskLstDlg)) {
    // Also where the list opens next in this run, file or no file.
    taskswp = query_window_pos(TaskLstDlg);
    positions.push_back({"task_list_window", position_text(taskswp)});
  }
  if (const HWND list = hwndListDlg; list != 0) save("channel_list_window", list);
  if (nick_corr* rec = first_after_general(
          [](const nick_corr& r) { return r.hwnd != 0 && is_channel_name(r.name); }))
    save("channel_window", rec->hwnd);
  if (nick_corr* rec = first_after_general(
          [](const nick_corr& r) { return r.hwnd != 0 && !is_channel_name(r.name); }))
    save("private_window", rec->hwnd);
  if (nick_corr* rec = first_after_general([](const nick_corr& r) { return r.who_hwnd != 0; }))
    save("whois_window", rec->who_hwnd);
  // One rewrite of the file for all keys.
  write_ini_batch(positions);
}

bool apply_stored_position(HWND hwnd, const char* key) {
  Swp stored;
  if (!read_window_position(key, stored)) return false;
  set_window_pos(hwnd, HWND_TOP, stored.x, stored.y, stored.cx, stored.cy,
                 SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
  return true;
}

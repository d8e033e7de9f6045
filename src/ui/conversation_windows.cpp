/*
 * Opens, closes and arranges the windows that belong to conversation records. create_chat_win
 * finds or adds a record, then either raises its open window or loads a new dialog and sets its
 * position, title, entry limit and wrap width. win_dismissed undoes this for a closing window: it
 * parts a channel while connected, destroys the record's who and options windows, clears the
 * handle and closes any DCC socket. cascade_win walks the record list and staggers every open
 * window.
 */
#include "ui/conversation_windows.h"

#include "common/text.h"
#include "conversation/filters.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "irc/connection.h"
#include "irc/interpreter.h"
#include "resources/resources.h"
#include "settings/settings_values.h"
#include "ui/chat_window.h"
#include "ui/window_positions.h"

int wrap_width_for(HWND hwnd) {
  if (query_window_pos(hwnd).cx <= 70) return -1;
  const HWND list = window_from_id(hwnd, kChatList);
  // A width stored in the settings is taken as it is; without one, the font
  // the list really uses decides.
  const int stored = avg_char_width.load();
  // For example, a text width of 600 pixels with a stored width of 8 gives 75 characters.
  return stored > 0 ? query_list_text_width(list) / stored : query_list_text_chars(list);
}

ChatWin create_chat_win(std::string_view name) {
  nick_corr* rec = find_nick_corr(name);
  // From here on, rec is the conversation's record whether it was found or added.
  if (rec == nullptr) rec = add_nick_corr(name);

  if (rec->hwnd != 0) {
    set_window_pos(rec->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE | SWP_ZORDER);
    return {rec, 0};
  }

  const HWND hwnd = load_dialog(hwndFrame, MainChatProc, dialog_template(DLG_CHAT));
  rec->hwnd = hwnd;
  forget_shown_outputs(rec);

  const bool channel = is_channel_name(rec->name);
  apply_stored_position(hwnd, channel ? "channel_window" : "private_window");
  std::string title = channel ? rec->name : strfmt("%s - Private Chat", rec->name.c_str());
  filter_incoming(title);
  set_window_text(hwnd, title);
  send_item(hwnd, kChatEntry, EM_SETTEXTLIMIT, 250);

  // At creation the width is rounded down to an even number of characters.
  const int width = wrap_width_for(hwnd);
  // For example, 75 becomes 74 and 74 stays 74.
  if (width >= 0) rec->wrap_width = width - (width % 2);
  rec->stop_scroll = 0;
  return {rec, 1};
}

nick_corr* win_dismissed(HWND hwnd) {
  nick_corr* rec = find_hwnd_corr(hwnd);
  if (rec == nullptr) return nullptr;
  // PART is sent only for a channel and only while the reader runs.
  if (is_channel_name(rec->name) && read_thread_id != 0) {
    write_to_server(rec, strfmt("/PART %s", rec->name.c_str()));
  }
  // exchange(0) reads the handle and clears the field in one step, so each window is destroyed
  // once.
  if (HWND who = rec->who_hwnd.exchange(0)) destroy_window(who);
  if (HWND opt = rec->chanopt_hwnd.exchange(0)) destroy_window(opt);
  rec->hwnd = 0;
  forget_shown_outputs(rec);
  if (SOCKET dcc = rec->dcc_sock.exchange(0)) sock_close(dcc);
  return rec;
}

void cascade_win() {
  int offset = 0;
  for (nick_corr* rec = nick_corr_head.load(); rec != nullptr; rec = rec->next.load()) {
    const HWND hwnd = rec->hwnd;
    if (hwnd == 0) continue;
    set_window_pos(hwnd, HWND_TOP, offset, offset, 0, 0, SWP_MOVE);
    set_window_pos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE | SWP_ZORDER);
    // Each open window sits 30 pixels further from the corner than the one before.
    offset += 30;
  }
}

/*
 * Runs the conversation window, covering both the general window and channel or private windows.
 * MainChatProc routes WM_SIZE to layout, which places the list and the input line and refreshes
 * the record's wrap width. It routes accelerator keys to control_key, the right button to a popup
 * chosen by whether the record names a channel, and WM_COMMAND to run_command. The UM_ messages
 * let other code set item text, titles or nick list entries, or open a private window for a line,
 * on this window's thread. The general window is the head record's window, or any window while no
 * record exists.
 */
#include "ui/chat_window.h"

#include <cstring>
#include <string>

#include "common/text.h"
#include "conversation/filters.h"
#include "conversation/history.h"
#include "conversation/messages.h"
#include "conversation/output.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "irc/interpreter.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "ui/chat_commands.h"
#include "ui/clipboard.h"
#include "ui/conversation_windows.h"
#include "ui/dialog_helpers.h"
#include "ui/nicklist.h"
#include "ui/speaker.h"
#include "ui/window_list.h"

namespace {

// kTypedLineMax caps every text read from the entry field or the list in bytes. kEntryLimit
// matches the 250-character limit set on the entry field.
constexpr std::size_t kTypedLineMax = 512;
constexpr int kEntryLimit = 250;

bool is_general(HWND hwnd) {
  nick_corr* head = nick_corr_head.load();
  // With no records at all, every window counts as general, so closing it asks about exiting.
  return head == nullptr || head->hwnd == hwnd;
}

void send_typed_line(HWND hwnd) {
  std::string line = query_item_text(hwnd, kChatEntry, kTypedLineMax);
  // The field is cleared before sending, and the line is moved into write_to_server rather than
  // copied.
  set_item_text(hwnd, kChatEntry, "");
  write_to_server(find_hwnd_corr(hwnd), std::move(line));
}

// The list runs from above the input line to right under the action bar
// (general window) or the window's top edge: the desktop draws the title
// bar outside the window.
void layout(HWND hwnd, int cx, int cy) {
  const int bx = query_sys_value(SV_CXSIZEBORDER);
  const int by = query_sys_value(SV_CYSIZEBORDER);
  // The input line sits at by + 8 with a height of 17, and the list starts above it. With by = 4,
  // the entry spans 12 to 29 and the list begins at 39.
  const int list_bottom = by + 35;
  const int list_top = cy - by - query_menu_bar_height(hwnd);
  set_window_pos(window_from_id(hwnd, kChatList), 0, bx + 5, list_bottom, cx - 2 * bx - 14,
                 list_top - list_bottom, SWP_MOVE | SWP_SIZE);
  set_window_pos(window_from_id(hwnd, kChatEntry), 0, bx + 5, by + 8, cx - 2 * bx - 22, 17,
                 SWP_MOVE | SWP_SIZE);
  nick_corr* rec = find_hwnd_corr(hwnd);
  const int width = wrap_width_for(hwnd);
  // A result of -1 or a missing record keeps the previous wrap width.
  if (rec != nullptr && width >= 0) rec->wrap_width = width;
}

void copy_selected_line(HWND hwnd) {
  const HWND list = window_from_id(hwnd, kChatList);
  const auto index = static_cast<int>(send(list, LM_QUERYSELECTION, LIT_FIRST));
  if (index == LIT_NONE) return;
  const std::string text = list_item_text(list, index, kTypedLineMax);
  if (!text.empty()) copy_to_clip(text);
}

void paste_at_end(HWND hwnd) {
  const std::string pasted = copy_from_clip();
  if (pasted.empty()) return;
  std::string joined = query_item_text(hwnd, kChatEntry, kTypedLineMax) + pasted;
  // The field keeps at most its limit; the joined text never exceeds a line.
  const std::size_t bytes = utf8_offset(joined, kEntryLimit);
  joined = std::string(cut_utf8(joined.substr(0, bytes), kTypedLineMax));
  set_item_text(hwnd, kChatEntry, joined);
}

MRESULT control_key(HWND hwnd, ULONG flags, int key) {
  // Key releases are left to the default handling.
  if (flags & KC_KEYUP) return MRESULT_FALSE;
  bool consumed = false;
  // step_b becomes false only when Ctrl is held with a key not listed below, which keeps
  // Ctrl+Shift+Insert from pasting. Without Ctrl it stays true.
  bool step_b = true;
  if (flags & KC_CTRL) {
    switch (key) {
      case KEY_TAB:
      case 'X':
      case 'x':
        display_next_window(hwnd);
        return MRESULT_TRUE;
      case KEY_CTRL_UP:
        set_item_text(hwnd, kChatEntry, history_back());
        return MRESULT_TRUE;
      case KEY_CTRL_DOWN:
        set_item_text(hwnd, kChatEntry, history_forward());
        return MRESULT_TRUE;
      case 'C':
      case 'c':
      case KEY_CTRL_INSERT:
        copy_selected_line(hwnd);
        consumed = true;
        break;
      case 'P':
      case 'p':
        paste_at_end(hwnd);
        consumed = true;
        break;
      case KEY_F3:
        break;
      default:
        step_b = false;
        break;
    }
  }
  // F3 quits with or without Ctrl. The command is posted, so it runs after this key message has
  // been handled.
  if (key == KEY_F3) {
    post(hwnd, WM_COMMAND, CMD_QUIT, CMDSRC_ACCELERATOR);
    return MRESULT_TRUE;
  }
  if (step_b && (flags & KC_SHIFT) && key == KEY_SHIFT_INSERT) {
    paste_at_end(hwnd);
    return MRESULT_TRUE;
  }
  // An unhandled key returns false, so MainChatProc passes it to the default procedure.
  return consumed ? MRESULT_TRUE : MRESULT_FALSE;
}

void show_popup(HWND hwnd, MPARAM position) {
  nick_corr* rec = find_hwnd_corr(hwnd);
  const bool channel = rec != nullptr && is_channel_name(rec->name);
  std::vector<int> checked;
  // The stop-scroll item is shown checked only when the record's flag is 1.
  if (rec != nullptr && rec->stop_scroll == 1) checked.push_back(CMD_STOP_SCROLL);
  popup_menu(hwnd, menu_template(channel ? MENU_CHANNEL_POPUP : MENU_PRIVATE_POPUP),
             short1(position), short2(position), checked);
}

void open_chat_for_line(const char* line, int no_scripts) {
  if (line == nullptr) return;
  const std::string text(line);
  const std::string nick = speaker_nick(text);
  if (nick.empty()) return;
  const ChatWin chat = create_chat_win(nick);
  // A line whose speaker got a new window is printed there. Otherwise it goes to the general
  // window, the head record's.
  if (chat.created == 1) {
    print_user_msg(no_scripts, chat.rec, text);
  } else {
    print_user_msg(no_scripts, nick_corr_head.load(), text);
  }
}

void set_title(HWND hwnd, const char* text) {
  nick_corr* rec = find_hwnd_corr(hwnd);
  // The title reads "name - text", with an empty name for a window without a record, and incoming
  // filters are applied.
  std::string title =
      strfmt("%s - %s", rec != nullptr ? rec->name.c_str() : "", text != nullptr ? text : "");
  filter_incoming(title);
  set_window_text(hwnd, title);
}

void close_window(HWND hwnd) {
  // Closing the general window ends the program after confirmation. Any other window is dismissed
  // and its record released by win_dismissed.
  if (is_general(hwnd)) {
    const int answer = message_box(hwndFrame, load_string(STR_ARE_YOU_SURE),
                                   load_string(STR_EXIT_CAPTION), MB_YESNO | MB_QUERY);
    if (answer != MBID_YES) return;
    post(hwndFrame, WM_CLOSE);
    dismiss_dialog(hwnd, 1);
    return;
  }
  dismiss_dialog(hwnd, 1);
  win_dismissed(hwnd);
}

void quit_program(HWND) {
  // The general window leaves the task list before the frame is asked to close.
  if (nick_corr* head = nick_corr_head.load()) remove_from_tasklist(head->hwnd);
  post(hwndFrame, WM_CLOSE);
}

void toggle_stop_scroll(HWND hwnd) {
  // Any value other than 1 becomes 1.
  if (nick_corr* rec = find_hwnd_corr(hwnd)) rec->stop_scroll = rec->stop_scroll == 1 ? 0 : 1;
}

struct Command {
  int id;
  void (*run)(HWND);
};
constexpr Command kCommands[] = {
    {CMD_OK, send_typed_line},
    {CMD_CANCEL, [](HWND) {}},
    {CMD_CLOSE_WINDOW, close_window},
    {CMD_QUIT, quit_program},
    {CMD_STOP_SCROLL, toggle_stop_scroll},
    {CMD_COPY, copy_selected_line},
    {CMD_PASTE, paste_at_end},
};

// The window's own commands first, then the menu commands it shares.
void run_command(HWND hwnd, int id) {
  for (const Command& command : kCommands) {
    if (command.id != id) continue;
    command.run(hwnd);
    return;
  }
  // Ids that are not in kCommands go to the shared menu commands, and their boolean result is not
  // used.
  chat_command(hwnd, id);
}

}  // namespace

MRESULT MainChatProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      SetSysMenu(hwnd);
      SetFontnColor(window_from_id(hwnd, kChatList));
      SetFontnColor(window_from_id(hwnd, kChatEntry));
      // Typing goes to the input line, not to the list above it.
      set_focus(window_from_id(hwnd, kChatEntry));
      return 0;
    case WM_SIZE:
      // The message parameters are passed on as the window's new width and height.
      layout(hwnd, static_cast<int>(mp1), static_cast<int>(mp2));
      return default_proc(hwnd, msg, mp1, mp2);
    case WM_TRANSLATEACCEL: {
      const MRESULT consumed = control_key(hwnd, static_cast<ULONG>(mp1), static_cast<int>(mp2));
      // A zero result lets the default procedure handle the key.
      return consumed ? consumed : default_proc(hwnd, msg, mp1, mp2);
    }
    case WM_BUTTON2DOWN:
      show_popup(hwnd, mp1);
      return 0;
    case WM_CLOSE:
      close_window(hwnd);
      return 0;
    case WM_COMMAND:
      run_command(hwnd, short1(mp1));
      return 0;
    case UM_NICKLIST:
      delete_add_nick(find_hwnd_corr(hwnd), short1(mp1), param_text(mp2) ? param_text(mp2) : "");
      return 0;
    case UM_SETITEMTEXT:
      set_item_text(hwnd, short1(mp1), param_text(mp2) ? param_text(mp2) : "");
      return 0;
    case UM_OPENCHAT:
      // Replayed lines open their window with no_scripts set to 1.
      open_chat_for_line(param_text(mp2), mp1 == kOpenChatReplayed ? 1 : 0);
      return 0;
    case UM_SETTITLE:
      // kTitleWhole replaces the whole title text. Any other value builds "name - text" through
      // set_title.
      if (mp1 == kTitleWhole) {
        set_window_text(hwnd, param_text(mp2) ? param_text(mp2) : "");
        return 0;
      }
      set_title(hwnd, param_text(mp2));
      return 0;
    default:
      return default_proc(hwnd, msg, mp1, mp2);
  }
}

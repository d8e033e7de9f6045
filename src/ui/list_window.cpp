#include "ui/list_window.h"

#include <string>

#include "common/text.h"
#include "conversation/filters.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "irc/interpreter.h"
#include "resources/resources.h"
#include "settings/settings_values.h"
#include "ui/chat_commands.h"
#include "ui/conversation_windows.h"
#include "ui/dialog_helpers.h"
#include "ui/window_positions.h"

namespace {

// Lines are read back with the field limits the commands always used: a
// nick or channel needs 31 bytes, a ban needs the whole address.
constexpr std::size_t kWordLineMax = 31;
constexpr std::size_t kBanLineMax = 99;

// The words of the first selected line, and the window's channel record
// (null in the channel list window).
struct Selection {
  HWND hwnd;
  nick_corr* rec;
  std::string line;

  std::string word(int n) const {
    std::size_t pos = 0;
    std::string_view w;
    for (int i = 0; i < n; ++i) w = next_word(line, pos);
    return std::string(w);
  }
  std::string channel() const { return rec != nullptr ? rec->name : std::string(); }
};

std::string selected_line(HWND hwnd, std::size_t max_bytes) {
  const HWND list = window_from_id(hwnd, kListWindowList);
  const auto index = static_cast<int>(send(list, LM_QUERYSELECTION, LIT_FIRST));
  if (index == LIT_NONE) return {};
  return list_item_text(list, index, max_bytes);
}

// Typing goes on in the channel's own window after acting on a user.
void focus_channel(const Selection& s) {
  if (s.rec != nullptr) set_focus(window_from_id(s.rec->hwnd, kChatEntry));
}

void join_or_private(const Selection& s) {
  const std::string nick = s.word(1);
  if (nick[0] == '#') {
    write_to_server(nick_corr_head.load(), "/JOIN " + nick);
    return;
  }
  std::string name = nick;
  filter_outgoing(name);
  create_chat_win(name);
}

void who_is_here(const Selection& s) {
  write_to_server(nullptr, "/WHO " + s.word(1));
}

void user_command(const Selection& s, const std::string& line) {
  write_to_server(s.rec, line);
  focus_channel(s);
}

void ping(const Selection& s) {
  user_command(s, "/PING " + s.word(1));
}
void version(const Selection& s) {
  user_command(s, "/VER " + s.word(1));
}
void whois(const Selection& s) {
  user_command(s, "/WHOIS " + s.word(1));
}
void op(const Selection& s) {
  user_command(s, strfmt("/MODE %s +o %s", s.channel().c_str(), s.word(1).c_str()));
}
void deop(const Selection& s) {
  user_command(s, strfmt("/MODE %s -o %s", s.channel().c_str(), s.word(1).c_str()));
}
void kick(const Selection& s) {
  user_command(
      s, strfmt("/KICK %s %s :%s", s.channel().c_str(), s.word(1).c_str(), kickmsg.get().c_str()));
}
// The ban covers every nick of the user's address (user name and host).
void ban(const Selection& s) {
  const std::string address = s.word(3);
  if (address.empty()) return;
  user_command(s, strfmt("/MODE %s +b *!%s", s.channel().c_str(), address.c_str()));
}

void dcc_chat(const Selection& s) {
  std::string nick = s.word(1);
  filter_outgoing(nick);
  offer_dcc_chat(nick);
}
void dcc_send(const Selection& s) {
  offer_dcc_send(s.word(1));
}

struct ListCommand {
  int id;
  void (*run)(const Selection&);
  std::size_t line_max;
};
constexpr ListCommand kListCommands[] = {
    {CMD_PRIVATE, join_or_private, kWordLineMax},
    {CMD_WHO_IS_HERE, who_is_here, kWordLineMax},
    {CMD_PING, ping, kWordLineMax},
    {CMD_VERSION, version, kWordLineMax},
    {CMD_WHOIS, whois, kWordLineMax},
    {CMD_OP, op, kWordLineMax},
    {CMD_DEOP, deop, kWordLineMax},
    {CMD_KICK, kick, kWordLineMax},
    {CMD_BAN, ban, kBanLineMax},
    {CMD_DCC_CHAT, dcc_chat, kWordLineMax},
    {CMD_DCC_SEND, dcc_send, kWordLineMax},
};

void run_command(HWND hwnd, int id) {
  for (const ListCommand& command : kListCommands) {
    if (command.id != id) continue;
    Selection s{hwnd, find_whowin_corr(hwnd), selected_line(hwnd, command.line_max)};
    // No selection, or a line of blanks: nothing to act on.
    if (s.word(1).empty()) return;
    command.run(s);
    return;
  }
}

// The list fills the window; the desktop draws the title bar outside it.
void layout(HWND hwnd, int cx, int cy) {
  const int bx = query_sys_value(SV_CXSIZEBORDER);
  const int by = query_sys_value(SV_CYSIZEBORDER);
  set_window_pos(window_from_id(hwnd, kListWindowList), 0, bx, by, cx - 2 * bx - 5, cy - 2 * by,
                 SWP_MOVE | SWP_SIZE);
}

void close_list_window(HWND hwnd) {
  if (nick_corr* rec = find_whowin_corr(hwnd)) {
    HWND expected = hwnd;
    rec->who_hwnd.compare_exchange_strong(expected, 0);
  } else if (hwndListDlg.load() == hwnd) {
    hwndListDlg = 0;
  }
  dismiss_dialog(hwnd, 1);
}

// A list window opened anew takes its stored place; an open one comes to
// the top and is emptied for the replies to come.
HWND open_or_raise(HWND existing, int template_id, const char* position_key) {
  if (existing != 0 && is_window(existing)) {
    post(window_from_id(existing, kListWindowList), LM_DELETEALL);
    set_window_pos(existing, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE | SWP_ZORDER);
    return existing;
  }
  const HWND hwnd = load_dialog(hwndFrame, ChLstProc, dialog_template(template_id));
  apply_stored_position(hwnd, position_key);
  return hwnd;
}

}  // namespace

MRESULT ChLstProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      SetSysMenu(hwnd);
      SetFontnColor(window_from_id(hwnd, kListWindowList));
      return 0;
    case WM_SIZE:
      layout(hwnd, static_cast<int>(mp1), static_cast<int>(mp2));
      return default_proc(hwnd, msg, mp1, mp2);
    case WM_BUTTON2DOWN:
      popup_menu(
          hwnd,
          menu_template(hwnd == hwndListDlg.load() ? MENU_CHANNEL_LIST_POPUP : MENU_WHO_POPUP),
          short1(mp1), short2(mp1));
      return 0;
    case WM_CLOSE:
      close_list_window(hwnd);
      return 0;
    case WM_COMMAND:
      // Enter and Esc do nothing; no command closes the window, or its
      // channel would keep a handle that names nothing.
      run_command(hwnd, short1(mp1));
      return 0;
    default:
      return default_proc(hwnd, msg, mp1, mp2);
  }
}

HWND open_channel_list() {
  const HWND hwnd = open_or_raise(hwndListDlg.load(), DLG_CHANLIST, "channel_list_window");
  hwndListDlg = hwnd;
  return hwnd;
}

void open_who_window(nick_corr* rec) {
  if (rec == nullptr) return;
  const HWND existing = rec->who_hwnd.load();
  const HWND who = open_or_raise(existing, DLG_WHO, "whois_window");
  if (who != existing) {
    rec->who_hwnd = who;
    std::string title = rec->name;
    filter_incoming(title);
    set_window_text(who, title);
  }
  if (!rec->name.empty()) write_to_server(rec, "/WHO " + rec->name);
}

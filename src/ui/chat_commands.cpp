/*
 * Turns a conversation window's menu command ids into actions. chat_command tries kNickCommands
 * first and then kWindowCommands, each a table searched by id. Nick commands act on the speaker of
 * the selected list line and on the window's record, gathered once into a NickTarget. Window
 * commands need only the window handle. Most actions send a slash command through write_to_server,
 * or open a chat window, a dialog or a text prompt. offer_dcc_chat and offer_dcc_send store the
 * nick in dccTempNick before they open anything, because the send dialog reads it from there when
 * it starts.
 */
#include "ui/chat_commands.h"

#include <string>

#include "common/text.h"
#include "conversation/filters.h"
#include "conversation/log.h"
#include "conversation/output.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "dcc/dcc_chat.h"
#include "irc/connection.h"
#include "irc/dcc_offer.h"
#include "irc/dispatch.h"
#include "irc/interpreter.h"
#include "irc/replay.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "settings/settings_file.h"
#include "ui/channel_options.h"
#include "ui/connect_dialog.h"
#include "ui/conversation_windows.h"
#include "ui/dcc_send_dialog.h"
#include "ui/entry_dialog.h"
#include "ui/font_colors.h"
#include "ui/list_window.h"
#include "ui/nicklist.h"
#include "ui/setup_dialog.h"
#include "ui/speaker.h"
#include "ui/window_list.h"
#include "ui/window_positions.h"

namespace {

// The nick at the start of the selected line: "<alice> hi", "*bob* hi" and
// "* carol waves *" all give the speaker. Empty when no line is selected.
std::string selected_nick(HWND hwnd) {
  // LIT_FIRST asks for the first selected item, and LIT_NONE comes back when nothing is selected.
  const HWND list = window_from_id(hwnd, kChatList);
  const auto index = static_cast<int>(send(list, LM_QUERYSELECTION, LIT_FIRST));
  if (index == LIT_NONE) return {};
  // Only the start of the line is read, capped at 31, because only the nick at its start is
  // wanted.
  return speaker_nick(list_item_text(list, index, 31));
}

// The text is taken by value, so filter_outgoing rewrites a copy and the caller's string stays as
// it was.
std::string outgoing_filtered(std::string text) {
  filter_outgoing(text);
  return text;
}

// A command on the speaker of the selected line, in the window `hwnd`
// whose record is `rec` (null for a window without one).
struct NickTarget {
  HWND hwnd;
  nick_corr* rec;
  std::string window_name;
  std::string nick;
};

void private_chat(const NickTarget& t) {
  // The nick here is never empty, since nick_command skips empty ones. A speaker starting with '#'
  // is joined as a channel through the first record instead of being opened as a private window.
  // For example, "#linux" becomes "/JOIN #linux".
  if (t.nick[0] == '#') {
    write_to_server(nick_corr_head.load(), strfmt("/JOIN %s", t.nick.c_str()));
  } else {
    create_chat_win(outgoing_filtered(t.nick));
  }
}
void whois(const NickTarget& t) {
  write_to_server(t.rec, strfmt("/WHOIS %s", t.nick.c_str()));
}
void ping(const NickTarget& t) {
  write_to_server(t.rec, strfmt("/PING %s", t.nick.c_str()));
}
void version(const NickTarget& t) {
  write_to_server(t.rec, strfmt("/VER %s", t.nick.c_str()));
}
void op(const NickTarget& t) {
  // The window's record name serves as the channel. In window "#chat" with nick "bob" this sends
  // "/MODE #chat +o bob".
  write_to_server(t.rec, strfmt("/MODE %s +o %s", t.window_name.c_str(), t.nick.c_str()));
}
void deop(const NickTarget& t) {
  write_to_server(t.rec, strfmt("/MODE %s -o %s", t.window_name.c_str(), t.nick.c_str()));
}
void kick(const NickTarget& t) {
  // The kick reason comes from the kickmsg setting, giving for example "/KICK #chat bob :reason".
  write_to_server(t.rec, strfmt("/KICK %s %s :%s", t.window_name.c_str(), t.nick.c_str(),
                                kickmsg.get().c_str()));
}

void dcc_chat_with(const NickTarget& t) {
  offer_dcc_chat(outgoing_filtered(t.nick));
}
void dcc_send_to(const NickTarget& t) {
  offer_dcc_send(t.nick);
}

struct NickCommand {
  int id;
  void (*run)(const NickTarget&);
};
constexpr NickCommand kNickCommands[] = {
    {CMD_PRIVATE, private_chat},
    {CMD_DCC_CHAT, dcc_chat_with},
    {CMD_DCC_SEND, dcc_send_to},
    {CMD_WHOIS, whois},
    {CMD_PING, ping},
    {CMD_VERSION, version},
    {CMD_OP, op},
    {CMD_DEOP, deop},
    {CMD_KICK, kick},
};

// False when `id` is not a nick command; nothing happens without a
// selected line.
bool nick_command(HWND hwnd, int id) {
  // This is a linear search in which the first entry with a matching id wins.
  for (const NickCommand& command : kNickCommands) {
    if (command.id != id) continue;
    nick_corr* rec = find_hwnd_corr(hwnd);
    // The record may be null, and then the window name is empty.
    NickTarget target{hwnd, rec, rec != nullptr ? rec->name : std::string(), selected_nick(hwnd)};
    // The id counts as handled even without a selected line, so chat_command does not go on to
    // search the window commands for it.
    if (!target.nick.empty()) command.run(target);
    return true;
  }
  return false;
}

void connect_by_hand() {
  nick_corr* head = nick_corr_head.load();
  if (head != nullptr) {
    // The general window's list is emptied before the connection check, so a refused attempt also
    // clears it.
    send_item(head->hwnd, kChatList, LM_DELETEALL);
    forget_shown_outputs(head);
  }
  // A non-zero read_thread_id marks a running reader, which is taken to mean a connection exists.
  if (read_thread_id != 0) {
    print_msg(0, head,
              "Already connected to a server, select Disconnect if you really want to close "
              "this conection\n");
    return;
  }
  // The dialog runs modally, and EntSvrProc starts the connection when OK is pressed.
  dialog_box(hwndFrame, EntSvrProc, dialog_template(DLG_CONNECT));
}

void disconnect() {
  nick_corr* head = nick_corr_head.load();
  if (read_thread_id == 0) {
    print_msg(0, head, "Not connected to a server\n");
    return;
  }
  const int answer = message_box(hwndFrame, load_string(STR_ARE_YOU_SURE),
                                 load_string(STR_DISCONNECT_CAPTION), MB_YESNO | MB_QUERY);
  if (answer != MBID_YES) return;
  // The QUIT goes out before the reader is stopped.
  write_to_server(nullptr, strfmt("/QUIT :%s", discservmsg.get().c_str()));
  // The reader leaves quietly: no loss line, no reconnection.
  if (read_thread_id != 0) stop_reader();
  // Zeroing this lets the next Connect proceed and makes the next Disconnect report that no
  // connection exists.
  read_thread_id = 0;
  print_msg(0, head, "Disconnected from the server\n");
}

void step_logging() {
  static const char* const announcements[] = {"Logging disabled\n", "Logging to quorvi.log\n",
                                              "Debug logging to debug.log\n"};
  // This steps the mode through 0, 1, 2 and back to 0. With debug_stat at 2, next becomes 0 and
  // "Logging disabled" is printed.
  const int next = (debug_stat + 1) % 3;
  debug_stat = next;
  print_msg(0, nick_corr_head.load(), announcements[next]);
}

void join_channel(HWND) {
  // Cancel ends the command: nothing is joined.
  const auto channel = ask_entry("Enter Channel name");
  // An empty answer is ignored, just like Cancel.
  if (channel && !channel->empty()) write_to_server(nullptr, strfmt("/JOIN %s", channel->c_str()));
}

void private_chat_by_name(HWND) {
  const auto nick = ask_entry("Enter Nickname");
  if (nick && !nick->empty()) create_chat_win(outgoing_filtered(*nick));
}

void dcc_chat_by_name(HWND) {
  const auto nick = ask_entry("Enter Nickname");
  if (nick && !nick->empty()) offer_dcc_chat(outgoing_filtered(*nick));
}

void go_away(HWND) {
  std::string away;
  // The away message is sent only when read_ini returns 1. Any other result leaves the user's
  // state unchanged.
  if (read_ini("away_msg", away) == 1)
    write_to_server(nick_corr_head.load(), strfmt("/AWAY :%s", away.c_str()));
}

void come_back(HWND) {
  write_to_server(nick_corr_head.load(), "/AWAY");
}

void list_channels_by_search(HWND) {
  const auto search = ask_entry("Enter channel search string");
  // A cancelled prompt still sets the search text: to the last answer any
  // prompt was given.
  ChanSearch.set(search.value_or(szNick));
  // After a cancel, neither the list window nor /LIST follows.
  if (!search) return;
  open_channel_list();
  write_to_server(nullptr, "/LIST");
}

void preferred_channels(HWND) {
  open_channel_list();
  list_preferred_channels();
}

void who_is_here(HWND hwnd) {
  open_who_window(find_hwnd_corr(hwnd));
}

void channel_options(HWND hwnd) {
  open_channel_options(find_hwnd_corr(hwnd));
}

// debug.log back through the dispatcher, beside whatever else runs: the
// window does not wait for it.
void replay(HWND) {
  start_replay();
}

struct WindowCommand {
  int id;
  void (*run)(HWND);
};
// The capture-less lambdas convert to plain function pointers, adapting functions that take no
// handle to the table's HWND signature.
constexpr WindowCommand kWindowCommands[] = {
    {CMD_CONNECT, [](HWND) { connect_by_hand(); }},
    {CMD_DISCONNECT, [](HWND) { disconnect(); }},
    {CMD_ENTER_JOIN, join_channel},
    {CMD_ENTER_PRIVATE, private_chat_by_name},
    {CMD_ENTER_DCC_SEND, [](HWND) { open_dcc_send_dialog(); }},
    {CMD_ENTER_DCC_CHAT, dcc_chat_by_name},
    {CMD_AWAY, go_away},
    {CMD_BACK, come_back},
    {CMD_CASCADE, [](HWND) { cascade_win(); }},
    {CMD_LOGGING, [](HWND) { step_logging(); }},
    {CMD_REPLAY, replay},
    {CMD_LIST_CHANNELS, list_channels_by_search},
    {CMD_PREFERRED_CHANNELS, preferred_channels},
    {CMD_WHO_IS_HERE, who_is_here},
    {CMD_CHANNEL_OPTIONS, channel_options},
    {CMD_SETUP, [](HWND) { open_setup_dialog(); }},
    {CMD_FONT, change_font},
    {CMD_COLORS, [](HWND) { open_color_dialog(); }},
    {CMD_SAVE_POSITIONS, [](HWND) { save_win_pos(); }},
    {CMD_WINDOW_LIST, [](HWND) { open_window_list(); }},
};

}  // namespace

// The window is created or raised first. An outgoing offer starts when the window is new, or when
// its record holds no DCC socket. An open window with a socket is only raised, so a running chat
// is not offered twice.
void offer_dcc_chat(const std::string& nick) {
  dccTempNick.set(cut_field(nick));
  const ChatWin chat = create_chat_win(nick);
  if (chat.created == 1 || chat.rec->dcc_sock.load() == 0) start_dcc_chat_out(nick);
}

void offer_dcc_send(const std::string& nick) {
  // DccSendProc reads dccTempNick when it initialises, so the nick has to be stored before the
  // dialog opens.
  dccTempNick.set(cut_field(nick));
  open_dcc_send_dialog();
}

bool chat_command(HWND hwnd, int id) {
  // Nick commands are tried before window commands, and both tables end in a boolean result.
  if (nick_command(hwnd, id)) return true;
  for (const WindowCommand& command : kWindowCommands) {
    if (command.id != id) continue;
    command.run(hwnd);
    return true;
  }
  return false;
}

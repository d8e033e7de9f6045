#include "ui/chat_commands.h"

#include <string>

#include "common/text.h"
#include "conversation/filters.h"
#include "conversation/log.h"
#include "conversation/output.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "irc/connection.h"
#include "irc/interpreter.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "settings/settings_file.h"
#include "ui/connect_dialog.h"
#include "ui/conversation_windows.h"
#include "ui/entry_dialog.h"

namespace {

// The nick at the start of the selected line: "<alice> hi", "*bob* hi" and
// "* carol waves *" all give the speaker. Empty when no line is selected.
std::string selected_nick(HWND hwnd) {
  const HWND list = window_from_id(hwnd, kChatList);
  const auto index = static_cast<int>(send(list, LM_QUERYSELECTION, LIT_FIRST));
  if (index == LIT_NONE) return {};
  const std::string text = list_item_text(list, index, 31);
  const auto start = text.find_first_not_of("<>* ");
  if (start == std::string::npos) return {};
  const auto end = text.find_first_of("<>* ", start);
  return text.substr(start, end == std::string::npos ? end : end - start);
}

std::string outgoing_filtered(std::string text) {
  filter_outgoing(text);
  return text;
}

bool nick_command(HWND hwnd, int id) {
  nick_corr* rec = find_hwnd_corr(hwnd);
  const std::string window_name = rec != nullptr ? rec->name : std::string();
  const std::string nick = selected_nick(hwnd);
  if (nick.empty()) return true;
  switch (id) {
    case 277:
      if (nick[0] == '#') {
        write_to_server(nick_corr_head.load(), strfmt("/JOIN %s", nick.c_str()));
      } else {
        create_chat_win(outgoing_filtered(nick));
      }
      break;
    case 278:
      write_to_server(rec, strfmt("/WHOIS %s", nick.c_str()));
      break;
    case 283:
      write_to_server(rec, strfmt("/PING %s", nick.c_str()));
      break;
    case 284:
      write_to_server(rec, strfmt("/VER %s", nick.c_str()));
      break;
    case 267:
      write_to_server(rec, strfmt("/MODE %s +o %s", window_name.c_str(), nick.c_str()));
      break;
    case 268:
      write_to_server(rec, strfmt("/MODE %s -o %s", window_name.c_str(), nick.c_str()));
      break;
    case 269:
      write_to_server(rec, strfmt("/KICK %s %s :%s", window_name.c_str(), nick.c_str(),
                                  kickmsg.get().c_str()));
      break;
    default:
      return false;
  }
  return true;
}

void connect_by_hand() {
  nick_corr* head = nick_corr_head.load();
  if (head != nullptr) {
    send_item(head->hwnd, kChatList, LM_DELETEALL);
    head->line_count = 0;
  }
  if (read_thread_id != 0) {
    print_msg(0, head,
              "Already connected to a server, select Disconnect if you really want to close "
              "this conection\n");
    return;
  }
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
  write_to_server(nullptr, strfmt("/QUIT :%s", discservmsg.get().c_str()));
  // The reader leaves quietly: no loss line, no reconnection.
  if (read_thread_id != 0) stop_reader();
  read_thread_id = 0;
  print_msg(0, head, "Disconnected from the server\n");
}

void step_logging() {
  static const char* const announcements[] = {"Logging disabled\n", "Logging to quorvi.log\n",
                                              "Debug logging to debug.log\n"};
  const int next = (debug_stat + 1) % 3;
  debug_stat = next;
  print_msg(0, nick_corr_head.load(), announcements[next]);
}

}  // namespace

bool chat_command(HWND hwnd, int id) {
  switch (id) {
    case 277:
    case 278:
    case 283:
    case 284:
    case 267:
    case 268:
    case 269:
      return nick_command(hwnd, id);
    case 305:
      connect_by_hand();
      return true;
    case 607:
      disconnect();
      return true;
    case 746:
      // Cancel ends the command: nothing is joined.
      if (ask_entry("Enter Channel name") && !szNick.empty())
        write_to_server(nullptr, strfmt("/JOIN %s", szNick.c_str()));
      return true;
    case 744:
      if (ask_entry("Enter Nickname") && !szNick.empty()) create_chat_win(outgoing_filtered(szNick));
      return true;
    case 1006: {
      std::string away;
      if (read_ini("away_msg", away) == 1)
        write_to_server(nick_corr_head.load(), strfmt("/AWAY :%s", away.c_str()));
      return true;
    }
    case 1005:
      write_to_server(nick_corr_head.load(), "/AWAY");
      return true;
    case 610:
      cascade_win();
      return true;
    case 1007:
      step_logging();
      return true;
    case 287:
      // The protocol replay arrives with the scripting work.
      return true;
    default:
      return false;
  }
}

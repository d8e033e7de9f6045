#include "shell/startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/text.h"
#include "conversation/history.h"
#include "conversation/msg_ring.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "irc/connection.h"
#include "platform/rexx.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "script/event_scripts.h"
#include "settings/settings_file.h"
#include "settings/settings_values.h"
#include "shell/layer_hooks.h"
#include "ui/chat_window.h"
#include "ui/conversation_windows.h"
#include "ui/dialog_helpers.h"
#include "ui/settings_privacy.h"
#include "ui/window_list.h"
#include "ui/window_positions.h"

namespace {

constexpr std::size_t kMessageTextMax = 127;

// A switch counts as on when its value is "yes" in any letter case; a
// missing key leaves the flag as it is.
void read_switch(const char* key, std::atomic<int>& flag) {
  std::string value;
  if (read_ini(key, value) == 1) flag = iequals_ascii(value, "yes") ? 1 : 0;
}

void read_text(const char* key, SharedText& target, const char* when_missing) {
  std::string value;
  if (read_ini(key, value) == 1) {
    target.set(cut_utf8(value, kMessageTextMax));
  } else {
    target.set(when_missing);
  }
}

// An integer setting; a value without digits leaves the target as it is.
void read_int(const char* key, std::atomic<int>& target, int when_missing) {
  std::string value;
  if (read_ini(key, value) == 1) {
    int v = when_missing;
    if (parse_decimal_int(value, v)) target = v;
  } else {
    target = when_missing;
  }
}

void read_font() {
  font_points = 10;
  font_face.set("");
  std::string value;
  if (read_ini("default_font", value) == 1) {
    // "points.face."; the face is cut at its field size.
    const std::string_view stored(value);
    const auto dot = stored.find('.');
    int points = 10;
    if (parse_decimal_int(stored.substr(0, dot), points)) {
      font_points = points;
      if (dot != std::string_view::npos) {
        const std::string_view rest = stored.substr(dot + 1);
        const std::string_view face = cut_field(rest.substr(0, rest.find('.')));
        if (!face.empty()) font_face.set(face);
      }
    }
  }
  // Without the key (or with nonsense in it) the list font's own metric
  // divides the wrap width.
  read_int("AvgCharWidth", avg_char_width, 0);
  if (avg_char_width < 0) avg_char_width = 0;
}

}  // namespace

SettingsPrivacy init_startup() {
  // Before anything else: the file may have been readable by others since
  // the password was typed into it.
  const SettingsPrivacy privacy = secure_settings_file();
  install_layer_hooks();
  init_msg_bfrs();
  init_cmd_buf();
  read_scr();
  // Before any worker can run a script or a filter: the interpreter's own
  // set-up is not safe when its first calls come from several threads.
  rexx_warm_up();
  ident_thread_id = 0;

  read_switch("default_to_top_window", default_to_top);
  read_switch("default_private_to_top_window", default_priv_to_top);
  read_switch("default_notice_to_top_window", default_notice_to_top);
  read_switch("autolaunch_private_window", autolaunch_private_window);
  read_switch("beep_on_private_msg", beep_on_private_msg);
  read_switch("dcc_receive_enable", dcc_receive);
  read_switch("dcc_chat_enable", dcc_chat);
  read_int("interval", interval, 400);
  read_text("disc_server_msg", discservmsg, " ");
  read_text("kick_msg", kickmsg, " ");
  read_text("away_msg", awaymsg, " ");
  dccdefaultpath.set(cut_utf8(read_dcc_default_path(), kMessageTextMax));
  return privacy;
}

Session session_from_args(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && std::string_view(argv[i]) == "--replay") return Session::Replay;
  }
  return Session::Normal;
}

void init_general(HWND main_window, Session session) {
  read_font();
  read_int("foreground_color", ulForeColor, 0);
  read_int("backround_color", ulBackColor, 0);
  read_int("frame_color", ulFrameColor, 0);

  const HWND chat = load_dialog(main_window, MainChatProc, dialog_template(DLG_GENERAL));
  hwndChatDlg = chat;
  set_menu_bar(chat, menu_template(MENU_GENERAL));

  apply_stored_position(chat, "general_window");
  send_item(chat, kChatEntry, EM_SETTEXTLIMIT, 250);

  nick_corr* head = add_nick_corr("");
  head->hwnd = chat;
  head->stop_scroll = 0;

  // Lays the list out under the action bar that has just been added.
  const Swp placed = query_window_pos(chat);
  send(chat, WM_SIZE, placed.cx, placed.cy);
  const int width = wrap_width_for(chat);
  if (width >= 0) head->wrap_width = width;

  add_to_tasklist(chat, "Quorvi");

  std::string value;
  // The switch is read either way: Setup shows and writes it back as stored.
  if (read_ini("auto_connect", value) == 1 && value == "yes") auto_connect = 1;
  // A replay shows a recorded session; a live one beside it would mix its
  // attempts and their failures into the recorded lines.
  if (auto_connect == 1 && session == Session::Normal) auto_server_connect();

  filter = (read_ini("lang_filter", value) == 1 && value == "yes") ? 1 : 0;
  read_window_position("task_list_window", taskswp);
}

MRESULT ProdInfoDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      SetSysMenu(hwnd);
      return 0;
    case WM_COMMAND:
      dismiss_dialog(hwnd, 1);
      return 0;
    default:
      return default_proc(hwnd, msg, mp1, mp2);
  }
}

void post_startup_commands(int argc, char** argv) {
  // Handled once the message loop runs, as if chosen in the window.
  if (session_from_args(argc, argv) == Session::Replay)
    post(hwndChatDlg, WM_COMMAND, CMD_REPLAY, 0);
}

int quorvi_main(int argc, char** argv) {
  if (!platform_init(argc, argv)) {
    beep(60, 100);
    return 1;
  }
  const SettingsPrivacy privacy = init_startup();
  if (dialog_box(HWND_DESKTOP, ProdInfoDlgProc, dialog_template(DLG_PRODINFO)) == 0) {
    DisplayMessage("Could Not Register Class");
    return 1;
  }
  const HWND main_window = create_object_window(MyWindowProc, "");
  if (main_window == 0) {
    DisplayMessage("Could Not Create Main Window");
    return 1;
  }
  hwndFrame = main_window;
  init_general(main_window, session_from_args(argc, argv));
  report_settings_privacy(privacy);
  set_window_text(main_window, "Quorvi");
  post_startup_commands(argc, argv);
  const int rc = run_message_loop();
  destroy_window(main_window);
  platform_shutdown();
  // Worker threads end with the process, wherever they are: nothing of
  // theirs is flushed or torn down.
  std::fflush(nullptr);
  std::_Exit(rc);
}

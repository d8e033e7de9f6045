#include "conversation/messages.h"
#include "conversation/program_state.h"
#include "irc/connection.h"
#include "resources/ids.h"
#include "shell/startup.h"
#include "ui/dialog_helpers.h"
#include "ui/nicklist.h"

MRESULT MyWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_COMMAND:
      if (short1(mp1) == CMD_QUIT) {
        post(hwnd, WM_CLOSE);
        return 0;
      }
      return default_proc(hwnd, msg, mp1, mp2);
    case UM_NICKLIST:
      delete_add_nick(nullptr, short1(mp1), param_text(mp2) ? param_text(mp2) : "");
      return 0;
    case UM_SERVER_LOST:
      if (auto_connect == 1) {
        auto_server_connect();
      } else {
        DisplayMessage("Connection to the IRC Server is lost");
      }
      return 0;
    case WM_CLOSE:
      post_quit();
      return 0;
    default:
      return default_proc(hwnd, msg, mp1, mp2);
  }
}

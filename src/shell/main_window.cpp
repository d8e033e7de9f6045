#include "conversation/messages.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "dcc/dcc_chat.h"
#include "irc/connection.h"
#include "irc/dcc_offer.h"
#include "irc/replay.h"
#include "resources/ids.h"
#include "shell/startup.h"
#include "ui/conversation_windows.h"
#include "ui/dcc_recv_dialog.h"
#include "ui/dialog_helpers.h"
#include "ui/nicklist.h"

namespace {

// An offered chat is accepted at once, unless that conversation has one.
void accept_chat_offer() {
  const DccOffer offer = dcc_offer_snapshot();
  // No nickname would name the general window's record.
  if (offer.nick.empty()) return;
  const ChatWin chat = create_chat_win(offer.nick);
  if (chat.created == 1 || chat.rec->dcc_sock.load() == 0) start_dcc_chat_in(offer);
}

}  // namespace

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
    case UM_DCCCHAT_OFFER:
      accept_chat_offer();
      return 0;
    case UM_DCCSEND_OFFER:
      open_dcc_recv_dialog(dcc_offer_snapshot());
      return 0;
    case UM_SERVER_LOST:
      // No attempt starts while a replay plays: its failures would show
      // among the replayed lines. The loss is told as without auto_connect,
      // and the user connects again from the menu.
      if (auto_connect == 1 && !replay_playing()) {
        reconnect_after_loss();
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

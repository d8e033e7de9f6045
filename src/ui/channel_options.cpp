/*
 * Runs a channel's options dialog. open_channel_options creates the dialog, or reuses the one kept
 * in the record's chanopt_hwnd. It unchecks the mode boxes and asks the server for the channel's
 * modes, bans and topic. UM_SETITEMTEXT fills a control with text. The buttons turn the controls
 * back into /TOPIC and /MODE lines, sent through write_to_server for the record found from the
 * dialog window. Closing the dialog clears the record's handle.
 */
#include "ui/channel_options.h"

#include <string>

#include "common/text.h"
#include "conversation/filters.h"
#include "conversation/messages.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "irc/interpreter.h"
#include "resources/resources.h"
#include "ui/dialog_helpers.h"

namespace {

constexpr int kLimitChars = 4;
constexpr int kTopicChars = 100;
// A field of n characters holds at most 4n bytes of UTF-8.
constexpr std::size_t bytes_for(int chars) {
  // For example, the 100-character topic field is read into at most 400 bytes.
  return static_cast<std::size_t>(chars) * 4;
}

// The mode boxes in the order the modes are sent.
struct ModeBox {
  int id;
  char letter;
};
// Example with only 's' and 'l' checked and a limit of 25: the lines are "/MODE <channel> +sl 25"
// and "/MODE <channel> -mntip".
constexpr ModeBox kModeBoxes[] = {
    {IDC_CHANOPT_SECRET, 's'},       {IDC_CHANOPT_MODERATED, 'm'},   {IDC_CHANOPT_NO_OUTSIDE, 'n'},
    {IDC_CHANOPT_TOPIC_BY_OPS, 't'}, {IDC_CHANOPT_INVITE_ONLY, 'i'}, {IDC_CHANOPT_LIMITED, 'l'},
    {IDC_CHANOPT_PRIVATE, 'p'},
};

// With no record for the dialog, rec becomes null and the channel is empty; callers still build
// and send their lines with both.
std::string channel_of(HWND hwnd, nick_corr** rec) {
  *rec = find_whowin_corr(hwnd);
  return *rec != nullptr ? (*rec)->name : std::string();
}

void change_title(HWND hwnd) {
  nick_corr* rec = nullptr;
  const std::string channel = channel_of(hwnd, &rec);
  const std::string topic = query_item_text(hwnd, IDC_CHANOPT_TOPIC, bytes_for(kTopicChars));
  write_to_server(rec, strfmt("/TOPIC %s :%s", channel.c_str(), topic.c_str()));
}

// Both lines go out every time, also when one of them names no mode.
void change_options(HWND hwnd) {
  nick_corr* rec = nullptr;
  const std::string channel = channel_of(hwnd, &rec);
  std::string plus, minus, limit;
  for (const ModeBox& box : kModeBoxes) {
    const bool checked = send_item(hwnd, box.id, BM_QUERYCHECK) == 1;
    (checked ? plus : minus) += box.letter;
  }
  // The limit text goes after the plus modes only while the limit box is checked.
  if (send_item(hwnd, IDC_CHANOPT_LIMITED, BM_QUERYCHECK) == 1)
    limit = query_item_text(hwnd, IDC_CHANOPT_LIMIT, bytes_for(kLimitChars));
  write_to_server(rec, strfmt("/MODE %s +%s %s", channel.c_str(), plus.c_str(), limit.c_str()));
  write_to_server(rec, strfmt("/MODE %s -%s", channel.c_str(), minus.c_str()));
}

void unban(HWND hwnd) {
  const HWND bans = window_from_id(hwnd, IDC_CHANOPT_BANS);
  // LIT_FIRST asks for the first selected ban; with none selected (LIT_NONE) nothing is sent.
  const auto index = static_cast<int>(send(bans, LM_QUERYSELECTION, LIT_FIRST));
  if (index == LIT_NONE) return;
  // A mask is read up to 99 characters; an empty item sends nothing.
  const std::string mask = list_item_text(bans, index, 99);
  if (mask.empty()) return;
  nick_corr* rec = nullptr;
  const std::string channel = channel_of(hwnd, &rec);
  write_to_server(rec, strfmt("/MODE %s -b %s", channel.c_str(), mask.c_str()));
}

void close_dialog(HWND hwnd) {
  if (nick_corr* rec = find_whowin_corr(hwnd)) {
    // The handle is cleared only while it still names this dialog, so a newer dialog stored in the
    // record is kept.
    HWND expected = hwnd;
    rec->chanopt_hwnd.compare_exchange_strong(expected, 0);
  }
  dismiss_dialog(hwnd, 1);
}

}  // namespace

MRESULT ChanOptProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      SetSysMenu(hwnd);
      send_item(hwnd, IDC_CHANOPT_LIMIT, EM_SETTEXTLIMIT, kLimitChars);
      send_item(hwnd, IDC_CHANOPT_TOPIC, EM_SETTEXTLIMIT, kTopicChars);
      return 0;
    case UM_SETITEMTEXT: {
      std::string text = param_text(mp2) != nullptr ? param_text(mp2) : "";
      // Only the topic passes through filter_incoming; every other control shows the text as it
      // came.
      if (short1(mp1) == IDC_CHANOPT_TOPIC) filter_incoming(text);
      set_item_text(hwnd, short1(mp1), text);
      return 0;
    }
    case WM_CLOSE:
      close_dialog(hwnd);
      return 0;
    case WM_COMMAND:
      // Enter and Esc do nothing: only the title bar's close ends it.
      switch (short1(mp1)) {
        case IDC_CHANOPT_CHANGE_TITLE:
          change_title(hwnd);
          break;
        case IDC_CHANOPT_CHANGE_OPTIONS:
          change_options(hwnd);
          break;
        case IDC_CHANOPT_UNBAN:
          unban(hwnd);
          break;
        default:
          break;
      }
      return 0;
    default:
      return default_proc(hwnd, msg, mp1, mp2);
  }
}

void open_channel_options(nick_corr* rec) {
  if (rec == nullptr) return;
  HWND dlg = rec->chanopt_hwnd.load();
  // A handle that no longer names a window gets a new dialog, the same as a zero handle.
  if (dlg == 0 || !is_window(dlg)) {
    dlg = load_dialog(hwndFrame, ChanOptProc, dialog_template(DLG_CHANOPT));
    rec->chanopt_hwnd = dlg;
    std::string title = rec->name;
    // The filter runs on a copy, so the requests below still use rec->name unchanged.
    filter_incoming(title);
    set_window_text(dlg, title);
  } else {
    // A reused dialog has its old ban list emptied and is restored and raised to the top.
    post(window_from_id(dlg, IDC_CHANOPT_BANS), LM_DELETEALL);
    set_window_pos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE | SWP_ZORDER);
  }
  // Every open, new or reused, starts with all seven mode boxes unchecked through posted messages,
  // before the three requests go out.
  for (const ModeBox& box : kModeBoxes) post(window_from_id(dlg, box.id), BM_SETCHECK, 0);
  write_to_server(nullptr, "/MODE " + rec->name);
  write_to_server(nullptr, "/MODE " + rec->name + " b");
  write_to_server(nullptr, "/TOPIC " + rec->name);
}

/*
 * Gives each conversation test a fresh program. SetUp installs the layer hooks, resets the
 * registry, program state and message buffers, then creates a recording main window and loads the
 * general chat dialog under it, registered as the record with the empty name. The recording
 * procedure keeps application messages under a mutex for the tests to read. The helpers handle
 * queued events before reading a window's chat list, or keep handling them until a condition holds
 * or time runs out. close_program_for_tests undoes SetUp: it destroys record windows before the
 * frame, then resets state and clears every hook.
 */
#include "support/ui_fixture.h"

#include <mutex>

#include "conversation/history.h"
#include "conversation/log.h"
#include "conversation/messages.h"
#include "conversation/msg_ring.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "shell/layer_hooks.h"
#include "support/program_reset.h"
#include "ui/chat_window.h"

namespace {

// Shared by RecordingMainProc and the two accessors below, and every access takes recorded_mutex.
std::mutex recorded_mutex;
std::vector<RecordedMessage> recorded;

MRESULT RecordingMainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Messages from 600 up to 999 are recorded and answered with 0, so they never reach
  // default_proc.
  if (msg >= 600 && msg < 1000) {
    std::lock_guard<std::mutex> lock(recorded_mutex);
    RecordedMessage m{msg, mp1, {}};
    // Application messages carry text except UM_SERVER_LOST (mp2 0).
    if (mp2 != 0 && msg != 913) m.text = param_text(mp2);
    recorded.push_back(m);
    return 0;
  }
  return default_proc(hwnd, msg, mp1, mp2);
}

}  // namespace

// Returns a copy, so callers can go through it without holding the lock.
std::vector<RecordedMessage> recorded_main_messages() {
  std::lock_guard<std::mutex> lock(recorded_mutex);
  return recorded;
}

void clear_recorded_main_messages() {
  std::lock_guard<std::mutex> lock(recorded_mutex);
  recorded.clear();
}

// The condition is checked again after each round of events. A null record or a closed window
// counts as not shown, so the wait runs to its timeout. The match is a substring, so "hi" is found
// in "<bob> hi there".
bool wait_shown(const nick_corr* rec, const std::string& needle, int timeout_ms) {
  return process_events_until(
      [&] {
        if (rec == nullptr || rec->hwnd == 0) return false;
        for (const auto& item : list_items(window_from_id(rec->hwnd, kChatList)))
          if (item.find(needle) != std::string::npos) return true;
        return false;
      },
      timeout_ms);
}

void ConversationTest::SetUp() {
  install_layer_hooks();
  reset_registry();
  reset_program_state();
  debug_stat = 0;
  init_msg_bfrs();
  init_cmd_buf();
  clear_recorded_main_messages();
  // The frame must exist first because the general dialog is loaded with it as its parent.
  hwndFrame = create_object_window(RecordingMainProc, "Quorvi");
  const HWND chat = load_dialog(hwndFrame, MainChatProc, dialog_template(DLG_GENERAL));
  hwndChatDlg = chat;
  general = add_nick_corr("");
  general->hwnd = chat;
  general->wrap_width = 200;
}

void close_program_for_tests() {
  process_events(0);
  // Record windows are destroyed before the frame. The second process_events then handles whatever
  // the destruction queued, before the registry those messages may refer to is reset.
  for (nick_corr* rec = nick_corr_head.load(); rec != nullptr; rec = rec->next.load()) {
    if (rec->hwnd != 0) destroy_window(rec->hwnd);
    rec->hwnd = 0;
  }
  if (hwndFrame != 0) destroy_window(hwndFrame);
  process_events(0);
  reset_registry();
  reset_program_state();
  set_message_box_hook(nullptr);
  set_popup_hook(nullptr);
  set_dialog_hook(nullptr);
  set_test_clock(std::nullopt);
}

void ConversationTest::TearDown() { close_program_for_tests(); }

std::vector<std::string> ConversationTest::shown(const nick_corr* rec) {
  process_events(0);
  if (rec == nullptr || rec->hwnd == 0) return {};
  return list_items(window_from_id(rec->hwnd, kChatList));
}

// Unlike wait_shown, rec must not be null.
bool ConversationTest::wait_lines(const nick_corr* rec, std::size_t count, int timeout_ms) {
  return process_events_until(
      [&] { return rec->hwnd != 0 && list_items(window_from_id(rec->hwnd, kChatList)).size() >= count; },
      timeout_ms);
}

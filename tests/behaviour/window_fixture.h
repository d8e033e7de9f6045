// A small dialog with one control of each kind the program uses, run by a
// procedure that records what it receives.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace window_test {

enum : int { kEntry = 10, kList = 11, kCheck = 12, kCombo = 13, kSend = 1 };
constexpr int kTemplateId = 900;

inline DialogTemplate test_template() {
  DialogTemplate t{
      kTemplateId, "Test dialog", 10, 10, 200, 120, FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER,
      {}};
  t.controls = {
      {ControlKind::Entry, kEntry, "", 5, 100, 150, 12, CS_VISIBLE | CS_TABSTOP},
      {ControlKind::ListBox, kList, "", 5, 20, 150, 70, CS_VISIBLE | CS_HSCROLL},
      // The default button is never shown; Enter still reaches it.
      {ControlKind::Button, kSend, "~Send", 160, 5, 30, 12, CS_DEFAULT},
      {ControlKind::CheckBox, kCheck, "~Check", 160, 100, 35, 10},
      {ControlKind::Combo, kCombo, "", 160, 20, 35, 60},
  };
  return t;
}

struct Seen {
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
  std::string text;  // for application messages (WM_USER and up), mp2 as text
  bool on_main;
};

inline std::vector<Seen>& seen() {
  static std::vector<Seen> list;
  return list;
}

// Lets a test answer a message itself; nullopt falls through.
using Answer = std::function<std::optional<MRESULT>(HWND, ULONG, MPARAM, MPARAM)>;
inline Answer& answer() {
  static Answer fn;
  return fn;
}

// Records everything; commands and close requests are only recorded so the
// dialog stays open, everything else gets the default handling.
inline MRESULT RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  std::string text;
  if (msg >= WM_USER && mp2 != 0) text = param_text(mp2);
  seen().push_back({msg, mp1, mp2, text, on_main_thread()});
  if (answer()) {
    if (auto result = answer()(hwnd, msg, mp1, mp2)) return *result;
  }
  if (msg == WM_COMMAND || msg == WM_CLOSE) return 0;
  return default_proc(hwnd, msg, mp1, mp2);
}

inline std::vector<Seen> seen_of(ULONG msg) {
  std::vector<Seen> out;
  for (const Seen& s : seen())
    if (s.msg == msg) out.push_back(s);
  return out;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seen().clear();
    answer() = nullptr;
    dlg = load_dialog(0, RecordingProc, test_template(), 1234);
    ASSERT_NE(dlg, 0u);
    list = window_from_id(dlg, kList);
  }
  void TearDown() override {
    destroy_window(dlg);
    answer() = nullptr;
    set_message_box_hook(nullptr);
    set_dialog_hook(nullptr);
    set_popup_hook(nullptr);
    process_events();
  }
  // Waits until the procedure has seen `count` messages of one kind.
  bool wait_for(ULONG msg, std::size_t count = 1) {
    return process_events_until([&] { return seen_of(msg).size() >= count; }, 5000);
  }

  HWND dlg = 0;
  HWND list = 0;
};

}  // namespace window_test

// Where a list's scroll bar draws its handle, read from the bar's pixels:
// at the bottom while the list shows its newest lines, in the middle when
// the list is scrolled halfway, at the top on the oldest, whatever the
// length of the bar, from a very short one to the general window's at its
// size after start-up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/qt/qt_internal.h"
#include "platform/list_frame.h"
#include "platform/qt/qt_listbox.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "ui/chat_window.h"

namespace {

using list_test::next_frame;
using qtp::LineList;

// A stretch along a bar, in pixels from its top (or left) end.
struct Span {
  int start = 0;
  int end = 0;  // one past the last pixel
  int length() const { return end - start; }
};

// The stretch between the bar's arrows, where the handle travels.
Span groove_of(QScrollBar* bar) {
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = bar->orientation();
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.singleStep = bar->singleStep();
  option.pageStep = bar->pageStep();
  option.subControls = QStyle::SC_All;
  const QRect r =
      bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
  return {r.top(), r.bottom() + 1};
}

// The handle as the eye finds it: the longest run of pixels on the bar's
// middle line, inside the groove, that stands out from the bar's button
// colour as clearly as a dark grey from a light one. Length 0: nothing
// there to see.
Span drawn_handle(QScrollBar* bar, const Span& groove) {
  const QImage shot = bar->grab().toImage();
  const int track = qGray(bar->palette().color(QPalette::Button).rgb());
  const int x = shot.width() / 2;
  Span best;
  Span run{groove.start, groove.start};
  for (int y = groove.start; y < groove.end && y < shot.height(); ++y) {
    if (std::abs(qGray(shot.pixel(x, y)) - track) >= 64) {
      run.end = y + 1;
      if (run.length() > best.length()) best = run;
    } else {
      run = {y + 1, y + 1};
    }
  }
  return best;
}

enum class Shown { Oldest, Middle, Newest };

const char* name_of(Shown shown) {
  switch (shown) {
    case Shown::Oldest:
      return "oldest";
    case Shown::Middle:
      return "middle";
    case Shown::Newest:
      return "newest";
  }
  return "";
}

// Scrolls `list` as a conversation window does (LM_SETTOPINDEX) and checks
// the handle drawn on its vertical bar: the track it leaves above it, out
// of all it leaves, is the share of the list above the first line shown.
void expect_handle_follows(HWND list, QScrollBar* bar, Shown shown, const std::string& what) {
  send(list, LM_SETTOPINDEX, LIT_LAST);
  const auto last_top = static_cast<int>(send(list, LM_QUERYTOPINDEX));
  const int top = shown == Shown::Newest ? last_top : shown == Shown::Middle ? last_top / 2 : 0;
  send(list, LM_SETTOPINDEX, top);
  next_frame();
  const std::string where = what + ", showing the " + name_of(shown) + " lines";
  ASSERT_TRUE(bar->isVisible()) << where;
  ASSERT_GT(last_top, 0) << where;
  const Span groove = groove_of(bar);
  const Span handle = drawn_handle(bar, groove);
  ASSERT_GE(handle.length(), 3) << where << ": no handle to be seen on a bar of "
                                << bar->height() << " pixels";
  // Room to move, so that one picture cannot stand for every place.
  const int travel = groove.length() - handle.length();
  EXPECT_GE(travel, 4) << where;
  const int above = handle.start - groove.start;
  const double expected = static_cast<double>(travel) * top / last_top;
  EXPECT_LE(std::abs(above - expected), 1.0)
      << where << ": " << above << " pixels of track above the handle, "
      << groove.end - handle.end << " below";
}

// Fills a list with lines short enough for its width, or longer, which
// brings the horizontal bar and shortens the vertical one.
void fill(HWND list, bool long_lines) {
  send(list, LM_DELETEALL);
  const std::string tail =
      long_lines ? " and a line long enough to reach past the right edge of any list here, "
                   "which brings the horizontal scroll bar"
                 : "";
  for (int i = 0; i < 60; ++i)
    send_text(list, LM_INSERTITEM, LIT_END, "line " + std::to_string(i) + tail);
}

// With short lines and with long ones (which bring the horizontal bar),
// showing the newest, the middle and the oldest lines.
void expect_handle_follows_everywhere(HWND list, QScrollBar* bar, const std::string& what) {
  for (const bool long_lines : {false, true}) {
    fill(list, long_lines);
    for (const Shown shown : {Shown::Newest, Shown::Middle, Shown::Oldest})
      expect_handle_follows(list, bar, shown, what + (long_lines ? " with long lines" : ""));
  }
}

MRESULT QuietProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND || msg == WM_CLOSE) return 0;
  return default_proc(hwnd, msg, mp1, mp2);
}

// A dialog holding one list box of a given height in pixels.
HWND list_dialog(int height) {
  DialogTemplate t{901, "Lines", 10, 10, 200, 200, FCF_TITLEBAR | FCF_SIZEBORDER, {}};
  t.controls = {{ControlKind::ListBox, 11, "", 5, 5, 150, 150, CS_VISIBLE | CS_HSCROLL}};
  const HWND dlg = load_dialog(0, QuietProc, t, 0);
  set_window_pos(window_from_id(dlg, 11), 0, 5, 5, 300, height, SWP_MOVE | SWP_SIZE);
  return dlg;
}

QScrollBar* vertical_bar(HWND list) {
  auto* lines = dynamic_cast<LineList*>(qtp::widget_of(*qtp::find_window(list)));
  return lines != nullptr ? lines->verticalScrollBar() : nullptr;
}

TEST(ListScrollBar, HandleIsDrawnWhereTheListIsAtEveryHeight) {
  // List heights in pixels, from a bar barely longer than its arrows.
  for (const int height : {26, 34, 44, 54, 64, 90, 160, 320}) {
    const HWND dlg = list_dialog(height);
    const HWND list = window_from_id(dlg, 11);
    QScrollBar* bar = vertical_bar(list);
    ASSERT_NE(bar, nullptr);
    expect_handle_follows_everywhere(list, bar,
                                     "a list " + std::to_string(height) + " pixels high");
    destroy_window(dlg);
    process_events();
  }
}

// The general window as start-up makes it: its template, the action bar,
// then laid out by its own procedure.
TEST(ListScrollBar, GeneralWindowAtItsFirstSizeShowsItsNewestLinesAtTheBottom) {
  const HWND chat = load_dialog(0, MainChatProc, dialog_template(DLG_GENERAL));
  ASSERT_NE(chat, 0u);
  set_menu_bar(chat, menu_template(MENU_GENERAL));
  const Swp placed = query_window_pos(chat);
  send(chat, WM_SIZE, placed.cx, placed.cy);
  const HWND list = window_from_id(chat, kChatList);
  QScrollBar* bar = vertical_bar(list);
  ASSERT_NE(bar, nullptr);
  expect_handle_follows_everywhere(list, bar, "the general window");
  destroy_window(chat);
  process_events();
}

}  // namespace

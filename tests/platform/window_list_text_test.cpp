// List boxes that follow a flood of lines, how wide a list line may be,
// and what reaches an entry field: pastes with line breaks and the menu
// keys.
#include <string>
#include <vector>

#include "behaviour/window_fixture.h"

namespace {

using namespace window_test;

MRESULT top_index(HWND list) {
  return send(list, LM_QUERYTOPINDEX);
}

// How far the newest item lies below the top one.
MRESULT gap_to_newest(HWND list) {
  return send(list, LM_QUERYITEMCOUNT) - 1 - top_index(list);
}

void add_line(HWND list, int n) {
  send_text(list, LM_INSERTITEM, LIT_END, "line " + std::to_string(n));
  send(list, LM_SETTOPINDEX, LIT_LAST);
}

// However many items the list holds, showing the last one leaves the same
// rows above it, and one more line (with or without the oldest going)
// moves the view by exactly that line.
TEST_F(WindowTest, AFullListStillFollowsTheNewestItem) {
  MRESULT gap = -1;
  for (const int items : {40, 600, 12000}) {
    send(list, LM_DELETEALL);
    for (int i = 0; i < items; ++i) add_line(list, i);
    process_events();
    const MRESULT top = top_index(list);
    if (gap < 0) gap = gap_to_newest(list);
    EXPECT_EQ(gap_to_newest(list), gap) << items;
    EXPECT_GT(gap, 0) << items;

    add_line(list, items);
    EXPECT_EQ(top_index(list), top + 1) << items;
    send(list, LM_DELETEITEM, 0);
    add_line(list, items + 1);
    EXPECT_EQ(top_index(list), top + 1) << items;
    EXPECT_EQ(gap_to_newest(list), gap) << items;
    EXPECT_EQ(list_item_text(list, static_cast<int>(send(list, LM_QUERYITEMCOUNT)) - 1),
              "line " + std::to_string(items + 1));
  }
  // A larger font shows fewer rows, and the list still ends on the newest.
  set_control_font(list, "20.DejaVu Sans");
  process_events();
  EXPECT_LT(gap_to_newest(list), gap);
  EXPECT_GE(gap_to_newest(list), 0);
  add_line(list, 0);
  EXPECT_LT(gap_to_newest(list), gap);
}

// A line of ordinary chat text as many characters long as the width query
// allows never reaches past the list's text area, in either font.
TEST_F(WindowTest, TheLineWidthQueryFitsOrdinaryText) {
  const std::string sample =
      "<alice> did anyone try the new build on Warp 4? Mine crashed twice, then "
      "worked fine all day. <bob> Ask the devs on #os2, they know. ";
  std::vector<int> averages;
  for (const char* font : {"9.DejaVu Sans", "14.DejaVu Serif"}) {
    set_control_font(list, font);
    const int area = query_list_text_width(list);
    const int chars = query_list_text_chars(list);
    averages.push_back(query_avg_char_width(list));
    ASSERT_GT(chars, 10) << font;
    EXPECT_EQ(chars, area / averages.back()) << font;
    EXPECT_LT(area, query_window_pos(list).cx) << font;
    for (std::size_t start = 0; start < sample.size(); ++start) {
      std::string line;
      while (line.size() < static_cast<std::size_t>(chars) + start) line += sample;
      line = line.substr(start, static_cast<std::size_t>(chars));
      EXPECT_LE(query_text_width(list, line), area) << font << ": " << line;
    }
  }
  EXPECT_LT(averages[0], averages[1]);
  EXPECT_EQ(query_list_text_width(window_from_id(dlg, kEntry)), 0);
  EXPECT_EQ(query_avg_char_width(0), 0);
}

// Text with line breaks that reaches an entry field arrives whole, one
// blank for each break, whether the desktop's paste or the program puts it
// there.
TEST_F(WindowTest, LineBreaksReachingAnEntryFieldBecomeBlanks) {
  struct Case {
    const char* text;
    const char* arrives;
  };
  const std::vector<Case> cases = {
      {"one\r\ntwo", "one two"}, {"one\ntwo\nthree", "one two three"},   {"one\rtwo", "one two"},
      {"a\r\n\r\nb", "a  b"},    {"mixed\n\r\r\nend\n", "mixed   end "},
  };
  const HWND entry = window_from_id(dlg, kEntry);
  for (const Case& c : cases) {
    set_item_text(dlg, kEntry, "");
    set_focus(entry);
    clipboard_set_text(c.text);
    seen().clear();
    ASSERT_TRUE(simulate_key(dlg, KC_CTRL, 'v'));
    EXPECT_EQ(query_item_text(dlg, kEntry), c.arrives) << "Ctrl+V: " << c.text;
    EXPECT_EQ(seen_of(WM_TRANSLATEACCEL).size(), 1u);

    set_item_text(dlg, kEntry, c.text);
    EXPECT_EQ(query_item_text(dlg, kEntry), c.arrives) << "set: " << c.text;
  }
}

TEST_F(WindowTest, F10OpensTheMenuBar) {
  simulate_key(dlg, 0, KEY_F10);
  EXPECT_FALSE(menu_bar_open(dlg));  // no menu bar: the key passes
  const MenuTemplate menu{256, {{0, "~File", {{201, "~Quit", {}, false}}, false}}};
  set_menu_bar(dlg, menu);
  process_events();
  seen().clear();
  simulate_key(dlg, 0, KEY_F10);
  EXPECT_TRUE(menu_bar_open(dlg));
  const auto keys = seen_of(WM_TRANSLATEACCEL);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].mp2, KEY_F10);
  EXPECT_TRUE(seen_of(WM_COMMAND).empty());
}

// A command that sits in the action bar itself (no menu of its own) is
// chosen with Enter, as a click chooses it; Enter there is not the
// dialog's Enter.
TEST_F(WindowTest, EnterChoosesACommandInTheMenuBar) {
  const MenuTemplate menu{
      256, {{752, "Windows", {}, false}, {0, "~File", {{201, "~Quit", {}, false}}, false}}};
  set_menu_bar(dlg, menu);
  process_events();
  simulate_key(dlg, 0, KEY_F10);
  process_events();
  seen().clear();
  simulate_key(dlg, 0, '\r');
  process_events();
  const auto commands = seen_of(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(short1(commands[0].mp1), 752);
}

// Shift+F10 and the Menu key reach the procedure as a right click inside
// the window, once, unless the procedure takes the key itself.
TEST_F(WindowTest, MenuKeysArriveAsARightClick) {
  struct Case {
    const char* name;
    ULONG flags;
    int key;
    bool consume;
    std::size_t clicks;
  };
  const std::vector<Case> cases = {
      {"Shift+F10", KC_SHIFT, KEY_F10, false, 1},
      {"Menu key", 0, KEY_MENU, false, 1},
      {"Menu key taken by the procedure", 0, KEY_MENU, true, 0},
  };
  const Swp frame = query_window_pos(dlg);
  for (const Case& c : cases) {
    answer() = [&c](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
      if (msg == WM_TRANSLATEACCEL && c.consume) return MRESULT_TRUE;
      return std::nullopt;
    };
    set_item_text(dlg, kEntry, "typed");
    set_focus(window_from_id(dlg, kEntry));
    seen().clear();
    simulate_key(dlg, c.flags, c.key);
    process_events();
    const auto clicks = seen_of(WM_BUTTON2DOWN);
    ASSERT_EQ(clicks.size(), c.clicks) << c.name;
    EXPECT_EQ(query_item_text(dlg, kEntry), "typed") << c.name;
    if (clicks.empty()) continue;
    const int x = short1(clicks[0].mp1);
    const int y = short2(clicks[0].mp1);
    // At the entry field, which sits near the top of the window.
    const Swp field = query_window_pos(window_from_id(dlg, kEntry));
    EXPECT_GE(x, field.x) << c.name;
    EXPECT_LT(x, field.x + field.cx) << c.name;
    EXPECT_GE(y, field.y) << c.name;
    EXPECT_LT(y, field.y + field.cy) << c.name;
    EXPECT_LT(y, frame.cy) << c.name;
  }
}

}  // namespace

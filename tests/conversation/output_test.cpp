/*
 * Checks the conversation output path. strip_mirc cleans control bytes in place, while the command
 * history ring and the message buffer pool hand out entries in rotation. print_user_msg and
 * print_msg put text into a conversation window's list. Along the way they wrap by characters at
 * two less than wrap_width, keep only the newest 201 outputs, write logs according to debug_stat,
 * and send text for a null record, or for a record without a window, to the general window.
 * OutputTest inherits general, dir and the shown helpers from ConversationTest.
 */
#include "conversation/output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "conversation/history.h"
#include "conversation/log.h"
#include "conversation/msg_ring.h"
#include "conversation/registry.h"
#include "resources/ids.h"
#include "support/ui_fixture.h"
#include "ui/conversation_windows.h"

namespace {

// Holds one strip_mirc case: the input, the text it must become in place, and a name for failure
// messages.
struct StripCase {
  const char* name;
  std::string in;
  std::string out;
};

// A colour code "04,12" vanishes together with its 0x03, and a bare 0x03 before a blank removes
// only itself. The long digit run shows that every digit and comma after 0x03 goes, up to the "x".
TEST(StripMirc, RemovesColourCodesAndControlBytes) {
  const StripCase cases[] = {
      {"colour with one digit",
       "\x03"
       "4Hello",
       "Hello"},
      {"colour with fg,bg then reset",
       "\x03"
       "04,12Hi\x03 there",
       "Hi there"},
      {"colour code at the end",
       "text\x03"
       "4,5",
       "text"},
      {"long digit run",
       "\x03"
       "123456,789,x",
       "x"},
      {"tab disappears", "a\tb", "ab"},
      {"CR and LF become blanks", "a\rb\nc", "a b c"},
      {"0x1F stays",
       "a\x1f"
       "b",
       "a\x1f"
       "b"},
      {"bold, reverse, reset dropped",
       "\x02"
       "b\x16r\x0fo",
       "bro"},
      {"high bytes stay", "caf\xc3\xa9 \xe9", "caf\xc3\xa9 \xe9"},
      {"NUL dropped", std::string("a\0b", 3), "ab"},
      {"empty", "", ""},
  };
  // strip_mirc rewrites its argument, so each case works on a copy of the input.
  for (const auto& c : cases) {
    std::string text = c.in;
    strip_mirc(text);
    EXPECT_EQ(text, c.out) << c.name;
  }
}

// The bytes run from 1 to 0x1F in order, then 'x'. 0x03 is followed by 0x04, which is not a digit,
// so it takes nothing with it.
TEST(StripMirc, EveryControlByte) {
  std::string text;
  for (int c = 1; c < 0x20; ++c) text += static_cast<char>(c);
  text += "x";
  strip_mirc(text);
  // CR and LF become blanks; 0x03 swallows nothing (no digits follow it);
  // 0x1F stays.
  EXPECT_EQ(text, "  \x1fx");
}

// On an empty ring history_back gives "". After three saves, stepping back walks from newest to
// oldest, and forward moves one step toward newer. The ring holds 41 entries, so 42 saves
// overwrite cmd1: 41 steps back reach cmd2, and one more wraps round to cmd42.
TEST(CommandHistory, BrowsesTheLast41Commands) {
  init_cmd_buf();
  EXPECT_EQ(history_back(), "");  // a fresh ring shows empty entries
  init_cmd_buf();
  save_cmd("a");
  save_cmd("b");
  save_cmd("c");
  EXPECT_EQ(history_back(), "c");
  EXPECT_EQ(history_back(), "b");
  EXPECT_EQ(history_back(), "a");
  EXPECT_EQ(history_forward(), "b");

  init_cmd_buf();
  for (int i = 1; i <= 42; ++i) save_cmd("cmd" + std::to_string(i));
  std::string oldest;
  for (int i = 0; i < 41; ++i) oldest = history_back();
  EXPECT_EQ(oldest, "cmd2");           // cmd1 has been overwritten
  EXPECT_EQ(history_back(), "cmd42");  // the walk wraps around the ring
}

// get_buf cycles through kMsgBuffers buffers. After kMsgBuffers-1 calls that each return a
// different buffer, the next call returns the first one again.
TEST(MessageBuffers, ABufferComesBackAfter50Others) {
  init_msg_bfrs();
  char* first = get_buf();
  for (int i = 0; i < kMsgBuffers - 1; ++i) EXPECT_NE(get_buf(), first);
  EXPECT_EQ(get_buf(), first);
}

class OutputTest : public ConversationTest {};

// A piece holds two characters less than wrap_width, so width 52 gives 50. A 51-character text
// splits as 50+1, and a 120-character one as 50+50+20.
TEST_F(OutputTest, WrapsAtTheWrapWidth) {
  struct Case {
    std::size_t length;
    std::vector<std::size_t> pieces;
  };
  const Case cases[] = {{50, {50}}, {51, {50, 1}}, {120, {50, 50, 20}}, {3, {3}}};
  general->wrap_width = 52;
  for (const auto& c : cases) {
    send_item(general->hwnd, kChatList, LM_DELETEALL);
    print_user_msg(1, general, std::string(c.length, 'x'));
    const auto lines = shown_general();
    ASSERT_EQ(lines.size(), c.pieces.size()) << c.length;
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), c.pieces[i]);
  }
}

// Six two-byte characters at width 7 split into five characters (ten bytes) and one, so the split
// counts characters, not bytes.
TEST_F(OutputTest, WrapsCharactersNotBytes) {
  general->wrap_width = 7;  // pieces of 5 characters
  print_user_msg(1, general, "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");  // six é
  const auto lines = shown_general();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
  EXPECT_EQ(lines[1], "\xc3\xa9");
}

// Under the width-minus-two rule, widths 0 to 3 leave at most one character per piece. Whatever
// rows result, joined together they must give back the full text.
TEST_F(OutputTest, NarrowWrapWidthsShowTheWholeText) {
  for (int width : {0, 1, 2, 3}) {
    send_item(general->hwnd, kChatList, LM_DELETEALL);
    general->wrap_width = width;
    print_user_msg(1, general, "hello world");
    const auto lines = shown_general();
    std::string joined;
    for (const auto& l : lines) joined += l;
    EXPECT_EQ(joined, "hello world") << "width " << width;
  }
}

// Texts of two characters or fewer are not shown, counted as characters
// (two-byte letters here), not bytes.
TEST_F(OutputTest, TextsOfEveryLength) {
  general->wrap_width = 100;
  const struct {
    std::string text;
    bool shown;
  } cases[] = {{"", false},
               {"y", false},
               {"yy", false},
               {"yyy", true},
               {"\xC3\xA9\xC3\xA9", false},
               {"\xC3\xA9\xC3\xA9\xC3\xA9", true},
               {std::string(5000, 'y'), true}};
  for (const auto& c : cases) {
    send_item(general->hwnd, kChatList, LM_DELETEALL);
    forget_shown_outputs(general);
    print_user_msg(1, general, c.text);
    std::string joined;
    for (const auto& l : shown_general()) joined += l;
    EXPECT_EQ(joined, c.shown ? c.text : "") << c.text.size();
  }
}

// debug_stat 1 writes conversation output to quorvi.log. "ok" has only two characters, so it is
// never shown, yet it is logged with an empty name before the dashes and without its newline in
// the text.
TEST_F(OutputTest, ShortTextIsLoggedButNotShown) {
  debug_stat = 1;
  print_user_msg(1, general, "ok\n");
  EXPECT_TRUE(shown_general().empty());
  EXPECT_EQ(dir.read("quorvi.log"), "--ok\n");
}

TEST_F(OutputTest, NullRecordGoesToTheGeneralWindowAndLogsWithEmptyName) {
  debug_stat = 1;
  print_user_msg(0, nullptr, "hello there\n");
  EXPECT_EQ(shown_general(), std::vector<std::string>{"hello there"});
  EXPECT_EQ(dir.read("quorvi.log"), "--hello there\n");
}

// bob has a record but no window, so the text shows in the general window while the log line
// carries bob's name.
TEST_F(OutputTest, ClosedConversationIsLoggedUnderItsNameAndShownInGeneral) {
  debug_stat = 1;
  nick_corr* bob = add_nick_corr("bob");
  print_user_msg(0, bob, "*bob* hi\n");
  EXPECT_EQ(shown_general(), std::vector<std::string>{"*bob* hi"});
  EXPECT_EQ(dir.read("quorvi.log"), "bob--*bob* hi\n");
}

// With debug_stat 2, conversation text goes to neither file. write_log sends server traffic to
// debug.log with a newline appended.
TEST_F(OutputTest, DebugStateLogsNoConversationOutput) {
  debug_stat = 2;
  print_user_msg(0, general, "conversation text");
  write_log(general, ":server PING :x ");
  EXPECT_EQ(dir.read("quorvi.log"), "");
  EXPECT_EQ(dir.read("debug.log"), ":server PING :x \n");
}

// The newline inside the text becomes a blank and the final one is dropped, so both lines show as
// the single row "first second".
TEST_F(OutputTest, TextIsCutAtItsLastNewline) {
  print_user_msg(0, general, "first\nsecond\n");
  EXPECT_EQ(shown_general(), std::vector<std::string>{"first second"});
}

TEST_F(OutputTest, LineCapDeletesTheOldestFromThe202ndOutput) {
  for (int i = 1; i <= 201; ++i) print_user_msg(1, general, "line " + std::to_string(i));
  auto lines = shown_general();
  EXPECT_EQ(lines.size(), 201u);
  EXPECT_EQ(general->line_count.load(), 201);
  print_user_msg(1, general, "line 202");
  lines = shown_general();
  ASSERT_EQ(lines.size(), 201u);
  EXPECT_EQ(lines.front(), "line 2");
  EXPECT_EQ(lines.back(), "line 202");
}

// Wrapped outputs leave whole: the list never holds more than the last 201
// outputs' pieces, however many pieces each took, and it still shows the
// newest one.
TEST_F(OutputTest, LineCapDeletesWholeOutputsAndFollowsTheNewest) {
  // Each output is the number 1000+i padded with dots to pieces*10 characters, so it takes exactly
  // `pieces` rows. After 450 outputs only outputs 249 to 449 remain. The first row therefore
  // starts "1249", and the newest output's first row, `pieces` rows from the end, starts "1449".
  general->wrap_width = 12;  // pieces of 10 characters
  const HWND list = window_from_id(general->hwnd, kChatList);
  for (std::size_t pieces : {1u, 2u, 5u}) {
    send_item(general->hwnd, kChatList, LM_DELETEALL);
    forget_shown_outputs(general);
    for (int i = 0; i < 450; ++i) {
      // An output of exactly `pieces` pieces: "NNN" + filler to the length.
      std::string text = std::to_string(1000 + i);
      text.resize(pieces * 10, '.');
      print_user_msg(1, general, text);
      const auto count = static_cast<std::size_t>(send(list, LM_QUERYITEMCOUNT));
      ASSERT_LE(count, 201 * pieces) << pieces << " pieces, output " << i;
    }
    const auto lines = shown_general();
    ASSERT_EQ(lines.size(), 201 * pieces) << pieces;
    EXPECT_EQ(lines.front().substr(0, 4), "1249") << pieces;
    EXPECT_EQ(lines[lines.size() - pieces].substr(0, 4), "1449") << pieces;
    // The newest piece is on screen.
    const int top = static_cast<int>(send(list, LM_QUERYTOPINDEX));
    // The top index must be past 0 and within 8 rows of the last row, so the newest piece is in
    // view.
    EXPECT_GT(top, 0) << pieces;
    EXPECT_LE(top, static_cast<int>(lines.size()) - 1) << pieces;
    EXPECT_GE(top + 8, static_cast<int>(lines.size())) << pieces;
  }
}

// For the default font and for a chosen one, a wrapped line never runs
// past the list's text area, so no horizontal scroll bar appears.
TEST_F(OutputTest, WrappedPiecesFitTheList) {
  const HWND list = window_from_id(general->hwnd, kChatList);
  const std::string text =
      "The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs. "
      "How vexingly quick daft zebras jump! Sphinx of black quartz, judge my vow. ";
  // An empty name keeps the default font. Sizing to 520 and then to 500 makes sure the second call
  // changes the width, so wrap_width_for reads the list's current text area.
  for (const char* font : {"", "14.DejaVu Serif"}) {
    if (*font != 0) set_control_font(list, font);
    set_window_pos(general->hwnd, HWND_TOP, 0, 0, 520, 300, SWP_SIZE);
    set_window_pos(general->hwnd, HWND_TOP, 0, 0, 500, 300, SWP_SIZE);
    process_events(0);
    const int width = wrap_width_for(general->hwnd);
    ASSERT_GT(width, 10) << font;
    general->wrap_width = width;
    send(list, LM_DELETEALL);
    forget_shown_outputs(general);
    print_user_msg(1, general, text + text + text);
    const auto lines = shown_general();
    ASSERT_GT(lines.size(), 2u) << font;
    // Each row's drawn width must not exceed the list's text width.
    for (const auto& line : lines)
      EXPECT_LE(query_text_width(list, line), query_list_text_width(list)) << font << ": " << line;
  }
}

// A server line ends in the blank that replaced its carriage return; when
// only that blank is left over, no empty row is shown for it.
TEST_F(OutputTest, ATrailingBlankDoesNotWrapOntoARowOfItsOwn) {
  general->wrap_width = 7;  // pieces of 5 characters
  struct Case {
    std::string text;
    std::vector<std::string> shown;
  };
  // At 5 characters per piece, a blank left alone after a full piece is dropped instead of getting
  // its own row. In "abcdefg " the blank stays with "fg", and six blanks show as one row of five.
  const Case cases[] = {
      {"abcde ", {"abcde"}},
      {"abcdefghij  ", {"abcde", "fghij"}},
      {"abcdefg ", {"abcde", "fg "}},
      {"      ", {"     "}},
  };
  for (const auto& c : cases) {
    send_item(general->hwnd, kChatList, LM_DELETEALL);
    forget_shown_outputs(general);
    print_user_msg(1, general, c.text);
    EXPECT_EQ(shown_general(), c.shown) << "'" << c.text << "'";
  }
}

// After 100 outputs the list has scrolled, so its top is past 0. Once it is moved back to 0 and
// stop_scroll is set, 20 more outputs leave it there. All 120 remain, below the cap.
TEST_F(OutputTest, StopScrollKeepsTheListWhereItIs) {
  const HWND list = window_from_id(general->hwnd, kChatList);
  for (int i = 0; i < 100; ++i) print_user_msg(1, general, "line " + std::to_string(i));
  EXPECT_GT(send(list, LM_QUERYTOPINDEX), 0);
  send(list, LM_SETTOPINDEX, 0);
  general->stop_scroll = 1;
  for (int i = 0; i < 20; ++i) print_user_msg(1, general, "more " + std::to_string(i));
  EXPECT_EQ(send(list, LM_QUERYTOPINDEX), 0);
  EXPECT_EQ(shown_general().size(), 120u);
}

TEST_F(OutputTest, WorkerLinesArriveWholeAndInOrderWhileTheMainThreadIsBusy) {
  general->wrap_width = 400;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 1000; ++i) {
      print_msg(0, general, "worker line " + std::to_string(i) + " " + std::string(40, 'z') + "\n");
    }
    done = true;
  });
  // The main thread does not handle messages until the worker is through.
  while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  worker.join();
  // The worker posted 1000 outputs. The cap keeps the newest 201, outputs 799 to 999, each on one
  // row, whole and in posting order.
  const auto lines = shown_general();
  // The line cap keeps the newest outputs.
  ASSERT_EQ(lines.size(), 201u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], "worker line " + std::to_string(799 + i) + " " + std::string(40, 'z'));
  }
}

TEST_F(OutputTest, TopicReachesTheTitleWhenTheOptionsDialogIsClosed) {
  ASSERT_EQ(create_chat_win("#os2").created, 1);
  nick_corr* chan = find_nick_corr("#os2");
  // The leading channel name is dropped from the shown topic, and the title becomes "#os2 -
  // Welcome".
  print_chantop(chan, "#os2 Welcome\n");
  process_events(0);
  EXPECT_EQ(shown(chan), std::vector<std::string>{"Welcome"});
  EXPECT_EQ(query_window_text(chan->hwnd), "#os2 - Welcome");
}

TEST_F(OutputTest, RoutingHelpersFallBackToTheChannelWindow) {
  ASSERT_EQ(create_chat_win("#os2").created, 1);
  nick_corr* chan = find_nick_corr("#os2");
  print_who(chan, "alice H  ~a@host 0 Alice\n");
  print_chanopt(chan, "#os2 +tn \n");
  print_chanban(chan, "#os2 *!*@bad.example\n");
  // These outputs arrive through events, so the test waits for three rows. The channel name is
  // removed from the second and third texts, and all three land in the channel's own window.
  ASSERT_TRUE(wait_lines(chan, 3));
  EXPECT_EQ(shown(chan),
            (std::vector<std::string>{"alice H  ~a@host 0 Alice", "+tn ", "*!*@bad.example"}));
}

}  // namespace

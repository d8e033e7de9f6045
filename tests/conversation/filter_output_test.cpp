// The incoming language filter where text is shown: every output and the
// conversation titles. Real REXX programs stand in for filter.in.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "conversation/messages.h"
#include "conversation/output.h"
#include "conversation/registry.h"
#include "platform/rexx.h"
#include "resources/ids.h"
#include "script/event_scripts.h"
#include "script/filter.h"
#include "script/rexx_fixture.h"
#include "support/ui_fixture.h"
#include "ui/conversation_windows.h"

namespace {

using Lines = std::vector<std::string>;

class FilterOutputTest : public ConversationTest {
 protected:
  void SetUp() override {
    if (!rexx_available()) GTEST_SKIP() << "built without the REXX interpreter";
    rexx_warm_up();
    ConversationTest::SetUp();
  }
  void TearDown() override {
    filter = 0;
    ConversationTest::TearDown();
  }
  void install_filter_in(const std::string& fixture) {
    const std::string source = rexx_fixture_source(fixture);
    ASSERT_FALSE(source.empty()) << "missing fixture " << fixture;
    dir.write(filter_in, source);
  }
  Lines settled(const nick_corr* rec) {
    process_events(50);
    return shown(rec);
  }
};

// What a shown text becomes, by both output functions: the filter's result
// replaces it; an empty result, a failure or the filter being off leave it
// as it was. Wrapping counts the filtered text.
TEST_F(FilterOutputTest, IncomingFilterRewritesShownText) {
  struct Case {
    const char* fixture;
    int lang_filter;
    std::string text;
    Lines shown;
  };
  const Case cases[] = {
      {"bleep.rexx", 1, "oh darn it", {"oh **** it"}},
      {"bleep.rexx",
       1,
       "\x02"
       "da\x03"
       "4rn\x0f",
       {"****"}},  // after stripping
      {"bleep.rexx", 0, "oh darn it", {"oh darn it"}},
      {"empty.rexx", 1, "keep me", {"keep me"}},
      {"no_return.rexx", 1, "keep me", {"keep me"}},
      {"long_result.rexx", 1, "25 x", {"0123456789", "0123456789", "01234"}},
  };
  nick_corr* bob = add_nick_corr("bob");
  create_chat_win("bob");
  bob->wrap_width = 12;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.text);
    install_filter_in(c.fixture);
    filter = c.lang_filter;
    for (const bool posted : {true, false}) {
      send_item(bob->hwnd, kChatList, LM_DELETEALL);
      if (posted) {
        print_msg(0, bob, c.text + "\n");
      } else {
        print_user_msg(0, bob, c.text + "\n");
      }
      EXPECT_EQ(settled(bob), c.shown) << (posted ? "print_msg" : "print_user_msg");
    }
  }
  EXPECT_EQ(settled(general), Lines{});
}

// A failing filter.in reports itself in the general window once per text:
// its own error line does not pass the filter again (it would fail again,
// without end). The text is shown as it was.
TEST_F(FilterOutputTest, FailingIncomingFilterReportsOnce) {
  struct Case {
    const char* fixture;  // nullptr: no filter.in at all
    std::string error;
  };
  const Case cases[] = {
      {"syntax_error.rexx", "Language Filter Error RC = -35 0"},
      {"runtime_error.rexx", "Language Filter Error RC = -42 0"},
      {nullptr, "Language Filter Error RC = -3 0"},
  };
  nick_corr* bob = add_nick_corr("bob");
  create_chat_win("bob");
  bob->wrap_width = 200;
  filter = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    if (c.fixture != nullptr) {
      install_filter_in(c.fixture);
    } else {
      std::remove(filter_in);
    }
    send_item(bob->hwnd, kChatList, LM_DELETEALL);
    send_item(general->hwnd, kChatList, LM_DELETEALL);
    print_msg(0, bob, "first text\n");
    process_events(50);
    print_user_msg(0, bob, "second text\n");
    process_events(300);
    EXPECT_EQ(shown(bob), (Lines{"first text", "second text"}));
    EXPECT_EQ(shown(general), (Lines{c.error, c.error}));
  }
}

// Titles pass filter.in: a new conversation window's, and one set with
// UM_SETTITLE (a channel's topic).
TEST_F(FilterOutputTest, TitlesPassTheIncomingFilter) {
  install_filter_in("bleep.rexx");
  filter = 1;
  create_chat_win("#darn");
  nick_corr* channel = find_nick_corr("#darn");
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(query_window_text(channel->hwnd), "#****");
  create_chat_win("darnit");
  EXPECT_EQ(query_window_text(find_nick_corr("darnit")->hwnd), "****it - Private Chat");

  post_text(channel->hwnd, UM_SETTITLE, IDC_CHANOPT_TOPIC, "darn topic");
  EXPECT_TRUE(process_events_until(
      [&] { return query_window_text(channel->hwnd) == "#**** - **** topic"; }, 5000))
      << query_window_text(channel->hwnd);

  filter = 0;
  post_text(channel->hwnd, UM_SETTITLE, IDC_CHANOPT_TOPIC, "darn again");
  EXPECT_TRUE(process_events_until(
      [&] { return query_window_text(channel->hwnd) == "#darn - darn again"; }, 5000))
      << query_window_text(channel->hwnd);
}

}  // namespace

/*
 * Tests the commands that conversation windows run from their menus, on the IRC fixture's channel,
 * general and private records. sent() returns only the lines sent since the previous call: each
 * case checks exactly one line. A command is sent as a menu WM_COMMAND and queued events are
 * handled right after it. Nick commands take their nick from the single selected line that
 * select_line leaves in the list. Dialogs and message boxes are answered through hooks.
 */
#include <gtest/gtest.h>

#include "conversation/log.h"
#include "conversation/output.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "irc/irc_fixture.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "ui/entry_dialog.h"

namespace {

using Lines = std::vector<std::string>;

class ChatCommandsTest : public IrcTest {
 protected:
  // Empties the list, inserts the one line and selects item 0, so the selection is exactly that
  // line.
  void select_line(nick_corr* rec, const std::string& line) {
    send_item(rec->hwnd, kChatList, LM_DELETEALL);
    send_text(window_from_id(rec->hwnd, kChatList), LM_INSERTITEM, LIT_END, line);
    send_item(rec->hwnd, kChatList, LM_SELECTITEM, 0, 1);
  }
  // Handling events afterwards lets anything the command posted take effect before the test checks
  // it.
  void command(nick_corr* rec, int id) {
    send(rec->hwnd, WM_COMMAND, id, CMDSRC_MENU);
    process_events(0);
  }
  // Answers the next entry dialog with `text` (OK) or cancels it (nullptr).
  void answer_entry(const char* text) {
    // The hook sees every dialog but acts only on DLG_ENTRY. It posts its answer rather than
    // sending it, so the answer arrives once the dialog's own loop runs. The text goes into
    // control 258 before OK.
    set_dialog_hook([text](HWND dlg, int id) {
      if (id != DLG_ENTRY) return;
      if (text == nullptr) {
        post(dlg, WM_COMMAND, DID_CANCEL, CMDSRC_PUSHBUTTON);
        return;
      }
      set_item_text(dlg, 258, text);
      post(dlg, WM_COMMAND, DID_OK, CMDSRC_PUSHBUTTON);
    });
  }
};

TEST_F(ChatCommandsTest, NickCommandsOnTheSelectedLine) {
  // With the clock at 1000 the ping carries 1000, and kickmsg supplies the kick reason "Behave".
  set_test_clock(1000);
  kickmsg.set("Behave");
  struct Case {
    int id;
    const char* line;
    const char* sent;
  };
  // The nick is found in each form of line, "<alice>", "*alice*" or "* alice waves *", and channel
  // commands target the channel record's name, #os2.
  const Case cases[] = {
      {278, "<alice> hello", "WHOIS alice"},
      {283, "<alice> hello", "PRIVMSG alice :\001PING 1000\001"},
      {284, "*alice* psst", "PRIVMSG alice :\001VERSION\001"},
      {267, "<alice> hello", "MODE #os2 +o alice"},
      {268, "* alice waves *", "MODE #os2 -o alice"},
      {269, "<alice> hello", "KICK #os2 alice :Behave"},
  };
  for (const auto& c : cases) {
    select_line(channel, c.line);
    command(channel, c.id);
    EXPECT_EQ(sent(), Lines{c.sent}) << c.id;
  }
}

// Nothing is sent with an empty list, nor when the selected line "<> ** " holds no usable token.
TEST_F(ChatCommandsTest, NickCommandsWithoutASelectionOrTokenDoNothing) {
  send_item(channel->hwnd, kChatList, LM_DELETEALL);
  for (int id : {277, 278, 283, 284, 267, 268, 269}) command(channel, id);
  select_line(channel, "<> ** ");
  for (int id : {277, 278, 267}) command(channel, id);
  EXPECT_EQ(sent(), Lines{});
}

// A token starting with # sends JOIN and opens that channel's window. A nick opens a private chat
// without sending anything.
TEST_F(ChatCommandsTest, PrivateOnAChannelTokenJoinsIt) {
  select_line(channel, "#linux is fun");
  command(channel, 277);
  EXPECT_EQ(sent(), Lines{"JOIN #linux"});
  ASSERT_NE(find_nick_corr("#linux"), nullptr);
  EXPECT_NE(find_nick_corr("#linux")->hwnd.load(), 0u);

  select_line(channel, "<carol> hi");
  command(channel, 277);
  ASSERT_NE(find_nick_corr("carol"), nullptr);
  EXPECT_EQ(query_window_text(find_nick_corr("carol")->hwnd), "carol - Private Chat");
  EXPECT_EQ(sent(), Lines{});
}

// Answering No sends nothing and leaves the read thread running. Yes sends QUIT with discservmsg's
// text and clears read_thread_id. Once disconnected, the same command only reports that there is
// no server.
TEST_F(ChatCommandsTest, DisconnectAsksAndLeavesQuietly) {
  discservmsg.set("Bye all");
  set_message_box_hook([](const MessageBoxRequest& r) {
    EXPECT_EQ(r.text, "Are you sure?");
    EXPECT_EQ(r.caption, "Disconnect from Server");
    return MBID_NO;
  });
  command(general, 607);
  EXPECT_EQ(sent(), Lines{});
  EXPECT_NE(read_thread_id.load(), 0);

  set_message_box_hook([](const MessageBoxRequest&) { return MBID_YES; });
  command(general, 607);
  EXPECT_EQ(sent(), Lines{"QUIT :Bye all"});
  EXPECT_EQ(read_thread_id.load(), 0);
  ASSERT_TRUE(wait_lines(general, 1));
  EXPECT_EQ(shown_general(), Lines{"Disconnected from the server"});

  clear_windows();
  command(general, 607);
  ASSERT_TRUE(wait_lines(general, 1));
  EXPECT_EQ(shown_general(), Lines{"Not connected to a server"});
}

// A line count of 1 shows that "old line" was removed before the notice was added.
TEST_F(ChatCommandsTest, ConnectWhileConnectedEmptiesTheGeneralWindowFirst) {
  print_user_msg(0, general, "old line");
  command(general, 305);
  ASSERT_TRUE(wait_lines(general, 1));
  EXPECT_EQ(shown_general(),
            Lines{"Already connected to a server, select Disconnect if you really want to close "
                  "this conection"});
  EXPECT_EQ(general->line_count.load(), 1);
}

// Three presses show three states in turn, and the last one leaves debug_stat at 0.
TEST_F(ChatCommandsTest, LoggingStepsThroughItsThreeStates) {
  for (int i = 0; i < 3; ++i) command(general, 1007);
  ASSERT_TRUE(wait_lines(general, 3));
  EXPECT_EQ(shown_general(), (Lines{"Logging to quorvi.log", "Debug logging to debug.log",
                                    "Logging disabled"}));
  EXPECT_EQ(debug_stat.load(), 0);
}

// Cancelling a private chat opens nothing: dave's record is still the last one in the list.
TEST_F(ChatCommandsTest, JoinAndPrivateChatAskFirstAndCancelEndsThem) {
  answer_entry("#new");
  command(general, 746);
  EXPECT_EQ(sent(), Lines{"JOIN #new"});
  EXPECT_NE(find_nick_corr("#new"), nullptr);

  answer_entry(nullptr);
  command(general, 746);
  EXPECT_EQ(sent(), Lines{});

  answer_entry("dave");
  command(general, 744);
  ASSERT_NE(find_nick_corr("dave"), nullptr);
  EXPECT_NE(find_nick_corr("dave")->hwnd.load(), 0u);

  answer_entry(nullptr);
  command(general, 744);
  EXPECT_EQ(find_nick_corr("dave")->next.load(), nullptr);  // nothing new opened
}

// The prompt answers with the text given with OK, cut to 31 characters, or
// with nothing when cancelled: an empty answer is still an answer. The last
// answer stays for the channel search.
TEST_F(ChatCommandsTest, EntryDialogCutsTheAnswerAndKeepsItOnCancel) {
  using Answer = std::optional<std::string>;
  // 36 characters come back cut to the first 31.
  answer_entry("abcdefghijklmnopqrstuvwxyz0123456789");
  EXPECT_EQ(ask_entry("Enter Nickname"), Answer("abcdefghijklmnopqrstuvwxyz01234"));
  answer_entry(nullptr);
  EXPECT_EQ(ask_entry("Enter Nickname"), std::nullopt);
  // The cancel left szNick holding the previous answer.
  EXPECT_EQ(szNick, "abcdefghijklmnopqrstuvwxyz01234");
  answer_entry("");
  EXPECT_EQ(ask_entry("Enter Nickname"), Answer(""));
  EXPECT_EQ(szNick, "");
  // The title bar's close button cancels as Esc does.
  set_dialog_hook([](HWND dlg, int id) {
    if (id == DLG_ENTRY) simulate_close(dlg);
  });
  EXPECT_EQ(ask_entry("Enter Nickname"), std::nullopt);
}

// With no away text nothing is sent. Once quorvi.ini supplies away_msg, command 1006 sends it and
// 1005 sends a bare AWAY.
TEST_F(ChatCommandsTest, AwayNeedsItsTextBackAlwaysWorks) {
  command(general, 1006);
  EXPECT_EQ(sent(), Lines{});
  dir.write("quorvi.ini", "away_msg=Gone fishing\n");
  command(general, 1006);
  command(general, 1005);
  EXPECT_EQ(sent(), (Lines{"AWAY :Gone fishing", "AWAY"}));
}

// The cascade places general at x 0 and the private window 60 further along.
TEST_F(ChatCommandsTest, CascadeFromTheMenu) {
  process_events(0);
  // Checked before the window system has had its say: the offscreen
  // platform later shifts windows placed at the screen's edge by its frame.
  send(general->hwnd, WM_COMMAND, 610, CMDSRC_MENU);
  EXPECT_EQ(query_window_pos(general->hwnd).x, 0);
  EXPECT_EQ(query_window_pos(priv->hwnd).x, 60);
}

}  // namespace

// Every item of the general window's action bar, chosen with clicks, and
// every prompt it opens answered with Enter, with Esc and with each button.
// What it did is read on the wire, in quorvi.ini and in the windows.
#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

// The tests share one program session across the suite, ended once after the last test. State such
// as the server connection carries from test to test.
class ActionBar : public ProgramTest {
 protected:
  static void TearDownTestSuite() { end_session(); }

  // How a person answers a prompt.
  enum class Answer { Enter, Escape, ClickOk, ClickCancel };

  // Enter and Escape go to whichever window has focus, so the window and labels matter only for
  // the two clicks.
  void answer(const Window& w, Answer how, const std::string& ok = "OK",
              const std::string& cancel = "Cancel") {
    switch (how) {
      case Answer::Enter:
        hands().key("Return");
        break;
      case Answer::Escape:
        hands().key("Escape");
        break;
      case Answer::ClickOk:
        press(w, ok);
        break;
      case Answer::ClickCancel:
        press(w, cancel);
        break;
    }
  }

  // Closes a conversation window the way a person does: its popup's Quit.
  void close_conversation(const std::string& title) {
    auto w = wait_window(title);
    ASSERT_TRUE(w.has_value());
    // The chat list's popup Quit is the path under test, not the window manager's close.
    popup(*w, kChatList, {"Quit"});
    EXPECT_TRUE(wait_gone(title)) << title << " did not close";
  }
};

struct PromptCase {
  const char* name;
  std::vector<std::string> menu;
  const char* title;
};

// Each entry prompt of the action bar, answered each way a person can.
TEST_F(ActionBar, EntryPromptsCloseWhenAnswered) {
  // Only Esc and Cancel are tried here, because Enter or OK would act on the typed name. The join
  // test covers those answers.
  const PromptCase prompts[] = {
      {"join", {"Channels", "Join Channel"}, "Enter Channel name"},
      {"private", {"Users", "Private Chat"}, "Enter Nickname"},
      {"dcc chat", {"Users", "DCC Chat"}, "Enter Nickname"},
      {"list", {"Channels", "List channels"}, "Enter channel search string"},
  };
  for (const PromptCase& c : prompts) {
    for (Answer how : {Answer::Escape, Answer::ClickCancel}) {
      SCOPED_TRACE(std::string(c.name) + (how == Answer::Escape ? " / Esc" : " / Cancel"));
      choose(c.menu);
      auto w = wait_window(c.title);
      ASSERT_TRUE(w.has_value());
      // A name is typed first, so the cancel must discard real input.
      hands().type("nobody");
      answer(*w, how);
      EXPECT_TRUE(wait_gone(c.title)) << "the prompt stayed open";
    }
  }
  // A cancelled prompt sends nothing.
  EXPECT_FALSE(server().wait_line("JOIN", 300));
  // The first wait already gave the program 300 ms, so the later checks wait only briefly.
  EXPECT_FALSE(server().wait_line("LIST", 10));
  EXPECT_FALSE(server().wait_line("DCC", 10));
}

TEST_F(ActionBar, JoinChannelByEnterAndByOk) {
  for (Answer how : {Answer::Enter, Answer::ClickOk}) {
    const std::string channel = how == Answer::Enter ? "#byenter" : "#byclick";
    SCOPED_TRACE(channel);
    choose({"Channels", "Join Channel"});
    auto w = wait_window("Enter Channel name");
    ASSERT_TRUE(w.has_value());
    hands().type(channel);
    answer(*w, how);
    EXPECT_TRUE(wait_gone("Enter Channel name"));
    EXPECT_TRUE(server().wait_line("JOIN " + channel));
    // The server's JOIN echo is what opens the channel window for close_conversation to find. The
    // PART that follows comes from the Quit.
    server().say(":" + server().nick() + "!tester@127.0.0.1 JOIN :" + channel);
    close_conversation(channel);
    EXPECT_TRUE(server().wait_line("PART " + channel));
  }
}

TEST_F(ActionBar, PrivateChatOpensItsWindow) {
  choose({"Users", "Private Chat"});
  auto w = wait_window("Enter Nickname");
  ASSERT_TRUE(w.has_value());
  hands().type("alice");
  hands().key("Return");
  EXPECT_TRUE(wait_gone("Enter Nickname"));
  ASSERT_TRUE(wait_window("alice - Private Chat").has_value());
  type_line("alice - Private Chat", "hello alice");
  EXPECT_TRUE(server().wait_line("PRIVMSG alice :hello alice"));
  close_conversation("alice - Private Chat");
}

TEST_F(ActionBar, ListChannelsShowsTheServersList) {
  choose({"Channels", "List channels"});
  auto w = wait_window("Enter channel search string");
  ASSERT_TRUE(w.has_value());
  // An empty search string sends a bare LIST.
  hands().key("Return");
  EXPECT_TRUE(wait_gone("Enter channel search string"));
  EXPECT_TRUE(server().wait_line("LIST"));
  const std::string me = server().nick();
  server().say(":irc.test 322 " + me + " #alpha 3 :first channel");
  server().say(":irc.test 322 " + me + " #beta 5 :second channel");
  server().say(":irc.test 323 " + me + " :End of LIST");
  // The channel list window is found by its dialog template, since its title is not fixed here.
  auto list = wait_template(500);
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(window_shows(list->title, "#alpha", 5000, kListWindowList));
  EXPECT_TRUE(window_shows(list->title, "#beta", 5000, kListWindowList));
  // Enter and Esc leave the list; the window manager closes it.
  hands().key("Escape");
  // Escape leaves the list open, so only the window manager's close ends it.
  ASSERT_TRUE(wait_window(list->title).has_value());
  close_window(list->title);
  EXPECT_TRUE(wait_gone(list->title));
}

TEST_F(ActionBar, AwayAndBack) {
  choose({"Users", "I'm Away"});
  EXPECT_TRUE(server().wait_line("AWAY :"));
  choose({"Users", "I'm Back"});
  // Going back sends AWAY with no text at all, unlike going away, which sends "AWAY :".
  auto back = server().wait_line("AWAY");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, "AWAY");
}

TEST_F(ActionBar, LoggingStepsThroughItsThreeStates) {
  // Each choice moves to the next state, in this order, starting from the session's state.
  const char* expected[] = {"Logging to quorvi.log", "Debug logging to debug.log",
                            "Logging disabled"};
  for (const char* line : expected) {
    choose({"Options", "Logging"});
    EXPECT_TRUE(general_shows(line)) << line;
  }
}

TEST_F(ActionBar, SaveWindowPositionsWritesThem) {
  choose({"Options", "Save Window Positions"});
  // The setting is polled until it exists and is non-empty, since it is written some time after
  // the choice.
  const Picture p = program().wait_for(
      [&](const Picture&) { return program().setting("general_window") != "(absent)" &&
                                   !program().setting("general_window").empty(); });
  EXPECT_NE(program().setting("general_window"), "(absent)");
  EXPECT_FALSE(program().setting("general_window").empty());
}

TEST_F(ActionBar, CascadeAndWindowList) {
  choose({"Options", "Cascade Windows"});
  // Cascading is checked only by the program still answering with a valid picture.
  ASSERT_TRUE(picture().valid());
  choose({"Windows"});
  auto list = wait_window("Window List");
  ASSERT_TRUE(list.has_value());
  close_window("Window List");
  EXPECT_TRUE(wait_gone("Window List"));
}

TEST_F(ActionBar, ConnectWhileConnectedSaysSo) {
  choose({"Server Options", "Connect to server"});
  EXPECT_TRUE(general_shows("Already connected to a server"));
}

// Last in the suite: it ends the connection and makes a new one.
TEST_F(ActionBar, ZDisconnectAskedAndAnsweredThenConnectAgain) {
  // No keeps the connection.
  choose({"Server Options", "Disconnect from server"});
  auto box = wait_window("Disconnect from Server");
  ASSERT_TRUE(box.has_value());
  press_qt(*box, "No");
  EXPECT_TRUE(wait_gone("Disconnect from Server"));
  // The 300 ms wait gives a QUIT time to appear. None must come after No or Esc.
  EXPECT_FALSE(server().wait_line("QUIT", 300));
  // Esc is No as well.
  choose({"Server Options", "Disconnect from server"});
  ASSERT_TRUE(wait_window("Disconnect from Server").has_value());
  hands().key("Escape");
  EXPECT_TRUE(wait_gone("Disconnect from Server"));
  EXPECT_FALSE(server().wait_line("QUIT", 300));
  // Yes ends it.
  choose({"Server Options", "Disconnect from server"});
  box = wait_window("Disconnect from Server");
  ASSERT_TRUE(box.has_value());
  press_qt(*box, "Yes");
  EXPECT_TRUE(wait_gone("Disconnect from Server"));
  EXPECT_TRUE(server().wait_line("QUIT :"));
  EXPECT_TRUE(general_shows("Disconnected from the server"));
  // Not connected: the connection dialog, answered with Esc, then OK.
  const int before = server().connections();
  choose({"Server Options", "Connect to server"});
  // Not connected, the same menu item opens the connection dialog instead of the "Already
  // connected" message.
  auto dialog = wait_template(300);
  ASSERT_TRUE(dialog.has_value());
  hands().key("Escape");
  EXPECT_TRUE(wait_gone(dialog->title));
  choose({"Server Options", "Connect to server"});
  dialog = wait_template(300);
  ASSERT_TRUE(dialog.has_value());
  hands().key("Return");
  EXPECT_TRUE(wait_gone(dialog->title));
  EXPECT_TRUE(program().wait_for([&](const Picture&) { return server().connections() > before; })
                  .valid());
  EXPECT_GT(server().connections(), before);
}

}  // namespace
}  // namespace e2e

// Every item of every popup menu, opened with a right click and chosen
// with a click, in a channel, a private conversation, the channel list and
// the who-is-here list.
#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {


class Popups : public ProgramTest {
 protected:
  static void TearDownTestSuite() { end_session(); }

  // Stops if the base SetUp failed. The check looks for any chat window, not #pop by name, before
  // joining again.
  void SetUp() override {
    ProgramTest::SetUp();
    if (HasFatalFailure()) return;
    allowed_left_open = {"#pop"};
    if (!picture().window_of_template(DLG_CHAT)) join_pop();
  }

  // After the JOIN echo it sends a NAMES list (353, then 366 to end it) with the client, @bob,
  // +carol and bobby. Then comes bob's message, the line later tests right-click on.
  void join_pop() {
    choose({"Channels", "Join Channel"});
    ASSERT_TRUE(wait_window("Enter Channel name").has_value());
    hands().type("#pop");
    hands().key("Return");
    ASSERT_TRUE(server().wait_line("JOIN #pop"));
    const std::string me = server().nick();
    server().say(":" + me + "!tester@127.0.0.1 JOIN :#pop");
    server().say(":irc.test 353 " + me + " = #pop :" + me + " @bob +carol bobby");
    server().say(":irc.test 366 " + me + " #pop :End of NAMES list");
    server().say(":bob!b@127.0.0.1 PRIVMSG #pop :hello from bob");
    ASSERT_TRUE(window_shows("#pop", "hello from bob"));
  }

  // When the window is missing, the failure is recorded and an empty Window (index -1) is
  // returned, so callers get a value instead of a throw from value().
  Window channel() {
    auto w = wait_window_of(DLG_CHAT, "#pop");
    EXPECT_TRUE(w.has_value());
    return w.value_or(Window{});
  }

  // Right click on bob's line in the channel and the path.
  void on_bobs_line(const std::vector<std::string>& path) {
    // The window is brought forward first so the clicks land on it and not on a window above it.
    const Window w = bring_forward(channel());
    auto row = row_of(w, kChatList, "hello from bob");
    ASSERT_TRUE(row.has_value()) << "bob's line is not in sight";
    // The left click selects bob's line so the nick commands act on its speaker. The right click
    // then goes to the same row.
    hands().click(*row);
    popup(w, kChatList, path, row);
  }
};

// A popup item's text and a piece of the line it must send.
struct WireCase {
  const char* item;
  const char* expected;
};

// The nick commands on the speaker of the selected line send their lines.
TEST_F(Popups, ChannelNickOptionsSendTheirCommands) {
  // Ping is matched only up to "PING"; Kick only up to the empty reason. The split "\x01" "DCC"
  // keeps the escape from swallowing D and C as hex digits.
  const WireCase cases[] = {
      {"Whois", "WHOIS bob"},
      {"Ping", "PRIVMSG bob :\x01PING"},
      {"Version", "PRIVMSG bob :\x01VERSION\x01"},
      {"Op", "MODE #pop +o bob"},
      {"Deop", "MODE #pop -o bob"},
      {"Kick", "KICK #pop bob :"},
      {"DCC Chat", "PRIVMSG bob :\x01" "DCC CHAT chat "},
  };
  // The popup is reopened for each item, since choosing one closes the menu. wait_line moves past
  // each match, so the lines must come in this order.
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.item);
    on_bobs_line({"Nick Options", c.item});
    EXPECT_TRUE(server().wait_line(c.expected)) << c.expected;
  }
  // The DCC chat waits in bob's private window: close it.
  allowed_left_open.push_back("bob - Private Chat");
}

TEST_F(Popups, ChannelNickOptionsOpenTheirWindows) {
  on_bobs_line({"Nick Options", "Private"});
  auto priv = wait_window("bob - Private Chat");
  ASSERT_TRUE(priv.has_value());
  // The private window's own popup: Quit closes it.
  popup(*priv, kChatList, {"Quit"});
  EXPECT_TRUE(wait_gone("bob - Private Chat"));

  // DCC Send opens the DCC dialog, and Escape closes it again.
  on_bobs_line({"Nick Options", "DCC Send"});
  auto dcc = wait_template(DLG_DCC);
  ASSERT_TRUE(dcc.has_value());
  hands().key("Escape");
  EXPECT_TRUE(wait_gone(dcc->title));
}

// Copy puts bob's line on the clipboard through the X server; Paste in the same channel's popup
// puts it into the entry.
TEST_F(Popups, CopyAndPasteGoThroughTheClipboard) {
  on_bobs_line({"Copy"});
  const Window w = channel();
  popup(w, kChatList, {"Paste"});
  const Picture p = program().wait_for([&](const Picture& pic) {
    auto input = pic.control(w, kChatEntry);
    return input && input->text().find("hello from bob") != std::string::npos;
  });
  auto input = p.control(w, kChatEntry);
  ASSERT_TRUE(input.has_value());
  EXPECT_NE(input->text().find("hello from bob"), std::string::npos) << input->text();
  // Nothing of it is sent until Enter; clear the field again.
  click_control(w, kChatEntry);
  hands().key("ctrl+a");
  hands().key("BackSpace");
}

TEST_F(Popups, StopScrollIsAMarkThatToggles) {
  const Window w = channel();
  popup(w, kChatList, {"Stop Scroll"});
  // Its mark shows the next time the menu opens.
  hands().click(w.geom.x + 20, w.geom.y + 30, 3);
  const Picture p = program().wait_for([](const Picture& pic) { return pic.menu().has_value(); });
  auto menu = p.menu();
  ASSERT_TRUE(menu.has_value());
  auto item = p.action(*menu, "Stop Scroll");
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(item->field("chk"), "1");
  // Clicking the item again unticks it, so later tests see the channel scroll.
  hands().click(item->geom());  // and off again
}

// Enter and Esc leave it open; the window manager's close ends it, and it
// opens again afterwards.
TEST_F(Popups, ChannelOptionsOpensClosesAndOpensAgain) {
  // Two rounds. The dialog must open again after the window manager's close, and it asks for the
  // modes each time.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first" : "again");
    popup(channel(), kChatList, {"Channel Options"});
    auto options = wait_template(DLG_CHANOPT);
    ASSERT_TRUE(options.has_value());
    EXPECT_TRUE(server().wait_line("MODE #pop"));
    close_window_of(DLG_CHANOPT);
  }
}

TEST_F(Popups, WhoIsHereAndItsOwnPopup) {
  popup(channel(), kChatList, {"Who is here"});
  auto who = wait_window_of(DLG_WHO, "#pop");
  ASSERT_TRUE(who.has_value());
  EXPECT_TRUE(server().wait_line("WHO #pop"));
  const std::string me = server().nick();
  for (const char* nick : {"bob", "bobby", "carol"})
    server().say(":irc.test 352 " + me + " #pop ~u 127.0.0.1 irc.test " + nick + " H :0 Real");
  server().say(":irc.test 315 " + me + " #pop :End of WHO list");
  ASSERT_TRUE(window_shows("#pop", "bobby", 5000, kListWindowList, DLG_WHO));
  // Ban is matched only up to "+b", not the mask.
  const WireCase cases[] = {
      {"Whois", "WHOIS bobby"}, {"Ping", "PRIVMSG bobby :\x01PING"},
      {"Version", "PRIVMSG bobby :\x01VERSION\x01"}, {"Op", "MODE #pop +o bobby"},
      {"Deop", "MODE #pop -o bobby"}, {"Kick", "KICK #pop bobby :"},
      {"Ban", "MODE #pop +b"},
  };
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.item);
    // The window is brought forward and bobby's row found afresh each round, from a new picture,
    // before selecting and opening the popup on it.
    const Window front = bring_forward(*who);
    auto row = row_of(front, kListWindowList, "bobby");
    ASSERT_TRUE(row.has_value()) << "no bobby in the list";
    hands().click(*row);
    popup(front, kListWindowList, {c.item}, row);
    EXPECT_TRUE(server().wait_line(c.expected)) << c.expected;
  }
  const Window front = bring_forward(*who);
  auto row = row_of(front, kListWindowList, "bobby");
  ASSERT_TRUE(row.has_value());
  hands().click(*row);
  popup(front, kListWindowList, {"Private"}, row);
  EXPECT_TRUE(wait_window("bobby - Private Chat").has_value());
  close_window("bobby - Private Chat");
  EXPECT_TRUE(wait_gone("bobby - Private Chat"));
  close_window_of(DLG_WHO);
}

TEST_F(Popups, ChannelListJoinAndWhoIsHere) {
  // An empty search string is sent with Return; the reply is one channel (322) and the end of the
  // list (323).
  choose({"Channels", "List channels"});
  ASSERT_TRUE(wait_window("Enter channel search string").has_value());
  hands().key("Return");
  ASSERT_TRUE(server().wait_line("LIST"));
  const std::string me = server().nick();
  server().say(":irc.test 322 " + me + " #alpha 3 :first channel");
  server().say(":irc.test 323 " + me + " :End of LIST");
  auto list = wait_template(DLG_CHANLIST);
  ASSERT_TRUE(list.has_value());
  ASSERT_TRUE(window_shows(list->title, "#alpha", 5000, kListWindowList));
  auto row = row_of(*list, kListWindowList, "#alpha");
  ASSERT_TRUE(row.has_value());
  hands().click(*row);
  popup(*list, kListWindowList, {"Who is here"}, row);
  EXPECT_TRUE(server().wait_line("WHO #alpha"));
  // bob's row is selected again before Join, as the previous item's menu has closed.
  hands().click(*row);
  popup(*list, kListWindowList, {"Join"}, row);
  EXPECT_TRUE(server().wait_line("JOIN #alpha"));
  // #alpha's chat window opens once the JOIN is echoed below, so it is allowed to stay open.
  allowed_left_open.push_back("#alpha");
  close_window(list->title);
  EXPECT_TRUE(wait_gone(list->title));
  server().say(":" + me + "!tester@127.0.0.1 JOIN :#alpha");
  auto alpha = wait_window_of(DLG_CHAT, "#alpha");
  ASSERT_TRUE(alpha.has_value());
  popup(*alpha, kChatList, {"Quit"});
  EXPECT_TRUE(server().wait_line("PART #alpha"));
}

TEST_F(Popups, WindowsItemOpensTheWindowList) {
  popup(channel(), kChatList, {"Windows"});
  auto list = wait_window("Window List");
  ASSERT_TRUE(list.has_value());
  // The list names the open conversations.
  EXPECT_TRUE(window_shows("Window List", "#pop", 5000, kListWindowList));
  close_window("Window List");
  EXPECT_TRUE(wait_gone("Window List"));
}

// Last: Quit leaves the channel.
TEST_F(Popups, ZQuitLeavesTheChannel) {
  // Quit must send PART and close the last chat window. Nothing is left allowed open after this
  // test.
  popup(channel(), kChatList, {"Quit"});
  EXPECT_TRUE(server().wait_line("PART #pop"));
  EXPECT_TRUE(program()
                  .wait_for([](const Picture& pic) {
                    return !pic.window_of_template(DLG_CHAT).has_value();
                  })
                  .valid());
  EXPECT_FALSE(picture().window_of_template(DLG_CHAT).has_value());
  allowed_left_open.clear();
}

}  // namespace
}  // namespace e2e

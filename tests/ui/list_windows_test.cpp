// The channel list, who-is-here and channel options windows driven through
// their procedures, with the server's replies fed to the dispatcher and the
// lines they send read off a loopback wire.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation/messages.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "irc/dcc_offer.h"
#include "irc/dispatch.h"
#include "irc/irc_fixture.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "shell/startup.h"
#include "ui/channel_options.h"
#include "ui/entry_dialog.h"
#include "ui/list_window.h"
#include "ui/nicklist.h"

namespace {

using Lines = std::vector<std::string>;

class ListWindowsTest : public IrcTest {
 protected:
  static HWND list_of(HWND window) { return window_from_id(window, kListWindowList); }

  static void select(HWND list, const std::string& line) {
    send(list, LM_DELETEALL);
    send_text(list, LM_INSERTITEM, LIT_END, line);
    send(list, LM_SELECTITEM, 0, 1);
  }

  static void command(HWND window, int id) {
    send(window, WM_COMMAND, id, CMDSRC_MENU);
    process_events(0);
  }

  // The who-is-here window of #os2, with the WHO it sent already read.
  HWND who_window() {
    open_who_window(channel);
    process_events(0);
    EXPECT_EQ(sent(), Lines{"WHO #os2"});
    return channel->who_hwnd.load();
  }

  // What the fixture's main window recorded goes to the program's own.
  static void forward_to_main_window() {
    process_events(0);
    for (const auto& m : recorded_main_messages()) {
      if (m.msg == UM_NICKLIST) MyWindowProc(hwndFrame, m.msg, m.mp1, text_param(m.text.c_str()));
    }
    clear_recorded_main_messages();
  }

  Lines who_lines() {
    process_events(0);
    return list_items(list_of(channel->who_hwnd.load()));
  }
};

TEST_F(ListWindowsTest, ChannelListShowsTheListingAndActsOnTheSelectedChannel) {
  szNick = "os2";
  set_dialog_hook([](HWND dlg, int id) {
    if (id != DLG_ENTRY) return;
    set_item_text(dlg, IDC_ENTRY_TEXT, "os2");
    post(dlg, WM_COMMAND, DID_OK, CMDSRC_PUSHBUTTON);
  });
  command(general->hwnd, CMD_LIST_CHANNELS);
  EXPECT_EQ(sent(), Lines{"LIST"});
  const HWND window = hwndListDlg.load();
  ASSERT_NE(window, 0u);
  EXPECT_EQ(ChanSearch.get(), "os2");
  parse_msg(":srv 322 me #os2 12 :Talk about OS/2\r");
  parse_msg(":srv 322 me #linux 40 :Not this one\r");
  process_events(0);
  const Lines listed = list_items(list_of(window));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].substr(0, 8), "#os2 12 ");

  send(list_of(window), LM_SELECTITEM, 0, 1);
  command(window, CMD_PRIVATE);
  EXPECT_EQ(sent(), Lines{"JOIN #os2"});
  command(window, CMD_WHO_IS_HERE);
  EXPECT_EQ(sent(), Lines{"WHO #os2"});

  // A listed name without '#' is taken for a nick.
  select(list_of(window), "&local 3  Local channel");
  command(window, CMD_PRIVATE);
  nick_corr* local = find_nick_corr("&local");
  ASSERT_NE(local, nullptr);
  EXPECT_NE(local->hwnd.load(), 0u);
  EXPECT_TRUE(sent().empty());

  // Cancelled: the window stays as it is, the search text is replaced.
  szNick = "old";
  set_dialog_hook([](HWND dlg, int id) {
    if (id == DLG_ENTRY) post(dlg, WM_COMMAND, DID_CANCEL, CMDSRC_PUSHBUTTON);
  });
  command(general->hwnd, CMD_LIST_CHANNELS);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(ChanSearch.get(), "old");
  EXPECT_EQ(list_items(list_of(window)).size(), 1u);
  ChanSearch.set("");

  // Closed, the handle is forgotten; the next listing opens a new window.
  send(window, WM_CLOSE);
  process_events(0);
  EXPECT_EQ(hwndListDlg.load(), 0u);
}

TEST_F(ListWindowsTest, PreferredChannelsStopAtAShortWord) {
  dir.write("quorvi.ini", "preferred_channels=#os2 #a #irc\n");
  command(general->hwnd, CMD_PREFERRED_CHANNELS);
  EXPECT_NE(hwndListDlg.load(), 0u);
  EXPECT_EQ(sent(), Lines{"LIST #os2"});
}

TEST_F(ListWindowsTest, WhoIsHereCommandsActOnTheSelectedUser) {
  kickmsg.set("Behave");
  const HWND who = who_window();
  ASSERT_NE(who, 0u);
  EXPECT_EQ(query_window_text(who), "#os2");
  parse_msg(":srv 352 me #os2 ~bob host.example irc.example bob H :0 Bob Smith\r");
  const Lines users = who_lines();
  ASSERT_EQ(users.size(), 1u);
  struct Case {
    int id;
    Lines sent;
  };
  const Case cases[] = {
      {CMD_WHOIS, {"WHOIS bob"}},
      {CMD_PING, {"PRIVMSG bob :\001PING 1000\001"}},
      {CMD_VERSION, {"PRIVMSG bob :\001VERSION\001"}},
      {CMD_OP, {"MODE #os2 +o bob"}},
      {CMD_DEOP, {"MODE #os2 -o bob"}},
      {CMD_KICK, {"KICK #os2 bob :Behave"}},
      {CMD_BAN, {"MODE #os2 +b *!~bob@host.example"}},
  };
  set_test_clock(1000);
  for (const auto& c : cases) {
    select(list_of(who), users[0]);
    set_focus(list_of(who));
    command(who, c.id);
    EXPECT_EQ(sent(), c.sent) << c.id;
    // Typing goes on in the channel's window.
    EXPECT_EQ(query_focus_dialog(), channel->hwnd.load()) << c.id;
  }

  // DCC Send opens the send dialog for the selected user.
  select(list_of(who), users[0]);
  command(who, CMD_DCC_SEND);
  EXPECT_EQ(dccTempNick.get(), "bob");
  EXPECT_NE(dialog_template_id(hwndDccDlg.load()), 0);

  // A line added by a JOIN holds no address: no ban.
  select(list_of(who), "alice");
  command(who, CMD_BAN);
  EXPECT_TRUE(sent().empty());
  // Nothing selected: nothing sent.
  send(list_of(who), LM_SELECTITEM, LIT_NONE, 0);
  command(who, CMD_KICK);
  EXPECT_TRUE(sent().empty());
}

TEST_F(ListWindowsTest, JoinsPartsQuitsAndNickChangesKeepTheListsCurrent) {
  who_window();
  nick_corr* other = open("#other");
  open_who_window(other);
  process_events(0);
  sent();
  parse_msg(":bob!u@h JOIN :#os2\r");
  parse_msg(":bobby!u@h JOIN :#os2\r");
  parse_msg(":bobby!u@h JOIN :#os2\r");  // already listed
  parse_msg(":bob!u@h JOIN :#other\r");
  EXPECT_EQ(who_lines(), (Lines{"bobby", "bob"}));
  EXPECT_EQ(list_items(list_of(other->who_hwnd.load())), (Lines{"bob"}));

  // NICK and QUIT concern every channel: they go to the main window.
  parse_msg(":carol!u@h JOIN :#os2\r");
  parse_msg(":carol!u@h NICK :caroline\r");
  forward_to_main_window();
  EXPECT_EQ(who_lines(), (Lines{"caroline", "bobby", "bob"}));

  // bob's PART takes bob's line, not bobby's above it.
  parse_msg(":bob!u@h PART #os2\r");
  EXPECT_EQ(who_lines(), (Lines{"caroline", "bobby"}));
  parse_msg(":bob!u@h QUIT :gone\r");
  forward_to_main_window();
  EXPECT_EQ(who_lines(), (Lines{"caroline", "bobby"}));
  EXPECT_TRUE(list_items(list_of(other->who_hwnd.load())).empty());
}

// A change concerns the line of that whole nick, with its @ or + in front
// or without, letter case ignored; a longer nick that starts the same is
// someone else's line.
TEST_F(ListWindowsTest, NickListChangesMatchTheWholeNick) {
  const HWND who = who_window();
  const Lines listed = {"bobby", "@Bob", "+bobbie", "bob_    H ~b@host.example 0 B"};
  struct Case {
    const char* line;
    Lines after;
  };
  const Case cases[] = {
      {":bob!u@h QUIT :gone", {"bobby", "+bobbie", "bob_    H ~b@host.example 0 B"}},
      {":bob!u@h PART #os2", {"bobby", "+bobbie", "bob_    H ~b@host.example 0 B"}},
      {":bob!u@h NICK :robert", {"bobby", "robert", "+bobbie", "bob_    H ~b@host.example 0 B"}},
      {":bob!u@h JOIN :#os2", listed},
      {":BOBBIE!u@h PART #os2", {"bobby", "@Bob", "bob_    H ~b@host.example 0 B"}},
      {":bob_!u@h QUIT :gone", {"bobby", "@Bob", "+bobbie"}},
      {":bo!u@h JOIN :#os2", {"bo", "bobby", "@Bob", "+bobbie", "bob_    H ~b@host.example 0 B"}},
      {":b!u@h NICK :c", listed},
  };
  for (const Case& c : cases) {
    send(list_of(who), LM_DELETEALL);
    for (const std::string& line : listed) send_text(list_of(who), LM_INSERTITEM, LIT_END, line);
    parse_msg(std::string(c.line) + "\r");
    forward_to_main_window();
    EXPECT_EQ(who_lines(), c.after) << c.line;
  }
}

// Each list window shows its own popup menu: 282 for who is here, 285 for
// the channel list.
TEST_F(ListWindowsTest, EachListWindowHasItsOwnPopupMenu) {
  const HWND who = who_window();
  const HWND channels = open_channel_list();
  std::vector<int> popups;
  set_popup_hook([&](int menu_id, const std::vector<int>&) {
    popups.push_back(menu_id);
    return 0;
  });
  send(who, WM_BUTTON2DOWN, make_long(10, 10));
  send(channels, WM_BUTTON2DOWN, make_long(10, 10));
  process_events(0);
  EXPECT_EQ(popups, (std::vector<int>{282, 285}));
  EXPECT_EQ(menu_template(282).items.size(), 10u);
  EXPECT_EQ(menu_template(282).items.back().text, "~Ban");
  EXPECT_EQ(menu_template(285).items.size(), 2u);
  EXPECT_EQ(menu_template(285).items.front().text, "~Join");
}

TEST_F(ListWindowsTest, ChannelOptionsFillFromTheRepliesAndSendTheChanges) {
  open_channel_options(channel);
  process_events(0);
  EXPECT_EQ(sent(), (Lines{"MODE #os2", "MODE #os2 b", "TOPIC #os2"}));
  const HWND dlg = channel->chanopt_hwnd.load();
  ASSERT_NE(dlg, 0u);
  EXPECT_EQ(query_window_text(dlg), "#os2");

  parse_msg(":srv 324 me #os2 +tnl 25\r");
  parse_msg(":srv 367 me #os2 *!*@bad.example op 1\r");
  parse_msg(":srv 367 me #os2 *!*@worse.example op 1\r");
  parse_msg(":srv 332 me #os2 :Welcome to OS/2\r");
  process_events(0);
  struct Box {
    int id;
    int checked;
  };
  const Box boxes[] = {{IDC_CHANOPT_TOPIC_BY_OPS, 1}, {IDC_CHANOPT_NO_OUTSIDE, 1},
                       {IDC_CHANOPT_LIMITED, 1},      {IDC_CHANOPT_SECRET, 0},
                       {IDC_CHANOPT_MODERATED, 0},    {IDC_CHANOPT_INVITE_ONLY, 0},
                       {IDC_CHANOPT_PRIVATE, 0}};
  for (const auto& b : boxes) EXPECT_EQ(send_item(dlg, b.id, BM_QUERYCHECK), b.checked) << b.id;
  EXPECT_EQ(query_item_text(dlg, IDC_CHANOPT_LIMIT), "25");
  EXPECT_EQ(query_item_text(dlg, IDC_CHANOPT_TOPIC), "Welcome to OS/2 ");
  EXPECT_EQ(list_items(window_from_id(dlg, IDC_CHANOPT_BANS)),
            (Lines{"*!*@bad.example", "*!*@worse.example"}));

  command(dlg, IDC_CHANOPT_CHANGE_OPTIONS);
  EXPECT_EQ(sent(), (Lines{"MODE #os2 +ntl 25", "MODE #os2 -smip"}));
  for (const auto& b : boxes) send_item(dlg, b.id, BM_SETCHECK, 0);
  send_item(dlg, IDC_CHANOPT_SECRET, BM_SETCHECK, 1);
  send_item(dlg, IDC_CHANOPT_MODERATED, BM_SETCHECK, 1);
  command(dlg, IDC_CHANOPT_CHANGE_OPTIONS);
  EXPECT_EQ(sent(), (Lines{"MODE #os2 +sm ", "MODE #os2 -ntilp"}));

  const std::string topic(100, 't');
  set_item_text(dlg, IDC_CHANOPT_TOPIC, topic);
  command(dlg, IDC_CHANOPT_CHANGE_TITLE);
  EXPECT_EQ(sent(), Lines{"TOPIC #os2 :" + topic});

  send_item(dlg, IDC_CHANOPT_BANS, LM_SELECTITEM, 1, 1);
  command(dlg, IDC_CHANOPT_UNBAN);
  EXPECT_EQ(sent(), Lines{"MODE #os2 -b *!*@worse.example"});
  send_item(dlg, IDC_CHANOPT_BANS, LM_SELECTITEM, LIT_NONE, 0);
  command(dlg, IDC_CHANOPT_UNBAN);
  EXPECT_TRUE(sent().empty());

  // Enter and Esc leave it open; reopening clears the boxes and the bans.
  command(dlg, DID_OK);
  command(dlg, DID_CANCEL);
  ASSERT_TRUE(is_window(dlg));
  open_channel_options(channel);
  process_events(0);
  sent();
  EXPECT_EQ(channel->chanopt_hwnd.load(), dlg);
  EXPECT_EQ(send_item(dlg, IDC_CHANOPT_SECRET, BM_QUERYCHECK), 0);
  EXPECT_TRUE(list_items(window_from_id(dlg, IDC_CHANOPT_BANS)).empty());

  send(dlg, WM_CLOSE);
  process_events(0);
  EXPECT_EQ(channel->chanopt_hwnd.load(), 0u);
}

// The boxes follow the letters of the mode word only; its parameters go,
// in order, to the letters that take one (k, l), whatever letters a key
// happens to contain.
TEST_F(ListWindowsTest, ChannelOptionsTakeModeLettersFromTheModeWord) {
  struct Case {
    const char* modes;
    const char* ticked;  // letters whose boxes are checked
    const char* limit;   // the limit field afterwards
    Lines sent;          // Change Options with the boxes as shown
  };
  const Case cases[] = {
      {"+tnl 25", "tnl", "25", {"MODE #os2 +ntl 25", "MODE #os2 -smip"}},
      {"+kl key 50", "l", "50", {"MODE #os2 +l 50", "MODE #os2 -smntip"}},
      {"+lk 50 key", "l", "50", {"MODE #os2 +l 50", "MODE #os2 -smntip"}},
      {"+tnk smnt", "tn", "", {"MODE #os2 +nt ", "MODE #os2 -smilp"}},
      {"+kmt pist", "mt", "", {"MODE #os2 +mt ", "MODE #os2 -snilp"}},
      {"+spl 7", "spl", "7", {"MODE #os2 +slp 7", "MODE #os2 -mnti"}},
  };
  const std::pair<char, int> boxes[] = {
      {'s', IDC_CHANOPT_SECRET},      {'m', IDC_CHANOPT_MODERATED},
      {'n', IDC_CHANOPT_NO_OUTSIDE},  {'t', IDC_CHANOPT_TOPIC_BY_OPS},
      {'i', IDC_CHANOPT_INVITE_ONLY}, {'l', IDC_CHANOPT_LIMITED},
      {'p', IDC_CHANOPT_PRIVATE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modes);
    open_channel_options(channel);
    process_events(0);
    sent();
    const HWND dlg = channel->chanopt_hwnd.load();
    set_item_text(dlg, IDC_CHANOPT_LIMIT, "");
    parse_msg(std::string(":srv 324 me #os2 ") + c.modes + "\r");
    process_events(0);
    for (const auto& [letter, id] : boxes) {
      const bool ticked = std::string(c.ticked).find(letter) != std::string::npos;
      EXPECT_EQ(send_item(dlg, id, BM_QUERYCHECK), ticked ? 1 : 0) << letter;
    }
    EXPECT_EQ(query_item_text(dlg, IDC_CHANOPT_LIMIT), c.limit);
    command(dlg, IDC_CHANOPT_CHANGE_OPTIONS);
    EXPECT_EQ(sent(), c.sent);
  }
}

TEST_F(ListWindowsTest, AClosedWhoWindowReopensAtItsStoredPlace) {
  dir.write("quorvi.ini", "whois_window=30 40 260 220\n");
  const HWND first = who_window();
  send(first, WM_CLOSE);
  process_events(0);
  EXPECT_EQ(channel->who_hwnd.load(), 0u);
  const HWND second = who_window();
  EXPECT_NE(second, first);
  const Swp pos = query_window_pos(second);
  EXPECT_EQ(pos.x, 30);
  EXPECT_EQ(pos.y, 40);
  EXPECT_EQ(pos.cx, 260);
  // The list fills the window.
  const Swp list = query_window_pos(list_of(second));
  EXPECT_GT(list.cy, 220 - 20);
}

}  // namespace

// The "Setup Options" dialog, opened from the general window's menu and
// driven through its procedure as a user would.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "conversation/program_state.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "script/filter.h"
#include "settings/settings_file.h"
#include "support/ui_fixture.h"
#include "ui/dcc_send_dialog.h"

namespace {

// The settings file as lines key=value, in order.
std::vector<std::string> lines_of(const std::string& content) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t end = content.find('\n', start);
    out.push_back(content.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

const char* const kFullSettings =
    ": my settings\n"
    "Server=irc1 irc2\n"
    "port=6667\n"
    "nickname=alice\n"
    "realname=Alice Example\n"
    "userid=al\n"
    "notify=bob  carol\n"
    "preferred_channels=#os2\n"
    "interval=60\n"
    "disc_server_msg=Bye\n"
    "kick_msg=Out\n"
    "away_msg=Lunch\n"
    "dcc_default_path=/tmp/dcc\n"
    "default_to_top_window=yes\n"
    "default_private_to_top_window=no\n"
    "default_notice_to_top_window=YES\n"
    "autolaunch_private_window=yes\n"
    "beep_on_private_msg=Yes\n"
    "dcc_receive_enable=yes\n"
    "dcc_chat_enable=no\n"
    "auto_connect=yes\n"
    "lang_filter=no\n"
    "dcc_send_size=2048\n"
    "tls=yes\n";

class SetupDialogTest : public ConversationTest {
 protected:
  void SetUp() override {
    ConversationTest::SetUp();
    filter = 0;
  }
  void TearDown() override {
    for (HWND dlg : opened)
      if (is_window(dlg)) destroy_window(dlg);
    filter = 0;
    ConversationTest::TearDown();
  }
  // Opens the dialog the way the menu does.
  HWND open_setup() {
    HWND dlg = 0;
    set_dialog_hook([&](HWND d, int id) {
      if (id == DLG_SETUP) dlg = d;
    });
    send(general->hwnd, WM_COMMAND, CMD_SETUP, CMDSRC_MENU);
    set_dialog_hook(nullptr);
    EXPECT_NE(dlg, 0u);
    opened.push_back(dlg);
    return dlg;
  }
  void press(HWND dlg, int id) {
    send(dlg, WM_COMMAND, id, CMDSRC_PUSHBUTTON);
    process_events(0);
  }
  bool checked(HWND dlg, int id) { return send_item(dlg, id, BM_QUERYCHECK) == 1; }
  std::vector<std::string> items(HWND dlg, int id) { return list_items(window_from_id(dlg, id)); }
  std::vector<HWND> opened;
};

TEST_F(SetupDialogTest, ShowsEveryStoredSetting) {
  dir.write(kSettingsFile, kFullSettings);
  const HWND dlg = open_setup();
  EXPECT_EQ(query_window_text(dlg), "Setup Options");
  EXPECT_EQ(query_item_text(dlg, IDC_SETUP_SERVER), "irc1");
  EXPECT_EQ(items(dlg, IDC_SETUP_SERVER), (std::vector<std::string>{"irc1", "irc2"}));
  EXPECT_EQ(items(dlg, IDC_SETUP_NOTIFY), (std::vector<std::string>{"bob", "carol"}));
  EXPECT_EQ(items(dlg, IDC_SETUP_PREFERRED), (std::vector<std::string>{"#os2"}));
  const std::map<int, std::string> fields = {
      {IDC_SETUP_PORT, "6667"},
      {IDC_SETUP_NICK, "alice"},
      {IDC_SETUP_REALNAME, "Alice Example"},
      {IDC_SETUP_USERID, "al"},
      {IDC_SETUP_INTERVAL, "60"},
      {IDC_SETUP_DISC, "Bye"},
      {IDC_SETUP_KICK, "Out"},
      {IDC_SETUP_AWAY, "Lunch"},
      {IDC_SETUP_DCC_PATH, "/tmp/dcc"},
      {IDC_SETUP_SEND_SIZE, "2048"},
  };
  for (const auto& [id, text] : fields) EXPECT_EQ(query_item_text(dlg, id), text) << id;
  // Only the exact lower-case "yes" ticks a box.
  const std::map<int, bool> boxes = {
      {IDC_SETUP_TO_TOP, true},         {IDC_SETUP_PRIVATE_TO_TOP, false},
      {IDC_SETUP_NOTICE_TO_TOP, false}, {IDC_SETUP_AUTOLAUNCH, true},
      {IDC_SETUP_BEEP, false},          {IDC_SETUP_DCC_RECEIVE, true},
      {IDC_SETUP_DCC_CHAT, false},      {IDC_SETUP_AUTO_CONNECT, true},
      {IDC_SETUP_LANG_FILTER, false},   {IDC_SETUP_TLS, true},
  };
  for (const auto& [id, on] : boxes) EXPECT_EQ(checked(dlg, id), on) << id;
}

TEST_F(SetupDialogTest, OkWritesEveryKeyBackAndUpdatesTheProgram) {
  dir.write(kSettingsFile, kFullSettings);
  interval = 400;
  const HWND dlg = open_setup();
  press(dlg, CMD_OK);
  EXPECT_FALSE(is_window(dlg));
  // Lists end with a blank after each item, keys take the program's
  // spelling, and the capitalised Yes and YES come back as no.
  const std::vector<std::string> expected = {
      ": my settings",
      "server=irc1 irc2 ",
      "port=6667",
      "nickname=alice",
      "realname=Alice Example",
      "userid=al",
      "notify=bob carol ",
      "preferred_channels=#os2 ",
      "interval=60",
      "disc_server_msg=Bye",
      "kick_msg=Out",
      "away_msg=Lunch",
      "dcc_default_path=/tmp/dcc",
      "default_to_top_window=yes",
      "default_private_to_top_window=no",
      "default_notice_to_top_window=no",
      "autolaunch_private_window=yes",
      "beep_on_private_msg=no",
      "dcc_receive_enable=yes",
      "dcc_chat_enable=no",
      "auto_connect=yes",
      "lang_filter=no",
      "dcc_send_size=2048",
      "tls=yes",
  };
  EXPECT_EQ(lines_of(dir.read(kSettingsFile)), expected);
  EXPECT_EQ(interval.load(), 60);
  EXPECT_EQ(discservmsg.get(), "Bye");
  EXPECT_EQ(kickmsg.get(), "Out");
  EXPECT_EQ(awaymsg.get(), "Lunch");
  EXPECT_EQ(dccdefaultpath.get(), "/tmp/dcc");
  const std::pair<int, int> flags[] = {
      {default_to_top.load(), 1},
      {default_priv_to_top.load(), 0},
      {default_notice_to_top.load(), 0},
      {autolaunch_private_window.load(), 1},
      {beep_on_private_msg.load(), 0},
      {dcc_receive.load(), 1},
      {dcc_chat.load(), 0},
      {auto_connect.load(), 1},
      {filter.load(), 0},
  };
  for (const auto& [got, want] : flags) EXPECT_EQ(got, want);
}

TEST_F(SetupDialogTest, MissingKeysAreWrittenAsTheDialogShowsThem) {
  dir.write(kSettingsFile, "");
  const HWND dlg = open_setup();
  // A missing identity key shows empty and is written back empty.
  EXPECT_EQ(query_item_text(dlg, IDC_SETUP_NICK), "");
  EXPECT_EQ(query_item_text(dlg, IDC_SETUP_INTERVAL), "");
  send_item(dlg, IDC_SETUP_TO_TOP, BM_SETCHECK, 1);
  press(dlg, CMD_OK);
  const std::vector<std::string> expected = {
      "server=",
      "port=",
      "nickname=",
      "realname=",
      "userid=",
      "notify=",
      "preferred_channels=",
      "default_to_top_window=yes",
      "default_private_to_top_window=no",
      "default_notice_to_top_window=no",
      "autolaunch_private_window=no",
      "beep_on_private_msg=no",
      "dcc_receive_enable=no",
      "dcc_chat_enable=no",
      "auto_connect=no",
      "lang_filter=no",
      "tls=no",
  };
  EXPECT_EQ(lines_of(dir.read(kSettingsFile)), expected);
}

// Numbers are written only from two typed characters on; the interval is
// read from at most three of them, the send size from four and never
// checked against its range.
TEST_F(SetupDialogTest, NumbersNeedTwoCharacters) {
  struct Case {
    int field;
    const char* typed;
    const char* key;
    const char* stored;  // null: the key keeps its old value
    int interval_after;
  };
  const Case cases[] = {
      {IDC_SETUP_INTERVAL, "5", "interval", nullptr, 400},
      {IDC_SETUP_INTERVAL, "60", "interval", "60", 60},
      {IDC_SETUP_INTERVAL, "1000", "interval", "100", 100},
      {IDC_SETUP_INTERVAL, "010", "interval", "010", 10},
      {IDC_SETUP_SEND_SIZE, "7", "dcc_send_size", nullptr, 400},
      {IDC_SETUP_SEND_SIZE, "5000", "dcc_send_size", "5000", 400},
      {IDC_SETUP_SEND_SIZE, "64", "dcc_send_size", "64", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " typed " + c.typed);
    dir.write(kSettingsFile, "interval=400\ndcc_send_size=1024\n");
    interval = 400;
    const HWND dlg = open_setup();
    set_item_text(dlg, c.field, c.typed);
    press(dlg, CMD_OK);
    std::string value;
    ASSERT_EQ(read_ini(c.key, value), 1);
    EXPECT_EQ(value, c.stored != nullptr                ? c.stored
                     : std::string(c.key) == "interval" ? "400"
                                                        : "1024");
    EXPECT_EQ(interval.load(), c.interval_after);
  }
}

TEST_F(SetupDialogTest, EmptiedMessageTextsKeepTheirStoredValue) {
  dir.write(kSettingsFile, kFullSettings);
  awaymsg.set("Lunch");
  kickmsg.set("Out");
  const HWND dlg = open_setup();
  set_item_text(dlg, IDC_SETUP_AWAY, "");
  set_item_text(dlg, IDC_SETUP_KICK, "Go away");
  press(dlg, CMD_OK);
  std::string value;
  read_ini("away_msg", value);
  EXPECT_EQ(value, "Lunch");
  EXPECT_EQ(awaymsg.get(), "Lunch");
  read_ini("kick_msg", value);
  EXPECT_EQ(value, "Go away");
  EXPECT_EQ(kickmsg.get(), "Go away");
}

// A fresh settings file holds its text keys with empty values; OK leaves
// them empty, never a blank, and a received file then goes where it was
// offered to, not under a name beginning with a blank.
TEST_F(SetupDialogTest, EmptyValuesStayEmpty) {
  const std::string fresh =
      "server=\nport=6667\nnickname=\nrealname=\nuserid=\nnotify=\n"
      "preferred_channels=\ninterval=400\ndisc_server_msg=Leaving\nkick_msg=\n"
      "away_msg=Away\ndcc_send_size=1024\n";
  struct Case {
    const char* name;
    const char* stored_path;  // the file's dcc_default_path line
    const char* typed_path;   // null: the field as shown
    const char* path_after;   // what the file holds for it after OK
  };
  const Case cases[] = {
      {"fresh file", "dcc_default_path=", nullptr, ""},
      // Older dialogs stored the blank: it reads as no folder.
      {"stored blank", "dcc_default_path= ", nullptr, " "},
      {"typed blanks", "dcc_default_path=", "   ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write(kSettingsFile, fresh + c.stored_path + "\n");
    dccdefaultpath.set("");
    const HWND dlg = open_setup();
    for (int id :
         {IDC_SETUP_NICK, IDC_SETUP_REALNAME, IDC_SETUP_USERID, IDC_SETUP_KICK, IDC_SETUP_DCC_PATH})
      EXPECT_EQ(query_item_text(dlg, id), "") << id;
    if (c.typed_path != nullptr) set_item_text(dlg, IDC_SETUP_DCC_PATH, c.typed_path);
    press(dlg, CMD_OK);
    for (const std::string& line : lines_of(dir.read(kSettingsFile))) {
      if (line.rfind("dcc_default_path=", 0) == 0) {
        EXPECT_EQ(line, std::string("dcc_default_path=") + c.path_after);
      } else {
        EXPECT_NE(line.back(), ' ') << line;
      }
    }
    EXPECT_EQ(dccdefaultpath.get(), "");
    const HWND send_dlg = open_dcc_send_dialog();
    opened.push_back(send_dlg);
    EXPECT_EQ(query_item_text(send_dlg, IDC_DCC_FILE), "");
  }
}

TEST_F(SetupDialogTest, AddPutsTheTypedItemFirstDeleteTakesTheSelectedOne) {
  dir.write(kSettingsFile, kFullSettings);
  const HWND dlg = open_setup();
  set_item_text(dlg, IDC_SETUP_SERVER, "irc3");
  press(dlg, IDC_SETUP_SERVER_ADD);
  EXPECT_EQ(items(dlg, IDC_SETUP_SERVER), (std::vector<std::string>{"irc3", "irc1", "irc2"}));
  EXPECT_EQ(query_item_text(dlg, IDC_SETUP_SERVER), "irc3");
  // An empty entry adds nothing.
  set_item_text(dlg, IDC_SETUP_NOTIFY, "");
  press(dlg, IDC_SETUP_NOTIFY_ADD);
  EXPECT_EQ(items(dlg, IDC_SETUP_NOTIFY).size(), 2u);
  // Delete removes the selected item; the field keeps its text.
  send_item(dlg, IDC_SETUP_NOTIFY, LM_SELECTITEM, 1, 1);
  set_item_text(dlg, IDC_SETUP_NOTIFY, "typed");
  press(dlg, IDC_SETUP_NOTIFY_DELETE);
  EXPECT_EQ(items(dlg, IDC_SETUP_NOTIFY), (std::vector<std::string>{"bob"}));
  EXPECT_EQ(query_item_text(dlg, IDC_SETUP_NOTIFY), "typed");
  // Without a selection nothing goes.
  send_item(dlg, IDC_SETUP_PREFERRED, LM_SELECTITEM, LIT_NONE, 0);
  press(dlg, IDC_SETUP_PREFERRED_DELETE);
  EXPECT_EQ(items(dlg, IDC_SETUP_PREFERRED).size(), 1u);
  press(dlg, CMD_OK);
  std::string value;
  read_ini("server", value);
  EXPECT_EQ(value, "irc3 irc1 irc2 ");
  read_ini("notify", value);
  EXPECT_EQ(value, "bob ");
}

// Delete takes only an item the user picked from a list. Right after the
// dialog opens nothing is picked, whichever item its field shows.
TEST_F(SetupDialogTest, DeleteTakesOnlyWhatTheUserPicked) {
  using Items = std::vector<std::string>;
  dir.write(kSettingsFile, kFullSettings);
  const HWND dlg = open_setup();
  for (int del : {IDC_SETUP_SERVER_DELETE, IDC_SETUP_NOTIFY_DELETE, IDC_SETUP_PREFERRED_DELETE})
    press(dlg, del);
  EXPECT_EQ(items(dlg, IDC_SETUP_SERVER), (Items{"irc1", "irc2"}));
  EXPECT_EQ(items(dlg, IDC_SETUP_NOTIFY), (Items{"bob", "carol"}));
  EXPECT_EQ(items(dlg, IDC_SETUP_PREFERRED), (Items{"#os2"}));

  // The arrow key steps to the next server: that one is picked, and once it
  // is gone nothing is.
  set_focus(window_from_id(dlg, IDC_SETUP_SERVER));
  simulate_key(dlg, 0, KEY_DOWN);
  press(dlg, IDC_SETUP_SERVER_DELETE);
  EXPECT_EQ(items(dlg, IDC_SETUP_SERVER), (Items{"irc1"}));
  press(dlg, IDC_SETUP_SERVER_DELETE);
  EXPECT_EQ(items(dlg, IDC_SETUP_SERVER), (Items{"irc1"}));

  // An added item is not picked either, not even in a list that was empty.
  send_item(dlg, IDC_SETUP_PREFERRED, LM_DELETEALL);
  set_item_text(dlg, IDC_SETUP_PREFERRED, "#new");
  press(dlg, IDC_SETUP_PREFERRED_ADD);
  press(dlg, IDC_SETUP_PREFERRED_DELETE);
  EXPECT_EQ(items(dlg, IDC_SETUP_PREFERRED), (Items{"#new"}));

  press(dlg, CMD_OK);
  EXPECT_EQ(stored_setting("server"), "irc1 ");
  EXPECT_EQ(stored_setting("notify"), "bob carol ");
  EXPECT_EQ(stored_setting("preferred_channels"), "#new ");
}

TEST_F(SetupDialogTest, EscAndTheCloseButtonWriteNothing) {
  for (bool by_close : {false, true}) {
    SCOPED_TRACE(by_close ? "close button" : "Esc");
    dir.write(kSettingsFile, kFullSettings);
    const HWND dlg = open_setup();
    set_item_text(dlg, IDC_SETUP_NICK, "mallory");
    send_item(dlg, IDC_SETUP_BEEP, BM_SETCHECK, 1);
    if (by_close) {
      simulate_close(dlg);
    } else {
      simulate_key(dlg, 0, 0x1B);
    }
    ASSERT_TRUE(process_events_until([&] { return !is_window(dlg); }, 2000));
    EXPECT_EQ(dir.read(kSettingsFile), kFullSettings);
  }
}

TEST_F(SetupDialogTest, EachChoiceOpensAnotherDialog) {
  dir.write(kSettingsFile, kFullSettings);
  const HWND first = open_setup();
  const HWND second = open_setup();
  EXPECT_NE(first, second);
  EXPECT_TRUE(is_window(first));
  EXPECT_TRUE(is_window(second));
}

// Every field takes as much as its setting holds, and no more.
TEST_F(SetupDialogTest, FieldsTakeTheirSettingsLength) {
  dir.write(kSettingsFile, kFullSettings);
  const HWND dlg = open_setup();
  const std::pair<int, std::size_t> limits[] = {
      {IDC_SETUP_SERVER, 49},     {IDC_SETUP_PORT, 4},     {IDC_SETUP_NICK, 32},
      {IDC_SETUP_REALNAME, 250},  {IDC_SETUP_USERID, 31},  {IDC_SETUP_NOTIFY, 250},
      {IDC_SETUP_PREFERRED, 250}, {IDC_SETUP_INTERVAL, 4}, {IDC_SETUP_DISC, 128},
      {IDC_SETUP_KICK, 128},      {IDC_SETUP_AWAY, 128},   {IDC_SETUP_DCC_PATH, 127},
      {IDC_SETUP_SEND_SIZE, 4},
  };
  for (const auto& [id, limit] : limits) {
    set_item_text(dlg, id, std::string(400, '7'));
    EXPECT_EQ(query_item_text(dlg, id, 1000).size(), limit) << id;
  }
  // What OK takes from the fields: a nickname of 32 keeps 31, a message
  // text of 128 keeps 127.
  press(dlg, CMD_OK);
  std::string value;
  read_ini("nickname", value);
  EXPECT_EQ(value.size(), 31u);
  read_ini("dcc_default_path", value);
  EXPECT_EQ(value.size(), 127u);
  EXPECT_EQ(dccdefaultpath.get().size(), 127u);
  read_ini("away_msg", value);
  EXPECT_EQ(value.size(), 127u);
  // The file's reader takes lines in pieces, so the whole 249 characters
  // show only in the file itself.
  EXPECT_NE(dir.read(kSettingsFile).find("realname=" + std::string(249, '7') + "\n"),
            std::string::npos);
}

}  // namespace

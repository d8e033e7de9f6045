// The "Server login" dialog, opened from Setup's Login button and driven
// through its procedure as a user would.
#include "ui/login_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "resources/ids.h"
#include "settings/settings_file.h"
#include "support/ui_fixture.h"
#include "ui/settings_privacy.h"

namespace {

const char* const kStoredLogin =
    "server=irc.example.net\n"
    "server_password=alice/libera:hunter2\n"
    "sasl_mechanism=scram-sha-256\n"
    "sasl_user=alice\n"
    "sasl_password=swordfish\n"
    "sasl_required=Yes\n"
    "tls_client_cert=/home/alice/alice.pem\n"
    "reconnect_backoff=no\n";

// A settings file from before logins existed.
const char* const kOlderFile = "server=irc.example.net\nport=6667\nnickname=alice\n";

mode_t mode_of(const char* name) {
  struct stat st {};
  ::stat(name, &st);
  return st.st_mode & 07777;
}

class LoginDialogTest : public ConversationTest {
 protected:
  // Opens Setup as the menu does, presses its Login button and lets `act`
  // work the login dialog while it is up (it must end it).
  void through_setup(const std::function<void(HWND)>& act) {
    HWND setup = 0;
    set_dialog_hook([&](HWND d, int id) {
      if (id == DLG_SETUP) setup = d;
      if (id == DLG_LOGIN) act(d);
    });
    send(general->hwnd, WM_COMMAND, CMD_SETUP, CMDSRC_MENU);
    ASSERT_NE(setup, 0u);
    send(setup, WM_COMMAND, IDC_SETUP_LOGIN, CMDSRC_PUSHBUTTON);
    set_dialog_hook(nullptr);
    destroy_window(setup);
  }
  // Opens the login dialog, changes fields with `edit`, then presses OK.
  void edit_and_press(const std::function<void(HWND)>& edit) {
    through_setup([&](HWND dlg) {
      edit(dlg);
      post(dlg, WM_COMMAND, CMD_OK, CMDSRC_PUSHBUTTON);
    });
  }
  // Picks an item of the mechanism list as the user does.
  static void pick_mechanism(HWND dlg, const char* text) {
    const HWND box = window_from_id(dlg, IDC_LOGIN_MECHANISM);
    const int at = list_search_prefix(box, text);
    ASSERT_NE(at, LIT_NONE) << text;
    send_item(dlg, IDC_LOGIN_MECHANISM, LM_SELECTITEM, at, 1);
  }
};

TEST_F(LoginDialogTest, ShowsTheStoredLogin) {
  dir.write(kSettingsFile, kStoredLogin);
  std::map<int, std::string> texts;
  std::map<int, bool> boxes;
  std::vector<std::string> mechanisms;
  through_setup([&](HWND dlg) {
    EXPECT_EQ(query_window_text(dlg), "Server login");
    for (int id : {IDC_LOGIN_PASSWORD, IDC_LOGIN_MECHANISM, IDC_LOGIN_USER, IDC_LOGIN_SASL_PASSWORD,
                   IDC_LOGIN_CERT})
      texts[id] = query_item_text(dlg, id);
    for (int id : {IDC_LOGIN_SASL_REQUIRED, IDC_LOGIN_BACKOFF})
      boxes[id] = send_item(dlg, id, BM_QUERYCHECK) == 1;
    mechanisms = list_items(window_from_id(dlg, IDC_LOGIN_MECHANISM));
    post(dlg, WM_COMMAND, CMD_CANCEL, CMDSRC_PUSHBUTTON);
  });
  // The password fields give the program what was typed, not their dots.
  const std::map<int, std::string> want_texts = {
      {IDC_LOGIN_PASSWORD, "alice/libera:hunter2"},
      {IDC_LOGIN_MECHANISM, "SCRAM-SHA-256"},
      {IDC_LOGIN_USER, "alice"},
      {IDC_LOGIN_SASL_PASSWORD, "swordfish"},
      {IDC_LOGIN_CERT, "/home/alice/alice.pem"},
  };
  EXPECT_EQ(texts, want_texts);
  // "Yes" counts as yes, as the connection reads it.
  const std::map<int, bool> want_boxes = {{IDC_LOGIN_SASL_REQUIRED, true},
                                          {IDC_LOGIN_BACKOFF, false}};
  EXPECT_EQ(boxes, want_boxes);
  EXPECT_EQ(mechanisms, (std::vector<std::string>{"None", "PLAIN", "EXTERNAL", "SCRAM-SHA-256"}));
  EXPECT_EQ(dir.read(kSettingsFile), kStoredLogin) << "Cancel wrote";
}

// What OK leaves in the file: a key the file lacks is added only when the
// user gave it something other than what an absent key shows; a key the
// file holds is written back, also emptied.
TEST_F(LoginDialogTest, OkWritesOnlyWhatTheUserGaveOrTheFileHeld) {
  struct Case {
    const char* what;
    std::string before;
    std::function<void(HWND)> edit;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"older file, untouched", kOlderFile, [](HWND) {}, kOlderFile},
      {"older file, ticked and unticked again", kOlderFile,
       [](HWND d) {
         send_item(d, IDC_LOGIN_BACKOFF, BM_SETCHECK, 1);
         send_item(d, IDC_LOGIN_BACKOFF, BM_SETCHECK, 0);
         set_item_text(d, IDC_LOGIN_USER, "x");
         set_item_text(d, IDC_LOGIN_USER, "");
       },
       kOlderFile},
      {"older file, a server password", kOlderFile,
       [](HWND d) { set_item_text(d, IDC_LOGIN_PASSWORD, "alice/libera:pw"); },
       std::string(kOlderFile) + "server_password=alice/libera:pw\n"},
      {"older file, PLAIN with its account", kOlderFile,
       [](HWND d) {
         pick_mechanism(d, "PLAIN");
         set_item_text(d, IDC_LOGIN_USER, "alice");
         set_item_text(d, IDC_LOGIN_SASL_PASSWORD, "pw");
         send_item(d, IDC_LOGIN_SASL_REQUIRED, BM_SETCHECK, 1);
         send_item(d, IDC_LOGIN_BACKOFF, BM_SETCHECK, 1);
       },
       std::string(kOlderFile) +
           "sasl_mechanism=PLAIN\nsasl_user=alice\nsasl_password=pw\nsasl_required=yes\n"
           "reconnect_backoff=yes\n"},
      {"stored login, emptied and None", kStoredLogin,
       [](HWND d) {
         pick_mechanism(d, "None");
         for (int id :
              {IDC_LOGIN_PASSWORD, IDC_LOGIN_USER, IDC_LOGIN_SASL_PASSWORD, IDC_LOGIN_CERT})
           set_item_text(d, id, "");
         send_item(d, IDC_LOGIN_SASL_REQUIRED, BM_SETCHECK, 0);
       },
       "server=irc.example.net\nserver_password=\nsasl_mechanism=\nsasl_user=\n"
       "sasl_password=\nsasl_required=no\ntls_client_cert=\nreconnect_backoff=no\n"},
      {"the starter file's blank keys stay blank", "server_password=\nsasl_mechanism=\n",
       [](HWND) {}, "server_password=\nsasl_mechanism=\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write(kSettingsFile, c.before);
    edit_and_press(c.edit);
    EXPECT_EQ(dir.read(kSettingsFile), c.after);
  }
}

TEST_F(LoginDialogTest, CancelEscAndCloseWriteNothing) {
  const std::pair<const char*, std::function<void(HWND)>> ways[] = {
      {"Cancel", [](HWND d) { post(d, WM_COMMAND, CMD_CANCEL, CMDSRC_PUSHBUTTON); }},
      {"Esc", [](HWND d) { simulate_key(d, 0, 0x1B); }},
      {"close button", [](HWND d) { simulate_close(d); }},
  };
  for (const auto& [what, end] : ways) {
    SCOPED_TRACE(what);
    dir.write(kSettingsFile, kOlderFile);
    through_setup([&](HWND d) {
      set_item_text(d, IDC_LOGIN_PASSWORD, "Zq9-secret");
      send_item(d, IDC_LOGIN_BACKOFF, BM_SETCHECK, 1);
      end(d);
    });
    EXPECT_EQ(dir.read(kSettingsFile), kOlderFile);
  }
}

// A password makes the file private at once, and the general window says
// so once; a later OK on the private file says nothing more.
TEST_F(LoginDialogTest, APasswordMakesTheFilePrivateAndIsToldOnce) {
  dir.write(kSettingsFile, kOlderFile);
  ASSERT_EQ(::chmod(kSettingsFile, 0644), 0);
  edit_and_press([](HWND d) { set_item_text(d, IDC_LOGIN_SASL_PASSWORD, "Zq9-secret"); });
  EXPECT_EQ(mode_of(kSettingsFile), 0600u);
  ASSERT_TRUE(wait_shown(general, kSettingsMadePrivate));
  edit_and_press([](HWND d) { set_item_text(d, IDC_LOGIN_SASL_PASSWORD, "Zq9-changed"); });
  EXPECT_EQ(stored_setting("sasl_password"), "Zq9-changed");
  process_events(50);
  int told = 0;
  for (const std::string& line : shown_general())
    if (line.find(kSettingsMadePrivate) != std::string::npos) ++told;
  EXPECT_EQ(told, 1);
  // No line shows a password itself.
  for (const std::string& line : shown_general())
    EXPECT_EQ(line.find("Zq9"), std::string::npos) << line;
}

// Setup's own OK makes private a file that was given a password by hand.
TEST_F(LoginDialogTest, SetupOkMakesAHandEditedFilePrivate) {
  dir.write(kSettingsFile, std::string(kOlderFile) + "server_password=typed-by-hand\n");
  ASSERT_EQ(::chmod(kSettingsFile, 0644), 0);
  HWND setup = 0;
  set_dialog_hook([&](HWND d, int id) {
    if (id == DLG_SETUP) setup = d;
  });
  send(general->hwnd, WM_COMMAND, CMD_SETUP, CMDSRC_MENU);
  set_dialog_hook(nullptr);
  ASSERT_NE(setup, 0u);
  send(setup, WM_COMMAND, CMD_OK, CMDSRC_PUSHBUTTON);
  EXPECT_EQ(mode_of(kSettingsFile), 0600u);
  EXPECT_EQ(stored_setting("server_password"), "typed-by-hand");
  EXPECT_TRUE(wait_shown(general, kSettingsMadePrivate));
}

TEST_F(LoginDialogTest, BrowseFillsTheCertificateField) {
  dir.write(kSettingsFile, kOlderFile);
  std::string offered;
  set_file_dialog_hook([&](std::string_view initial) -> std::optional<std::string> {
    offered = std::string(initial);
    return std::string("/home/alice/client.pem");
  });
  std::string shown_after;
  through_setup([&](HWND d) {
    set_item_text(d, IDC_LOGIN_CERT, "/home/alice/old.pem");
    send(d, WM_COMMAND, IDC_LOGIN_CERT_BROWSE, CMDSRC_PUSHBUTTON);
    shown_after = query_item_text(d, IDC_LOGIN_CERT);
    post(d, WM_COMMAND, CMD_OK, CMDSRC_PUSHBUTTON);
  });
  set_file_dialog_hook(nullptr);
  EXPECT_EQ(offered, "/home/alice/old.pem");
  EXPECT_EQ(shown_after, "/home/alice/client.pem");
  EXPECT_EQ(stored_setting("tls_client_cert"), "/home/alice/client.pem");
}

}  // namespace

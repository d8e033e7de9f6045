// The server login dialog behind Setup's Login button, and a settings file
// holding a password: typed as a person types it, shown only as dots,
// stored in a file only its owner may read.
#include <sys/stat.h>

#include <algorithm>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

// The start of the line the general window shows; the window wraps the rest.
constexpr const char* kMadePrivate = "quorvi.ini holds a password, so it";

mode_t mode_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

int lines_holding(const std::vector<std::string>& lines, const std::string& needle) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(needle) != std::string::npos;
  }));
}

class LoginDialog : public ProgramTest {
 protected:
  static void SetUpTestSuite() { start_session(); }
  static void TearDownTestSuite() { end_session(); }

  bool gone(int template_id) {
    const Picture p = program().wait_for(
        [&](const Picture& pic) { return !pic.window_of_template(template_id).has_value(); });
    return p.valid() && !p.window_of_template(template_id).has_value();
  }
  // Setup from the action bar, then its Login button; the login dialog
  // once it has the focus.
  std::optional<Window> open_login() {
    choose({"Options", "Setup"});
    auto setup = wait_template(DLG_SETUP);
    if (!setup) return std::nullopt;
    press(*setup, "Login\u2026");
    const Picture p = program().wait_for([](const Picture& pic) {
      auto w = pic.window_of_template(DLG_LOGIN);
      return w && w->active;
    });
    auto login = p.window_of_template(DLG_LOGIN);
    EXPECT_TRUE(login.has_value()) << all_titles();
    return login;
  }
  void close_setup() {
    auto setup = wait_template(DLG_SETUP);
    ASSERT_TRUE(setup.has_value());
    bring_forward(*setup);
    hands().key("Escape");
    EXPECT_TRUE(gone(DLG_SETUP));
  }
  std::string ini() { return program().folder() + "/quorvi.ini"; }
};

// Typed into the real fields: the picture shows dots and never the
// passwords; OK stores them in a file only its owner may read, and the
// general window says so once.
TEST_F(LoginDialog, TypedPasswordsShowAsDotsAndMakeTheFilePrivate) {
  ASSERT_EQ(mode_of(ini()), 0644u);
  auto login = open_login();
  ASSERT_TRUE(login.has_value());
  click_control(*login, IDC_LOGIN_PASSWORD);
  hands().type("znc/net:Zq9pass");
  click_control(*login, IDC_LOGIN_MECHANISM);
  hands().key("Down");  // None -> PLAIN
  click_control(*login, IDC_LOGIN_USER);
  hands().type("alice");
  click_control(*login, IDC_LOGIN_SASL_PASSWORD);
  hands().type("Zq9sasl");
  click_control(*login, IDC_LOGIN_SASL_REQUIRED);

  const Picture p = program().wait_for([&](const Picture& pic) {
    auto pw = pic.control(*login, IDC_LOGIN_SASL_PASSWORD);
    return pw && pw->field("text").size() >= 7;
  });
  auto server_pw = p.control(*login, IDC_LOGIN_PASSWORD);
  auto sasl_pw = p.control(*login, IDC_LOGIN_SASL_PASSWORD);
  auto user = p.control(*login, IDC_LOGIN_USER);
  auto mechanism = p.control(*login, IDC_LOGIN_MECHANISM);
  ASSERT_TRUE(server_pw && sasl_pw && user && mechanism);
  EXPECT_EQ(server_pw->field("echo"), "password");
  EXPECT_EQ(sasl_pw->field("echo"), "password");
  EXPECT_EQ(user->field("echo"), "normal");
  EXPECT_EQ(user->field("text"), "alice");
  EXPECT_EQ(mechanism->field("text"), "PLAIN");
  EXPECT_EQ(p.control(*login, IDC_LOGIN_SASL_REQUIRED)->field("chk"), "1");
  // One dot a character, and no password anywhere on the screen.
  EXPECT_FALSE(server_pw->field("text").empty());
  EXPECT_EQ(p.raw().find("Zq9"), std::string::npos) << p.raw();

  press(*login, "OK");
  EXPECT_TRUE(gone(DLG_LOGIN));
  // Written at the login dialog's OK, before Setup's.
  EXPECT_EQ(program().setting("server_password"), "znc/net:Zq9pass");
  EXPECT_EQ(program().setting("sasl_mechanism"), "PLAIN");
  EXPECT_EQ(program().setting("sasl_user"), "alice");
  EXPECT_EQ(program().setting("sasl_password"), "Zq9sasl");
  EXPECT_EQ(program().setting("sasl_required"), "yes");
  EXPECT_EQ(mode_of(ini()), 0600u);
  close_setup();
  // Setup's Esc leaves the login as written.
  EXPECT_EQ(program().setting("server_password"), "znc/net:Zq9pass");
  EXPECT_TRUE(general_shows(kMadePrivate));
  const auto lines = lines_of(general().title);
  EXPECT_EQ(lines_holding(lines, kMadePrivate), 1);
  EXPECT_EQ(lines_holding(lines, "Zq9"), 0);
}

// Cancel, Esc and the window manager's close each leave the file as it was;
// Enter is OK.
TEST_F(LoginDialog, ClosesEveryWayAndOnlyOkWrites) {
  for (const char* how : {"Cancel", "Escape", "close"}) {
    SCOPED_TRACE(how);
    const std::string before = program().read_file("quorvi.ini");
    auto login = open_login();
    ASSERT_TRUE(login.has_value());
    click_control(*login, IDC_LOGIN_USER);
    hands().type("mallory");
    const std::string h = how;
    if (h == "Cancel") {
      press(*login, "Cancel");
    } else if (h == "Escape") {
      hands().key("Escape");
    } else {
      close_window_of(DLG_LOGIN);
    }
    EXPECT_TRUE(gone(DLG_LOGIN));
    EXPECT_EQ(program().read_file("quorvi.ini"), before) << "written without OK";
    close_setup();
  }
  auto login = open_login();
  ASSERT_TRUE(login.has_value());
  click_control(*login, IDC_LOGIN_CERT);
  hands().type("/home/tester/client.pem");
  hands().key("Return");
  EXPECT_TRUE(gone(DLG_LOGIN));
  EXPECT_EQ(program().setting("tls_client_cert"), "/home/tester/client.pem");
  close_setup();
}

// Browse opens the file chooser; its Cancel comes back to the dialog with
// the field as it was.
TEST_F(LoginDialog, BrowseOpensTheFileChooser) {
  auto login = open_login();
  ASSERT_TRUE(login.has_value());
  const std::string before = picture().control(*login, IDC_LOGIN_CERT)->field("text");
  press(*login, "Browse\u2026");
  Picture p = program().wait_for(
      [](const Picture& pic) { return pic.window_of_class("QFileDialog").has_value(); });
  auto chooser = p.window_of_class("QFileDialog");
  ASSERT_TRUE(chooser.has_value()) << all_titles();
  press_qt(*chooser, "Cancel");
  p = program().wait_for(
      [](const Picture& pic) { return !pic.window_of_class("QFileDialog").has_value(); });
  ASSERT_TRUE(p.window_of_template(DLG_LOGIN).has_value());
  EXPECT_EQ(p.control(*p.window_of_template(DLG_LOGIN), IDC_LOGIN_CERT)->field("text"), before);
  login = p.window_of_template(DLG_LOGIN);
  bring_forward(*login);
  hands().key("Escape");
  EXPECT_TRUE(gone(DLG_LOGIN));
  close_setup();
}

// A settings file written by hand with a password, readable by everyone:
// private once the program has started, and said once.
class LoginAtStart : public ProgramTest {
 protected:
  static void SetUpTestSuite() { start_session("server_password=x\n"); }
  static void TearDownTestSuite() { end_session(); }
};

TEST_F(LoginAtStart, AFileWithAPasswordIsMadePrivate) {
  EXPECT_EQ(mode_of(program().folder() + "/quorvi.ini"), 0600u);
  EXPECT_EQ(program().setting("server_password"), "x");
  ASSERT_TRUE(general_shows(kMadePrivate));
  EXPECT_EQ(lines_holding(lines_of(general().title), kMadePrivate), 1);
}

}  // namespace
}  // namespace e2e

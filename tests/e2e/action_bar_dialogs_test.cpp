// The action bar's dialogs: Setup, the font and colour choosers, DCC Send
// with its file chooser and status window, and the preferred channels.
// Each is answered with Enter, with Esc and with a click on each button.
#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {


class ActionBarDialogs : public ProgramTest {
 protected:
  static void SetUpTestSuite() { start_session("preferred_channels=#one #two\n"); }
  static void TearDownTestSuite() { end_session(); }

  bool gone(int template_id) {
    const Picture p = program().wait_for(
        [&](const Picture& pic) { return !pic.window_of_template(template_id).has_value(); });
    return p.valid() && !p.window_of_template(template_id).has_value();
  }
};

TEST_F(ActionBarDialogs, SetupClosesEveryWayAndOnlyOkWrites) {
  const std::string before = program().read_file("quorvi.ini");
  for (const char* how : {"Escape", "close"}) {
    SCOPED_TRACE(how);
    choose({"Options", "Setup"});
    ASSERT_TRUE(wait_template(DLG_SETUP).has_value());
    if (std::string(how) == "close") {
      close_window_of(DLG_SETUP);
    } else {
      hands().key(how);
    }
    EXPECT_TRUE(gone(DLG_SETUP));
    EXPECT_EQ(program().read_file("quorvi.ini"), before) << "written without OK";
  }
  for (const char* how : {"Return", "click OK"}) {
    SCOPED_TRACE(how);
    choose({"Options", "Setup"});
    auto setup = wait_template(DLG_SETUP);
    ASSERT_TRUE(setup.has_value());
    if (std::string(how) == "Return") {
      hands().key("Return");
    } else {
      press(*setup, "OK");
    }
    EXPECT_TRUE(gone(DLG_SETUP));
    // The file keeps what the dialog showed (a list keeps its items
    // separated by blanks).
    EXPECT_EQ(program().setting("server").substr(0, 9), "127.0.0.1");
    EXPECT_EQ(program().setting("nickname"), "tester");
  }
}

TEST_F(ActionBarDialogs, FontChooserClosesEveryWay) {
  for (const char* how : {"Escape", "Cancel", "OK", "Return"}) {
    SCOPED_TRACE(how);
    choose({"Options", "Font"});
    const Picture p = program().wait_for(
        [](const Picture& pic) { return pic.window_of_class("QFontDialog").has_value(); });
    auto chooser = p.window_of_class("QFontDialog");
    ASSERT_TRUE(chooser.has_value()) << all_titles();
    const std::string h = how;
    if (h == "Escape" || h == "Return") {
      program().wait_for([](const Picture& pic) {
        auto c = pic.window_of_class("QFontDialog");
        return c && c->active;
      });
      hands().key(h);
    } else {
      press_qt(*chooser, h);
    }
    const Picture after = program().wait_for(
        [](const Picture& pic) { return !pic.window_of_class("QFontDialog").has_value(); });
    EXPECT_FALSE(after.window_of_class("QFontDialog").has_value());
  }
  // The chosen font is kept.
  EXPECT_NE(program().setting("default_font"), "(absent)");
}

// Enter and Apply apply the colours and leave the dialog open for another
// try; Esc and the window manager's close end it.
TEST_F(ActionBarDialogs, ColorsAppliesAndCloses) {
  choose({"Options", "Colors"});
  auto colors = wait_template(DLG_COLORS);
  ASSERT_TRUE(colors.has_value());
  hands().key("Return");
  press(*colors, "Apply");
  ASSERT_TRUE(picture().window_of_template(DLG_COLORS).has_value());
  EXPECT_NE(program().setting("foreground_color"), "(absent)");
  hands().key("Escape");
  EXPECT_TRUE(gone(DLG_COLORS));

  choose({"Options", "Colors"});
  ASSERT_TRUE(wait_template(DLG_COLORS).has_value());
  close_window_of(DLG_COLORS);
  EXPECT_TRUE(gone(DLG_COLORS));
}

TEST_F(ActionBarDialogs, DccSendWithItsFileChooserAndStatus) {
  program().write_file("gift.txt", std::string(3000, 'g'));
  // Esc leaves without an offer.
  choose({"Users", "DCC Send"});
  ASSERT_TRUE(wait_template(DLG_DCC).has_value());
  hands().key("Escape");
  EXPECT_TRUE(gone(DLG_DCC));

  // Select File opens the file chooser; its Cancel comes back to the dialog.
  choose({"Users", "DCC Send"});
  auto dcc = wait_template(DLG_DCC);
  ASSERT_TRUE(dcc.has_value());
  press(*dcc, "Select File");
  Picture p = program().wait_for(
      [](const Picture& pic) { return pic.window_of_class("QFileDialog").has_value(); });
  auto chooser = p.window_of_class("QFileDialog");
  ASSERT_TRUE(chooser.has_value()) << all_titles();
  press_qt(*chooser, "Cancel");
  p = program().wait_for(
      [](const Picture& pic) { return !pic.window_of_class("QFileDialog").has_value(); });
  EXPECT_FALSE(p.window_of_class("QFileDialog").has_value());
  ASSERT_TRUE(p.window_of_template(DLG_DCC).has_value());

  // A nickname and a file, then Send: the offer goes out and the status
  // window waits for the peer; its Cancel ends the wait.
  dcc = wait_template(DLG_DCC);
  ASSERT_TRUE(dcc.has_value());
  click_control(*dcc, IDC_DCC_NICK);
  hands().type("bob");
  click_control(*dcc, IDC_DCC_FILE);
  hands().type(program().folder() + "/gift.txt");
  press(*dcc, "Send");
  EXPECT_TRUE(gone(DLG_DCC));
  EXPECT_TRUE(server().wait_line("PRIVMSG bob :\x01" "DCC SEND gift.txt "));
  auto status = wait_template(DLG_DCC_STATUS);
  ASSERT_TRUE(status.has_value());
  press(*status, "Cancel");
  EXPECT_TRUE(gone(DLG_DCC_STATUS));
  EXPECT_TRUE(general_shows("cancelled"));
}

TEST_F(ActionBarDialogs, PreferredChannelsAreListed) {
  choose({"Channels", "Preferred channels"});
  auto list = wait_template(DLG_CHANLIST);
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(server().wait_line("LIST #one"));
  EXPECT_TRUE(server().wait_line("LIST #two"));
  const std::string me = server().nick();
  server().say(":irc.test 322 " + me + " #one 2 :the first");
  server().say(":irc.test 322 " + me + " #two 4 :the second");
  server().say(":irc.test 323 " + me + " :End of LIST");
  EXPECT_TRUE(window_shows(list->title, "#one", 5000, kListWindowList));
  EXPECT_TRUE(window_shows(list->title, "#two", 5000, kListWindowList));
  close_window(list->title);
  EXPECT_TRUE(gone(DLG_CHANLIST));
}

}  // namespace
}  // namespace e2e

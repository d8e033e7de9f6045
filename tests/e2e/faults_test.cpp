// Faults a person met by using the program, each shown the way it was met.
#include <algorithm>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {


class Faults : public ProgramTest {
 protected:
  static void TearDownTestSuite() { end_session(); }

  // Opens the join dialog from the action bar and types the channel name. It waits for the JOIN on
  // the wire, then echoes it back with the registered nick as prefix, as a server confirms a join.
  // Only after that echo does it wait for the chat window.
  void join(const std::string& channel) {
    choose({"Channels", "Join Channel"});
    ASSERT_TRUE(wait_window("Enter Channel name").has_value());
    hands().type(channel);
    hands().key("Return");
    ASSERT_TRUE(server().wait_line("JOIN " + channel));
    server().say(":" + server().nick() + "!tester@127.0.0.1 JOIN :" + channel);
    ASSERT_TRUE(wait_window_of(DLG_CHAT, channel).has_value());
  }

  // Quit in the channel's own popup must send PART. EXPECT rather than ASSERT, so a missing PART
  // is reported without cutting the caller short.
  void leave(const std::string& channel) {
    auto w = wait_window_of(DLG_CHAT, channel);
    ASSERT_TRUE(w.has_value());
    popup(*w, kChatList, {"Quit"});
    EXPECT_TRUE(server().wait_line("PART " + channel));
  }
};

// On a fresh data folder Setup's OK stored "dcc_default_path= ", and every
// offer after that was proposed as " /name".
TEST_F(Faults, SetupOkOnAFreshFolderStoresNoBlank) {
  // On a fresh folder, Setup is opened and accepted without touching a field.
  choose({"Options", "Setup"});
  auto setup = wait_template(DLG_SETUP);
  ASSERT_TRUE(setup.has_value());
  press(*setup, "OK");
  // valid() fails only when the program stopped answering. The wait itself gives the dialog time
  // to close before quorvi.ini is read.
  ASSERT_TRUE(program()
                  .wait_for([](const Picture& pic) {
                    return !pic.window_of_template(DLG_SETUP).has_value();
                  })
                  .valid());
  // setting() gives "(absent)" for a missing key. So "" means the key was written, and written
  // empty rather than as a single blank.
  EXPECT_EQ(program().setting("dcc_default_path"), "");
  choose({"Users", "DCC Send"});
  auto dcc = wait_template(DLG_DCC);
  ASSERT_TRUE(dcc.has_value());
  // The DCC dialog's file field is built from the default path. With an empty path it must stay
  // empty rather than show " /name".
  auto file = picture().control(*dcc, IDC_DCC_FILE);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->field("text"), "");
  // Escape closes the DCC dialog so no dialog is left open for the next test.
  hands().key("Escape");
}

// Delete beside Server with nothing picked took the first server.
TEST_F(Faults, SetupDeleteWithNothingPickedDeletesNothing) {
  // Kept only to show in the failure message.
  const std::string servers = program().setting("server");
  choose({"Options", "Setup"});
  auto setup = wait_template(DLG_SETUP);
  ASSERT_TRUE(setup.has_value());
  // Delete is clicked with no server picked, then OK stores whatever list remains.
  click_control(*setup, IDC_SETUP_SERVER_DELETE);
  press(*setup, "OK");
  ASSERT_TRUE(program()
                  .wait_for([](const Picture& pic) {
                    return !pic.window_of_template(DLG_SETUP).has_value();
                  })
                  .valid());
  // The scripted server's address must still be in the stored list.
  EXPECT_NE(program().setting("server").find("127.0.0.1"), std::string::npos)
      << "was: " << servers;
}

// A key holding mode letters ticked their boxes, and "+kl key 50" put the
// key into the limit field.
TEST_F(Faults, ChannelOptionsTakeTheModeLettersFromTheModeWord) {
  join("#modes");
  auto w = wait_window_of(DLG_CHAT, "#modes");
  ASSERT_TRUE(w.has_value());
  popup(*w, kChatList, {"Channel Options"});
  auto options = wait_template(DLG_CHANOPT);
  ASSERT_TRUE(options.has_value());
  // The options dialog asks for the channel's modes. The 324 reply is sent only once that request
  // is on the wire, so the dialog is open to take it.
  ASSERT_TRUE(server().wait_line("MODE #modes"));
  // Mode word "+tnkl", then parameters in order: the key "smnt" (k comes before l), then the limit
  // "50". The key is made of mode letters, so letters read from the whole line would tick s and m,
  // and the limit would take the key.
  server().say(":irc.test 324 " + server().nick() + " #modes +tnkl smnt 50");
  // The limit reading "50" shows the reply has been applied before the boxes are checked.
  const Picture p = program().wait_for([&](const Picture& pic) {
    auto limit = pic.control(*options, IDC_CHANOPT_LIMIT);
    return limit && limit->field("text") == "50";
  });
  struct Box {
    int id;
    const char* letter;
    bool ticked;
  };
  // Only t and n are in the mode word; s and m appear only inside the key.
  const Box boxes[] = {{IDC_CHANOPT_TOPIC_BY_OPS, "t", true}, {IDC_CHANOPT_NO_OUTSIDE, "n", true},
                       {IDC_CHANOPT_SECRET, "s", false},    {IDC_CHANOPT_MODERATED, "m", false},
                       {IDC_CHANOPT_PRIVATE, "p", false},   {IDC_CHANOPT_INVITE_ONLY, "i", false}};
  for (const Box& box : boxes) {
    auto ctl = p.control(*options, box.id);
    ASSERT_TRUE(ctl.has_value());
    EXPECT_EQ(ctl->field("chk"), box.ticked ? "1" : "0") << "mode " << box.letter;
  }
  auto limit = p.control(*options, IDC_CHANOPT_LIMIT);
  ASSERT_TRUE(limit.has_value());
  EXPECT_EQ(limit->field("text"), "50");
  close_window_of(DLG_CHANOPT);
  leave("#modes");
}

// With "bobby" listed above "bob", bob's QUIT took bobby's line and bob's
// NICK renamed bobby.
TEST_F(Faults, WhoIsHereChangesMatchTheWholeNick) {
  join("#names");
  auto w = wait_window_of(DLG_CHAT, "#names");
  ASSERT_TRUE(w.has_value());
  popup(*w, kChatList, {"Who is here"});
  ASSERT_TRUE(wait_window_of(DLG_WHO, "#names").has_value());
  ASSERT_TRUE(server().wait_line("WHO #names"));
  const std::string me = server().nick();
  // Each nick given with a leading '@' is stripped for the nick field, and its flags become "H@".
  // For example "@bob" sends "... irc.test bob H@ :0 Real", and "bobby" sends "... bobby H :0
  // Real".
  for (const char* nick : {"bobby", "@bob", "carol"})
    server().say(":irc.test 352 " + me + " #names ~u 127.0.0.1 irc.test " +
                 std::string(nick[0] == '@' ? nick + 1 : nick) + " H" +
                 (nick[0] == '@' ? "@" : "") + " :0 Real");
  // carol is sent last, so her row showing means the list is filled.
  ASSERT_TRUE(window_shows("#names", "carol", 5000, kListWindowList, DLG_WHO));
  // bobby is listed above bob, so a prefix match on "bob" would hit bobby's line first.
  server().say(":bob!b@127.0.0.1 NICK robert");
  server().say(":carol!c@127.0.0.1 QUIT :bye");
  // Waits until no who-is-here window lists carol any more.
  ASSERT_TRUE(program()
                  .wait_for([&](const Picture& pic) {
                    for (const Window& x : pic.windows())
                      if (x.template_id == DLG_WHO)
                        for (const std::string& line : pic.items(x, kListWindowList))
                          if (line.find("carol") != std::string::npos) return false;
                    return true;
                  })
                  .valid());
  // The first word of each row is the nick.
  std::vector<std::string> names;
  const Picture p = picture();
  for (const Window& x : p.windows())
    if (x.template_id == DLG_WHO)
      for (const std::string& line : p.items(x, kListWindowList))
        names.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(names.size(), 2u);
  EXPECT_NE(std::find(names.begin(), names.end(), "bobby"), names.end()) << "bobby was touched";
  EXPECT_NE(std::find(names.begin(), names.end(), "robert"), names.end()) << "bob not renamed: " << ::testing::PrintToString(names);
  close_window_of(DLG_WHO);
  leave("#names");
}

// A replay showed itself on the live server: it answered recorded
// requests, opened recorded offers and connected meanwhile.
TEST_F(Faults, ZReplayOnlyShows) {
  SessionOptions replay;
  // auto_connect and both DCC kinds are on, so only the replay itself keeps the program from
  // connecting, answering or opening offers.
  replay.connect = false;
  replay.settings = "auto_connect=yes\ndcc_receive_enable=yes\ndcc_chat_enable=yes\n";
  // Recorded lines: a welcome, a CTCP VERSION request, a DCC SEND offer, a DCC CHAT offer and a
  // plain message from bob. The split literal "\x01" "DCC" keeps the hex escape from taking the
  // letters D and C.
  replay.files["debug.log"] =
      ":irc.test 001 tester :Welcome to the recorded network\n"
      ":bob!b@127.0.0.1 PRIVMSG tester :\x01VERSION\x01\n"
      ":bob!b@127.0.0.1 PRIVMSG tester :\x01" "DCC SEND report.txt 2130706433 9 1234\x01\n"
      ":bob!b@127.0.0.1 PRIVMSG tester :\x01" "DCC CHAT chat 2130706433 9\x01\n"
      ":bob!b@127.0.0.1 PRIVMSG tester :the last recorded line\n";
  replay.args = {"--replay"};
  start_session(replay);
  ASSERT_TRUE(session->ready) << session->why_not_ready;
  // The last line may land in bob's window or in the general window. The second check waits only
  // 100 ms, as the first has already waited.
  EXPECT_TRUE(window_shows("bob", "the last recorded line", 8000) ||
              general_shows("the last recorded line", 100));
  EXPECT_TRUE(general_shows("Replayed"));
  const Picture p = picture();
  // The picture is taken after the last recorded line shows, so the earlier offers have already
  // been read.
  EXPECT_FALSE(p.window_of_template(DLG_DCC).has_value()) << "a recorded offer opened";
  // connections() counts the scripted server's accepts; zero means auto_connect was not acted on.
  EXPECT_EQ(server().connections(), 0) << "a replay connected to the server";
  // bob's window, opened by the replay, may stay open at the end.
  allowed_left_open = {"bob"};
}

}  // namespace
}  // namespace e2e

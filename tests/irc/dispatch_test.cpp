/*
 * Feeds raw server lines through parse_msg and checks what lands in the general, #os2 and bob
 * conversations and what is sent back to the server. The IrcTest fixture provides those three
 * conversation records and the helpers that read windows and outgoing traffic back, such as shown,
 * sent, clear_windows and process_events. Table-driven tests go through check, which clears the
 * windows before each row so that every row is judged on its own. The other tests cover posted
 * messages, window titles, the current nickname, the notify poll and the debug log. They pump the
 * event loop wherever an effect arrives by message rather than directly.
 */
#include "irc/dispatch.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "conversation/log.h"
#include "conversation/messages.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "irc/connection.h"
#include "irc/interpreter.h"
#include "irc_fixture.h"
#include "resources/ids.h"
#include "resources/resources.h"

namespace {

using Lines = std::vector<std::string>;

// Pads or truncates to exactly 32 characters, matching the fixed-width first column expected in
// list and who rows; for example "#os2 12 " (8 characters) gains 24 blanks.
std::string pad32(std::string text) {
  text.resize(32, ' ');
  return text;
}

// One raw server line and what each conversation shows and what goes back.
struct LineCase {
  // Streamed after each failing expectation so that the row at fault can be found in a long table.
  const char* name;
  std::string line;
  // Expected lines for the general window, in order; an empty list means the line must show
  // nothing there.
  Lines general;
  Lines channel;  // #os2
  Lines priv;     // bob
  // Lines expected to go back to the server, in the form sent() reports them.
  Lines sent;
};

class DispatchTest : public IrcTest {
 protected:
  // All four expectations are checked even when one fails, and each is tagged with the row name.
  void check(const std::vector<LineCase>& cases) {
    for (const auto& c : cases) {
      // Without this, output from an earlier row would still be in a window and spoil the
      // comparison for the next row.
      clear_windows();
      parse_msg(c.line);
      EXPECT_EQ(shown(general), c.general) << c.name;
      EXPECT_EQ(shown(channel), c.channel) << c.name;
      EXPECT_EQ(shown(priv), c.priv) << c.name;
      EXPECT_EQ(sent(), c.sent) << c.name;
    }
  }
};

// One row per recognised command or numeric. A target that has a conversation record gets the
// line, and any other target falls to the general window.
TEST_F(DispatchTest, CommandRows) {
  // Most displayed text keeps a trailing blank, as in "<bob> hello ", and the rows encode it
  // exactly, so any change to the display formatting shows up here.
  check({
      {"channel message", ":bob!u@h PRIVMSG #os2 :hello\r", {}, {"<bob> hello "}, {}, {}},
      {"private message, window open", ":bob!u@h PRIVMSG me :hi\r", {}, {}, {"*bob* hi "}, {}},
      {"private message, nick in other case",
       ":bob!u@h PRIVMSG ME :hi\r",
       {},
       {},
       {"*bob* hi "},
       {}},
      {"private message, no window",
       ":carol!u@h PRIVMSG me :psst\r",
       {"*carol* psst "},
       {},
       {},
       {}},
      {"message to an unknown channel",
       ":bob!u@h PRIVMSG #nowhere :x y\r",
       {"<bob> x y "},
       {},
       {},
       {}},
      {"notice", ":bob!u@h NOTICE me :note\r", {"**bob** note "}, {}, {}, {}},
      {"server notice", ":irc.example NOTICE * :Looking up\r", {"**** Looking up "}, {}, {}, {}},
      {"join", ":bob!u@h JOIN :#os2\r", {}, {"*** bob is joining channel #os2 ***"}, {}, {}},
      {"join without the colon loses the first character",
       ":bob!u@h JOIN #os2\r",
       {"*** bob is joining channel os2 ***"},
       {},
       {},
       {}},
      {"part", ":bob!u@h PART #os2 :bye\r", {}, {"*** bob is leaving channel #os2 ***"}, {}, {}},
      {"part with a colon finds no record",
       ":bob!u@h PART :#os2\r",
       {"*** bob is leaving channel :#os2 ***"},
       {},
       {},
       {}},
      {"ping", "PING :irc.example\r", {}, {}, {}, {"PONG :irc.example"}},
      {"mode", ":op!u@h MODE #os2 +o bob\r", {}, {"<op> MODE +o bob "}, {}, {}},
      {"mode for an unknown target", ":op!u@h mode #gone +m\r", {"<op> mode +m "}, {}, {}, {}},
      {"invite", ":op!u@h INVITE me :#secret\r", {"You are invited to #secret "}, {}, {}, {}},
      {"invite without a colon",
       ":op!u@h INVITE me #secret\r",
       {"You are invited to #secret"},
       {},
       {},
       {}},
      {"kick", ":op!u@h KICK #os2 bob :flooding\r", {}, {"<op> KICK bob :flooding "}, {}, {}},
      {"topic",
       ":op!u@h TOPIC #os2 :new \x02topic\r",
       {},
       {"*** op changed topic to new topic  ***"},
       {},
       {}},
      {"nick",
       ":carol!u@h NICK :caroline\r",
       {"*** carol changed nickname to caroline ***"},
       {},
       {},
       {}},
      {"quit keeps the colon and the blank",
       ":carol!u@h QUIT :gone now\r",
       {"*** carol has left :gone now  ***"},
       {},
       {},
       {}},
      {"names are not shown", ":srv 353 me = #os2 :a b c\r", {}, {}, {}, {}},
      {"whois user",
       ":srv 311 me bob ~b host * :Bob Real\r",
       {"<bob> is ~b host * :Bob Real "},
       {},
       {},
       {}},
      {"whois server",
       ":srv 312 me bob irc.x :Info\r",
       {"<bob> is on server irc.x :Info "},
       {},
       {},
       {}},
      {"whois channels",
       ":srv 319 me bob :#os2 @#x\r",
       {"<bob> is on channels :#os2 @#x "},
       {},
       {},
       {}},
      {"ison", ":srv 303 me :bob\r", {"*** Users online = bob  ***"}, {}, {}, {}},
      {"ison with one two-letter nick",
       ":srv 303 me :bo\r",
       {"*** Users online = bo  ***"},
       {},
       {},
       {}},
      {"ison with nobody", ":srv 303 me :\r", {}, {}, {}, {}},
      {"ban entry, options closed", ":srv 367 me #os2 x!*@* op 123\r", {}, {"x!*@*"}, {}, {}},
      {"short ban mask", ":srv 367 me #os2 ab\r", {}, {}, {}, {}},
      {"channel modes, options closed", ":srv 324 me #os2 +nt\r", {}, {"+nt "}, {}, {}},
      {"channel topic, options closed",
       ":srv 332 me #os2 :The topic\r",
       {},
       {"The topic "},
       {},
       {}},
      {"who entry, who window closed",
       ":srv 352 me #os2 ~al host srv alice H@ :0 Alice A\r",
       {},
       {pad32("alice H@ ") + " ~al@host 0 Alice A "},
       {},
       {}},
      {"list start", ":srv 321 me Channel :Users Name\r", {}, {}, {}, {}},
      {"list end", ":srv 323 me :End of LIST\r", {}, {}, {}, {}},
      {"welcome", ":srv 001 me :Welcome to IRC\r", {"<> Welcome to IRC "}, {}, {}, {}},
      {"no colon in the parameters", ":srv 004 me srv v1\r", {"<> "}, {}, {}, {}},
      {"text after a leading colon is skipped up to the next colon",
       "ERROR :Closing link: 1.2.3.4 (Bye)\r",
       {"<>  1.2.3.4 (Bye) "},
       {},
       {},
       {}},
      {"only a leading colon: nothing after the nickname",
       "ERROR :Closing link\r",
       {"<> "},
       {},
       {},
       {}},
      {"user prefix on an other command", ":bob!u@h 999 me :odd\r", {"<bob> odd "}, {}, {}, {}},
  });
}

// Malformed lines are shown in the general window as PARSE ERROR, then a number, then part of the
// raw line. The number tells which stage refused the line, so renumbering the stages breaks these
// rows.
TEST_F(DispatchTest, ParseErrors) {
  // In the last row the first '!' falls within the first 32 characters, so the prefix is read as a
  // user's and the line is refused with code 3, cut at the bang.
  check({
      {"lone CR", "\r", {"PARSE ERROR1  "}, {}, {}, {}},
      {"only blanks", "   ", {"PARSE ERROR1    "}, {}, {}, {}},
      {"nothing but bangs", ":!!!", {"PARSE ERROR2 :!!!"}, {}, {}, {}},
      {"no user and host", ":bob!\r", {"PARSE ERROR3 :bob"}, {}, {}, {}},
      {"no command after user and host", ":bob!u@h\r", {"PARSE ERROR4 :bob"}, {}, {}, {}},
      {"only a colon", ":\r", {"PARSE ERROR5 : "}, {}, {}, {}},
      {"only a server prefix", ":irc.example\r", {"PARSE ERROR6 :irc.example"}, {}, {}, {}},
      {"privmsg without target", ":bob!u@h PRIVMSG\r", {"PARSE ERROR7 :bob"}, {}, {}, {}},
      {"privmsg without text", ":bob!u@h PRIVMSG #os2\r", {"PARSE ERROR8 :bob"}, {}, {}, {}},
      {"notice without target", "NOTICE\r", {"PARSE ERROR9 NOTICE"}, {}, {}, {}},
      {"notice without text", ":bob!u@h NOTICE me\r", {"PARSE ERROR10 :bob"}, {}, {}, {}},
      {"join without channel", ":bob!u@h JOIN\r", {"PARSE ERROR13 :bob"}, {}, {}, {}},
      {"part without channel", ":bob!u@h PART\r", {"PARSE ERROR15 :bob"}, {}, {}, {}},
      {"ping without token", "PING\r", {"PARSE ERROR16 PING"}, {}, {}, {}},
      {"server notice with a bang early on",
       ":irc.example NOTICE * :Hi!\r",
       {"PARSE ERROR3 :irc.example NOTICE * :Hi"},
       {},
       {},
       {}},
  });
}

// Covers empty and NUL-cut lines, the length limit on a prefix nickname, channel signs inside a
// prefix, case-insensitive commands, and near-miss command names, which all fall to the generic
// "<sender> text" display.
TEST_F(DispatchTest, BadInput) {
  // Thirty-one 'n's is the longest nickname still read as a user prefix; with 32 the same line is
  // read as server-prefixed and shown with an empty sender.
  const std::string nick31(31, 'n');
  const std::string nick32(32, 'n');
  // The NUL row builds a 30-byte string by length, because a literal would stop at the NUL. The
  // dispatcher stops there too, showing "<bob> he" with no trailing blank.
  check({
      {"empty line", "", {}, {}, {}, {}},
      {"NUL ends the line",
       std::string(":bob!u@h PRIVMSG #os2 :he\0llo\r", 30),
       {},
       {"<bob> he"},
       {},
       {}},
      {"bang after 31 characters: a server prefix",
       ":" + nick32 + "!u@h PRIVMSG #os2 :x\r",
       {},
       {"<> x "},
       {},
       {}},
      {"bang at character 31: a user prefix",
       ":" + nick31 + "!u@h PRIVMSG #os2 :x\r",
       {},
       {"<" + nick31 + "> x "},
       {},
       {}},
      {"channel before the bang: a server prefix",
       ":a#b!c PRIVMSG #os2 :x\r",
       {},
       {"<> x "},
       {},
       {}},
      {"a prefix starting with a channel sign still counts as a user's",
       ":#a!b PRIVMSG #os2 :x\r",
       {},
       {"<#a> x "},
       {},
       {}},
      {"private message without a sender",
       ":irc.example PRIVMSG me :from nobody\r",
       {"** from nobody "},
       {},
       {},
       {}},
      {"numeric with nothing after the colon", ":srv 001 me :\r", {"<>  "}, {}, {}, {}},
      {"numeric without parameters", ":srv 001\r", {"<> "}, {}, {}, {}},
      {"command in lower case", "ping :irc.example\r", {}, {}, {}, {"PONG :irc.example"}},
      {"command in mixed case", ":bob!u@h PrivMsg #os2 :hi\r", {}, {"<bob> hi "}, {}, {}},
      {"a command's first letters only", ":bob!u@h PRIVMS #os2 :hi\r", {"<bob> hi "}, {}, {}, {}},
      {"a command with a letter more", ":bob!u@h PRIVMSGS #os2 :hi\r", {"<bob> hi "}, {}, {}, {}},
      {"longer than any command", ":bob!u@h PRIVMSGPRIVMSG #os2 :hi\r", {"<bob> hi "}, {}, {}, {}},
      {"a numeric one off", ":srv 472 me #os2 :x\r", {"<> x "}, {}, {}, {}},
  });
}

// Each command with its parameters missing: the line is shown or refused,
// and the dispatcher goes on.
TEST_F(DispatchTest, MissingParameters) {
  // Each row ends right after the command or numeric. Parameters that never arrive read as empty,
  // so each display template keeps its fixed words with nothing between them; for example 471
  // gives "Channel  is full ***".
  check({
      {"322", ":srv 322\r", {}, {}, {}, {}},
      {"mode", ":op!u@h MODE\r", {"<op> MODE "}, {}, {}, {}},
      {"invite", ":op!u@h INVITE\r", {"You are invited to "}, {}, {}, {}},
      {"kick", ":op!u@h KICK\r", {"<op> KICK "}, {}, {}, {}},
      {"kick without victim", ":op!u@h KICK #os2\r", {}, {"<op> KICK "}, {}, {}},
      {"topic", ":op!u@h TOPIC\r", {"*** op changed topic to  ***"}, {}, {}, {}},
      {"topic without text", ":op!u@h TOPIC #os2\r", {}, {"*** op changed topic to  ***"}, {}, {}},
      {"nick", ":op!u@h NICK\r", {"*** op changed nickname to  ***"}, {}, {}, {}},
      {"nick that is only a colon",
       ":op!u@h NICK :\r",
       {"*** op changed nickname to  ***"},
       {},
       {},
       {}},
      {"nick without sender", "NICK :x\r", {"***  changed nickname to x ***"}, {}, {}, {}},
      {"quit", ":op!u@h QUIT\r", {"*** op has left  ***"}, {}, {}, {}},
      {"353", ":srv 353\r", {}, {}, {}, {}},
      {"471", ":srv 471\r", {"Channel  is full ***"}, {}, {}, {}},
      {"473", ":srv 473 me\r", {"Channel  is invite only ***"}, {}, {}, {}},
      {"474", ":srv 474\r", {"Your Banned from channel  ***"}, {}, {}, {}},
      {"311", ":srv 311 me\r", {"<> is "}, {}, {}, {}},
      {"312", ":srv 312 me bob\r", {"<bob> is on server "}, {}, {}, {}},
      {"319", ":srv 319\r", {"<> is on channels "}, {}, {}, {}},
      {"303", ":srv 303\r", {}, {}, {}, {}},
      {"367", ":srv 367 me #os2\r", {}, {}, {}, {}},
      {"324", ":srv 324 me #os2\r", {}, {}, {}, {}},
      {"332", ":srv 332 me #os2\r", {}, {}, {}, {}},
      {"352", ":srv 352\r", {std::string(32, ' ') + " @ "}, {}, {}, {}},
  });
}

// The CTCP stage may answer; whatever it sends stays one protocol line.
TEST_F(DispatchTest, CtcpPingWithACarriageReturnInside) {
  // The \001 bytes frame a CTCP request whose argument holds a bare CR. The channel shows that CR
  // as a blank, and any reply must keep it out of the outgoing line.
  parse_msg(":bob!u@h PRIVMSG #os2 :\001PING 12\r34\001\r");
  EXPECT_EQ(shown(channel), Lines{"<bob> PING 12 34 "});
  const Lines lines = sent();
  // At most one line may go out, because the CTCP stage may also send nothing.
  EXPECT_LE(lines.size(), 1u);
  for (const auto& line : lines) EXPECT_EQ(line.find('\r'), std::string::npos) << line;
}

TEST_F(DispatchTest, TopicSetsTheChannelTitle) {
  // The literal is split because a hex escape reads every hex digit that follows it, so "\x034"
  // would become one character. The title must drop both the control byte and the digit, as the
  // expected "red topic" shows.
  parse_msg(
      ":op!u@h TOPIC #os2 :\x03"
      "4red topic\r");
  // The title is set through a posted message, so the queue is pumped before the window text is
  // read.
  process_events(0);
  EXPECT_EQ(query_window_text(channel->hwnd), "#os2 - red topic ");
  // Numeric 332 replaces the same title with the server's topic text.
  parse_msg(":srv 332 me #os2 :From the server\r");
  process_events(0);
  EXPECT_EQ(query_window_text(channel->hwnd), "#os2 - From the server ");
}

// The sender is matched against the current nickname without regard to case, so "ME" counts. Only
// the user's own change moves MyCurNick, and a 40-character nickname is cut to 31.
TEST_F(DispatchTest, NickOfTheUserChangesTheCurrentNickname) {
  parse_msg(":ME!u@h NICK :newme\r");
  EXPECT_EQ(MyCurNick.get(), "newme");
  parse_msg(":other!u@h NICK :someone\r");
  EXPECT_EQ(MyCurNick.get(), "newme");
  parse_msg(":newme!u@h NICK :" + std::string(40, 'z') + "\r");
  EXPECT_EQ(MyCurNick.get(), std::string(31, 'z'));
}

// A window whose procedure records the application messages it receives.
std::mutex posted_mutex;
// Written from the window procedure and read by the test body, so every access holds posted_mutex.
std::vector<RecordedMessage> posted;
// Records only nick-list, title and WM_COMMAND messages and passes everything else to the default
// procedure. mp2 is read as text only when it is nonzero and the message is not WM_COMMAND;
// otherwise the recorded text is empty.
MRESULT RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == UM_NICKLIST || msg == UM_SETTITLE || msg == WM_COMMAND) {
    std::lock_guard<std::mutex> lock(posted_mutex);
    posted.push_back({msg, mp1, mp2 != 0 && msg != WM_COMMAND ? param_text(mp2) : ""});
    return 0;
  }
  return default_proc(hwnd, msg, mp1, mp2);
}

// Gives #rec a recording window and sorts the posts by destination. Joins and parts with a sender,
// topic changes and the 471 refusal reach the channel window. Nick changes and quits name no
// channel, so they reach the main window.
TEST_F(DispatchTest, NickListPosts) {
  nick_corr* recorded = add_nick_corr("#rec");
  recorded->hwnd = create_object_window(RecordingProc);
  {
    std::lock_guard<std::mutex> lock(posted_mutex);
    // Cleared under the lock because posted is file-wide and may still hold entries from an
    // earlier test.
    posted.clear();
  }
  clear_recorded_main_messages();
  parse_msg(":bob!u@h JOIN :#rec\r");
  parse_msg(":bob!u@h PART #rec :bye\r");
  parse_msg(":srv JOIN :#rec\r");  // no sender: nothing posted
  parse_msg(
      ":op!u@h TOPIC #rec :a \x02"
      "bold\x02 topic\r");
  parse_msg(":srv 471 me #rec :full\r");
  parse_msg(":bob!u@h NICK :bobby\r");
  parse_msg(":bobby!u@h QUIT :later\r");
  // Posts are delivered only when the queue is pumped, so one pass is made before anything is
  // inspected.
  process_events(0);

  std::vector<RecordedMessage> to_channel;
  {
    std::lock_guard<std::mutex> lock(posted_mutex);
    to_channel = posted;
  }
  // Exactly four posts are expected: join, part, title and the command from the 471 refusal. The
  // server-prefixed JOIN adds none.
  ASSERT_EQ(to_channel.size(), 4u);
  EXPECT_EQ(to_channel[0].msg, UM_NICKLIST);
  EXPECT_EQ(to_channel[0].mp1, NICK_ADD);
  EXPECT_EQ(to_channel[0].text, "bob");
  EXPECT_EQ(to_channel[1].mp1, NICK_DELETE);
  EXPECT_EQ(to_channel[1].text, "bob");
  EXPECT_EQ(to_channel[2].msg, UM_SETTITLE);
  EXPECT_EQ(to_channel[2].mp1, 618);
  // Control bytes are removed from the title text, leaving the trailing blank the display adds.
  EXPECT_EQ(to_channel[2].text, "a bold topic ");
  EXPECT_EQ(to_channel[3].msg, WM_COMMAND);
  EXPECT_EQ(short1(to_channel[3].mp1), 201);

  const auto to_main = recorded_main_messages();
  ASSERT_EQ(to_main.size(), 2u);
  EXPECT_EQ(to_main[0].msg, UM_NICKLIST);
  EXPECT_EQ(to_main[0].mp1, NICK_CHANGE);
  // A nick change carries the old and the new name in one string, separated by a blank.
  EXPECT_EQ(to_main[0].text, "bob bobby");
  EXPECT_EQ(to_main[1].mp1, NICK_DELETE);
  EXPECT_EQ(to_main[1].text, "bobby");
  // The handle is also zeroed so that the record does not keep pointing at a destroyed window.
  destroy_window(recorded->hwnd);
  recorded->hwnd = 0;
}

TEST_F(DispatchTest, JoinForAChannelWithoutRecordPostsToTheGeneralWindow) {
  // The general window's procedure gets the nick-list change; nothing else
  // can be seen of it, so this only checks that the line shows there.
  parse_msg(":bob!u@h JOIN :#elsewhere\r");
  EXPECT_EQ(shown_general(), Lines{"*** bob is joining channel #elsewhere ***"});
}

// Each of the three refusal numerics must close the channel window and answer with PART. The
// window is reopened at the start of each pass because the previous pass closed it.
TEST_F(DispatchTest, RefusedJoinClosesTheChannelWindow) {
  const struct {
    const char* numeric;
    const char* shown;
  } cases[] = {{"471", "Channel #os2 is full ***"},
               {"473", "Channel #os2 is invite only ***"},
               {"474", "Your Banned from channel #os2 ***"}};
  for (const auto& c : cases) {
    channel = open("#os2");
    clear_windows();
    parse_msg(std::string(":srv ") + c.numeric + " me #os2 :Cannot join channel\r");
    // The window is closed through the event loop, so the queue is pumped until the handle reads
    // 0, for up to 5000 ms.
    ASSERT_TRUE(process_events_until([&] { return channel->hwnd == 0; }, 5000)) << c.numeric;
    EXPECT_EQ(shown_general(), Lines{c.shown});
    EXPECT_EQ(sent(), Lines{"PART #os2"}) << c.numeric;
  }
}

// End of MOTD (376) sends a JOIN only for records whose name starts with '#' and that still have a
// window. &local and the closed #closed get none; the fixture's #os2 and #second are expected in
// that order, and nothing is shown.
TEST_F(DispatchTest, EndOfMotdRejoinsOpenHashChannels) {
  open("&local");
  nick_corr* closed = open("#closed");
  destroy_window(closed->hwnd);
  closed->hwnd = 0;
  open("#second");
  parse_msg(":srv 376 me :End of MOTD\r");
  EXPECT_EQ(sent(), (Lines{"JOIN #os2", "JOIN #second"}));
  EXPECT_EQ(shown_general(), Lines{});
}

// With the list window set, each 322 row becomes a list item: the name and user count cut to 19
// characters and padded to 32, then the topic cut to 40 characters. A search text keeps only names
// containing it, with case counted, so #Warp is left out and the long name loses its count.
TEST_F(DispatchTest, ChannelListFollowsTheSearchText) {
  // A stand-in for the channel list window: only its list box matters here.
  const DialogTemplate list_window{DLG_CHANLIST,
                                   "List",
                                   0,
                                   0,
                                   300,
                                   200,
                                   FCF_TITLEBAR,
                                   {{ControlKind::ListBox, kListWindowList, "", 5, 5, 290, 190}}};
  const HWND list_dlg = load_dialog(hwndFrame, default_proc, list_window);
  // The dispatcher adds rows only while this global holds a window; it is reset before the dialog
  // is destroyed.
  hwndListDlg = list_dlg;
  // The first row is parsed with an empty search, which lets any name through.
  ChanSearch.set("");
  parse_msg(":srv 322 me #os2 12 :Talk about OS/2\r");
  ChanSearch.set("warp");
  parse_msg(":srv 322 me #Warp 3 :Case matters\r");
  parse_msg(":srv 322 me #warp 4 :" + std::string(60, 't') + "\r");
  parse_msg(":srv 322 me #warp-a-very-long-channel-name 5 :x\r");
  process_events(0);
  const Lines items = list_items(window_from_id(list_dlg, kListWindowList));
  EXPECT_EQ(items, (Lines{pad32("#os2 12 ") + " Talk about OS/2 ",
                          pad32("#warp 4 ") + " " + std::string(40, 't'),
                          pad32("#warp-a-very-long-c") + " x "}));
  hwndListDlg = 0;
  ChanSearch.set("");
  destroy_window(list_dlg);
}

// With autolaunch on, a private message from a nick with no window creates one through the event
// loop. The message shows there and not in the general window.
TEST_F(DispatchTest, PrivateMessageOpensAWindowWhenAutolaunchIsOn) {
  autolaunch_private_window = 1;
  parse_msg(":carol!u@h PRIVMSG me :hello there\r");
  ASSERT_TRUE(process_events_until(
      [] {
        nick_corr* rec = find_nick_corr("carol");
        return rec != nullptr && rec->hwnd != 0;
      },
      5000));
  nick_corr* carol = find_nick_corr("carol");
  carol->wrap_width = 500;
  EXPECT_TRUE(wait_lines(carol, 1));
  EXPECT_EQ(shown(carol), Lines{"*carol* hello there "});
  EXPECT_EQ(shown_general(), Lines{});
  // With the window open the next message goes straight to it.
  parse_msg(":carol!u@h PRIVMSG me :again\r");
  EXPECT_EQ(shown(carol), (Lines{"*carol* hello there ", "*carol* again "}));
}

// With the private window focused and all three to-top settings on, notices and lines that would
// otherwise go to the general window are expected in the focused conversation instead.
TEST_F(DispatchTest, ToTopSettingsFollowTheFocusedConversation) {
  set_window_pos(priv->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_ACTIVATE | SWP_ZORDER | SWP_SHOW);
  if (!process_events_until([&] { return query_focus_dialog() == priv->hwnd; }, 2000))
    GTEST_SKIP() << "the window system gave no window the focus";
  default_to_top = 1;
  default_notice_to_top = 1;
  default_priv_to_top = 1;
  check({
      {"nick", ":x!u@h NICK :y\r", {}, {}, {"*** x changed nickname to y ***"}, {}},
      {"quit", ":x!u@h QUIT :q\r", {}, {}, {"*** x has left :q  ***"}, {}},
      {"invite", ":x!u@h INVITE me :#c\r", {}, {}, {"You are invited to #c "}, {}},
      {"whois", ":srv 311 me x u h * :R\r", {}, {}, {"<x> is u h * :R "}, {}},
      {"notice", ":x!u@h NOTICE #os2 :n\r", {}, {}, {"**x** n "}, {}},
      {"private, no window", ":carol!u@h PRIVMSG me :p\r", {}, {}, {"*carol* p "}, {}},
  });
}

// ISON is sent with the names from the notify key once the clock is more than interval past
// isontime, and the clock is then stored in isontime. At 1400, exactly 400 after 1000, nothing
// goes out; at 1401 the poll is sent.
TEST_F(DispatchTest, NotifyPollFollowsTheInterval) {
  dir.write("quorvi.ini", "notify=alice bob\n");
  interval = 400;
  set_test_clock(1000);
  // Setting isontime to 0 makes the poll due on the first line, at clock 1000.
  isontime = 0;
  parse_msg(":srv 001 me :Welcome\r");
  EXPECT_EQ(sent(), Lines{"ISON alice bob"});
  EXPECT_EQ(isontime.load(), 1000);

  set_test_clock(1400);  // exactly the interval: not yet
  parse_msg(":srv 002 me :x\r");
  EXPECT_EQ(sent(), Lines{});

  set_test_clock(1401);
  // Lines that end early never poll, even when one is due.
  for (const char* early : {"\r", ":srv 323 me :End\r", ":srv 321 me :Start\r", ":bob!u@h JOIN\r"})
    parse_msg(early);
  EXPECT_EQ(sent(), Lines{});
  // PING runs the whole dispatch, so its PONG is sent first and the due poll follows it.
  parse_msg("PING :srv\r");
  EXPECT_EQ(sent(), (Lines{"PONG :srv", "ISON alice bob"}));
  EXPECT_EQ(isontime.load(), 1401);
}

// Without a notify value, no ISON is sent and isontime stays 0, even with the clock far past any
// interval.
TEST_F(DispatchTest, NoNotifyKeyNoPoll) {
  // Missing, and cleared (an empty value reads as one blank).
  for (const char* ini : {"nickname=me\n", "notify=\n"}) {
    dir.write("quorvi.ini", ini);
    set_test_clock(100000);
    isontime = 0;
    parse_msg(":srv 001 me :Welcome\r");
    EXPECT_EQ(sent(), Lines{}) << ini;
  }
  EXPECT_EQ(isontime.load(), 0);
}

// With debug_stat at 2, each raw line is appended to debug.log with its CR turned into a blank and
// a newline added, so a lone "\r" writes " \n".
TEST_F(DispatchTest, DebugLogGetsEveryRawLine) {
  debug_stat = 2;
  parse_msg(":srv 001 me :Welcome\r");
  parse_msg("\r");
  debug_stat = 0;
  EXPECT_EQ(dir.read("debug.log"), ":srv 001 me :Welcome \n \n");
}

}  // namespace

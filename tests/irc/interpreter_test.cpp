/*
 * Drives write_to_server, the interpreter for typed lines, and checks what reaches the loopback
 * server socket, what is echoed in which conversation window, what is pushed onto the input
 * history and which message boxes appear. The IrcTest fixture leaves read_thread_id at 4242, which
 * reads as connected; tests that set it to 0 see local commands work and every server command
 * refused. sent() drains the wire by sending a marker behind the interpreter's lines, so each
 * check covers only what was typed since the last drain. Further tests cover cutting lines to the
 * protocol limit, DCC chat routing and callers on several threads.
 */
#include "irc/interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "conversation/history.h"
#include "conversation/registry.h"
#include "dcc/dcc_common.h"
#include "irc/connection.h"
#include "irc/flood.h"
#include "irc_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class InterpreterTest : public IrcTest {
 public:
  // Where picks the fixture window a line is typed in; kNone passes a null record, as a line typed
  // from no window.
  enum Where { kGeneral, kChannel, kPrivate, kNone };

 protected:
  // The return after the switch covers a Where value outside the four enumerators.
  nick_corr* record(Where where) {
    switch (where) {
      case kGeneral:
        return general;
      case kChannel:
        return channel;
      case kPrivate:
        return priv;
      case kNone:
        return nullptr;
    }
    return nullptr;
  }
};

// One typed line, the window it is typed in, the protocol lines expected on the wire and the echo
// expected in that window.
struct TypedCase {
  const char* typed;
  InterpreterTest::Where where;
  Lines sent;
  Lines echo;  // in the window the line was typed in
};

// The clock is fixed so that /ping carries 12345 and sping can be compared with it afterwards.
TEST_F(InterpreterTest, EveryCommandsWireLineAndEcho) {
  set_test_clock(12345);
  // Plain text goes to the window's own name, which is empty for the general window and for no
  // window, hence "PRIVMSG  :hello" with two spaces. An unknown command goes out raw without its
  // slash, /msg without text or without a window sends nothing, /me puts two spaces after ACTION,
  // and /JOIN drops a key word.
  const TypedCase cases[] = {
      {"hello", kChannel, {"PRIVMSG #os2 :hello"}, {"> hello"}},
      {"hello", kPrivate, {"PRIVMSG bob :hello"}, {"> hello"}},
      {"hello", kGeneral, {"PRIVMSG  :hello"}, {"> hello"}},
      {"hello", kNone, {"PRIVMSG  :hello"}, {}},
      {"/whois bob", kChannel, {"whois bob"}, {}},
      {"/QUOTE x", kChannel, {"QUOTE x"}, {}},
      {"/mx y", kChannel, {"mx y"}, {}},
      {"/m bob hi", kChannel, {"PRIVMSG bob :hi"}, {"*private to bob* hi"}},
      {"/MSG bob hi there", kGeneral, {"PRIVMSG bob :hi there"}, {"*private to bob* hi there"}},
      {"/msg bob hi", kNone, {}, {}},
      {"/msg bob", kChannel, {}, {}},
      {"/msg", kChannel, {}, {}},
      {"/me waves", kChannel, {"PRIVMSG #os2 :\001ACTION  waves\001"}, {"* me waves *"}},
      {"/me waves", kNone, {}, {}},
      {"/ctcp bob version",
       kChannel,
       {"PRIVMSG bob :\001version\001"},
       {"* ctcp to bob * version"}},
      {"/ctcp bob", kChannel, {}, {}},
      {"/ver bob", kChannel, {"PRIVMSG bob :\001VERSION\001"}, {}},
      {"/ping bob", kChannel, {"PRIVMSG bob :\001PING 12345\001"}, {}},
      {"/nick", kChannel, {"NICK "}, {}},
      {"/nick newme", kChannel, {"NICK newme"}, {}},
      {"/join #os2", kGeneral, {"JOIN #os2"}, {}},
      {"/JOIN #os2 key", kGeneral, {"JOIN #os2"}, {}},
      {"/join", kGeneral, {}, {}},
      {"/part", kGeneral, {"PART "}, {}},
      {"/pong :srv", kNone, {"pong :srv"}, {}},
  };
  // Each case starts from empty windows; its own sent() call drains the wire, so no case sees
  // another's lines.
  for (const auto& c : cases) {
    clear_windows();
    nick_corr* rec = record(c.where);
    write_to_server(rec, c.typed);
    EXPECT_EQ(sent(), c.sent) << c.typed;
    if (rec != nullptr) {
      EXPECT_EQ(shown(rec), c.echo) << c.typed;
    }
    // Output meant for another window must not spill into the general one; when the line was typed
    // in the general window, its echo was already checked above.
    if (rec != general) {
      EXPECT_EQ(shown_general(), Lines{}) << c.typed;
    }
    // Every case, even one that sends nothing, adds the typed line to the history; history_back
    // yields the newest entry, as the reversed order in NotConnectedSaysSoTwice shows.
    EXPECT_EQ(history_back(), c.typed);
  }
  EXPECT_EQ(sping.load(), 12345);
  EXPECT_EQ(MyCurNick.get(), "me");  // only the server's confirmation renames
  EXPECT_TRUE(message_boxes().empty());
}

// The raw bytes show that each line ends in CR LF, that a null record still sends, and that the
// marker sent straight to the socket afterwards arrives behind both lines.
TEST_F(InterpreterTest, LinesGoOutWholeWithCrLf) {
  write_to_server(channel, "hello");
  write_to_server(nullptr, "/nick x");
  sock_send(near_end, "END\r\n");
  ASSERT_TRUE(wire->wait_line("END"));
  EXPECT_EQ(wire->received(), "PRIVMSG #os2 :hello\r\nNICK x\r\nEND\r\n");
}

// The argument of /part is ignored: it parts the channel of the window it is typed in and closes
// that window. Typed in the general window it sends "PART " with nothing after it, and the general
// window stays open.
TEST_F(InterpreterTest, PartLeavesTheConversationItIsTypedIn) {
  write_to_server(channel, "/part #other");
  EXPECT_EQ(sent(), Lines{"PART #os2"});
  EXPECT_EQ(channel->hwnd.load(), 0u);  // output for #os2 now goes to the general window
  write_to_server(general, "/part");
  sent();
  EXPECT_NE(general->hwnd.load(), 0u);
}

// With read_thread_id 0 nothing is connected, yet /flood works because it only sets the three
// limits locally.
TEST_F(InterpreterTest, FloodSetsTheLimitsOneByOne) {
  maxctcpcount = maxctcpint = restorectcpint = 0;
  read_thread_id = 0;  // local: works without a connection
  write_to_server(channel, "/flood 5 10 60");
  EXPECT_EQ(maxctcpcount.load(), 5);
  EXPECT_EQ(maxctcpint.load(), 10);
  EXPECT_EQ(restorectcpint.load(), 60);
  EXPECT_EQ(shown_general(), Lines{"CTCP FLOOD control is set. If 5 CTCPs are received in less "
                                   "than 10 secs, then filter CTCPs for 60 secs"});
  clear_windows();
  write_to_server(channel, "/FLOOD 7 x");
  EXPECT_EQ(maxctcpcount.load(), 7);
  EXPECT_EQ(maxctcpint.load(), 0);  // a word that is no number gives 0
  EXPECT_EQ(restorectcpint.load(), 60);
  // The second command changed two values, and with no third word restorectcpint keeps 60, yet no
  // confirmation line is shown.
  EXPECT_EQ(shown_general(), Lines{});
  EXPECT_TRUE(message_boxes().empty());
  read_thread_id = 4242;
  EXPECT_EQ(sent(), Lines{});
  // Zero limits refuse nothing, as StartUpValuesRefuseNothing shows, so later tests start with
  // flood control off.
  maxctcpcount = maxctcpint = restorectcpint = 0;
}

TEST_F(InterpreterTest, IgnoreAndDccSendAreLocal) {
  // Long past: these entries have run out by the time any other test sends
  // a line from these names.
  set_test_clock(1000);
  read_thread_id = 0;
  // With no seconds the entry gets 0 seconds, and the 40-character name is cut to 31, the length
  // the confirmation shows.
  write_to_server(channel, "/ignore ignored1 30");
  write_to_server(channel, "/ignore " + std::string(40, 'i'));
  const Lines confirmations{"Ignoring ignored1 for 30 seconds",
                            "Ignoring " + std::string(31, 'i') + " for 0 seconds"};
  EXPECT_EQ(shown_general(), confirmations);
  // The general window was not cleared, so each line appears twice: once as its confirmation and
  // once in the listing.
  write_to_server(channel, "/ignore");  // lists the entries
  const Lines after_listing = shown_general();
  for (const auto& line : confirmations)
    EXPECT_EQ(std::count(after_listing.begin(), after_listing.end(), line), 2) << line;
  clear_windows();
  // /dccsend without a file name sends nothing and shows nothing.
  write_to_server(channel, "/dccsend bob file.txt");
  write_to_server(channel, "/dccsend bob");
  // The first started a send of a file that is not there: it ends at once.
  EXPECT_TRUE(wait_dcc_threads(5000));
  EXPECT_EQ(shown(channel), Lines{});
  EXPECT_TRUE(message_boxes().empty());
  read_thread_id = 4242;
  EXPECT_EQ(sent(), Lines{});
}

// When not connected, each server command raises a message box and prints the same text in the
// window it was typed in, or in the general window for a null record. That gives two lines in the
// channel window and one in the general window, while all three lines still reach the history.
TEST_F(InterpreterTest, NotConnectedSaysSoTwice) {
  read_thread_id = 0;
  write_to_server(channel, "/whois bob");
  write_to_server(nullptr, "hello");
  write_to_server(channel, "/join #new");
  EXPECT_EQ(message_boxes(), (Lines{"Connect to a server first", "Connect to a server first",
                                    "Connect to a server first"}));
  EXPECT_EQ(shown(channel), (Lines{"Connect to a server first", "Connect to a server first"}));
  EXPECT_EQ(shown_general(), Lines{"Connect to a server first"});
  EXPECT_EQ(history_back(), "/join #new");
  EXPECT_EQ(history_back(), "hello");
  EXPECT_EQ(history_back(), "/whois bob");
  read_thread_id = 4242;
  EXPECT_EQ(sent(), Lines{});
}

// Both ends of the pair are closed before use, so the send fails. The loss is reported in the
// general window, not the channel window, and server_connected drops to 0.
TEST_F(InterpreterTest, AFailedSendReportsTheLoss) {
  SOCKET a = -1, b = -1;
  ASSERT_TRUE(make_socket_pair(&a, &b));
  sock_close(a);
  sock_close(b);
  server_sock = a;
  server_connected = 1;
  write_to_server(channel, "hello");
  EXPECT_EQ(shown_general(), Lines{"Connection to IRC server lost"});
  EXPECT_EQ(shown(channel), Lines{});
  EXPECT_EQ(server_connected.load(), 0);
}

// One line typed into the channel window, the exact bytes expected on the wire for it, and its
// echo.
struct CutCase {
  const char* name;
  std::string typed;
  std::string wire;  // the whole bytes on the wire
  Lines echo;
};

// A CR, LF or NUL ends the line at that byte, so nothing after it reaches the wire; a line that
// starts with a break sends nothing. Each long case fills 510 bytes before CR LF. "PRIVMSG #os2 :"
// is 14 bytes plus 496 text bytes. The euro run stops at 495 bytes, 165 whole characters, because
// 496 would split one. For the action, 23 prefix bytes plus 486 plus the closing \001 make 510.
// The raw command is 510 bytes.
TEST_F(InterpreterTest, SafeLines) {
  const std::string x600(600, 'x');
  std::string euro200;
  for (int i = 0; i < 200; ++i) euro200 += "\xe2\x82\xac";  // three bytes each
  const CutCase cases[] = {
      {"CR", "hello\rQUIT :bye", "PRIVMSG #os2 :hello\r\n", {"> hello"}},
      {"LF", "/quote a\nNICK evil", "quote a\r\n", {}},
      {"NUL", std::string("x\0QUIT", 6), "PRIVMSG #os2 :x\r\n", {"> x"}},
      {"only a break", "\r\nQUIT", "", {}},
      {"long text",
       x600,
       "PRIVMSG #os2 :" + std::string(496, 'x') + "\r\n",
       {"> " + std::string(496, 'x')}},
      {"long text cut on a character boundary",
       euro200,
       "PRIVMSG #os2 :" + euro200.substr(0, 495) + "\r\n",
       {"> " + euro200.substr(0, 495)}},
      {"long action keeps its closing byte",
       "/me " + x600,
       "PRIVMSG #os2 :\001ACTION  " + std::string(486, 'x') + "\001\r\n",
       {"* me " + std::string(486, 'x') + " *"}},
      {"long raw command", "/" + x600, std::string(510, 'x') + "\r\n", {}},
  };
  for (const auto& c : cases) {
    clear_windows();
    // Wide enough that none of these echoes wraps into a second list item.
    channel->wrap_width = 2000;
    write_to_server(channel, c.typed);
    sock_send(near_end, "END\r\n");
    ASSERT_TRUE(wire->wait_line("END")) << c.name;
    // The raw bytes, not the split lines, are compared so that any tail after a cut byte would
    // show.
    EXPECT_EQ(wire->received(), c.wire + "END\r\n") << c.name;
    EXPECT_LE(c.wire.size(), kProtocolLineMax) << c.name;
    EXPECT_EQ(shown(channel), c.echo) << c.name;
    wire->clear();
  }
}

// "#" and 39 letters make 40 characters; the JOIN line, the conversation record and the window
// title all use the first 31.
TEST_F(InterpreterTest, JoinCutsTheChannelTo31AndOpensItsWindow) {
  const std::string long_name = "#" + std::string(39, 'a');
  write_to_server(general, "/join " + long_name);
  const std::string cut = long_name.substr(0, 31);
  EXPECT_EQ(sent(), Lines{"JOIN " + cut});
  nick_corr* rec = find_nick_corr(cut);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->name, cut);
  ASSERT_NE(rec->hwnd.load(), 0u);
  EXPECT_EQ(query_window_text(rec->hwnd), cut);
}

// The hook counts dialog creations and notes any made off the main thread; the join runs on a
// worker while this thread pumps events until the worker is done. Exactly one window is created,
// and it is created on the main thread.
TEST_F(InterpreterTest, JoinFromAWorkerOpensTheWindowOnTheMainThread) {
  std::atomic<int> dialogs_off_main{0};
  std::atomic<int> dialogs{0};
  set_dialog_hook([&](HWND, int) {
    ++dialogs;
    if (!on_main_thread()) ++dialogs_off_main;
  });
  std::atomic<bool> done{false};
  ASSERT_NE(start_thread([&] {
              write_to_server(nullptr, "/join #worker");
              done = true;
            }),
            0);
  ASSERT_TRUE(process_events_until([&] { return done.load(); }, 5000));
  set_dialog_hook(nullptr);
  nick_corr* rec = find_nick_corr("#worker");
  ASSERT_NE(rec, nullptr);
  EXPECT_NE(rec->hwnd.load(), 0u);
  EXPECT_EQ(dialogs.load(), 1);
  EXPECT_EQ(dialogs_off_main.load(), 0);
  EXPECT_EQ(sent(), Lines{"JOIN #worker"});
}

// With a dcc_sock set, plain text and /me go over the chat socket as bare lines without a PRIVMSG
// wrapper, so no server is needed. /msg still goes to the server and fails as not connected.
TEST_F(InterpreterTest, DccChatLinesGoOverTheChatConnection) {
  SOCKET chat_near = -1, chat_far = -1;
  ASSERT_TRUE(make_socket_pair(&chat_near, &chat_far));
  LineSocket chat(chat_far);
  priv->dcc_sock = chat_near;
  read_thread_id = 0;  // no server needed
  write_to_server(priv, "hi there");
  write_to_server(priv, "/me waves");
  write_to_server(priv, "/msg carol x");  // MSG still needs the server
  ASSERT_TRUE(chat.wait_lines(2));
  EXPECT_EQ(chat.received(), "hi there\r\n\001ACTION  waves\001\r\n");
  EXPECT_EQ(shown(priv), (Lines{"> hi there", "* me waves *", "Connect to a server first"}));

  // Once the chat socket is closed, the next line fails: dcc_sock is reset to 0 and a box reports
  // the loss. The earlier box from /msg is still listed, because clear_windows does not empty the
  // recorded boxes.
  sock_close(chat_near);
  clear_windows();
  write_to_server(priv, "anyone?");
  EXPECT_EQ(priv->dcc_sock.load(), 0);
  EXPECT_EQ(message_boxes(), (Lines{"Connect to a server first", "DCC connection is lost"}));
  EXPECT_EQ(shown(priv), Lines{});
  read_thread_id = 4242;
  EXPECT_EQ(sent(), Lines{});
}

// Four threads each send 50 lines of 300 bytes. The last letter of every received line names its
// thread, and the whole line must match that thread's text exactly, so any interleaving of two
// lines fails the comparison.
TEST_F(InterpreterTest, CallersOnSeveralThreadsNeverMixLines) {
  constexpr int kThreads = 4;
  constexpr int kLines = 50;
  std::atomic<int> finished{0};
  for (int t = 0; t < kThreads; ++t) {
    start_thread([t, &finished] {
      for (int i = 0; i < kLines; ++i)
        write_to_server(nullptr, "/privmsg t" + std::to_string(t) + " :" +
                                     std::string(300, static_cast<char>('a' + t)));
      ++finished;
    });
  }
  ASSERT_TRUE(process_events_until([&] { return finished.load() == kThreads; }, 10000));
  const Lines lines = sent();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  for (const auto& line : lines) {
    const char letter = line.back();
    EXPECT_EQ(line, "privmsg t" + std::to_string(letter - 'a') + " :" + std::string(300, letter));
  }
}

}  // namespace

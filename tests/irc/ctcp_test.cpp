// The CTCP stage: replies on the server connection, DCC offers taken apart
// into the hand-over slots, the ACTION display form and the ping time.
#include "irc/ctcp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conversation/messages.h"
#include "conversation/program_state.h"
#include "irc/dcc_offer.h"
#include "irc/dispatch.h"
#include "irc/flood.h"
#include "irc/interpreter.h"
#include "irc_fixture.h"
#include "support/program_reset.h"

namespace {

using Lines = std::vector<std::string>;

// Test clock value for the flood and ping cases; a PING stamped 999997 reads against it as 1000000
// - 999997 = 3 seconds.
constexpr std::int64_t kT0 = 1'000'000;

class CtcpTest : public IrcTest {
 protected:
  // Collects the ids of the DCC offers (send or chat) posted to the main window, in order, and
  // checks each post's first parameter. An empty result means no offer was handed over.
  static std::vector<ULONG> posted_offers() {
    std::vector<ULONG> ids;
    for (const auto& m : recorded_main_messages()) {
      if (m.msg == UM_DCCSEND_OFFER || m.msg == UM_DCCCHAT_OFFER) {
        EXPECT_EQ(m.mp1, 622);
        ids.push_back(m.msg);
      }
    }
    return ids;
  }
};

// ---- replies ----------------------------------------------------------------

struct ReplyCase {
  // Failure label for the case.
  const char* name;
  // Copied into dcc_receive before the line is parsed.
  int receive;  // dcc_receive
  // Copied into dcc_chat before the line is parsed.
  int chat;     // dcc_chat
  std::string line;
  // Lines expected on the server connection; empty means no reply.
  Lines sent;
  Lines channel;  // what #os2 shows
};

// Each line goes through the full dispatcher. In every case no offer is posted, not even the one
// after a PING or the ones from a server prefix. A closing CR ends up as a trailing blank on both
// the reply and the shown line, and a line without CR has none.
TEST_F(CtcpTest, RepliesAndWhatIsShown) {
  // The VERSION reply is expected only when both switches are on and the word is all upper or all
  // lower case.
  const std::string version_reply =
      "NOTICE bob :\001VERSION Quorvi Client Version 1.2 for OS/2 \001";
  // clang-format off
  const ReplyCase cases[] = {
      {"ping to a channel: answered to the sender and shown", 0, 0,
       ":bob!u@h PRIVMSG #os2 :\001PING 12345\001\r",
       {"NOTICE bob :\001PING 12345\001 "}, {"<bob> PING 12345 "}},
      {"ping on a line without CR", 0, 0,
       ":bob!u@h PRIVMSG #os2 :\001PING 7\001",
       {"NOTICE bob :\001PING 7\001"}, {"<bob> PING 7"}},
      {"ping echoes only the request, not what surrounds it", 1, 1,
       ":bob!u@h PRIVMSG #os2 :hi \001PING 1\001\001DCC SEND x 2130706433 99 1\001\r",
       {"NOTICE bob :\001PING 1\001 "}, {"<bob> hi PING 1DCC SEND x 2130706433 99 1 "}},
      {"an unclosed ping echoes to the end of the line", 0, 0,
       ":bob!u@h PRIVMSG #os2 :\001PING 5 6\r",
       {"NOTICE bob :\001PING 5 6 "}, {"<bob> PING 5 6 "}},
      {"version with both switches on", 1, 1,
       ":bob!u@h PRIVMSG #os2 :\001VERSION\001\r", {version_reply}, {"<bob> VERSION "}},
      {"version in lower case", 1, 1,
       ":bob!u@h PRIVMSG #os2 :\001version\001\r", {version_reply}, {"<bob> version "}},
      {"version in mixed case is no request", 1, 1,
       ":bob!u@h PRIVMSG #os2 :\001Version\001\r", {}, {"<bob> Version "}},
      {"version while dcc_chat is off", 1, 0,
       ":bob!u@h PRIVMSG #os2 :\001VERSION\001\r", {}, {"<bob> VERSION "}},
      {"version while dcc_receive is off", 0, 1,
       ":bob!u@h PRIVMSG #os2 :\001VERSION\001\r", {}, {"<bob> VERSION "}},
      {"a send offer while dcc_receive is off is shown", 0, 1,
       ":bob!u@h PRIVMSG #os2 :\001DCC SEND a 2130706433 5000 1\001\r",
       {}, {"<bob> DCC SEND a 2130706433 5000 1 "}},
      {"a chat offer while dcc_chat is off is shown", 1, 0,
       ":bob!u@h PRIVMSG #os2 :\001DCC CHAT chat 2130706433 5000\001\r",
       {}, {"<bob> DCC CHAT chat 2130706433 5000 "}},
      {"a request from a server prefix is shown, not answered", 1, 1,
       ":irc.example PRIVMSG #os2 :\001PING 3\001\r", {}, {"<> PING 3 "}},
      {"an offer from a server prefix is shown, not taken", 1, 1,
       ":irc.example PRIVMSG #os2 :\001DCC SEND a 2130706433 5000 1\001\r",
       {}, {"<> DCC SEND a 2130706433 5000 1 "}},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Both switches are set per case, so an earlier case leaves nothing behind.
    dcc_receive = c.receive;
    dcc_chat = c.chat;
    // Windows and recorded posts are cleared, so sent(), shown() and posted_offers() reflect only
    // this case's line.
    clear_windows();
    clear_recorded_main_messages();
    parse_msg(c.line);
    EXPECT_EQ(sent(), c.sent) << c.name;
    EXPECT_EQ(shown(channel), c.channel) << c.name;
    EXPECT_EQ(posted_offers(), std::vector<ULONG>{}) << c.name;
  }
}

// The 600-digit argument cannot fit. The reply is cut to two characters short of kProtocolLineMax
// instead of being split. The request is still shown (Show).
TEST_F(CtcpTest, AnOverlongPingReplyStaysOneProtocolLine) {
  const std::string arg(600, '9');
  std::string text = "\001PING " + arg + "\001 ";
  EXPECT_EQ(ctcp_stage("bob", text), CtcpOutcome::Show);
  const Lines lines = sent();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), kProtocolLineMax - 2);
  // rfind at position 0 only matches a prefix, so this checks that the reply begins with the
  // echoed request.
  EXPECT_EQ(lines[0].rfind("NOTICE bob :\001PING 999", 0), 0u);
}

// With maxctcpcount 0, a window of 10 and a pause of 60, the second request within the window
// declares the flood. Every request after that is dropped unanswered and unshown, including DCC
// offers and those in private messages.
TEST_F(CtcpTest, RefusedRequestsGetNoReplyAndShowNothing) {
  set_test_clock(kT0);
  maxctcpcount = 0;
  maxctcpint = 10;
  restorectcpint = 60;
  dcc_receive = 1;
  dcc_chat = 1;
  // The first request opens the counting window, the second declares the flood.
  parse_msg(":bob!u@h PRIVMSG #os2 :\001VERSION\001\r");
  // The first request is still answered, because both switches are on.
  EXPECT_EQ(sent().size(), 1u);
  // Windows are cleared so the flood notice is the only general line left to compare.
  clear_windows();
  const std::string refused[] = {
      ":bob!u@h PRIVMSG #os2 :\001VERSION\001\r",
      ":bob!u@h PRIVMSG #os2 :\001PING 1\001\r",
      ":bob!u@h PRIVMSG #os2 :\001DCC SEND a 2130706433 5000 1\001\r",
      ":bob!u@h PRIVMSG me :\001DCC CHAT chat 2130706433 5000\001\r",
  };
  for (const auto& line : refused) parse_msg(line);
  EXPECT_EQ(sent(), Lines{});
  EXPECT_EQ(shown(channel), Lines{});
  EXPECT_EQ(shown(priv), Lines{});
  // The notice appears once for four refused requests, and its 60 comes from restorectcpint.
  EXPECT_EQ(shown(general), Lines{"CTCP flood detected, will allow CTCPs in 60 seconds"});
  EXPECT_EQ(posted_offers(), std::vector<ULONG>{});
}

// ---- offers -----------------------------------------------------------------

// The slots an earlier offer left: an offer that is not taken keeps them.
const DccOffer kOld{"old", "/old/file", 0x0A000001, 4000, 77};

// Compares each of the five offer fields against the snapshot, so a failure names the field and
// the case.
void expect_slots(const DccOffer& want, const std::string& name) {
  const DccOffer now = dcc_offer_snapshot();
  EXPECT_EQ(now.nick, want.nick) << name;
  EXPECT_EQ(now.file, want.file) << name;
  EXPECT_EQ(now.addr, want.addr) << name;
  EXPECT_EQ(now.port, want.port) << name;
  EXPECT_EQ(now.size, want.size) << name;
}

// The expected hand-over state for one offer that is taken.
struct TakenCase {
  // Ends in a blank, as the stage receives a line whose CR has become a blank.
  std::string text;  // the message text as the stage gets it
  // Set as dccdefaultpath; the expected file is this directory joined to the last name component.
  const char* dcc_path;
  ULONG posted;
  DccOffer slots;
};

// Sizes that are missing, non-numeric or negative become 0, while 5000000000 survives beyond 32
// bits. Ports 1 and 65535 are accepted. Addresses wrap modulo 2^32: 3232235777 is 0xC0A80101, and
// 4294967297 becomes 1.
TEST_F(CtcpTest, OffersAreTakenApartIntoTheHandOverSlots) {
  constexpr ULONG kSend = UM_DCCSEND_OFFER;
  constexpr ULONG kChat = UM_DCCCHAT_OFFER;
  constexpr std::uint32_t kLocal = 0x7F000001;  // 2130706433
  // clang-format off
  const TakenCase cases[] = {
      {"\001DCC SEND a.zip 2130706433 5000 1234\001 ", "", kSend, {"bob", "a.zip", kLocal, 5000, 1234}},
      {"\001DCC SEND a.zip 2130706433 5000 1\001 ", "/dcc/", kSend, {"bob", "/dcc/a.zip", kLocal, 5000, 1}},
      // A directory without its separator gets one.
      {"\001DCC SEND a.zip 2130706433 5000 1\001 ", "/dcc", kSend, {"bob", "/dcc/a.zip", kLocal, 5000, 1}},
      {"\001DCC SEND a 2130706433 5000\001 ", "", kSend, {"bob", "a", kLocal, 5000, 0}},
      {"\001DCC SEND a 2130706433 5000 big\001 ", "", kSend, {"bob", "a", kLocal, 5000, 0}},
      {"\001DCC SEND a 2130706433 5000 -5\001 ", "", kSend, {"bob", "a", kLocal, 5000, 0}},
      {"\001DCC SEND a 2130706433 5000 5000000000\001 ", "", kSend, {"bob", "a", kLocal, 5000, 5000000000LL}},
      // An address above 2^31 arrives intact; the number is taken modulo 2^32.
      {"\001DCC SEND a 3232235777 5000 1\001 ", "", kSend, {"bob", "a", 0xC0A80101u, 5000, 1}},
      {"\001DCC SEND a 4294967297 5000 1\001 ", "", kSend, {"bob", "a", 1, 5000, 1}},
      {"\001DCC SEND a 2130706433 1 1\001 ", "", kSend, {"bob", "a", kLocal, 1, 1}},
      {"\001DCC SEND a 2130706433 65535 1\001 ", "", kSend, {"bob", "a", kLocal, 65535, 1}},
      {"\001DCC SEND  a  2130706433  5000  9\001 ", "", kSend, {"bob", "a", kLocal, 5000, 9}},
      {"look \001DCC SEND a 2130706433 5000 9\001 ", "", kSend, {"bob", "a", kLocal, 5000, 9}},
      // Only the last component of a name is kept.
      {"\001DCC SEND ../../etc/passwd 2130706433 5000 1\001 ", "/dcc/", kSend, {"bob", "/dcc/passwd", kLocal, 5000, 1}},
      {"\001DCC SEND ..\\x 2130706433 5000 1\001 ", "", kSend, {"bob", "x", kLocal, 5000, 1}},
      {"\001DCC SEND /etc/shadow 2130706433 5000 1\001 ", "/dcc", kSend, {"bob", "/dcc/shadow", kLocal, 5000, 1}},
      {"\001DCC SEND ...\001x 2130706433 5000 1\001 ", "", kSend, {"bob", "...\001x", kLocal, 5000, 1}},
      // The word of a chat offer names no file and is kept as it came.
      {"\001DCC CHAT chat 2130706433 5001\001 ", "/dcc", kChat, {"bob", "chat", kLocal, 5001, 0}},
      {"\001DCC CHAT ../x 2130706433 5001 7\001 ", "", kChat, {"bob", "../x", kLocal, 5001, 7}},
  };
  // clang-format on
  dcc_receive = 1;
  dcc_chat = 1;
  for (const auto& c : cases) {
    // kOld is stored again before each case, so a case that did not overwrite the slots would show
    // kOld and fail.
    store_dcc_offer(kOld);
    dccdefaultpath.set(c.dcc_path);
    clear_windows();
    clear_recorded_main_messages();
    std::string text = c.text;
    // A taken offer ends the stage (Finished) rather than being displayed.
    EXPECT_EQ(ctcp_stage("bob", text), CtcpOutcome::Finished) << c.text;
    // Pending events run before the posted offers are read back.
    process_events(0);
    EXPECT_EQ(posted_offers(), std::vector<ULONG>{c.posted}) << c.text;
    expect_slots(c.slots, c.text);
    // A taken offer leaves nothing in the general window.
    EXPECT_EQ(shown(general), Lines{}) << c.text;
  }
}

// The expected result for one offer that is not taken.
struct NotTakenCase {
  std::string text;
  CtcpOutcome outcome;
  // When set, the general window must hold exactly "DCC offer from bob refused: " followed by this
  // text.
  const char* refusal;  // the reason in the general window; null: none shown
};

// Two kinds of rejection appear here. When nothing remains of the file name ("/", "..", "a\\.."),
// the offer is shown as an ordinary message. When the peer is unusable, the offer is Finished with
// a refusal line. In both kinds the old slots stay. The address is judged before the port, so a
// bare "DCC CHAT" says "bad address". "my file.txt" splits at the blank, so "file.txt" is read as
// the address. 4294967296 wraps to 0 and is refused.
TEST_F(CtcpTest, OffersThatAreNotTaken) {
  constexpr auto kDone = CtcpOutcome::Finished;
  constexpr auto kShow = CtcpOutcome::Show;
  // clang-format off
  const NotTakenCase cases[] = {
      // No file name is left: the offer is shown as an ordinary message.
      {"\001DCC SEND / 2130706433 5000 1\001 ", kShow, nullptr},
      {"\001DCC SEND dir/ 2130706433 5000 1\001 ", kShow, nullptr},
      {"\001DCC SEND . 2130706433 5000 1\001 ", kShow, nullptr},
      {"\001DCC SEND .. 2130706433 5000 1\001 ", kShow, nullptr},
      {"\001DCC SEND a\\.. 2130706433 5000 1\001 ", kShow, nullptr},
      {"\001DCC SEND ../.. 2130706433 5000 1\001 ", kShow, nullptr},
      {"\001DCC SEND\001 ", kShow, nullptr},
      {"\001DCC SEND ", kShow, nullptr},
      // No usable peer: refused with a line; nothing is kept from an older offer.
      {"\001DCC SEND a\001 ", kDone, "bad address"},
      {"\001DCC SEND a 2130706433\001 ", kDone, "bad port"},
      {"\001DCC SEND my file.txt 2130706433 5000 1\001 ", kDone, "bad address"},
      {"\001DCC SEND a 0 5000 1\001 ", kDone, "bad address"},
      {"\001DCC SEND a 4294967296 5000 1\001 ", kDone, "bad address"},
      {"\001DCC SEND a -1 5000 1\001 ", kDone, "bad address"},
      {"\001DCC SEND a 2130706433 0 1\001 ", kDone, "bad port"},
      {"\001DCC SEND a 2130706433 65536 1\001 ", kDone, "bad port"},
      {"\001DCC SEND a 2130706433 99999999999999999999999 1\001 ", kDone, "bad port"},
      {"\001DCC SEND a 2130706433 x 1\001 ", kDone, "bad port"},
      {"\001DCC CHAT chat 2130706433\001 ", kDone, "bad port"},
      {"\001DCC CHAT chat 0 5001\001 ", kDone, "bad address"},
      {"\001DCC CHAT\001 ", kDone, "bad address"},
  };
  // clang-format on
  dcc_receive = 1;
  dcc_chat = 1;
  for (const auto& c : cases) {
    store_dcc_offer(kOld);
    clear_windows();
    clear_recorded_main_messages();
    std::string text = c.text;
    EXPECT_EQ(ctcp_stage("bob", text), c.outcome) << c.text;
    process_events(0);
    EXPECT_EQ(posted_offers(), std::vector<ULONG>{}) << c.text;
    expect_slots(kOld, c.text);
    const Lines refusal =
        c.refusal ? Lines{std::string("DCC offer from bob refused: ") + c.refusal} : Lines{};
    EXPECT_EQ(shown(general), refusal) << c.text;
    // A refused offer sends nothing to the server either.
    EXPECT_EQ(sent(), Lines{}) << c.text;
  }
}

// A private offer that is taken shows in neither window. One whose name reduces to ".." falls back
// to a normal private message.
TEST_F(CtcpTest, AnOfferIsShownNowhereAndANamelessOneAsAMessage) {
  dcc_receive = 1;
  parse_msg(":bob!u@h PRIVMSG me :\001DCC SEND a.zip 2130706433 5000 10\001\r");
  EXPECT_EQ(shown(priv), Lines{});
  EXPECT_EQ(shown(general), Lines{});
  parse_msg(":bob!u@h PRIVMSG me :\001DCC SEND .. 2130706433 5000 10\001\r");
  EXPECT_EQ(shown(priv), Lines{"*bob* DCC SEND .. 2130706433 5000 10 "});
}

// ---- display forms ------------------------------------------------------------

TEST_F(CtcpTest, ActionDisplayForm) {
  struct Case {
    std::string text;
    // nullopt when the text is no ACTION request: "\001action" in lower case does not count.
    std::optional<std::string> form;
  };
  // The third case shows that an empty action still gets the blanks and the closing "*". The
  // fourth shows that a word before the request leaves "\001ACTION" inside the form.
  const Case cases[] = {
      {"\001ACTION waves\001 ", "* bob waves   *\n"},
      {"\001ACTION waves\001", "* bob waves  *\n"},
      {"\001ACTION\001 ", "* bob   *\n"},
      // Everything before the first blank goes, whatever it is.
      {"hey \001ACTION waves\001 ", "* bob \001ACTION waves   *\n"},
      {"\001action waves\001 ", std::nullopt},
      {"plain text ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(action_form("bob", c.text), c.form) << c.text;
}

// The form lands in the private or the channel window according to the target, without its
// trailing newline.
TEST_F(CtcpTest, ActionInAPrivateAndAChannelMessage) {
  parse_msg(":bob!u@h PRIVMSG me :\001ACTION waves\001\r");
  parse_msg(":bob!u@h PRIVMSG #os2 :\001ACTION nods\001\r");
  EXPECT_EQ(shown(priv), Lines{"* bob waves   *"});
  EXPECT_EQ(shown(channel), Lines{"* bob nods   *"});
}

// Elapsed time is the clock minus the echoed stamp. 1000000 - 999997 gives 3, and a stamp from the
// future, 1000004, gives -4 unclamped.
TEST_F(CtcpTest, PingTimeOfANotice) {
  set_test_clock(kT0);
  struct Case {
    std::string text;
    PingAnswer answer;
    std::string line;
  };
  const Case cases[] = {
      {"\001PING 999997\001 ", PingAnswer::Line, "*** bob Ping Response in 3 secs ***\n"},
      {"\001PING 1000000\001 ", PingAnswer::Line, "*** bob Ping Response in 0 secs ***\n"},
      {"\001PING 1000004\001 ", PingAnswer::Line, "*** bob Ping Response in -4 secs ***\n"},
      {"\001PING -99999999999999999999\001 ", PingAnswer::Line, ""},
      {"\001PING\001 ", PingAnswer::MissingTime, ""},
      {"no request ", PingAnswer::None, ""},
  };
  // A fresh out-string per case, so one case's text cannot carry over into the next check.
  for (const auto& c : cases) {
    std::string line;
    EXPECT_EQ(ping_reply_line("bob", c.text, line), c.answer) << c.text;
    // An empty expected line means only the answer kind is checked, as for the overflowing stamp.
    if (!c.line.empty()) {
      EXPECT_EQ(line, c.line) << c.text;
    }
  }

  // Through the dispatcher: the line in the general window, and no reply.
  parse_msg(":bob!u@h NOTICE me :\001PING 999997\001\r");
  // A PING notice with no time and no closing \001 produces the "PARSE ERROR12 :bob" line in the
  // general window.
  parse_msg(":bob!u@h NOTICE me :\001PING\r");
  EXPECT_EQ(shown(general), (Lines{"*** bob Ping Response in 3 secs ***", "PARSE ERROR12 :bob"}));
  // A PING that arrives in a NOTICE is never answered.
  EXPECT_EQ(sent(), Lines{});
}

}  // namespace

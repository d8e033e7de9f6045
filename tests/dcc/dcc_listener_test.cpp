// Transfers and chats that end before a peer finishes them: a listener
// nobody connects to within dcc_timeout, an offer that never went out, and
// Cancel in a status dialog. Each must end its thread and free its port.
#include "dcc/dcc_chat.h"
#include "dcc_fixture.h"
#include "irc/interpreter.h"

namespace {

using Lines = std::vector<std::string>;
constexpr int kWait = 10000;

class DccListenerTest : public DccTest {
 protected:
  void SetUp() override {
    DccTest::SetUp();
    dir.write("out.bin", file_bytes(50000));
  }
  std::string out_path() const { return dir.path() + "/out.bin"; }
  // True when nothing listens on `port` any more.
  static bool refused(std::uint16_t port) {
    SocketGuard s(sock_create());
    return s.get() > 0 && sock_connect(s.get(), kLoopbackAddr, port) != 0;
  }
  // Presses the status dialog's Cancel (Esc does the same).
  static void press_cancel(HWND stat) { send(stat, WM_COMMAND, DID_CANCEL, CMDSRC_PUSHBUTTON); }
};

// Found so: a send or chat listener waited for its peer as long as the
// program ran, even when its offer could not be sent at all.
TEST_F(DccListenerTest, AListenerNobodyCanReachEnds) {
  enum class Start { kSendDialog, kTypedSend, kChat };
  struct Case {
    const char* name;
    Start start;
    bool server;        // connected: the offer goes out, and the limit ends the wait
    const char* line;   // in the general window
    const char* state;  // the status dialog's; nullptr: there is none
  };
  const Case cases[] = {
      {"send dialog, time limit", Start::kSendDialog, true,
       "DCC SEND bob file out.bin failed, nobody connected within 1 second", "Failed Connect"},
      {"typed send, time limit", Start::kTypedSend, true,
       "DCC SEND bob file out.bin failed, nobody connected within 1 second", nullptr},
      {"chat, time limit", Start::kChat, true,
       "DCC CHAT carol failed, nobody connected within 1 second", nullptr},
      {"send dialog, no server", Start::kSendDialog, false,
       "DCC SEND bob file out.bin failed, not connected to a server", "Failed Connect"},
      {"chat, no server", Start::kChat, false, "DCC CHAT carol failed, not connected to a server",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a server the default limit of 300 s stands: the end must not
    // wait for it.
    dir.write("quorvi.ini", c.server ? "dcc_timeout=1\n" : "");
    read_thread_id = c.server ? 4242 : 0;
    clear_windows();
    HWND stat = 0;
    switch (c.start) {
      case Start::kSendDialog:
        stat = send_through_dialog("bob", out_path());
        ASSERT_NE(stat, 0u);
        break;
      case Start::kTypedSend:
        write_to_server(general, "/DCCSEND bob " + out_path());
        break;
      case Start::kChat:
        create_chat_win("carol");
        start_dcc_chat_out("carol");
        break;
    }
    std::uint16_t port = 0;
    if (c.server) {
      const std::string offer = next_offer(c.start == Start::kChat ? "DCC CHAT" : "DCC SEND");
      port =
          c.start == Start::kChat
              ? static_cast<std::uint16_t>(leading_digits(offer.substr(offer.rfind(' ') + 1)).value)
              : offer_port(offer);
      ASSERT_NE(port, 0u);
    }
    EXPECT_TRUE(wait_shown(general, c.line, kWait));
    EXPECT_TRUE(wait_dcc_threads(kWait));
    process_events(0);
    if (c.state != nullptr) EXPECT_EQ(item(stat, IDC_DCCSTAT_STATE), c.state);
    if (port != 0) EXPECT_TRUE(refused(port));
    if (!c.server) EXPECT_EQ(message_boxes().back(), "Connect to a server first");
    if (stat != 0) send(stat, WM_CLOSE);
  }
  read_thread_id = 4242;
}

// Found so: Cancel only hid the dialog; the thread and its port stayed
// until the program ended.
TEST_F(DccListenerTest, CancelEndsASendWaitingForItsPeer) {
  const HWND stat = send_through_dialog("bob", out_path());
  ASSERT_NE(stat, 0u);
  const std::uint16_t port = offer_port(next_offer());
  ASSERT_TRUE(wait_item(stat, IDC_DCCSTAT_STATE, "Pending Connect"));
  press_cancel(stat);
  EXPECT_FALSE(is_window(stat));
  EXPECT_TRUE(dcc_corr_entries().empty());
  EXPECT_TRUE(wait_shown(general, "DCC SEND bob file out.bin cancelled"));
  EXPECT_TRUE(wait_dcc_threads(kWait));
  EXPECT_TRUE(refused(port));
}

TEST_F(DccListenerTest, CancelEndsASendWaitingForAnAcknowledgement) {
  const HWND stat = send_through_dialog("bob", out_path());
  ASSERT_NE(stat, 0u);
  const std::uint16_t port = offer_port(next_offer());
  // A peer that takes the first block and never acknowledges it.
  SOCKET s = sock_create();
  ASSERT_EQ(sock_connect(s, kLoopbackAddr, port), 0);
  LineSocket peer(s);
  ASSERT_TRUE(process_events_until([&] { return peer.received().size() == 1024; }, kWait));
  press_cancel(stat);
  EXPECT_TRUE(peer.wait_closed(kWait));
  EXPECT_TRUE(wait_shown(general, "DCC SEND bob file out.bin cancelled"));
  EXPECT_TRUE(wait_dcc_threads(kWait));
  EXPECT_EQ(peer.received().size(), 1024u);
}

TEST_F(DccListenerTest, CancelEndsAReceiveAndKeepsWhatArrived) {
  FakeServer listener;
  offer_from_peer("in.bin", listener.port(), 50000);
  const HWND stat = press_receive(offer_dialog());
  ASSERT_NE(stat, 0u);
  LineSocket peer(listener.accept_client(kWait));
  ASSERT_GT(peer.get(), 0);
  const std::string bytes = file_bytes(1000);
  ASSERT_TRUE(peer.send_raw(bytes));
  // The peer stalls with 49000 bytes to go.
  ASSERT_TRUE(wait_item(stat, IDC_DCCSTAT_STATE, "1000"));
  press_cancel(stat);
  EXPECT_FALSE(is_window(stat));
  EXPECT_TRUE(peer.wait_closed(kWait));
  EXPECT_TRUE(
      wait_shown(general, "DCC RECV bob file in.bin cancelled, received 1000 of 50000 bytes"));
  EXPECT_TRUE(wait_dcc_threads(kWait));
  EXPECT_TRUE(dir.read("in.bin") == bytes);
}

}  // namespace

// DCC over loopback with the program's windows: the conversation fixture
// with a server wire (irc_fixture.h), the offers that reach it, the status
// dialogs, and raw peers that play the other end of a transfer.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "conversation/messages.h"
#include "conversation/program_state.h"
#include "dcc/dcc_common.h"
#include "dcc/dcc_registry.h"
#include "irc/ctcp.h"
#include "irc/dcc_offer.h"
#include "irc/irc_fixture.h"
#include "shell/startup.h"

inline constexpr std::uint32_t kLoopbackAddr = 0x7F000001u;

// Bytes of a test file: a pattern that shows any shift or repeat.
inline std::string file_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

// The peer side of a send: connects to an offer, reads the stream and
// acknowledges each read with `ack_bytes` bytes (the running total in
// network order when 4). Stops reading after `close_after` bytes when set.
class ReceivingPeer {
 public:
  ReceivingPeer(std::uint16_t port, int ack_bytes, std::size_t close_after = SIZE_MAX)
      : port_(port), ack_bytes_(ack_bytes), close_after_(close_after) {
    thread_ = std::thread([this] { run(); });
  }
  ~ReceivingPeer() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  std::string received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return data_;
  }
  std::vector<std::size_t> chunks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return chunks_;
  }

 private:
  void run() {
    SocketGuard s(sock_create());
    if (s.get() <= 0 || sock_connect(s.get(), kLoopbackAddr, port_) != 0) return;
    char buffer[8192];
    std::uint32_t total = 0;
    for (;;) {
      const long got = sock_recv(s.get(), buffer, sizeof buffer);
      if (got <= 0) return;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        data_.append(buffer, static_cast<std::size_t>(got));
        chunks_.push_back(static_cast<std::size_t>(got));
        if (data_.size() >= close_after_) return;
      }
      total += static_cast<std::uint32_t>(got);
      unsigned char ack[10] = {static_cast<unsigned char>(total >> 24),
                               static_cast<unsigned char>(total >> 16),
                               static_cast<unsigned char>(total >> 8),
                               static_cast<unsigned char>(total),
                               'x',
                               'x',
                               'x',
                               'x',
                               'x',
                               'x'};
      sock_send(s.get(), ack, static_cast<std::size_t>(ack_bytes_));
    }
  }

  std::uint16_t port_;
  int ack_bytes_;
  std::size_t close_after_;
  std::mutex mutex_;
  std::string data_;
  std::vector<std::size_t> chunks_;
  std::thread thread_;
};

// The peer side of a receive: listens on a free port, sends `data` in
// chunks of `chunk` bytes, reads one 4-byte acknowledgement after each,
// and closes after `close_after` bytes (all of them by default).
class SendingPeer {
 public:
  SendingPeer(std::string data, std::size_t chunk, std::size_t close_after = SIZE_MAX)
      : data_(std::move(data)), chunk_(chunk), close_after_(close_after) {
    listener_ = sock_create();
    if (listener_ > 0 && sock_bind(listener_, kLoopbackAddr, 0) == 0 &&
        sock_listen(listener_, 1) == 0)
      sock_local_addr(listener_, nullptr, &port_);
    thread_ = std::thread([this] { run(); });
  }
  ~SendingPeer() {
    sock_shutdown(listener_);
    if (thread_.joinable()) thread_.join();
    sock_close(listener_);
  }
  std::uint16_t port() const { return port_; }
  std::vector<std::uint32_t> acks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return acks_;
  }
  bool done() const { return done_.load(); }

 private:
  void run() {
    SocketGuard s(sock_accept(listener_));
    if (s.get() > 0) {
      sock_set_nodelay(s.get());
      std::size_t sent = 0;
      const std::size_t end = std::min(close_after_, data_.size());
      while (sent < end) {
        const std::size_t n = std::min(chunk_, end - sent);
        if (sock_send(s.get(), data_.data() + sent, n) < 0) break;
        sent += n;
        unsigned char ack[4];
        std::size_t have = 0;
        while (have < 4) {
          const long got = sock_recv(s.get(), ack + have, 4 - have);
          if (got <= 0) break;
          have += static_cast<std::size_t>(got);
        }
        if (have < 4) break;
        std::lock_guard<std::mutex> lock(mutex_);
        acks_.push_back((std::uint32_t{ack[0]} << 24) | (std::uint32_t{ack[1]} << 16) |
                        (std::uint32_t{ack[2]} << 8) | ack[3]);
      }
    }
    done_ = true;
  }

  std::string data_;
  std::size_t chunk_;
  std::size_t close_after_;
  SOCKET listener_ = -1;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::vector<std::uint32_t> acks_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class DccTest : public IrcTest {
 protected:
  void SetUp() override {
    IrcTest::SetUp();
    reset_dcc_registry();
    dcc_receive = 1;
    dcc_chat = 1;
  }
  void TearDown() override {
    EXPECT_TRUE(wait_dcc_threads(20000)) << "a DCC thread is still running";
    process_events(0);
    reset_dcc_registry();
    IrcTest::TearDown();
  }

  // The main window's handling of a message (the fixture's main window only
  // records what it gets).
  void main_window(ULONG msg) { MyWindowProc(hwndFrame, msg, kParamNotRead, 0); }

  // The text of the next CTCP offer on the server wire, as the peer's
  // client would read it after "PRIVMSG nick :".
  std::string next_offer(const char* kind = "DCC SEND") {
    const auto line = wire->wait_line(std::string("\001") + kind, 10000);
    if (!line) return {};
    return line->substr(line->find(" :") + 2);
  }
  // The port an offer names.
  static std::uint16_t offer_port(const std::string& text) {
    std::size_t pos = 0;
    std::string_view words(text);
    for (int i = 0; i < 4; ++i) next_word(words, pos);
    return static_cast<std::uint16_t>(leading_digits(next_word(words, pos)).value);
  }
  // Takes an offer from `nick` apart the way the reader does.
  void receive_offer(const std::string& nick, std::string text) {
    text += ' ';
    ctcp_stage(nick, text);
  }

  // The open DCC dialogs built from template `id`, in registration order.
  static std::vector<HWND> dcc_dialogs(int id) {
    std::vector<HWND> found;
    for (const auto& e : dcc_corr_entries())
      if (dialog_template_id(e.hwnd) == id) found.push_back(e.hwnd);
    return found;
  }
  // Opens the send dialog from the general window's menu and presses Send
  // with `path`; returns the status dialog.
  HWND send_through_dialog(const std::string& nick, const std::string& path) {
    dccTempNick.set(nick);
    send(hwndChatDlg, WM_COMMAND, CMD_ENTER_DCC_SEND, CMDSRC_MENU);
    const auto dialogs = dcc_dialogs(DLG_DCC);
    if (dialogs.empty()) return 0;
    set_item_text(dialogs.back(), IDC_DCC_FILE, path);
    send(dialogs.back(), WM_COMMAND, CMD_OK, CMDSRC_PUSHBUTTON);
    const auto stats = dcc_dialogs(DLG_DCC_STATUS);
    return stats.empty() ? 0 : stats.back();
  }
  // Lets the main window open the receive dialog for the offer in the
  // hand-over slots and returns it.
  HWND offer_dialog() {
    main_window(UM_DCCSEND_OFFER);
    const auto dialogs = dcc_dialogs(DLG_DCC);
    return dialogs.empty() ? 0 : dialogs.back();
  }
  // Presses Receive; returns the new status dialog (0 when none opened).
  HWND press_receive(HWND dlg) {
    const auto before = dcc_dialogs(DLG_DCC_STATUS).size();
    send(dlg, WM_COMMAND, CMD_OK, CMDSRC_PUSHBUTTON);
    const auto stats = dcc_dialogs(DLG_DCC_STATUS);
    return stats.size() > before ? stats.back() : 0;
  }
  void offer_from_peer(const std::string& file, std::uint16_t port, std::int64_t size) {
    store_dcc_offer({"bob", file, kLoopbackAddr, port, size});
  }

  static std::string item(HWND dlg, int id) { return query_item_text(dlg, id, 1000); }
  bool wait_item(HWND dlg, int id, const std::string& text, int timeout_ms = 10000) {
    return process_events_until([&] { return item(dlg, id) == text; }, timeout_ms);
  }
};

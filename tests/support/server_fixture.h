// Conversation windows connected to a real IRC server: ngircd on a free
// loopback port, a scripted peer already registered, and the program's
// connection globals reset. Every wait handles events, because the
// program's threads may be waiting for the main thread.
#pragma once

#include <optional>
#include <string>

#include "support/irc_peer.h"
#include "support/ngircd_fixture.h"
#include "support/reader_fixture.h"

inline constexpr int kServerWait = 5000;

class ServerConversationTest : public ReaderConversationTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The first line `who` receives that holds `needle`.
  std::optional<std::string> peer_line(IrcPeer& who, const std::string& needle,
                                       int timeout_ms = kServerWait);
  bool peer_sees(IrcPeer& who, const std::string& needle, int timeout_ms = kServerWait) {
    return peer_line(who, needle, timeout_ms).has_value();
  }

  // quorvi.ini naming the test server (or `servers`), the user quorvi,
  // plus `extra` lines.
  void write_settings(const std::string& extra, const std::string& servers = "127.0.0.1");

  NgircdServer server;
  IrcPeer peer;
};

// A real server reachable only over IPv6: ngircd on ::1. The program finds it
// by a numeric address, a bracketed address with its port, and a name whose
// addresses of both families are tried in turn.
#include <gtest/gtest.h>

#include <string>

#include "irc/connection.h"
#include "resources/ids.h"
#include "ui/conversation_windows.h"
#include "support/irc_peer.h"
#include "support/ngircd_fixture.h"
#include "support/reader_fixture.h"

namespace {

class Ipv6ServerTest : public ReaderConversationTest {
 protected:
  void SetUp() override {
    ReaderConversationTest::SetUp();
    if (!NgircdServer::available()) GTEST_SKIP() << "ngircd is not installed";
    if (!ipv6_loopback_available()) GTEST_SKIP() << "no IPv6 loopback";
    server.listen_on("::1");
    ASSERT_TRUE(server.start()) << server.log();
  }

  void TearDown() override {
    ReaderConversationTest::TearDown();
    server.stop();
  }

  NgircdServer server;
};

TEST_F(Ipv6ServerTest, RegistersByAddressBracketsAndName) {
  const struct {
    std::string server;
    std::string port;  // the port key
  } cases[] = {
      {"::1", server.port_text()},
      {"[::1]:" + server.port_text(), "1"},
      // The name has an IPv4 address too, where nothing listens.
      {"localhost", server.port_text()},
  };
  // Only where the resolver gives the name both families (the usual
  // /etc/hosts does; a bare container's may not).
  bool both_families = false;
  for (const NetAddress& a : resolve_host_all("localhost")) both_families |= a.v6;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    if (c.server == "localhost" && !both_families) continue;
    send_item(general->hwnd, kChatList, LM_DELETEALL);
    dir.write("quorvi.ini", "server=" + c.server + "\nport=" + c.port +
                                "\nnickname=quorvi\nuserid=qv\nrealname=Quorvi Test\n");
    lastconntime = 0;
    cur_server_index = 0;
    auto_server_connect();
    EXPECT_TRUE(wait_shown(general, "<> Welcome"));
    EXPECT_EQ(szServ.get(), c.server.front() == '[' ? "::1" : c.server);
    stop_reader();
    ASSERT_TRUE(wait_reader_stopped(5000));
  }
}

}  // namespace

// Logging in and coming back as a person meets it: the program with a SASL
// account against a server that asks for one, then a server that goes away.
#include <algorithm>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

class Network : public ProgramTest {
 protected:
  static void SetUpTestSuite() {
    start_session("sasl_mechanism=PLAIN\nsasl_user=alice\nsasl_password=s3cret\n"
                  "reconnect_backoff=yes\n");
  }
  static void TearDownTestSuite() { end_session(); }
};

TEST_F(Network, TheLoginIsToldAndThePasswordShownNowhere) {
  EXPECT_TRUE(general_shows("SASL: logged in as alice"));
  for (const std::string& line : lines_of(general().title))
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  // A clear-text link says nothing of encryption.
  EXPECT_EQ(general().title.find("TLS"), std::string::npos) << general().title;
}

// Last: it ends the connection.
TEST_F(Network, ZALostServerIsRetriedAfterTheToldWaitUntilDisconnect) {
  const int before = server().connections();
  server().drop_client();
  EXPECT_TRUE(general_shows("Reconnecting in 10 s"));
  // The user gives up waiting.
  choose({"Server Options", "Disconnect from server"});
  auto box = wait_window("Disconnect from Server");
  ASSERT_TRUE(box.has_value());
  press_qt(*box, "Yes");
  EXPECT_TRUE(wait_gone("Disconnect from Server"));
  // Past the told wait, no new connection came.
  program().wait_for([](const Picture&) { return false; }, 11000);
  EXPECT_EQ(server().connections(), before);
}

}  // namespace
}  // namespace e2e

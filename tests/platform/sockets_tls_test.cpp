// TLS against `openssl s_server` on loopback: client certificates and
// servers named by an IPv6 address. Certificates are made for each test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/irc_peer.h"
#include "support/openssl_server.h"
#include "support/test_certificates.h"

namespace {

constexpr int kWait = 5000;

class SocketsTls : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestCertificates::available()) GTEST_SKIP() << "openssl is not installed";
    ASSERT_TRUE(certs.make_authority("ca"));
  }

  // A connection to the server on `host`, or -1.
  SOCKET connect_to(const std::string& host) {
    const std::vector<NetAddress> addresses = resolve_host_all(host);
    if (addresses.empty()) return -1;
    const SOCKET s = sock_create_for(addresses.front());
    if (s > 0 && sock_connect_within(s, addresses.front(), server.port(), kWait) == 0) return s;
    if (s > 0) sock_close(s);
    return -1;
  }

  TestCertificates certs;
  OpensslServer server{certs.dir()};
};

// Everything up to the peer's close.
std::string recv_all(SOCKET s) {
  std::string got;
  char buf[4096];
  long n;
  while ((n = sock_recv(s, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  return got;
}

// A server that demands a client certificate gets the one offered, and
// without one the session ends before the server answers anything.
TEST_F(SocketsTls, AClientCertificateReachesTheServer) {
  ASSERT_TRUE(certs.make_server("server", "IP:127.0.0.1", "ca"));
  ASSERT_TRUE(certs.make_client("quorvi-client", "ca"));
  ASSERT_TRUE(server.start("127.0.0.1", {"-cert", certs.cert("server"), "-key", certs.key("server"),
                                         "-CAfile", certs.cert("ca"), "-Verify", "1"}))
      << server.log();
  const struct {
    const char* what;
    std::string client_cert;
    bool answered;
  } cases[] = {{"with a certificate", certs.pem("quorvi-client"), true},
               {"without one", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SocketGuard s(connect_to("127.0.0.1"));
    ASSERT_GT(s.get(), 0);
    TlsClientOptions options;
    options.host_name = "127.0.0.1";
    options.ca_file = certs.cert("ca");
    options.client_cert = c.client_cert;
    std::string error;
    // From TLS 1.3 on, a missing certificate may be refused only after the
    // client has finished its side of the handshake.
    const int started = sock_start_tls(s.get(), options, &error);
    std::string page;
    if (started == 0 && sock_send(s.get(), std::string("GET / HTTP/1.0\r\n\r\n")) > 0)
      page = recv_all(s.get());
    if (c.answered) {
      EXPECT_EQ(started, 0) << error;
      EXPECT_NE(page.find("Subject: CN=quorvi-client"), std::string::npos) << page;
    } else {
      EXPECT_EQ(page.find("Subject:"), std::string::npos) << page;
      EXPECT_EQ(page.find("HTTP/1.0 200"), std::string::npos) << page;
    }
  }
}

// A client certificate that cannot be used stops the attempt before the
// first byte goes out, and says which file and why.
TEST_F(SocketsTls, AnUnusableClientCertificateFailsBeforeAnythingIsSent) {
  ASSERT_TRUE(certs.make_client("alice", "ca"));
  ASSERT_TRUE(certs.make_client("bob", "ca"));
  const std::string dir = certs.dir();
  ASSERT_TRUE(certs.run("(cat alice.crt bob.key > mixed.pem)"));
  ASSERT_TRUE(
      certs.run("openssl pkey -in alice.key -aes256 -passout pass:secret -out locked.key && "
                "(cat alice.crt locked.key > locked.pem)"));
  const struct {
    const char* what;
    std::string file;
    const char* reason;
  } cases[] = {
      {"missing", dir + "/none.pem", "no certificate can be read from it"},
      {"certificate only", certs.cert("alice"),
       "no private key in it, or one protected by a passphrase"},
      {"key behind a passphrase", dir + "/locked.pem",
       "no private key in it, or one protected by a passphrase"},
      {"another's key", dir + "/mixed.pem", "its private key does not match the certificate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SOCKET near_end = -1;
    SOCKET far_end = -1;
    ASSERT_TRUE(make_socket_pair(&near_end, &far_end));
    SocketGuard client(near_end);
    SocketGuard server_end(far_end);
    TlsClientOptions options;
    options.host_name = "127.0.0.1";
    options.client_cert = c.file;
    std::string error;
    EXPECT_EQ(sock_start_tls(client.get(), options, &error), -1);
    EXPECT_EQ(error, "TLS: cannot use the client certificate " + c.file + " (" + c.reason + ")");
    sock_close(client.release());
    EXPECT_EQ(recv_all(server_end.get()), "");
  }
}

// A server named by an IPv6 address is trusted only when its certificate
// names that address, and the address is not offered as a server name.
TEST_F(SocketsTls, AServerNamedByAnIPv6AddressIsVerified) {
  if (!ipv6_loopback_available()) GTEST_SKIP() << "this host has no IPv6 loopback";
  const struct {
    const char* cert;
    const char* alt_names;
    const char* error;
  } cases[] = {
      {"v6", "IP:::1", ""},
      {"v4", "IP:127.0.0.1,DNS:localhost",
       "TLS: certificate for ::1 is not trusted (host name mismatch)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alt_names);
    ASSERT_TRUE(certs.make_server(c.cert, c.alt_names, "ca"));
    // The server refuses a name indication other than its own name, so the
    // handshake also shows that an address is never sent as one.
    ASSERT_TRUE(server.start("::1", {"-cert", certs.cert(c.cert), "-key", certs.key(c.cert),
                                     "-servername", "quorvi.test", "-servername_fatal", "-cert2",
                                     certs.cert(c.cert), "-key2", certs.key(c.cert)}))
        << server.log();
    SocketGuard s(connect_to("::1"));
    ASSERT_GT(s.get(), 0);
    std::string error;
    const int started = sock_start_tls(s.get(), "::1", true, certs.cert("ca"), &error);
    EXPECT_EQ(started, *c.error == '\0' ? 0 : -1);
    EXPECT_EQ(error, c.error);
    if (started == 0) {
      ASSERT_GT(sock_send(s.get(), std::string("GET / HTTP/1.0\r\n\r\n")), 0);
      EXPECT_NE(recv_all(s.get()).find("HTTP/1.0 200"), std::string::npos);
    }
    server.stop();
  }
}

}  // namespace

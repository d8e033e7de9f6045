// A scripted IRC server on loopback for the login steps of a registration:
// it speaks CAP and SASL (PLAIN, EXTERNAL, SCRAM-SHA-256) as the script
// says, checks the client's credentials, and welcomes the client once the
// negotiation is over. One client at a time; every wait is bounded.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/irc_peer.h"

struct LoginScript {
  enum class Cap { Offer, Unknown, Silent };
  Cap cap = Cap::Offer;
  std::string offered = "multi-prefix sasl=PLAIN,EXTERNAL,SCRAM-SHA-256";
  bool refuse_sasl_cap = false;
  // A numeric that ends the exchange instead of success ("904", …); empty:
  // the credentials decide. "silent": AUTHENTICATE gets no answer.
  std::string outcome;
  std::string user = "alice";
  std::string password = "s3cret";
};

class LoginServer {
 public:
  explicit LoginServer(LoginScript script);
  ~LoginServer();

  std::uint16_t port() const { return server_.port(); }
  std::string port_text() const { return server_.port_text(); }
  // Takes the next client; false when none came in time.
  bool accept(int timeout_ms = 5000);
  // Every line the current client sent.
  std::vector<std::string> received() const;
  bool wait_line(const std::string& needle, int timeout_ms = 5000);
  bool wait_closed(int timeout_ms = 5000);
  // The client logged in with the right credentials.
  bool logged_in() const;

 private:
  struct State;
  // Each runs on the client's receiving thread, with that client's state.
  void on_line(State& st, const std::string& line);
  void authenticate(State& st, const std::string& argument);
  void finish_exchange(State& st, const std::string& payload);
  void welcome_if_ready(State& st);

  const LoginScript script_;
  FakeServer server_;
  std::shared_ptr<State> state_;
  mutable std::mutex mutex_;
  std::unique_ptr<LineSocket> client_;
};

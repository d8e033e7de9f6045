// The capability and SASL steps of one registration, as a machine that
// takes the server's replies and says what to send and what to show. It
// holds no socket and no clock, so every path runs in a test as it runs
// on the wire.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "irc/registration.h"
#include "irc/sasl.h"

struct LoginActions {
  std::vector<std::string> send;  // protocol lines, in order
  std::vector<std::string> show;  // lines for the general window
  // The login failed and the settings require it: the connection ends.
  bool end_connection = false;
  // False for a reply that is not the login's after all (a 421 about
  // another command, a 901 later on): it is shown as any other line.
  bool taken = true;

  void append(LoginActions other);
};

class LoginRun {
 public:
  LoginRun(LoginSettings settings, RandomSource random);

  // PASS and CAP LS, as the settings ask; NICK and USER follow them.
  LoginActions start();
  // `params` are the words after the command, the trailing one without its
  // colon: "CAP * LS * :sasl …" gives {"*", "LS", "*", "sasl …"}.
  LoginActions on_cap(const std::vector<std::string_view>& params);
  LoginActions on_authenticate(std::string_view argument);
  // 001, 421 (for CAP) and 900 to 908.
  LoginActions on_numeric(int code, const std::vector<std::string_view>& params);
  // The server has not answered in time.
  LoginActions on_no_answer();

  // True when the settings ask for a SASL login at all: only then are the
  // login replies this machine's to show.
  bool uses_sasl() const { return !settings_.sasl_mechanism.empty(); }
  // True while the server owes a reply to a capability or SASL step.
  bool waiting() const { return step_ != Step::Off && step_ != Step::Ended; }

 private:
  enum class Step { Off, Listing, Requesting, Authenticating, Ended };

  LoginActions offered(std::string_view caps);
  // `cap_known`: the server speaks CAP, so it waits for our CAP END.
  LoginActions fail(const std::string& reason, bool cap_known = true);
  LoginActions succeed();
  std::string who() const;

  LoginSettings settings_;
  RandomSource random_;
  Step step_ = Step::Off;
  std::string offered_;  // the capabilities of a listing in several lines
  std::unique_ptr<SaslMechanism> mechanism_;
  ChallengeReader challenge_;
  std::string server_mechanisms_;  // from 908, to explain a refusal
};

// The parameters of a protocol line's remainder: blank-separated words, the
// last one starting with ':' running to the end (without the colon).
std::vector<std::string_view> protocol_params(std::string_view rest);

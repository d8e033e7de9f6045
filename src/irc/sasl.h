// SASL mechanisms for the IRC login: what the client answers to each
// server challenge, and how payloads travel in AUTHENTICATE lines.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Bytes a mechanism needs from a secure random source.
using RandomSource = std::function<std::string(std::size_t count)>;

// One client side of an exchange. Challenges and responses are raw bytes
// (base64 is the transport's business).
class SaslMechanism {
 public:
  virtual ~SaslMechanism() = default;
  // The answer to the next challenge (the first challenge of every
  // mechanism here is empty); none when the server's challenge is not
  // acceptable, and `refusal()` says why.
  virtual std::optional<std::string> respond(std::string_view challenge) = 0;
  const std::string& refusal() const { return refusal_; }

 protected:
  std::string refusal_;
};

// PLAIN, EXTERNAL or SCRAM-SHA-256 (the name in capitals); null for any
// other name.
std::unique_ptr<SaslMechanism> make_sasl_mechanism(std::string_view name, const std::string& user,
                                                   const std::string& password,
                                                   RandomSource random);

// The AUTHENTICATE arguments that carry `payload`: base64 in pieces of 400
// characters, "+" for an empty payload and after a last piece of exactly 400.
std::vector<std::string> authenticate_pieces(std::string_view payload);

// Collects a server challenge sent in pieces. `add` takes one AUTHENTICATE
// argument: the whole challenge once complete, none while more pieces are
// due; an argument that is not base64 yields an empty optional as well and
// sets `bad()`.
class ChallengeReader {
 public:
  std::optional<std::string> add(std::string_view argument);
  bool bad() const { return bad_; }

 private:
  std::string pending_;
  bool bad_ = false;
};

inline constexpr std::size_t kAuthenticatePiece = 400;

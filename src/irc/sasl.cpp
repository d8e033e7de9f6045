/*
 * Builds the client side of a SASL login and packs payloads into AUTHENTICATE arguments.
 * make_sasl_mechanism picks one of three mechanisms by exact name, and each one answers server
 * challenges through respond; a refused challenge gives an empty optional and keeps the reason in
 * refusal_. The SCRAM mechanism runs as a three-step sequence counted by step_. It sends a nonce,
 * then a proof built from the password and the server's salt and count, then checks the server
 * signature saved in the second step. authenticate_pieces splits outgoing base64, and
 * ChallengeReader joins incoming pieces until a shorter one ends them.
 */
#include "irc/sasl.h"

#include "common/base64.h"
#include "platform/platform.h"

namespace {

class Plain : public SaslMechanism {
 public:
  Plain(std::string user, std::string password)
      : user_(std::move(user)), password_(std::move(password)) {}

  std::optional<std::string> respond(std::string_view) override {
    // The account names itself as the identity to act as, as servers expect.
    std::string answer = user_;
    // Authorization identity, NUL, account, NUL, password: user "al" with password "pw" gives
    // "al\0al\0pw".
    answer.append(1, '\0').append(user_).append(1, '\0').append(password_);
    return answer;
  }

 private:
  std::string user_, password_;
};

class External : public SaslMechanism {
 public:
  // The account comes from outside the exchange, so every answer is empty.
  std::optional<std::string> respond(std::string_view) override { return std::string(); }
};

// RFC 5802 with SHA-256 (RFC 7677), without channel binding.
class Scram : public SaslMechanism {
 public:
  Scram(std::string user, std::string password, RandomSource random)
      : user_(std::move(user)), password_(std::move(password)), random_(std::move(random)) {}

  std::optional<std::string> respond(std::string_view challenge) override {
    // step_ advances before the step runs, so each call moves on even after a refusal. A fourth
    // challenge is always refused.
    switch (step_++) {
      case 0:
        return client_first();
      case 1:
        return client_final(challenge);
      case 2:
        return check_server_final(challenge);
      default:
        return refuse("the server went on after the login was complete");
    }
  }

 private:
  // GS2 header: no channel binding and no separate authorization identity. It starts the first
  // message and, base64-encoded, the final one.
  static constexpr std::string_view kGs2Header = "n,,";
  // 120 random bits, twenty characters of nonce without padding.
  static constexpr std::size_t kNonceBytes = 15;
  // Far beyond any real server's count; a higher one only keeps the
  // client busy.
  static constexpr long kMaxIterations = 1000000;

  // Stores the reason and returns the empty answer, so that each failing step can return
  // refuse(...).
  std::optional<std::string> refuse(std::string reason) {
    refusal_ = std::move(reason);
    return std::nullopt;
  }

  // '=' and ',' are the message syntax's own.
  static std::string sasl_name(std::string_view name) {
    // For example, "a,b=c" becomes "a=2Cb=3Dc".
    std::string out;
    for (char c : name) {
      if (c == '=') {
        out += "=3D";
      } else if (c == ',') {
        out += "=2C";
      } else {
        out += c;
      }
    }
    return out;
  }

  // The value of attribute `key` ("r", "s", …) in a comma-separated message.
  static std::optional<std::string_view> attribute(std::string_view message, char key) {
    std::size_t pos = 0;
    // Only a part that starts with the key letter followed by '=' matches. For "r=abc,s=xyz" with
    // key 's', the result is "xyz".
    while (pos <= message.size()) {
      const auto comma = message.find(',', pos);
      const std::string_view part =
          message.substr(pos, comma == std::string_view::npos ? std::string_view::npos
                                                              : comma - pos);
      if (part.size() >= 2 && part[0] == key && part[1] == '=') return part.substr(2);
      if (comma == std::string_view::npos) break;
      pos = comma + 1;
    }
    return std::nullopt;
  }

  std::optional<std::string> client_first() {
    // A missing source or a short result is refused. 15 bytes make exactly 20 base64 characters,
    // with no padding.
    const std::string raw = random_ ? random_(kNonceBytes) : std::string();
    if (raw.size() != kNonceBytes) return refuse("no random numbers for the client nonce");
    nonce_ = base64_encode(raw);
    // The bare first message is kept because the auth message of step two repeats it.
    first_bare_ = "n=" + sasl_name(user_) + ",r=" + nonce_;
    return std::string(kGs2Header) + first_bare_;
  }

  std::optional<std::string> client_final(std::string_view server_first) {
    // A server-first message that opens with "m=" demands an extension this code cannot handle.
    if (server_first.rfind("m=", 0) == 0) return refuse("the server asks for an unknown extension");
    const auto nonce = attribute(server_first, 'r');
    const auto salt_text = attribute(server_first, 's');
    const auto count_text = attribute(server_first, 'i');
    if (!nonce || !salt_text || !count_text) return refuse("the server's challenge is malformed");
    // The server's nonce must be strictly longer than ours and start with it.
    if (nonce->size() <= nonce_.size() || nonce->substr(0, nonce_.size()) != nonce_)
      return refuse("the server's nonce does not continue ours");
    const auto salt = base64_decode(*salt_text);
    long iterations = 0;
    // The bound is checked before each multiply, so the value never grows far past kMaxIterations
    // and cannot overflow. For example, "4096" gives 4096.
    for (char c : *count_text) {
      if (c < '0' || c > '9' || iterations > kMaxIterations) return refuse("bad iteration count");
      iterations = iterations * 10 + (c - '0');
    }
    // A salt that is not valid base64, or a count of zero, ends the login here.
    if (!salt || iterations < 1 || iterations > kMaxIterations)
      return refuse("the server's challenge is malformed");

    // These are SaltedPassword (32 bytes), ClientKey and StoredKey, all derived from the password.
    const std::string salted =
        pbkdf2_hmac_sha256(password_, *salt, static_cast<int>(iterations), 32);
    const std::string client_key = hmac_sha256(salted, "Client Key");
    const std::string stored_key = sha256_digest(client_key);
    const std::string without_proof =
        "c=" + base64_encode(kGs2Header) + ",r=" + std::string(*nonce);
    // AuthMessage joins the bare first message, the server's message and the final message without
    // its proof, all separated by commas.
    const std::string auth_message =
        first_bare_ + "," + std::string(server_first) + "," + without_proof;
    const std::string signature = hmac_sha256(stored_key, auth_message);
    // A hash helper that returns the wrong length would otherwise give an unusable or mismatched
    // proof.
    if (salted.size() != 32 || signature.size() != client_key.size())
      return refuse("the hash functions are not available");
    // ClientProof is ClientKey XOR ClientSignature, byte by byte.
    std::string proof = client_key;
    for (std::size_t i = 0; i < proof.size(); ++i) proof[i] ^= signature[i];
    // The expected server signature is saved so that step three can compare against it.
    server_signature_ = hmac_sha256(hmac_sha256(salted, "Server Key"), auth_message);
    return without_proof + ",p=" + base64_encode(proof);
  }

  std::optional<std::string> check_server_final(std::string_view server_final) {
    if (const auto error = attribute(server_final, 'e'))
      return refuse("the server says " + std::string(*error));
    const auto verifier = attribute(server_final, 'v');
    const auto decoded = verifier ? base64_decode(*verifier) : std::nullopt;
    // A missing v= value, bad base64 or a different signature all fail here.
    if (!decoded || *decoded != server_signature_)
      return refuse("the server could not prove that it knows the password");
    return std::string();
  }

  std::string user_, password_;
  RandomSource random_;
  int step_ = 0;
  std::string nonce_, first_bare_, server_signature_;
};

}  // namespace

std::unique_ptr<SaslMechanism> make_sasl_mechanism(std::string_view name, const std::string& user,
                                                   const std::string& password,
                                                   RandomSource random) {
  if (name == "PLAIN") return std::make_unique<Plain>(user, password);
  if (name == "EXTERNAL") return std::make_unique<External>();
  if (name == "SCRAM-SHA-256") return std::make_unique<Scram>(user, password, std::move(random));
  return nullptr;
}

std::vector<std::string> authenticate_pieces(std::string_view payload) {
  const std::string encoded = base64_encode(payload);
  std::vector<std::string> pieces;
  for (std::size_t pos = 0; pos < encoded.size(); pos += kAuthenticatePiece)
    pieces.push_back(encoded.substr(pos, kAuthenticatePiece));
  // A piece of exactly 400 characters tells the receiver that more is coming, so "+" closes it.
  // 800 characters give 400, 400 and "+"; an empty payload gives "+" alone.
  if (pieces.empty() || pieces.back().size() == kAuthenticatePiece) pieces.emplace_back("+");
  return pieces;
}

std::optional<std::string> ChallengeReader::add(std::string_view argument) {
  // "+" adds nothing: it stands for an empty challenge or ends a run of full pieces.
  if (argument != "+") pending_.append(argument);
  // A full-length piece means more pieces follow, so pending_ is kept for them.
  if (argument.size() == kAuthenticatePiece) return std::nullopt;
  // pending_ is cleared whether or not the decoding works, so the next challenge starts fresh.
  auto decoded = base64_decode(pending_);
  pending_.clear();
  if (!decoded) bad_ = true;
  return decoded;
}

// Hashes and randomness for login mechanisms, through OpenSSL.
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <string>

#include "platform/platform.h"

namespace {

// Gives OpenSSL a view of the text's own bytes with no copy, so the string behind the view must
// outlive the call.
const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

std::string sha256_digest(std::string_view data) {
  // The result holds the raw 32 digest bytes, not hex text. Empty input still yields the digest of
  // nothing.
  std::string out(SHA256_DIGEST_LENGTH, '\0');
  SHA256(bytes_of(data), data.size(), reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  std::string out(SHA256_DIGEST_LENGTH, '\0');
  unsigned int length = 0;
  // A failed HMAC yields an empty string, which a caller can tell apart from a real 32-byte
  // result.
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes_of(data), data.size(),
           reinterpret_cast<unsigned char*>(out.data()), &length) == nullptr)
    return {};
  // Trims the string to the length HMAC reports writing.
  out.resize(length);
  return out;
}

std::string pbkdf2_hmac_sha256(std::string_view password, std::string_view salt, int iterations,
                               std::size_t length) {
  std::string out(length, '\0');
  // Only a return of 1 counts as success, so a partly derived key is never returned. Each size is
  // cast to int, so each must fit in one.
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), bytes_of(salt),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(length),
                        reinterpret_cast<unsigned char*>(out.data())) != 1)
    return {};
  return out;
}

std::string secure_random_bytes(std::size_t count) {
  std::string out(count, '\0');
  // RAND_bytes returns 1 only when it filled the whole buffer; any other result gives an empty
  // string.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
    return {};
  return out;
}

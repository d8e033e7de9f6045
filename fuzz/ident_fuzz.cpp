// Ident queries from anyone who connects to port 113: one receive of at
// most 513 bytes, answered with the user id.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "irc/ident.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the user id's length, up to beyond the 31 kept.
  const std::string userid(data[0] % 48, 'u');
  std::string_view received(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (received.size() > 513) received = received.substr(0, 513);
  const std::string reply = ident_answer(received, userid);
  if (reply.empty()) return 0;
  // The reply fits its 515-byte buffer and ends in the user id and CR LF.
  if (reply.size() > 515) std::abort();
  const std::string tail = " : USERID : UNIX : " + userid.substr(0, 31) + "\r\n";
  if (reply.size() < tail.size() ||
      reply.compare(reply.size() - tail.size(), tail.size(), tail) != 0) {
    std::abort();
  }
  return 0;
}

// Base64 (RFC 4648, with padding), as login exchanges carry their payloads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

std::string base64_encode(std::string_view bytes);
// None when the text is not canonical base64 (wrong alphabet, length or
// padding): a payload from a peer is either exact or refused.
std::optional<std::string> base64_decode(std::string_view text);

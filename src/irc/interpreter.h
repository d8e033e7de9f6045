// The command interpreter: every line to the server or to a DCC chat passes
// through write_to_server.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct nick_corr;

// Longest protocol line, CR LF included.
inline constexpr std::size_t kProtocolLineMax = 512;

void write_to_server(nick_corr* rec, std::string line);

// When the last /PING went out (seconds since 1970); the ping answer's
// response time is counted from it.
extern std::atomic<std::int64_t> sping;

// The ident responder on TCP port 113.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::uint16_t kIdentPort = 113;

// Starts the responder thread on port 113 and records its id in
// ident_thread_id. Main thread; called when ident_thread_id is 0.
void start_ident_responder();
// As start_ident_responder, on `port` (0: a free port the system picks).
void start_ident_responder_on(std::uint16_t port);

// The reply to the bytes one receive brought (at most 513, read up to a
// NUL): "<query> : USERID : UNIX : <user id>\r\n", the query being the text
// up to its first CR (leading CRs skipped), the user id cut to 31 bytes.
// Empty when nothing is to be sent: two bytes or fewer, or no query text.
std::string ident_answer(std::string_view received, const std::string& userid);

// The thread body: listens on `port` and answers each query with szUserid
// until a socket operation fails or a client closes without a query.
void ident_thread(std::uint16_t port);

// The port the running responder listens on; 0 while none listens.
std::uint16_t ident_listening_port();
// Ends the running responder quietly (no diagnostic for the accept it
// interrupts); ident_thread_id becomes 0 once it has closed its sockets.
void stop_ident_responder();
// True once no responder runs (ident_thread_id 0); false after timeout_ms.
bool wait_ident_stopped(int timeout_ms);

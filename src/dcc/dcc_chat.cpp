/*
 * Runs one DCC chat per thread, either outgoing or incoming. dcc_chat_out listens on a
 * system-chosen port, sends the offer through the server and waits for the peer within the
 * configured timeout. dcc_chat_in connects to an offered address. Both store the socket in the
 * record's dcc_sock and then hand over to dccchatproc, which shows each received chunk as a line
 * until the peer closes or an error occurs.
 */
#include "dcc/dcc_chat.h"

#include <cinttypes>

#include "common/text.h"
#include "conversation/messages.h"
#include "conversation/output.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "dcc/dcc_common.h"
#include "irc/connection.h"
#include "irc/interpreter.h"

namespace {

void set_title(const nick_corr* rec, const char* suffix) {
  // kParamNotRead: the suffix becomes the title text after the conversation's name.
  post_text(rec->hwnd.load(), UM_SETTITLE, kParamNotRead, suffix);
}

// The chat is over for the record, unless the record has meanwhile been
// given another connection.
void release_record(nick_corr* rec, SOCKET sock) {
  SOCKET expected = sock;
  // On a mismatch, the newer socket stays in place; the value written back into expected is not
  // used.
  rec->dcc_sock.compare_exchange_strong(expected, 0);
}

void send_offer(const std::string& nick, std::uint16_t port) {
  const std::uint32_t addr = dcc_local_addr();
  nick_corr* general = nick_corr_head.load();
  // The NOTICE shows the address as text; the PRIVMSG carries the CTCP form with the address as a
  // decimal number and the port, framed by 0x01 bytes.
  write_to_server(general,
                  strfmt("/NOTICE %s :DCC CHAT %s", nick.c_str(), addr_to_text(addr).c_str()));
  write_to_server(general, strfmt("/PRIVMSG %s :%cDCC CHAT chat %" PRIu32 " %u%c\r\n", nick.c_str(),
                                  1, addr, static_cast<unsigned>(port), 1));
}

void print_failure(const std::string& nick, const std::string& outcome) {
  print_msg(1, nick_corr_head.load(), strfmt("DCC CHAT %s %s\n", nick.c_str(), outcome.c_str()));
}

}  // namespace

std::string dcc_chat_line(std::string_view name, std::string chunk) {
  // Line ends become blanks so that each chunk shows as one line.
  for (const char line_end : {'\r', '\n'}) {
    for (std::size_t at = chunk.find(line_end); at != std::string::npos;
         at = chunk.find(line_end, at + 1))
      chunk[at] = ' ';
  }
  // The shown text is C text: it ends at a NUL the peer sent.
  const auto c_text = [](std::string_view text) { return text.substr(0, text.find('\0')); };
  std::string line;
  // For "\001ACTION waves\001", the last \001 becomes a blank and everything from the first blank
  // on follows the name, giving "* name waves  *".
  if (chunk.find("\001ACTION") != std::string::npos) {
    chunk[chunk.rfind('\001')] = ' ';
    const auto blank = chunk.find(' ');
    const std::string_view action =
        blank == std::string::npos ? std::string_view() : std::string_view(chunk).substr(blank);
    line.append("* ").append(c_text(name)).append(c_text(action)).append(" *");
  } else {
    // Any other chunk shows as "*name* text".
    line.append("*").append(c_text(name)).append("* ").append(c_text(chunk));
  }
  return line;
}

void dccchatproc(nick_corr* rec, SOCKET sock) {
  set_title(rec, "DCC Private");
  char buffer[kDccChatBuffer];
  for (;;) {
    // Each receive is shown as its own line, so a line split across two reads shows as two lines.
    const long got = sock_recv(sock, buffer, sizeof buffer);
    // 0 means the peer closed and a negative value means an error; both end the chat.
    if (got <= 0) {
      release_record(rec, sock);
      set_title(rec, "Private Chat");
      print_msg(0, rec, "DCC Connection Terminated, now in normal private message mode");
      return;
    }
    std::string line = dcc_chat_line(rec->name, std::string(buffer, static_cast<std::size_t>(got)));
    if (beep_on_private_msg.load() == 1) beep(5000, 5);
    print_msg(0, rec, std::move(line));
  }
}

void dcc_chat_out(std::string nick) {
  nick_corr* rec = find_nick_corr(nick);
  if (rec == nullptr) return;
  SocketGuard listener(sock_create());
  // A handle of 0 or below means no socket was created.
  if (listener.get() <= 0) return;
  std::uint16_t port = 0;
  // Binding to port 0 lets the system choose the port, which is read back next.
  if (sock_bind(listener.get(), 0, 0) != 0) return;
  if (sock_local_addr(listener.get(), nullptr, &port) != 0) return;
  if (sock_listen(listener.get(), 1) != 0) return;
  // Without a server the offer never leaves (the interpreter says so), and
  // a listener nobody was told about would only hold its port.
  const bool offered = read_thread_id.load() != 0;
  send_offer(nick, port);
  if (!offered) {
    print_failure(nick, "failed, not connected to a server");
    return;
  }
  print_msg(0, rec, "DCC Connection Pending");
  // The chat thread owns its connection and closes it when the chat ends;
  // a window closed meanwhile has closed the same handle first, and a
  // handle closes only once, whoever comes first.
  const int timeout = dcc_timeout_seconds();
  // The timeout is given in milliseconds, so 30 seconds becomes 30000.
  SocketGuard chat(sock_accept_within(listener.get(), timeout * 1000));
  // 0 means the wait timed out and is reported; a negative handle returns without a message.
  if (chat.get() == 0) print_failure(nick, dcc_timeout_outcome(timeout));
  if (chat.get() <= 0) return;
  sock_set_nodelay(chat.get());
  // Published before the chat loop so other threads reach the peer through the record.
  rec->dcc_sock = chat.get();
  print_msg(0, rec, "Connection Established");
  dccchatproc(rec, chat.get());
}

void dcc_chat_in(DccOffer offer) {
  // The nick is cut to the field size before the lookup.
  offer.nick.assign(cut_field(offer.nick));
  nick_corr* rec = find_nick_corr(offer.nick);
  if (rec == nullptr) return;
  SocketGuard chat(sock_create());
  if (chat.get() <= 0) {
    // Clears any socket an earlier chat left in the record.
    rec->dcc_sock = 0;
    return;
  }
  // Stored before connecting, so a failed connect has to release it again.
  rec->dcc_sock = chat.get();
  print_msg(0, rec, "DCC Connection Pending");
  if (sock_connect(chat.get(), offer.addr, offer.port) != 0) {
    release_record(rec, chat.get());
    print_msg(0, rec, "DCC Connection Failed, in normal private message mode");
    return;
  }
  sock_set_nodelay(chat.get());
  print_msg(0, rec, "DCC Connection Established");
  dccchatproc(rec, chat.get());
}

int start_dcc_chat_out(std::string_view nick) {
  // The nick is copied into the lambda because the view may not outlive this call.
  return start_dcc_thread([nick = std::string(cut_field(nick))] { dcc_chat_out(nick); });
}

int start_dcc_chat_in(const DccOffer& offer) {
  // The offer is captured by copy, so the thread holds its own copy of it.
  return start_dcc_thread([offer] { dcc_chat_in(offer); });
}

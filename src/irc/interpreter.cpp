#include "irc/interpreter.h"

#include <climits>
#include <string_view>

#include "common/text.h"
#include "conversation/display_message.h"
#include "conversation/filters.h"
#include "conversation/history.h"
#include "conversation/output.h"
#include "conversation/registry.h"
#include "irc/connection.h"
#include "irc/flood.h"
#include "irc/ignore.h"
#include "irc/replay.h"

std::atomic<std::int64_t> sping{0};

namespace {

std::atomic<int (*)(std::string_view)> open_chat_window_hook{nullptr};
std::atomic<int (*)(std::string_view, std::string_view)> dcc_send_hook{nullptr};

// Room for a line's text: the line ends in CR LF within kProtocolLineMax.
constexpr std::size_t kLineBodyMax = kProtocolLineMax - 2;

// A text never carries a line break or NUL onto the wire: everything from
// the first such byte on would otherwise reach the peer as a line of its own.
void cut_at_line_break(std::string& text) {
  const auto pos = text.find_first_of(std::string_view("\r\n\0", 3));
  if (pos != std::string::npos) text.erase(pos);
}

std::string field(std::string_view word) {
  return std::string(cut_field(word));
}

// A count typed after a command: its leading digits, 0 without any.
int word_number(std::string_view word) {
  const std::uint64_t value = leading_digits(word).value;
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

enum class Route { Server, Dcc };

// What one typed line turns into.
struct Outgoing {
  bool local = false;  // handled here, nothing to send
  Route route = Route::Server;
  std::string wire;  // without CR LF; empty when nothing was formatted
  std::string echo;  // empty: no echo
};

// head + payload + tail as one line body, the payload shortened on a
// character boundary so the whole line fits. Returns the payload as kept,
// so an echo shows what actually went out.
std::string fit(Outgoing& out, std::string_view head, std::string_view payload,
                std::string_view tail = {}) {
  const std::size_t fixed = head.size() + tail.size();
  const std::size_t room = fixed < kLineBodyMax ? kLineBodyMax - fixed : 0;
  std::string kept(cut_utf8(payload, room));
  out.wire.assign(head).append(kept).append(tail);
  return kept;
}

struct Typed {
  std::string_view after_slash;  // the line without its '/'
  std::string_view rest;         // after the command word, from its blank on
};

std::string_view first_word(std::string_view rest) {
  std::size_t pos = 0;
  return next_word(rest, pos);
}

// MSG and CTCP: the target runs from after the command word's blank to the
// next blank; the text starts after that blank.
bool target_and_text(std::string_view rest, std::string& target, std::string_view& text) {
  if (rest.empty()) return false;
  rest.remove_prefix(1);
  const auto blank = rest.find(' ');
  if (blank == std::string_view::npos) return false;
  target = field(rest.substr(0, blank));
  text = rest.substr(blank + 1);
  return !target.empty() && !text.empty();
}

// The window of a channel belongs to the main thread: a worker (the reader
// re-joining, a script's JOIN) has it opened there and waits.
void open_chat_window(const std::string& name) {
  const auto open = open_chat_window_hook.load();
  if (open == nullptr) return;
  if (on_main_thread()) {
    open(name);
  } else {
    run_on_main([open, &name] { open(name); });
  }
}

using Handler = Outgoing (*)(nick_corr* rec, const Typed& typed);

Outgoing cmd_ver(nick_corr*, const Typed& typed) {
  Outgoing out;
  fit(out, "PRIVMSG " + field(first_word(typed.rest)) + " :\001VERSION\001", {});
  return out;
}

Outgoing cmd_flood(nick_corr*, const Typed& typed) {
  Outgoing out;
  out.local = true;
  std::size_t pos = 0;
  std::atomic<int>* const targets[] = {&maxctcpcount, &maxctcpint, &restorectcpint};
  for (std::atomic<int>* target : targets) {
    const std::string_view word = next_word(typed.rest, pos);
    if (word.empty()) return out;
    target->store(word_number(word));
  }
  print_user_msg(1, nick_corr_head.load(),
                 strfmt("CTCP FLOOD control is set. If %i CTCPs are received in less than %i "
                        "secs, then filter CTCPs for %i secs\n",
                        maxctcpcount.load(), maxctcpint.load(), restorectcpint.load()));
  return out;
}

Outgoing cmd_ignore(nick_corr*, const Typed& typed) {
  Outgoing out;
  out.local = true;
  std::size_t pos = 0;
  const std::string nick = field(next_word(typed.rest, pos));
  if (nick.empty()) {
    print_ignore_list();
    return out;
  }
  const int seconds = word_number(next_word(typed.rest, pos));
  add_ignore_corr(nick, seconds);
  print_user_msg(1, nick_corr_head.load(),
                 strfmt("Ignoring %s for %i seconds\n", nick.c_str(), seconds));
  return out;
}

Outgoing cmd_dccsend(nick_corr*, const Typed& typed) {
  Outgoing out;
  out.local = true;
  std::size_t pos = 0;
  const std::string nick = field(next_word(typed.rest, pos));
  const std::string_view file = next_word(typed.rest, pos);
  const auto send_file = dcc_send_hook.load();
  if (!nick.empty() && !file.empty() && send_file != nullptr) send_file(nick, file);
  return out;
}

Outgoing cmd_ping(nick_corr*, const Typed& typed) {
  Outgoing out;
  const std::int64_t now = clock_seconds();
  sping = now;
  fit(out,
      strfmt("PRIVMSG %s :\001PING %lld\001", field(first_word(typed.rest)).c_str(),
             static_cast<long long>(now)),
      {});
  return out;
}

Outgoing cmd_nick(nick_corr*, const Typed& typed) {
  Outgoing out;
  fit(out, "NICK " + field(first_word(typed.rest)), {});
  return out;
}

Outgoing cmd_join(nick_corr*, const Typed& typed) {
  Outgoing out;
  const std::string channel = field(first_word(typed.rest));
  if (channel.empty()) return out;
  open_chat_window(channel);
  fit(out, "JOIN " + channel, {});
  return out;
}

Outgoing cmd_me(nick_corr* rec, const Typed& typed) {
  Outgoing out;
  if (rec == nullptr) return out;
  std::string kept;
  if (rec->dcc_sock.load() != 0) {
    out.route = Route::Dcc;
    kept = fit(out, "\001ACTION ", typed.rest, "\001");
  } else {
    kept = fit(out, "PRIVMSG " + rec->name + " :\001ACTION ", typed.rest, "\001");
  }
  out.echo = strfmt("* %s%s *\n", MyCurNick.get().c_str(), kept.c_str());
  return out;
}

Outgoing cmd_msg(nick_corr* rec, const Typed& typed) {
  Outgoing out;
  std::string target;
  std::string_view text;
  if (rec == nullptr || !target_and_text(typed.rest, target, text)) return out;
  const std::string kept = fit(out, "PRIVMSG " + target + " :", text);
  out.echo = strfmt("*private to %s* %s\n", target.c_str(), kept.c_str());
  return out;
}

Outgoing cmd_ctcp(nick_corr* rec, const Typed& typed) {
  Outgoing out;
  std::string target;
  std::string_view request;
  if (rec == nullptr || !target_and_text(typed.rest, target, request)) return out;
  const std::string kept = fit(out, "PRIVMSG " + target + " :\001", request, "\001");
  out.echo = strfmt("* ctcp to %s * %s\n", target.c_str(), kept.c_str());
  return out;
}

Outgoing cmd_part(nick_corr* rec, const Typed&) {
  Outgoing out;
  if (rec == nullptr) return out;
  fit(out, "PART " + rec->name, {});
  // The window stays on the screen, but the channel's output now goes to
  // the general window.
  if (rec != nick_corr_head.load()) rec->hwnd = 0;
  return out;
}

Outgoing cmd_other(nick_corr*, const Typed& typed) {
  Outgoing out;
  fit(out, {}, typed.after_slash);
  return out;
}

struct Command {
  std::string_view word;
  Handler handler;
};

// Matched in this order, whole words, letter case ignored.
constexpr Command kCommands[] = {
    {"VER", cmd_ver},   {"FLOOD", cmd_flood}, {"IGNORE", cmd_ignore}, {"DCCSEND", cmd_dccsend},
    {"PING", cmd_ping}, {"NICK", cmd_nick},   {"JOIN", cmd_join},     {"ME", cmd_me},
    {"MSG", cmd_msg},   {"M", cmd_msg},       {"CTCP", cmd_ctcp},     {"PART", cmd_part},
};

Outgoing interpret(nick_corr* rec, std::string_view line) {
  if (line.empty() || line[0] != '/') {
    Outgoing out;
    if (rec != nullptr && rec->dcc_sock.load() != 0) {
      out.route = Route::Dcc;
      const std::string kept = fit(out, {}, line);
      out.echo = strfmt("> %s\n", kept.c_str());
    } else {
      const std::string name = rec != nullptr ? rec->name : std::string();
      const std::string kept = fit(out, "PRIVMSG " + name + " :", line);
      if (rec != nullptr) out.echo = strfmt("> %s\n", kept.c_str());
    }
    return out;
  }
  Typed typed;
  typed.after_slash = line.substr(1);
  const auto blank = typed.after_slash.find(' ');
  const std::string_view word = typed.after_slash.substr(0, blank);
  typed.rest =
      blank == std::string_view::npos ? std::string_view() : typed.after_slash.substr(blank);
  for (const Command& command : kCommands) {
    if (iequals_ascii(word, command.word)) return command.handler(rec, typed);
  }
  return cmd_other(rec, typed);
}

}  // namespace

void install_interpreter_hooks(const InterpreterHooks& hooks) {
  open_chat_window_hook.store(hooks.open_chat_window);
  dcc_send_hook.store(hooks.dcc_send);
}

bool send_protocol_line(std::string line, SOCKET sock) {
  if (reader_stopping_on_this_thread() || replaying_on_this_thread()) return false;
  cut_at_line_break(line);
  if (line.empty() || read_thread_id.load() == 0) return false;
  return sock_send(sock, line + "\r\n") >= 0;
}

void write_to_server(nick_corr* rec, std::string line) {
  if (line.empty()) return;
  // A replay only shows: what a replayed line makes run (an event script's
  // result) is neither sent nor done. Only the command word is named, as
  // the rest could hold a password.
  if (replaying_on_this_thread()) {
    cut_at_line_break(line);
    if (line.empty()) return;
    const std::string_view word = line[0] == '/' ? first_word(line) : std::string_view("a message");
    print_user_msg(1, rec != nullptr ? rec : nick_corr_head.load(),
                   strfmt("*** Replayed: %s not sent ***\n", std::string(cut_field(word)).c_str()));
    return;
  }
  save_cmd(line);
  filter_outgoing(line);
  // A reader told to stop says nothing more, not even its automatic replies.
  if (reader_stopping_on_this_thread()) return;
  cut_at_line_break(line);
  if (line.empty()) return;

  Outgoing out = interpret(rec, line);
  if (out.local) return;
  // Names from the network could still carry a break into the line.
  cut_at_line_break(out.wire);

  if (out.route == Route::Dcc) {
    const SOCKET dcc = rec->dcc_sock.load();
    if (sock_send(dcc, out.wire + "\r\n") < 0) {
      SOCKET expected = dcc;
      rec->dcc_sock.compare_exchange_strong(expected, 0);
      DisplayMessage("DCC connection is lost");
      return;
    }
  } else {
    if (read_thread_id.load() == 0) {
      if (reader_stopping_on_this_thread()) return;
      DisplayMessage("Connect to a server first");
      print_user_msg(1, rec, "Connect to a server first\n");
      return;
    }
    if (!out.wire.empty() && sock_send(server_sock.load(), out.wire + "\r\n") < 0) {
      print_user_msg(1, nick_corr_head.load(), "Connection to IRC server lost\n");
      server_connected = 0;
      return;
    }
  }
  if (rec != nullptr && !out.echo.empty()) print_user_msg(1, rec, std::move(out.echo));
}

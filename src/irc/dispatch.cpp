#include "irc/dispatch.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "common/text.h"
#include "conversation/log.h"
#include "conversation/messages.h"
#include "conversation/output.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "irc/connection.h"
#include "irc/ctcp.h"
#include "irc/ignore.h"
#include "irc/interpreter.h"
#include "irc/registration.h"
#include "resources/ids.h"
#include "settings/settings_file.h"

SharedText ChanSearch;

namespace {

using Word = std::optional<std::string_view>;

// Cuts the line into tokens the way the dispatcher always has: each token
// ends at its delimiter, leading delimiters are skipped, and the line's
// "cut state" (shown by the parse errors) ends at the first delimiter taken.
class Tokens {
 public:
  explicit Tokens(std::string_view line, std::size_t start = 0) : line_(line), pos_(start) {}

  // The next token ending at `delim`; none when only delimiters (or
  // nothing) are left.
  Word token(char delim) {
    while (pos_ < line_.size() && line_[pos_] == delim) ++pos_;
    if (pos_ >= line_.size()) return std::nullopt;
    const std::size_t start = pos_;
    const auto end = line_.find(delim, start);
    if (end == std::string_view::npos) {
      pos_ = line_.size();
      return line_.substr(start);
    }
    if (end < first_cut_) first_cut_ = end;
    pos_ = end + 1;
    return line_.substr(start, end - start);
  }

  Word word() { return token(' '); }
  // Everything left, its blanks included.
  Word rest() {
    if (pos_ >= line_.size()) return std::nullopt;
    const std::size_t start = pos_;
    pos_ = line_.size();
    return line_.substr(start);
  }
  // Everything left, without taking it.
  std::string_view rest_view() const {
    return pos_ < line_.size() ? line_.substr(pos_) : std::string_view();
  }
  // The text up to the next ':', so that a following rest starts after it.
  Word skip_to_colon() { return token(':'); }

  std::string_view cut_state() const { return line_.substr(0, first_cut_); }

 private:
  std::string_view line_;
  std::size_t pos_;
  std::size_t first_cut_ = std::string_view::npos;
};

struct Incoming {
  Tokens tokens;
  std::string nick;  // empty when the line has no sender nickname
  std::string_view command;
  LineOrigin origin = LineOrigin::Server;

  bool replayed() const { return origin == LineOrigin::Replay; }
};

enum class Outcome { Handled, Finished };  // Finished: no notify poll

std::string text_of(const Word& word) {
  return word ? std::string(*word) : std::string();
}

// A parameter whose first character (the ':') is dropped; empty when the
// parameter is missing or is nothing but that character.
std::string drop_first(const Word& word) {
  return word && !word->empty() ? std::string(word->substr(1)) : std::string();
}

std::string cut_bytes(const Word& word, std::size_t max) {
  return word ? std::string(cut_utf8(*word, max)) : std::string();
}

nick_corr* general() {
  return nick_corr_head.load();
}

nick_corr* found_or_general(const std::string& name) {
  nick_corr* rec = find_nick_corr(name);
  return rec != nullptr ? rec : general();
}

// The record of a named conversation; null (general window with its beep)
// when the name is missing or unknown.
nick_corr* found_or_null(const Word& name) {
  if (!name || name->empty()) return nullptr;
  return find_nick_corr(*name);
}

// The conversation whose window holds the keyboard focus, else the general.
nick_corr* focused() {
  const HWND dlg = query_focus_dialog();
  nick_corr* rec = dlg != 0 ? find_hwnd_corr(dlg) : nullptr;
  return rec != nullptr ? rec : general();
}

nick_corr* focused_if(const std::atomic<int>& flag) {
  return flag == 1 ? focused() : general();
}

void show(nick_corr* rec, std::string text) {
  print_msg(0, rec, std::move(text));
}

Outcome parse_error(const Tokens& tokens, int number) {
  show(general(), strfmt("PARSE ERROR%d %.*s\n", number,
                         static_cast<int>(tokens.cut_state().size()), tokens.cut_state().data()));
  return Outcome::Finished;
}

// ---- handlers -------------------------------------------------------------

Outcome on_list_entry(Incoming& in) {
  in.tokens.word();
  const Word head = in.tokens.skip_to_colon();
  const Word topic = in.tokens.rest();
  if (!head) return Outcome::Handled;
  const std::string search = ChanSearch.get();
  if (!search.empty() && head->find(search) == std::string_view::npos) return Outcome::Handled;
  print_chan(strfmt("%-32s %s", cut_bytes(head, 19).c_str(), cut_bytes(topic, 40).c_str()));
  return Outcome::Handled;
}

Outcome on_privmsg(Incoming& in) {
  const Word target = in.tokens.word();
  if (!target) return parse_error(in.tokens, 7);
  const Word rest = in.tokens.rest();
  if (!rest) return parse_error(in.tokens, 8);
  std::string text = drop_first(rest);

  // A request from a server has nobody to answer and no peer to offer.
  if (!in.nick.empty()) {
    if (in.replayed()) {
      if (std::optional<std::string> line = replayed_request_line(in.nick, text)) {
        show(general(), std::move(*line));
        return Outcome::Finished;
      }
    } else if (ctcp_stage(in.nick, text) == CtcpOutcome::Finished) {
      return Outcome::Finished;
    }
  }

  const std::optional<std::string> action = action_form(in.nick, text);
  nick_corr* rec = nullptr;
  std::string shown;
  if (iequals_ascii(*target, MyCurNick.get())) {
    if (beep_on_private_msg == 1) beep(5000, 5);
    shown = action ? *action : strfmt("*%s* %s\n", in.nick.c_str(), text.c_str());
    // Without a sender there is no conversation to open or find.
    rec = in.nick.empty() ? nullptr : find_nick_corr(in.nick);
    if (rec == nullptr || rec->hwnd.load() == 0) {
      if (!in.nick.empty() && autolaunch_private_window == 1) {
        // The general window shows a replayed message without event
        // scripts: their results would go out from the main thread.
        if (nick_corr* head = general())
          post_text(head->hwnd, UM_OPENCHAT, in.replayed() ? kOpenChatReplayed : kParamNotRead,
                    shown);
        return Outcome::Finished;
      }
      rec = in.nick.empty() ? general() : focused_if(default_priv_to_top);
    }
  } else {
    rec = found_or_general(std::string(*target));
    shown = action ? *action : strfmt("<%s> %s\n", in.nick.c_str(), text.c_str());
  }
  show(rec, std::move(shown));
  return Outcome::Handled;
}

Outcome on_notice(Incoming& in) {
  if (!in.tokens.word()) return parse_error(in.tokens, 9);
  const Word rest = in.tokens.rest();
  if (!rest) return parse_error(in.tokens, 10);
  const std::string text = drop_first(rest);

  std::string shown;
  switch (ping_reply_line(in.nick, text, shown)) {
    case PingAnswer::MissingMarker:
      return parse_error(in.tokens, 11);
    case PingAnswer::MissingTime:
      return parse_error(in.tokens, 12);
    case PingAnswer::Line:
      break;
    case PingAnswer::None:
      if (beep_on_private_msg == 1) beep(950, 5);
      shown = strfmt("**%s** %s\n", in.nick.c_str(), text.c_str());
      break;
  }
  show(focused_if(default_notice_to_top), std::move(shown));
  return Outcome::Handled;
}

Outcome on_join(Incoming& in) {
  const Word word = in.tokens.word();
  if (!word) return parse_error(in.tokens, 13);
  const std::string channel = drop_first(word);
  nick_corr* rec = found_or_general(channel);
  show(rec, strfmt("*** %s is joining channel %s ***\n", in.nick.c_str(), channel.c_str()));
  if (!in.nick.empty() && rec != nullptr) post_text(rec->hwnd, UM_NICKLIST, NICK_ADD, in.nick);
  return Outcome::Handled;
}

Outcome on_part(Incoming& in) {
  const Word word = in.tokens.word();
  if (!word) return parse_error(in.tokens, 15);
  const std::string channel(*word);
  nick_corr* rec = found_or_general(channel);
  show(rec, strfmt("*** %s is leaving channel %s ***\n", in.nick.c_str(), channel.c_str()));
  if (!in.nick.empty() && rec != nullptr) post_text(rec->hwnd, UM_NICKLIST, NICK_DELETE, in.nick);
  return Outcome::Handled;
}

Outcome on_ping(Incoming& in) {
  const Word token = in.tokens.word();
  if (!token) return parse_error(in.tokens, 16);
  if (!in.replayed()) write_to_server(nullptr, "/PONG " + std::string(*token));
  return Outcome::Handled;
}

// MODE and KICK: "<nick> COMMAND rest" in the named conversation.
Outcome on_mode_or_kick(Incoming& in) {
  const Word target = in.tokens.word();
  const Word rest = in.tokens.rest();
  show(found_or_null(target),
       strfmt("<%s> %.*s %s\n", in.nick.c_str(), static_cast<int>(in.command.size()),
              in.command.data(), text_of(rest).c_str()));
  return Outcome::Handled;
}

Outcome on_invite(Incoming& in) {
  const Word skipped = in.tokens.skip_to_colon();
  Word channel = in.tokens.rest();
  // Servers that write the channel without a colon ("INVITE nick #chan")
  // would otherwise leave nothing to show: the channel is then the word
  // after the invited nickname.
  if (!channel && skipped) {
    Tokens words(*skipped);
    words.word();
    channel = words.word();
  }
  show(focused_if(default_to_top), strfmt("You are invited to %s\n", text_of(channel).c_str()));
  return Outcome::Handled;
}

Outcome on_topic(Incoming& in) {
  const Word channel = in.tokens.word();
  // A TOPIC without its text clears the topic.
  const std::string topic = drop_first(in.tokens.rest());
  nick_corr* rec = found_or_null(channel);
  show(rec, strfmt("*** %s changed topic to %s ***\n", in.nick.c_str(), topic.c_str()));
  if (rec != nullptr) {
    std::string title = topic;
    strip_mirc(title);
    post_text(rec->hwnd, UM_SETTITLE, IDC_CHANOPT_TOPIC, std::move(title));
  }
  return Outcome::Handled;
}

Outcome on_nick(Incoming& in) {
  // The new name is a last parameter; servers may send it with or without
  // the colon, and only the colon is not part of it.
  const Word word = in.tokens.word();
  const std::string renamed(cut_utf8(
      word && word->starts_with(':') ? drop_first(word) : text_of(word), kFieldMax));
  // Only a sender and a new name make a rename; anything less is shown but
  // changes no list.
  if (!in.nick.empty() && !renamed.empty()) {
    // The recorded session's nickname is not the live one's.
    if (!in.replayed() && iequals_ascii(in.nick, MyCurNick.get())) MyCurNick.set(renamed);
    post_text(hwndFrame, UM_NICKLIST, NICK_CHANGE, in.nick + " " + renamed);
  }
  show(focused_if(default_to_top),
       strfmt("*** %s changed nickname to %s ***\n", in.nick.c_str(), renamed.c_str()));
  return Outcome::Handled;
}

Outcome on_quit(Incoming& in) {
  const Word reason = in.tokens.rest();
  if (!in.nick.empty()) post_text(hwndFrame, UM_NICKLIST, NICK_DELETE, in.nick);
  show(focused_if(default_to_top),
       strfmt("*** %s has left %s ***\n", in.nick.c_str(), text_of(reason).c_str()));
  return Outcome::Handled;
}

Outcome on_names(Incoming& in) {
  in.tokens.word();
  in.tokens.word();
  in.tokens.word();
  return Outcome::Handled;
}

// 471, 473, 474: the server refused the join; the channel's window closes.
template <const char* Format>
Outcome on_join_refused(Incoming& in) {
  in.tokens.word();
  const Word channel = in.tokens.word();
  show(general(), strfmt(Format, text_of(channel).c_str()));
  // Closing the window parts the channel: a recorded refusal leaves the
  // live one alone.
  if (in.replayed()) return Outcome::Handled;
  if (nick_corr* rec = found_or_null(channel)) post(rec->hwnd, WM_COMMAND, CMD_CLOSE_WINDOW, 0);
  return Outcome::Handled;
}
constexpr char kChannelFull[] = "Channel %s is full ***\n";
constexpr char kInviteOnly[] = "Channel %s is invite only ***\n";
constexpr char kBanned[] = "Your Banned from channel %s ***\n";

// WHOIS replies: "<nick> ..." in the focused or the general window.
template <const char* Format>
Outcome on_whois(Incoming& in) {
  in.tokens.word();
  const Word nick = in.tokens.word();
  const Word rest = in.tokens.rest();
  show(focused_if(default_to_top), strfmt(Format, text_of(nick).c_str(), text_of(rest).c_str()));
  return Outcome::Handled;
}
constexpr char kWhoisUser[] = "<%s> is %s\n";
constexpr char kWhoisServer[] = "<%s> is on server %s\n";
constexpr char kWhoisChannels[] = "<%s> is on channels %s\n";

Outcome on_ison(Incoming& in) {
  in.tokens.skip_to_colon();
  const Word online = in.tokens.rest();
  // The general window's beep is the notify signal.
  if (online && online->size() > 2)
    show(nullptr, strfmt("*** Users online = %s ***\n", std::string(*online).c_str()));
  return Outcome::Handled;
}

// 367, 324 and 332: "<channel> <value>" for the channel options dialog,
// when the value is longer than `longer_than` bytes. The value is the next
// word or the rest of the line; a topic drops its leading ':'.
enum class ReplyValue { Word, Rest, RestAfterColon };

Outcome channel_reply(Incoming& in, ReplyValue taken, std::size_t longer_than,
                      void (*printer)(nick_corr*, std::string)) {
  in.tokens.word();
  const std::string channel = text_of(in.tokens.word());
  const Word value = taken == ReplyValue::Word ? in.tokens.word() : in.tokens.rest();
  if (!value || value->size() <= longer_than) return Outcome::Handled;
  const std::string shown =
      taken == ReplyValue::RestAfterColon ? drop_first(value) : text_of(value);
  printer(found_or_general(channel), strfmt("%s %s\n", channel.c_str(), shown.c_str()));
  return Outcome::Handled;
}

Outcome on_ban_entry(Incoming& in) {
  return channel_reply(in, ReplyValue::Word, 2, print_chanban);
}
Outcome on_channel_modes(Incoming& in) {
  return channel_reply(in, ReplyValue::Rest, 1, print_chanopt);
}
Outcome on_channel_topic(Incoming& in) {
  return channel_reply(in, ReplyValue::RestAfterColon, 1, print_chantop);
}

Outcome on_who_entry(Incoming& in) {
  in.tokens.word();
  const std::string channel = text_of(in.tokens.word());
  const std::string user = text_of(in.tokens.word());
  const std::string host = text_of(in.tokens.word());
  in.tokens.word();
  const Word nick_and_flags = in.tokens.skip_to_colon();
  const Word rest = in.tokens.rest();
  print_who(found_or_general(channel),
            strfmt("%-32s %s@%s %s\n", cut_bytes(nick_and_flags, 13).c_str(), user.c_str(),
                   host.c_str(), text_of(rest).c_str()));
  return Outcome::Handled;
}

Outcome on_list_bounds(Incoming&) {
  return Outcome::Finished;
}

Outcome on_end_of_motd(Incoming& in) {
  if (!in.replayed()) rejoin_channels();
  return Outcome::Finished;
}

Outcome on_other(Incoming& in) {
  in.tokens.skip_to_colon();
  // Most lines of a busy server end here: the rest is formatted in place,
  // not copied first (the line holds no NUL to stop at).
  const std::string_view rest = in.tokens.rest().value_or(std::string_view());
  show(general(),
       strfmt("<%s> %.*s\n", in.nick.c_str(), static_cast<int>(rest.size()), rest.data()));
  return Outcome::Handled;
}

Outcome on_error(Incoming& in) {
  if (!in.replayed()) note_server_error(in.command, in.tokens.rest_view());
  return on_other(in);
}

Outcome on_welcome(Incoming& in) {
  if (!in.replayed()) {
    connection.registered_at = clock_seconds();
    login_on_numeric(1, in.tokens.rest_view());
  }
  return on_other(in);
}

// The login's replies are the login's to show; without a login configured
// they are shown as any other line.
Outcome on_cap(Incoming& in) {
  if (!in.replayed() && login_on_cap(in.tokens.rest_view())) return Outcome::Finished;
  return on_other(in);
}

Outcome on_authenticate(Incoming& in) {
  if (!in.replayed() && login_on_authenticate(in.tokens.rest_view())) return Outcome::Finished;
  return on_other(in);
}

template <int Code>
Outcome on_login_numeric(Incoming& in) {
  if (!in.replayed() && login_on_numeric(Code, in.tokens.rest_view())) return Outcome::Finished;
  return on_other(in);
}

using Handler = Outcome (*)(Incoming&);

// A command of up to seven characters as one number: its characters in
// small letters, and its length in the top byte, so that no two commands
// share a key. Every line comes through here, and a switch on the key
// finds its handler at once.
using CommandKey = std::uint64_t;
constexpr std::size_t kKeyChars = sizeof(CommandKey) - 1;

constexpr CommandKey command_key(std::string_view command) {
  CommandKey key = static_cast<CommandKey>(command.size()) << (8 * kKeyChars);
  for (std::size_t i = 0; i < command.size(); ++i) {
    const auto byte = static_cast<unsigned char>(lower_ascii(command[i]));
    key |= static_cast<CommandKey>(byte) << (8 * i);
  }
  return key;
}

// The handler of a command, letter case ignored; none for the others.
Handler route_for(std::string_view command) {
  if (command.size() > kKeyChars)
    return iequals_ascii(command, "AUTHENTICATE") ? on_authenticate : nullptr;
  // clang-format off
  switch (command_key(command)) {
    case command_key("322"): return on_list_entry;
    case command_key("PRIVMSG"): return on_privmsg;
    case command_key("NOTICE"): return on_notice;
    case command_key("JOIN"): return on_join;
    case command_key("PART"): return on_part;
    case command_key("PING"): return on_ping;
    case command_key("MODE"): return on_mode_or_kick;
    case command_key("INVITE"): return on_invite;
    case command_key("KICK"): return on_mode_or_kick;
    case command_key("TOPIC"): return on_topic;
    case command_key("NICK"): return on_nick;
    case command_key("QUIT"): return on_quit;
    case command_key("353"): return on_names;
    case command_key("471"): return on_join_refused<kChannelFull>;
    case command_key("473"): return on_join_refused<kInviteOnly>;
    case command_key("474"): return on_join_refused<kBanned>;
    case command_key("311"): return on_whois<kWhoisUser>;
    case command_key("312"): return on_whois<kWhoisServer>;
    case command_key("319"): return on_whois<kWhoisChannels>;
    case command_key("303"): return on_ison;
    case command_key("367"): return on_ban_entry;
    case command_key("324"): return on_channel_modes;
    case command_key("332"): return on_channel_topic;
    case command_key("352"): return on_who_entry;
    case command_key("323"): return on_list_bounds;
    case command_key("321"): return on_list_bounds;
    case command_key("376"): return on_end_of_motd;
    case command_key("001"): return on_welcome;
    case command_key("ERROR"): return on_error;
    case command_key("464"): return on_error;
    case command_key("CAP"): return on_cap;
    case command_key("421"): return on_login_numeric<421>;
    case command_key("900"): return on_login_numeric<900>;
    case command_key("901"): return on_login_numeric<901>;
    case command_key("902"): return on_login_numeric<902>;
    case command_key("903"): return on_login_numeric<903>;
    case command_key("904"): return on_login_numeric<904>;
    case command_key("905"): return on_login_numeric<905>;
    case command_key("906"): return on_login_numeric<906>;
    case command_key("907"): return on_login_numeric<907>;
    case command_key("908"): return on_login_numeric<908>;
    default: return nullptr;
  }
  // clang-format on
}

// A prefix counts as a user's ("nick!user@host") when its "!" comes within
// 31 characters and before any "#" of the line.
bool has_user_prefix(std::string_view after_colon) {
  const auto hash = after_colon.find('#');
  const std::size_t a = !after_colon.empty() && after_colon[0] == '#' ? 33
                        : hash == std::string_view::npos              ? after_colon.size()
                                                                      : hash;
  const auto bang = after_colon.find('!');
  const std::size_t b = bang == std::string_view::npos ? after_colon.size() : bang;
  return b < a && b < 32;
}

void notify_poll() {
  const std::int64_t now = clock_seconds();
  if (now - isontime.load() <= interval.load()) return;
  std::string isonlst;
  if (read_ini("notify", isonlst) != 1) return;
  // A cleared list (stored as an empty value) names nobody: asking the
  // server about nobody only earns an error reply at every poll.
  if (isonlst.find_first_not_of(' ') == std::string::npos) return;
  isontime = now;
  write_to_server(nullptr, "/ISON " + isonlst);
}

}  // namespace

void parse_msg(std::string line, LineOrigin origin) {
  // Protocol text ends at a NUL, as it always has.
  if (const auto nul = line.find('\0'); nul != std::string::npos) line.erase(nul);
  if (line.empty()) return;
  if (const auto cr = line.rfind('\r'); cr != std::string::npos) line[cr] = ' ';
  if (debug_stat == 2) {
    const auto masked = masked_login_line(line);
    write_log(general(), masked ? *masked : line);
  }

  Incoming in{Tokens(line), {}, {}, origin};
  Word command;
  if (line[0] != ':') {
    command = in.tokens.word();
    if (!command) {
      parse_error(in.tokens, 1);
      return;
    }
  } else if (!is_login_reply(line) && has_user_prefix(std::string_view(line).substr(1))) {
    in.tokens = Tokens(line, 1);
    const Word nick = in.tokens.token('!');
    if (!nick) {
      parse_error(in.tokens, 2);
      return;
    }
    in.nick.assign(*nick);
    if (check_ignore(in.nick) == 1) return;
    if (!in.tokens.word()) {
      parse_error(in.tokens, 3);
      return;
    }
    command = in.tokens.word();
    if (!command) {
      parse_error(in.tokens, 4);
      return;
    }
  } else {
    in.tokens = Tokens(line, 1);
    if (!in.tokens.word()) {
      parse_error(in.tokens, 5);
      return;
    }
    command = in.tokens.word();
    if (!command) {
      parse_error(in.tokens, 6);
      return;
    }
  }
  in.command = *command;

  const Handler handler = route_for(in.command);
  const Outcome outcome = handler != nullptr ? handler(in) : on_other(in);
  // The notify list is polled for the live connection's sake only.
  if (outcome == Outcome::Handled && !in.replayed()) notify_poll();
}

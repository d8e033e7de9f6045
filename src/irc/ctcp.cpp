#include "irc/ctcp.h"

#include <cstdint>
#include <limits>
#include <string_view>

#include "common/text.h"
#include "conversation/messages.h"
#include "conversation/output.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "irc/connection.h"
#include "irc/dcc_offer.h"
#include "irc/flood.h"
#include "irc/interpreter.h"
#include "platform/platform.h"

namespace {

constexpr char kCtcpDelim = '\001';

bool contains(std::string_view text, std::string_view marker) {
  return text.find(marker) != std::string_view::npos;
}

// The PING request itself, from its marker through its closing byte 1, and
// the blank that ended the line: only what the request carried goes back,
// never text that was sent around it.
std::string ping_echo(std::string_view text, std::size_t marker_at) {
  const std::size_t close = text.find(kCtcpDelim, marker_at + 1);
  if (close == std::string_view::npos) return std::string(text.substr(marker_at));
  std::string echo(text.substr(marker_at, close + 1 - marker_at));
  if (close + 1 < text.size() && text.back() == ' ') echo += ' ';
  return echo;
}

// The last component of an offered name, after any '/' or '\'. Empty when
// the name could reach outside the DCC directory.
std::string safe_file_name(std::string_view offered) {
  const auto slash = offered.find_last_of("/\\");
  if (slash != std::string_view::npos) offered.remove_prefix(slash + 1);
  if (offered == "." || offered == "..") return {};
  return std::string(offered);
}

std::string dcc_target_path(const std::string& name) {
  std::string path = dccdefaultpath.get();
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return std::string(cut_utf8(path, kDccPathMax));
}

void refuse_offer(const std::string& nick, const char* reason) {
  print_msg(1, nick_corr_head.load(),
            strfmt("DCC offer from %s refused: %s\n", nick.c_str(), reason));
}

enum class OfferKind { Send, Chat };

// Takes the offer that starts at its marker apart into the hand-over slots
// and tells the main window. Show when the offer names no usable file: it
// is then shown as an ordinary message.
CtcpOutcome take_offer(OfferKind kind, const std::string& nick, std::string_view offer) {
  std::size_t pos = 0;
  next_word(offer, pos);  // the marker with the word DCC
  next_word(offer, pos);  // SEND or CHAT
  const std::string_view third = next_word(offer, pos);
  const std::string_view address = next_word(offer, pos);
  const std::string_view port = next_word(offer, pos);
  const std::string_view size = next_word(offer, pos);

  DccOffer slots;
  slots.nick.assign(cut_utf8(nick, kFieldMax));
  if (kind == OfferKind::Send) {
    const std::string name = safe_file_name(third);
    if (name.empty()) return CtcpOutcome::Show;
    slots.file = dcc_target_path(name);
  } else {
    slots.file.assign(cut_utf8(third, kDccPathMax));
  }
  // A missing or zero address or port names no peer: connecting anyway
  // would reach whatever the previous offer named, or nothing at all.
  // An address above 2^31 must arrive intact: the number is taken modulo
  // 2^32. Digits end at the first other byte (the closing byte 1 ends the
  // last number of an offer); a word without digits is 0.
  slots.addr = leading_digits(address).low32;
  if (slots.addr == 0) {
    refuse_offer(nick, "bad address");
    return CtcpOutcome::Finished;
  }
  const std::uint64_t port_number = leading_digits(port).value;
  if (port_number == 0 || port_number > 65535) {
    refuse_offer(nick, "bad port");
    return CtcpOutcome::Finished;
  }
  slots.port = static_cast<std::uint16_t>(port_number);
  const std::uint64_t size_number = leading_digits(size).value;
  slots.size = size_number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(size_number);
  store_dcc_offer(slots);
  post(hwndFrame.load(), kind == OfferKind::Send ? UM_DCCSEND_OFFER : UM_DCCCHAT_OFFER,
       kParamNotRead, 0);
  return CtcpOutcome::Finished;
}

}  // namespace

CtcpOutcome ctcp_stage(const std::string& nick, std::string& text) {
  if (const auto at = text.find(PING); at != std::string::npos) {
    if (check_ctcp_flood() == 1) return CtcpOutcome::Finished;
    write_to_server(nullptr, "/NOTICE " + nick + " :" + ping_echo(text, at));
    return CtcpOutcome::Show;
  }
  if (dcc_receive.load() != 1) return CtcpOutcome::Show;
  if (const auto at = text.find(DCCSEND); at != std::string::npos) {
    if (check_ctcp_flood() == 1) return CtcpOutcome::Finished;
    return take_offer(OfferKind::Send, nick, std::string_view(text).substr(at));
  }
  if (dcc_chat.load() != 1) return CtcpOutcome::Show;
  if (const auto at = text.find(DCCCHAT); at != std::string::npos) {
    if (check_ctcp_flood() == 1) return CtcpOutcome::Finished;
    return take_offer(OfferKind::Chat, nick, std::string_view(text).substr(at));
  }
  if (contains(text, VERSION) || contains(text, VERSIONL)) {
    if (check_ctcp_flood() == 1) return CtcpOutcome::Finished;
    write_to_server(nullptr, strfmt("/NOTICE %s :%cVERSION Quorvi Client Version 1.2 for OS/2 %c",
                                    nick.c_str(), kCtcpDelim, kCtcpDelim));
  }
  return CtcpOutcome::Show;
}

std::optional<std::string> replayed_request_line(const std::string& nick, const std::string& text) {
  const std::string who(cut_field(nick));
  if (contains(text, PING)) return strfmt("*** Replayed: %s asked for PING ***\n", who.c_str());
  if (const auto at = text.find(DCCSEND); at != std::string::npos) {
    std::string_view offer = std::string_view(text).substr(at);
    std::size_t pos = 0;
    next_word(offer, pos);  // the marker with the word DCC
    next_word(offer, pos);  // SEND
    const std::string file(cut_utf8(next_word(offer, pos), kDccPathMax));
    next_word(offer, pos);  // address
    next_word(offer, pos);  // port
    const DigitRun size = leading_digits(next_word(offer, pos));
    const std::string size_text =
        size.length == 0 ? std::string("size not given")
                         : strfmt("%llu bytes", static_cast<unsigned long long>(size.value));
    return strfmt("*** Replayed: %s offered file %s (%s) by DCC ***\n", who.c_str(), file.c_str(),
                  size_text.c_str());
  }
  if (contains(text, DCCCHAT))
    return strfmt("*** Replayed: %s offered a DCC chat ***\n", who.c_str());
  if (contains(text, VERSION) || contains(text, VERSIONL))
    return strfmt("*** Replayed: %s asked for VERSION ***\n", who.c_str());
  return std::nullopt;
}

std::optional<std::string> action_form(const std::string& nick, std::string text) {
  if (!contains(text, ACTION)) return std::nullopt;
  if (const auto last = text.rfind(kCtcpDelim); last != std::string::npos) text[last] = ' ';
  const auto blank = text.find(' ');
  if (blank == std::string::npos) return strfmt("* %s *\n", nick.c_str());
  return strfmt("* %s%s *\n", nick.c_str(), text.c_str() + blank);
}

PingAnswer ping_reply_line(const std::string& nick, const std::string& text,
                           std::string& out_line) {
  if (!contains(text, PING)) return PingAnswer::None;
  const std::int64_t curtime = clock_seconds();
  std::size_t pos = 0;
  if (next_word(text, pos).empty()) return PingAnswer::MissingMarker;
  const std::string_view sent = next_word(text, pos);
  if (sent.empty()) return PingAnswer::MissingTime;
  // In floating point: an echoed time of any size cannot overflow the difference.
  const double seconds = static_cast<double>(curtime) - static_cast<double>(leading_decimal(sent));
  out_line = strfmt("*** %s Ping Response in %.0f secs ***\n", nick.c_str(), seconds);
  return PingAnswer::Line;
}

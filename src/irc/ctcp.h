// CTCP requests inside incoming PRIVMSG and NOTICE texts. The dispatcher
// calls these at fixed points; requests are recognised by their markers
// (below) anywhere in the text, in exact letter case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The CTCP markers: byte 1 followed by the request word.
inline constexpr std::string_view PING = "\001PING";
inline constexpr std::string_view ACTION = "\001ACTION";
inline constexpr std::string_view VERSION = "\001VERSION";
inline constexpr std::string_view VERSIONL = "\001version";
inline constexpr std::string_view DCCSEND = "\001DCC SEND";
inline constexpr std::string_view DCCCHAT = "\001DCC CHAT";

enum class CtcpOutcome {
  Show,      // the message goes on to be shown (a reply may have been sent)
  Finished,  // the line is done: an offer handed to the main window, or a
             // request refused by the flood control; no output, no notify poll
};

// The stage of a PRIVMSG, before the message is shown. `nick` is the sender
// (never empty: lines without a sender nickname skip the stage); `text` is
// the message text without its leading ':' and still ends in the blank that
// replaced the line's carriage return. Reader thread.
CtcpOutcome ctcp_stage(const std::string& nick, std::string& text);

// What a replayed PRIVMSG shows instead of going through the stage: the
// line "*** Replayed: ... ***\n" that says which request (PING, VERSION) or
// which offer (the file, its size, or a chat) the recording holds, found as
// the stage finds them, whatever the DCC switches say now; nullopt when the
// text holds none and shows as an ordinary message. Nothing is answered,
// taken or counted by the flood control.
std::optional<std::string> replayed_request_line(const std::string& nick, const std::string& text);

// The display form "* nick action *\n" when `text` holds an ACTION request;
// nullopt when it holds none (the caller then uses its plain form).
std::optional<std::string> action_form(const std::string& nick, std::string text);

enum class PingAnswer {
  None,           // the notice holds no PING answer: shown as a plain notice
  Line,           // out_line holds the ping time line
  MissingMarker,  // the first word is missing: the dispatcher's parse error 11
  MissingTime,    // the echoed time is missing: parse error 12
};
// The ping time line of a NOTICE that answers the user's own /PING.
PingAnswer ping_reply_line(const std::string& nick, const std::string& text, std::string& out_line);

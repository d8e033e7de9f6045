// Placeholder until the CTCP stage is written: every text is shown as it
// came, nothing is answered.
#include "irc/ctcp.h"

CtcpOutcome ctcp_stage(const std::string&, std::string&) { return CtcpOutcome::Show; }
std::optional<std::string> action_form(const std::string&, std::string) { return std::nullopt; }
PingAnswer ping_reply_line(const std::string&, const std::string&, std::string&) {
  return PingAnswer::None;
}

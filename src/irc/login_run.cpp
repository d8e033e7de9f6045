/*
 * Drives the capability and SASL part of one registration through the steps Off, Listing,
 * Requesting, Authenticating and Ended. start sends PASS and CAP LS; on_cap, on_authenticate and
 * on_numeric move the step on each server reply, and on_no_answer ends a step left unanswered.
 * Each call returns a LoginActions for the caller to send and show, and nothing goes out from
 * here. Only fail and succeed enter Ended, and both do nothing once there, so the outcome is
 * reported once.
 */
#include "irc/login_run.h"

#include "common/text.h"

namespace {

// The value of capability `name` in a listing ("sasl=PLAIN,EXTERNAL"):
// none when the capability is absent, empty when it has no value.
std::optional<std::string_view> capability(std::string_view caps, std::string_view name) {
  std::size_t pos = 0;
  // Names are compared on the part before any '=', ignoring ASCII case, and the first matching
  // word wins.
  for (std::string_view word = next_word(caps, pos); !word.empty(); word = next_word(caps, pos)) {
    const auto eq = word.find('=');
    if (iequals_ascii(word.substr(0, eq), name))
      return eq == std::string_view::npos ? std::string_view() : word.substr(eq + 1);
  }
  return std::nullopt;
}

// Compares each comma-separated item, ignoring ASCII case; start <= size lets the last item be
// checked too. "PLAIN,EXTERNAL" with "EXTERNAL" tests 0 to 5, then 6 to 14, and matches.
bool listed(std::string_view list, std::string_view item) {
  std::size_t start = 0;
  while (start <= list.size()) {
    const auto comma = list.find(',', start);
    const std::size_t end = comma == std::string_view::npos ? list.size() : comma;
    if (iequals_ascii(list.substr(start, end - start), item)) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// The lines of `other` follow this one's, which lets on_authenticate put AUTHENTICATE * before the
// failure's CAP END or QUIT. The result counts as taken only if both were.
void LoginActions::append(LoginActions other) {
  for (auto& line : other.send) send.push_back(std::move(line));
  for (auto& line : other.show) show.push_back(std::move(line));
  end_connection = end_connection || other.end_connection;
  taken = taken && other.taken;
}

// "* LS * :sasl multi-prefix" gives four parameters, the last being "sasl multi-prefix". Runs of
// blanks are skipped, and trailing blanks and CR are cut from the trailing parameter.
std::vector<std::string_view> protocol_params(std::string_view rest) {
  std::vector<std::string_view> params;
  std::size_t pos = 0;
  while (pos < rest.size()) {
    while (pos < rest.size() && rest[pos] == ' ') ++pos;
    if (pos >= rest.size()) break;
    if (rest[pos] == ':') {
      std::string_view trailing = rest.substr(pos + 1);
      while (!trailing.empty() && (trailing.back() == ' ' || trailing.back() == '\r'))
        trailing.remove_suffix(1);
      params.push_back(trailing);
      break;
    }
    const auto blank = rest.find(' ', pos);
    const std::size_t end = blank == std::string_view::npos ? rest.size() : blank;
    params.push_back(rest.substr(pos, end - pos));
    pos = end;
  }
  return params;
}

LoginRun::LoginRun(LoginSettings settings, RandomSource random)
    : settings_(std::move(settings)), random_(std::move(random)) {}

std::string LoginRun::who() const {
  if (!settings_.sasl_user.empty()) return "as " + settings_.sasl_user;
  return settings_.sasl_mechanism == "EXTERNAL" ? "with the client certificate" : "without a user";
}

// Without a mechanism the step stays Off, so waiting() is false and no later reply changes the
// step.
LoginActions LoginRun::start() {
  LoginActions actions;
  if (!settings_.server_password.empty())
    actions.send.push_back("PASS " + settings_.server_password);
  if (!settings_.sasl_mechanism.empty()) {
    actions.send.emplace_back("CAP LS 302");
    step_ = Step::Listing;
  }
  return actions;
}

// Gives nothing when the run is already Ended or still Off. Without sasl_required, CAP END (sent
// only when the server speaks CAP) lets registration go on without the login.
LoginActions LoginRun::fail(const std::string& reason, bool cap_known) {
  LoginActions actions;
  if (step_ == Step::Ended || step_ == Step::Off) return actions;
  step_ = Step::Ended;
  std::string line = "SASL: login " + who() + " failed (" + reason + ")";
  if (settings_.sasl_required) {
    line += "; the connection ends, as sasl_required asks";
    actions.end_connection = true;
    actions.send.emplace_back("QUIT");
  } else if (cap_known) {
    actions.send.emplace_back("CAP END");
  }
  actions.show.push_back(line + "\n");
  return actions;
}

LoginActions LoginRun::succeed() {
  LoginActions actions;
  if (step_ == Step::Ended || step_ == Step::Off) return actions;
  step_ = Step::Ended;
  actions.send.emplace_back("CAP END");
  return actions;
}

// With "sasl=PLAIN,EXTERNAL", a SCRAM-SHA-256 setting fails as "the server offers PLAIN,EXTERNAL",
// while PLAIN moves the run to Requesting.
LoginActions LoginRun::offered(std::string_view caps) {
  const auto sasl = capability(caps, "sasl");
  if (!sasl) return fail("the server does not offer SASL");
  // A listing without values (before version 302) names no mechanisms:
  // the server then says whether ours is known.
  if (!sasl->empty() && !listed(*sasl, settings_.sasl_mechanism))
    return fail("the server offers " + std::string(*sasl));
  step_ = Step::Requesting;
  LoginActions actions;
  actions.send.emplace_back("CAP REQ :sasl");
  return actions;
}

// params[1] is the subcommand; fewer than three parameters, or a run that is not waiting, gives
// nothing.
LoginActions LoginRun::on_cap(const std::vector<std::string_view>& params) {
  if (params.size() < 3 || !waiting()) return {};
  const std::string_view sub = params[1];
  if (step_ == Step::Listing && iequals_ascii(sub, "LS")) {
    // "CAP * LS * :…" says that more of the listing follows.
    const bool more = params.size() >= 4 && params[2] == "*";
    // A listing in several lines is joined with blanks and judged only at its last line: "* LS *
    // :sasl=PLAIN" then "* LS :multi-prefix" gives "sasl=PLAIN multi-prefix".
    if (!offered_.empty()) offered_ += ' ';
    offered_.append(params.back());
    if (more) return {};
    return offered(offered_);
  }
  if (step_ == Step::Requesting && iequals_ascii(sub, "ACK")) {
    if (!capability(params.back(), "sasl")) return {};
    mechanism_ = make_sasl_mechanism(settings_.sasl_mechanism, settings_.sasl_user,
                                     settings_.sasl_password, random_);
    if (!mechanism_) return fail(settings_.sasl_mechanism + " is not a mechanism Quorvi knows");
    step_ = Step::Authenticating;
    LoginActions actions;
    actions.send.push_back("AUTHENTICATE " + settings_.sasl_mechanism);
    return actions;
  }
  if (step_ == Step::Requesting && iequals_ascii(sub, "NAK"))
    return fail("the server refused the sasl capability");
  return {};
}

// No challenge and no bad() means more is to come, so nothing is sent. A bad challenge or a
// refused answer aborts with AUTHENTICATE * ahead of the failure's lines. An answer goes out as
// one AUTHENTICATE line per piece, in order.
LoginActions LoginRun::on_authenticate(std::string_view argument) {
  if (step_ != Step::Authenticating) return {};
  const auto challenge = challenge_.add(argument);
  if (!challenge) {
    if (!challenge_.bad()) return {};
    LoginActions actions;
    actions.send.emplace_back("AUTHENTICATE *");
    actions.append(fail("the server's challenge is not base64"));
    return actions;
  }
  const auto answer = mechanism_->respond(*challenge);
  LoginActions actions;
  if (!answer) {
    actions.send.emplace_back("AUTHENTICATE *");
    actions.append(fail(mechanism_->refusal()));
    return actions;
  }
  for (auto& piece : authenticate_pieces(*answer)) actions.send.push_back("AUTHENTICATE " + piece);
  return actions;
}

// not_ours has taken false, so the line is shown as any other. An empty LoginActions keeps taken
// true and swallows the line.
LoginActions LoginRun::on_numeric(int code, const std::vector<std::string_view>& params) {
  LoginActions not_ours;
  not_ours.taken = false;
  switch (code) {
    case 1:
      // A server that registers us while we still negotiate knows no CAP.
      if (step_ == Step::Listing) return fail("the server does not offer SASL", false);
      // Here the step can only be Requesting or Authenticating, so the failure treats the server
      // as speaking CAP.
      return waiting() ? fail("the server did not finish the login") : LoginActions{};
    case 421:
      if (step_ == Step::Listing && params.size() >= 2 && iequals_ascii(params[1], "CAP"))
        return fail("the server does not offer SASL", false);
      return not_ours;
    case 900: {
      LoginActions actions;
      // "<nick> <nick!user@host> <account> :You are now logged in as …"
      if (params.size() >= 3)
        actions.show.push_back("SASL: logged in as " + std::string(params[2]) + "\n");
      return actions;
    }
    case 903:
    case 907:
      return step_ == Step::Authenticating ? succeed() : not_ours;
    case 908:
      if (params.size() >= 2) server_mechanisms_ = std::string(params[1]);
      // Outside the exchange, a 908 is swallowed once Ended and otherwise left to the caller.
      if (step_ != Step::Authenticating) return step_ == Step::Ended ? LoginActions{} : not_ours;
      return fail("908, the server offers " + server_mechanisms_);
    case 902:
    case 904:
    case 905:
    case 906:
      // The end of an exchange already told (a 906 after our abort, a 904
      // after 908) says nothing new.
      if (step_ == Step::Ended) return {};
      if (step_ != Step::Authenticating && step_ != Step::Requesting) return not_ours;
      return fail(std::to_string(code));
    default:
      return not_ours;
  }
}

LoginActions LoginRun::on_no_answer() {
  return waiting() ? fail("no answer") : LoginActions{};
}

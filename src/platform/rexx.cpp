// The REXX interpreter (Regina) behind rexx_run.
#include "platform/rexx.h"

#include <csignal>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <system_error>

#ifdef QUORVI_HAVE_REGINA
#include <rexxsaa.h>
#endif

#ifdef QUORVI_HAVE_REGINA
namespace {

// Programs address commands to an environment of our own by default.
// Without a name the interpreter would name it after the file's extension
// ("in" for filter.in). Naming one of its built-in environments instead
// ("SYSTEM") works once only: when that run ends the interpreter drops the
// built-in environment, and from then on no command, not even an explicit
// ADDRESS SYSTEM, reaches the shell. Under our own name a program reaches
// the shell with ADDRESS SYSTEM every time.
constexpr const char* kEnvironment = "QUORVI";

// Results up to this size come back in our buffer; longer ones in storage
// the interpreter allocates.
constexpr std::size_t kResultBuffer = 513;

std::once_flag g_warm_up;

// The interpreter installs handlers of its own for the signals that ask a
// program to end, and leaves them in place when it returns: the program
// would then outlive SIGTERM (a desktop logging out) and Ctrl+C. What the
// process had before the first run is put back after every run.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction g_ending_signal_actions[std::size(kEndingSignals)];

void keep_ending_signal_actions() {
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
    sigaction(kEndingSignals[i], nullptr, &g_ending_signal_actions[i]);
}

void restore_ending_signal_actions() {
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
    sigaction(kEndingSignals[i], &g_ending_signal_actions[i], nullptr);
}

// The interpreter searches only its macro path (with its own suffixes), never
// the working directory, for a bare name; the script table and the filters
// name files there, so look there first and pass an absolute path.
std::string resolve_program(std::string_view program) {
  std::string name(program);
  if (name.find('/') != std::string::npos) return name;
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return name;
  const std::filesystem::path candidate = cwd / name;
  if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
  return name;
}

void release_result(RXSTRING& result, const char* own_buffer) {
  if (result.strptr != nullptr && result.strptr != own_buffer) RexxFreeMemory(result.strptr);
  result.strptr = nullptr;
}

void run_warm_up() {
  char source[] = "return 'ok'";
  RXSTRING instore[2];
  MAKERXSTRING(instore[0], source, sizeof source - 1);
  MAKERXSTRING(instore[1], nullptr, 0);
  char buffer[kResultBuffer] = {};
  RXSTRING result;
  MAKERXSTRING(result, buffer, sizeof buffer);
  SHORT program_rc = 0;
  keep_ending_signal_actions();
  RexxStart(0, nullptr, "quorvi-warm-up", instore, kEnvironment, RXCOMMAND, nullptr, &program_rc,
            &result);
  restore_ending_signal_actions();
  release_result(result, buffer);
  // The interpreter hands back the tokenised program in storage of its own.
  if (instore[1].strptr != nullptr) RexxFreeMemory(instore[1].strptr);
}

}  // namespace

void rexx_warm_up() {
  std::call_once(g_warm_up, run_warm_up);
}

bool rexx_available() {
  return true;
}

RexxRun rexx_run(std::string_view program, std::string_view argument) {
  RexxRun run;
  if (program.empty() || program.find('\0') != std::string_view::npos) {
    run.interpreter_rc = kRexxProgramNotFound;
    return run;
  }
  rexx_warm_up();

  const std::string path = resolve_program(program);
  std::string arg_copy(argument);
  RXSTRING arg;
  MAKERXSTRING(arg, arg_copy.data(), arg_copy.size());

  char buffer[kResultBuffer] = {};
  RXSTRING result;
  MAKERXSTRING(result, buffer, sizeof buffer);
  SHORT program_rc = 0;

  const APIRET rc = RexxStart(1, &arg, path.c_str(), nullptr, kEnvironment, RXCOMMAND, nullptr,
                              &program_rc, &result);
  restore_ending_signal_actions();
  // Failures are negative numbers in an unsigned return type.
  run.interpreter_rc = static_cast<int>(static_cast<LONG>(rc));
  run.program_rc = program_rc;
  if (run.interpreter_rc == 0 && result.strptr != nullptr)
    run.result.emplace(result.strptr, result.strlength);
  release_result(result, buffer);
  return run;
}

#else  // no interpreter in this build: every program is "not found"

void rexx_warm_up() {}

bool rexx_available() {
  return false;
}

RexxRun rexx_run(std::string_view, std::string_view) {
  RexxRun run;
  run.interpreter_rc = kRexxProgramNotFound;
  return run;
}

#endif

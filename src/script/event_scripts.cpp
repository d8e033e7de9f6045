#include "script/event_scripts.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <utility>

#include "common/text.h"
#include "platform/rexx.h"

namespace {

// Entries hold at most this many bytes of program name and of pattern.
constexpr std::size_t kFieldBytes = 49;
// The file is read in pieces of at most this many bytes; a longer line goes
// on as a further piece, which is taken like a line of its own.
constexpr std::size_t kPieceBytes = 253;
// A table this long is already more than anyone writes by hand.
constexpr std::size_t kUsualEntries = 64;

// The table is never changed in place: read_scr builds a new one and swaps
// the pointer, and a reader keeps the table it took for as long as it walks
// it, so a rebuild never pulls an entry out from under a running match.
std::mutex g_table_mutex;
std::shared_ptr<const ScriptTable> g_table = std::make_shared<const ScriptTable>();

void install_table(std::shared_ptr<const ScriptTable> table) {
  std::lock_guard lock(g_table_mutex);
  g_table = std::move(table);
}

std::string field(std::string_view text) {
  return std::string(cut_utf8(text, kFieldBytes));
}

// One piece of the file: up to and including its LF, at most kPieceBytes,
// never ending inside a UTF-8 sequence.
std::string_view next_piece(std::string_view content, std::size_t& pos) {
  std::string_view rest = content.substr(pos);
  std::size_t len = rest.size();
  if (const auto lf = rest.find('\n'); lf != std::string_view::npos) len = lf + 1;
  if (len > kPieceBytes) {
    len = cut_utf8(rest, kPieceBytes).size();
    if (len == 0) len = kPieceBytes;  // no character boundary to cut at: cut anyway
  }
  pos += len;
  return rest.substr(0, len);
}

void add_entry(ScriptTable& table, std::string_view piece) {
  if (piece.empty()) return;
  const char first = piece.front();
  if (first == ':' || first == ' ' || first == '\r' || first == '\n') return;
  if (piece.back() == '\n') piece.remove_suffix(1);
  if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
  const auto blank = piece.find(' ');
  // A line without a blank names a program but no pattern. Taken, its empty
  // pattern would run that program on every shown text, and the tail of an
  // over-long pattern (read as a piece of its own) would turn into such a
  // line, so it is skipped.
  if (blank == std::string_view::npos) return;
  table.push_back(ScriptEntry{field(piece.substr(0, blank)), field(piece.substr(blank + 1))});
}

// Splits a script's result into the lines to execute. A line end or NUL
// inside a piece would end the line the interpreter sends (or split it on
// the wire), so a piece is cut at the first one.
std::vector<std::string> result_pieces(std::string_view result) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= result.size()) {
    auto bar = result.find('|', start);
    if (bar == std::string_view::npos) bar = result.size();
    std::string_view piece = result.substr(start, bar - start);
    piece = piece.substr(0, piece.find_first_of(std::string_view("\r\n\0", 3)));
    if (!piece.empty()) pieces.emplace_back(piece);
    start = bar + 1;
  }
  return pieces;
}

}  // namespace

std::shared_ptr<const ScriptTable> script_table() {
  std::lock_guard lock(g_table_mutex);
  return g_table;
}

ScriptTable parse_script_table(std::string_view content) {
  ScriptTable table;
  // Room for an entry a line, up to a table of ordinary size, so that the
  // table does not move its entries as it grows.
  std::size_t lines = 1;
  for (auto lf = content.find('\n'); lf != std::string_view::npos && lines < kUsualEntries;
       lf = content.find('\n', lf + 1))
    ++lines;
  table.reserve(lines);
  std::size_t pos = 0;
  while (pos < content.size()) add_entry(table, next_piece(content, pos));
  return table;
}

void read_scr() {
  auto table = std::make_shared<ScriptTable>();
  std::ifstream in("quorvi.scr", std::ios::binary);
  if (in) {
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    *table = parse_script_table(content);
  }
  install_table(std::move(table));
}

ScriptResult call_rexx_proc(const char* program, std::string_view conversation_name,
                            std::string_view text) {
  std::string argument;
  argument.reserve(conversation_name.size() + 1 + text.size());
  argument.append(conversation_name).append(1, ' ').append(text);
  // CTCP markers would reach the program as control bytes.
  for (char& c : argument)
    if (c == '\x01') c = ' ';

  const RexxRun run = rexx_run(program != nullptr ? program : "", argument);
  ScriptResult outcome{RexxStatus{run.interpreter_rc, run.program_rc}, {}};
  if (outcome.status.ok() && run.result) outcome.pieces = result_pieces(*run.result);
  return outcome;
}

void run_matching_scripts(std::string_view conversation_name, const std::string& text,
                          const std::function<void(const ScriptResult&)>& on_result) {
  const std::shared_ptr<const ScriptTable> table = script_table();
  for (const ScriptEntry& entry : *table) {
    if (text.find(entry.pattern) == std::string::npos) continue;
    const ScriptResult outcome = call_rexx_proc(entry.program.c_str(), conversation_name, text);
    if (on_result) on_result(outcome);
  }
}

#include "ui/nicklist.h"

#include <string>

#include "common/text.h"
#include "conversation/messages.h"
#include "conversation/registry.h"
#include "irc/interpreter.h"
#include "resources/ids.h"
#include "settings/settings_file.h"
#include "ui/entry_dialog.h"

namespace {

// The first line whose first word is the nick, with an operator's or a
// voiced user's sign in front or without, letter case ignored as the
// registry ignores it. A line that merely begins with the nick is someone
// else's: bob's quit must not take bobby's line.
int find_nick_line(HWND list, std::string_view nick) {
  const auto count = static_cast<int>(send(list, LM_QUERYITEMCOUNT));
  for (int i = 0; i < count; ++i) {
    const std::string line = list_item_text(list, i);
    std::size_t pos = 0;
    std::string_view word = next_word(line, pos);
    if (!word.empty() && (word[0] == '@' || word[0] == '+')) word.remove_prefix(1);
    if (iequals_ascii(word, nick)) return i;
  }
  return LIT_NONE;
}

void apply_change(HWND who, int code, std::string_view nick, std::string_view renamed) {
  const HWND list = window_from_id(who, kListWindowList);
  if (list == 0) return;
  const int match = find_nick_line(list, nick);
  const bool found = match != LIT_NONE;
  switch (code) {
    case NICK_ADD:
      if (!found) send_text(list, LM_INSERTITEM, 0, std::string(nick));
      break;
    case NICK_CHANGE:
      if (found && !renamed.empty()) {
        send(list, LM_DELETEITEM, match);
        send_text(list, LM_INSERTITEM, match, std::string(renamed));
      }
      break;
    case NICK_DELETE:
      if (found) send(list, LM_DELETEITEM, match);
      break;
    default:
      break;
  }
}

}  // namespace

void delete_add_nick(nick_corr* rec, int code, std::string_view text) {
  std::size_t pos = 0;
  const std::string_view nick = next_word(text, pos);
  const std::string_view renamed = next_word(text, pos);
  if (nick.empty()) return;
  if (rec != nullptr) {
    if (const HWND who = rec->who_hwnd.load()) apply_change(who, code, nick, renamed);
    return;
  }
  for (nick_corr* r = nick_corr_head.load(); r != nullptr; r = r->next.load()) {
    if (const HWND who = r->who_hwnd.load()) apply_change(who, code, nick, renamed);
  }
}

void list_preferred_channels() {
  if (read_ini("preferred_channels", itext) != 1) return;
  const std::string channels = itext;
  std::size_t pos = 0;
  for (std::string_view word = next_word(channels, pos); !word.empty();
       word = next_word(channels, pos)) {
    // A word too short to be a channel ends the whole listing.
    if (word.size() < 3) return;
    write_to_server(nullptr, "/LIST " + std::string(word));
  }
}

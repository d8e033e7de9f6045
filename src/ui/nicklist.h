// Who-is-here lists follow joins, parts, quits and nick changes.
#pragma once

#include <string_view>

struct nick_corr;

// Applies one change (NICK_ADD, NICK_DELETE, NICK_CHANGE) to the
// who-is-here list of `rec`, or of every channel when rec is null.
void delete_add_nick(nick_corr* rec, int code, std::string_view text);

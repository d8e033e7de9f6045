// Who-is-here lists follow joins, parts, quits and nick changes; the
// preferred channels are listed in the channel list window.
#pragma once

#include <string_view>

struct nick_corr;

// Applies one change (NICK_ADD, NICK_DELETE, NICK_CHANGE) to the
// who-is-here list of `rec`, or of every channel when rec is null. The text
// is the nick, or the old and the new nick separated by a blank.
void delete_add_nick(nick_corr* rec, int code, std::string_view text);

// Asks the server for the listing of each preferred channel. Main thread.
void list_preferred_channels();

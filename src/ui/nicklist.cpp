#include "ui/nicklist.h"

// The who-is-here windows arrive with the channel list work; until then
// there is no list to update.
void delete_add_nick(nick_corr*, int, std::string_view) {}

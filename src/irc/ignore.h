// The ignore list: lines from an ignored nickname are dropped for a given
// number of seconds. The command interpreter adds and lists; the dispatcher
// asks for every line with a user prefix.
#pragma once

#include <string_view>

struct ignore_corr;

// Adds the nickname (at most 31 characters), or renews its entry.
ignore_corr* add_ignore_corr(std::string_view name, int seconds);
// Shows the list in the general window.
void print_ignore_list();
// 1 when the nickname is ignored now, 0 otherwise; removes an entry whose
// time has run out.
int check_ignore(std::string_view name);

// Placeholder until the ignore list is written: nobody is ignored.
#include "irc/ignore.h"

ignore_corr* add_ignore_corr(std::string_view, int) { return nullptr; }
void print_ignore_list() {}
int check_ignore(std::string_view) { return 0; }

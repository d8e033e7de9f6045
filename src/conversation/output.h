// Message output: every line the user reads passes through print_msg (worker
// threads, posting) or print_user_msg (main thread and the command
// interpreter, sending). Both strip control codes, log, run the incoming
// filter and the event scripts, cap the list and wrap at the wrap width.
#pragma once

#include <string>

struct nick_corr;

void print_msg(int no_scripts, nick_corr* rec, std::string text);
void print_user_msg(int no_scripts, nick_corr* rec, std::string text);

// Routing helpers for the channel windows; each falls back to print_msg
// with the channel's record when its window is closed.
void print_chan(std::string text);
void print_who(nick_corr* rec, std::string text);
void print_chanopt(nick_corr* rec, std::string text);
void print_chantop(nick_corr* rec, std::string text);
void print_chanban(nick_corr* rec, std::string text);

// Removes colour codes and control bytes in place.
void strip_mirc(std::string& text);

// As print_msg, without the incoming filter: for the filter's own error
// line, which would otherwise fail again and repeat without end.
void print_msg_unfiltered(int no_scripts, nick_corr* rec, std::string text);

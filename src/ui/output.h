// Message output: every line the user reads passes through print_msg (worker
// threads, posting) or print_user_msg (main thread and the command
// interpreter, sending). Both strip control codes, log, run the incoming
// filter and the event scripts, cap the list and wrap at the wrap width.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "platform/platform.h"

struct nick_corr;

// 0 no logging, 1 conversation log quorvi.log, 2 debug log debug.log.
extern std::atomic<int> debug_stat;

// Ids of the conversation window's controls.
inline constexpr int kChatList = 273;
inline constexpr int kChatEntry = 274;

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
// One line to the log chosen by debug_stat; nothing in state 0.
void write_log(const nick_corr* rec, std::string_view text);

// The message-buffer ring: 51 buffers of 552 characters; a buffer handed
// out is reused only after 50 more have been taken.
inline constexpr int kMsgBuffers = 51;
inline constexpr int kMsgBufferSize = 552;
void init_msg_bfrs();
char* get_buf();

// The command history: a ring of 41 entries.
inline constexpr int kHistoryEntries = 41;
void init_cmd_buf();
void save_cmd(std::string_view text);
// Browsing for the input line: moves tmp_buf to the older / newer entry and
// returns its text.
std::string history_back();
std::string history_forward();

// The channel list window (list box 617), 0 when closed.
extern std::atomic<HWND> hwndListDlg;
inline constexpr int kListWindowList = 617;

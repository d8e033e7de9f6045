// The ignore list: lines from an ignored nickname are dropped for a given
// number of seconds. The command interpreter adds and lists; the dispatcher
// asks for every line with a user prefix.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

struct ignore_corr {
  std::string name;          // at most 31 characters; matched ignoring ASCII case
  std::int64_t added = 0;    // when the entry was made or last renewed
  std::int32_t seconds = 0;  // how long it holds, counted from `added`
  ignore_corr* next = nullptr;
};

// Head of the list, null when empty. The reader removes expired entries
// while the interpreter adds: walk or change the list only while holding
// ignore_corr_mutex.
extern ignore_corr* ignore_corr_head;
extern std::mutex ignore_corr_mutex;

// Adds the nickname (at most 31 characters), or renews its entry. The
// entry stays valid only until the reader finds it expired; null when no
// memory was left (the list is unchanged then).
ignore_corr* add_ignore_corr(std::string_view name, int seconds);
// 1 when an entry was removed, 0 when none matched.
int delete_ignore_corr(std::string_view name);
// Shows the list in the general window.
void print_ignore_list();
// 1 when the nickname is ignored now, 0 otherwise; removes an entry whose
// time has run out.
int check_ignore(std::string_view name);

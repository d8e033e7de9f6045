#include "irc/ignore.h"

#include <new>
#include <vector>

#include "common/text.h"
#include "conversation/output.h"
#include "conversation/registry.h"
#include "irc/connection.h"
#include "platform/platform.h"

ignore_corr* ignore_corr_head = nullptr;
std::mutex ignore_corr_mutex;

namespace {

// Names are kept cut to the field size, so a longer name given later still
// finds its entry.
std::string_view field(std::string_view name) {
  return cut_field(name);
}

// The link that points at the entry for `name` (the head or an entry's
// next); at the null tail link when there is none. Needs the lock.
ignore_corr** find_link(std::string_view name) {
  ignore_corr** link = &ignore_corr_head;
  while (*link != nullptr && !iequals_ascii((*link)->name, field(name))) link = &(*link)->next;
  return link;
}

int unlink_locked(std::string_view name) {
  ignore_corr** link = find_link(name);
  ignore_corr* gone = *link;
  if (gone == nullptr) return 0;
  *link = gone->next;
  delete gone;
  return 1;
}

}  // namespace

ignore_corr* add_ignore_corr(std::string_view name, int seconds) {
  const std::int64_t now = clock_seconds();
  std::lock_guard<std::mutex> lock(ignore_corr_mutex);
  ignore_corr** link = find_link(name);
  if (ignore_corr* entry = *link) {
    entry->seconds = seconds;
    entry->added = now;
    return entry;
  }
  // The record is complete before it is linked, so a failed allocation
  // leaves the list as it was.
  ignore_corr* entry = new (std::nothrow) ignore_corr;
  if (entry == nullptr) return nullptr;
  try {
    entry->name.assign(field(name));
  } catch (const std::bad_alloc&) {
    delete entry;
    return nullptr;
  }
  entry->seconds = seconds;
  entry->added = now;
  *link = entry;
  return entry;
}

int delete_ignore_corr(std::string_view name) {
  std::lock_guard<std::mutex> lock(ignore_corr_mutex);
  return unlink_locked(name);
}

void print_ignore_list() {
  // Shown outside the lock: showing runs the event scripts, whose output
  // may be another IGNORE.
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(ignore_corr_mutex);
    for (const ignore_corr* entry = ignore_corr_head; entry != nullptr; entry = entry->next)
      lines.push_back(strfmt("Ignoring %s for %i seconds\n", entry->name.c_str(), entry->seconds));
  }
  for (std::string& line : lines) print_user_msg(1, nick_corr_head.load(), std::move(line));
}

int check_ignore(std::string_view name) {
  std::lock_guard<std::mutex> lock(ignore_corr_mutex);
  const ignore_corr* entry = *find_link(name);
  if (entry == nullptr) return 0;
  if (clock_seconds() - entry->added > entry->seconds) {
    unlink_locked(name);
    return 0;
  }
  return 1;
}

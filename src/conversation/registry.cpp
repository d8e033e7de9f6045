#include "conversation/registry.h"

#include <mutex>

#include "common/text.h"

std::atomic<nick_corr*> nick_corr_head{nullptr};

namespace {

// Only the main thread appends, but the tail is also reached from tests on
// other threads; the lock keeps two appenders from racing. Readers never
// take it.
std::mutex append_mutex;

std::string_view stored_name(std::string_view name) {
  return cut_utf8(name, kNameMax);
}

template <typename Match>
nick_corr* find_first(Match match) {
  for (nick_corr* rec = nick_corr_head.load(std::memory_order_acquire); rec != nullptr;
       rec = rec->next.load(std::memory_order_acquire)) {
    if (match(*rec)) return rec;
  }
  return nullptr;
}

}  // namespace

nick_corr* find_nick_corr(std::string_view name) {
  const std::string_view wanted = stored_name(name);
  return find_first([&](const nick_corr& rec) { return iequals_ascii(rec.name, wanted); });
}

nick_corr* find_hwnd_corr(HWND hwnd) {
  return find_first([&](const nick_corr& rec) { return rec.hwnd.load() == hwnd; });
}

nick_corr* find_whowin_corr(HWND hwnd) {
  return find_first([&](const nick_corr& rec) {
    return rec.who_hwnd.load() == hwnd || rec.chanopt_hwnd.load() == hwnd;
  });
}

nick_corr* add_nick_corr(std::string_view name) {
  std::lock_guard<std::mutex> lock(append_mutex);
  if (nick_corr* existing = find_nick_corr(name)) return existing;
  // Complete before it is linked: a concurrent walk never meets half a record.
  auto* rec = new nick_corr(stored_name(name));
  nick_corr* head = nick_corr_head.load(std::memory_order_acquire);
  if (head == nullptr) {
    nick_corr_head.store(rec, std::memory_order_release);
    return rec;
  }
  nick_corr* tail = head;
  while (nick_corr* next = tail->next.load(std::memory_order_acquire)) tail = next;
  tail->next.store(rec, std::memory_order_release);
  return rec;
}

void forget_shown_outputs(nick_corr* rec) {
  if (rec == nullptr) return;
  std::lock_guard<std::mutex> lock(rec->shown_mutex);
  rec->shown_pieces.clear();
  rec->line_count = 0;
}

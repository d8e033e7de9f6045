#include "dcc/dcc_registry.h"

#include <mutex>

#include "common/text.h"

namespace {
// The dialogs run on the main thread, but the registry is also read where a
// window list is built; one lock keeps every walk away from a record that
// is being unlinked.
std::mutex registry_mutex;
dcc_corr* dcc_corr_head = nullptr;
}  // namespace

dcc_corr* add_dcc_corr(std::string_view name, HWND hwnd) {
  auto* rec = new dcc_corr;
  rec->name.assign(cut_field(name));
  rec->hwnd = hwnd;
  std::lock_guard<std::mutex> lock(registry_mutex);
  dcc_corr** link = &dcc_corr_head;
  while (*link != nullptr) link = &(*link)->next;
  *link = rec;
  return rec;
}

int delete_dcc_corr(HWND hwnd) {
  dcc_corr* gone = nullptr;
  {
    std::lock_guard<std::mutex> lock(registry_mutex);
    for (dcc_corr** link = &dcc_corr_head; *link != nullptr; link = &(*link)->next) {
      if ((*link)->hwnd != hwnd) continue;
      gone = *link;
      *link = gone->next;
      break;
    }
  }
  delete gone;
  return gone != nullptr ? 1 : 0;
}

std::vector<DccEntry> dcc_corr_entries() {
  std::vector<DccEntry> entries;
  std::lock_guard<std::mutex> lock(registry_mutex);
  for (const dcc_corr* rec = dcc_corr_head; rec != nullptr; rec = rec->next) {
    if (rec->hwnd != 0) entries.push_back({rec->name, rec->hwnd});
  }
  return entries;
}

void reset_dcc_registry() {
  std::lock_guard<std::mutex> lock(registry_mutex);
  while (dcc_corr_head != nullptr) {
    dcc_corr* gone = dcc_corr_head;
    dcc_corr_head = gone->next;
    delete gone;
  }
}

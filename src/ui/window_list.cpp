#include "ui/window_list.h"

#include "conversation/registry.h"

Swp taskswp;

void display_next_window(HWND current) {
  nick_corr* head = nick_corr_head.load();
  nick_corr* start = find_hwnd_corr(current);
  if (head == nullptr) return;
  nick_corr* rec = start != nullptr ? start->next.load() : head;
  // One full round at most: the first open window after the current one.
  for (int guard = 0; guard < 100000; ++guard) {
    if (rec == nullptr) rec = head;
    if (rec == start) return;
    if (rec->hwnd != 0) {
      set_window_pos(rec->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE | SWP_ZORDER | SWP_ACTIVATE);
      return;
    }
    rec = rec->next.load();
  }
}

// The desktop's own task bar lists every top-level window; there is no
// separate switch list to maintain.
void add_to_tasklist(HWND, const char*) {}
void remove_from_tasklist(HWND) {}

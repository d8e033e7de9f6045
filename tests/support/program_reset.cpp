/*
 * Puts global state back to its defaults between tests: each global gets a fresh default value,
 * and the two mutex-guarded structures are cleared under their locks.
 */
#include "support/program_reset.h"

#include <mutex>

#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "irc/flood.h"
#include "irc/ignore.h"
#include "ui/window_list.h"

void reset_registry() {
  nick_corr_head.store(nullptr);
}

void reset_program_state() {
  window_handles = WindowHandles{};
  behaviour = BehaviourSettings{};
  appearance = Appearance{};
  taskswp = Swp{};
  TaskLstDlg = 0;
  flood_limits = FloodLimits{};
  reset_ctcp_flood();
  reset_ignore_list();
}

void reset_ctcp_flood() {
  std::lock_guard<std::mutex> lock(ctcp_flood_mutex);
  ctcp_flood_count = CtcpFloodCount{};
}

void reset_ignore_list() {
  std::lock_guard<std::mutex> lock(ignore_corr_mutex);
  // Unlinks each node before deleting it, so the head never points at freed memory.
  while (ignore_corr_head != nullptr) {
    ignore_corr* gone = ignore_corr_head;
    ignore_corr_head = gone->next;
    delete gone;
  }
}

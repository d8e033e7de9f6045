// The DCC registry: the DCC dialogs open at the moment (send/receive
// dialogs and status dialogs), in the order they registered, so the window
// list can offer them after the conversation windows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

struct dcc_corr {
  std::string name;  // "DCC - <nick>", at most 31 bytes
  HWND hwnd = 0;
  dcc_corr* next = nullptr;
};

// Appends a record for `hwnd` under `name` (cut to 31 bytes) and returns it.
// Never looks for an existing record of the same name or window.
dcc_corr* add_dcc_corr(std::string_view name, HWND hwnd);
// Removes and frees the first record of `hwnd`: 1, or 0 when there is none.
int delete_dcc_corr(HWND hwnd);

struct DccEntry {
  std::string name;
  HWND hwnd;
};
// The registered dialogs with a window, in registration order. The list is
// copied under its lock, so a reader never walks records being freed.
std::vector<DccEntry> dcc_corr_entries();
// Frees every record (tests start from an empty registry).
void reset_dcc_registry();

// The "Window List": every open window by name, and the keyboard shortcut
// that opens it and then steps through the conversation windows.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

// The open window list, 0 when none. Main thread only.
extern HWND TaskLstDlg;
// Where the window list opens: the stored task_list_window, or the place
// it had when the window positions were last saved. A zero size means no
// position is remembered and the template's applies.
extern Swp taskswp;

// Fills list box 617 of `dlg`: the conversation windows in registry order
// ("Quorvi" for the general window), then the DCC windows.
void add_tasklst_items(HWND dlg);
// Dialog procedure of the window list.
MRESULT TaskLstProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// The "Windows" command: closes an open list and opens a fresh one.
void open_window_list();
// Ctrl+Tab / Ctrl+X pressed in `hwnd`: opens the list when none is open;
// otherwise brings the next conversation window after hwnd's to the front,
// and after the last one closes the list and brings the general window.
void display_next_window(HWND hwnd);

// The desktop keeps a task-bar entry for every top-level window by itself;
// what the program adds is its own name and the desktop entry its windows
// belong to.
void add_to_tasklist(HWND hwnd, const char* title);
void remove_from_tasklist(HWND hwnd);

// The DCC windows the list offers after the conversations, in the order
// they opened. The DCC registry installs its source at start-up.
struct TaskListEntry {
  std::string name;
  HWND hwnd;
};
using TaskListSource = std::vector<TaskListEntry> (*)();
void set_tasklist_dcc_source(TaskListSource source);

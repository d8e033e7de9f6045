// The conversation font (the standard font dialog) and the colour dialog.
#pragma once

#include <string>

#include "platform/platform.h"

// One entry of the colour table: the name's string resource and the
// palette index it stands for (0: no colour chosen).
struct ColorName {
  int string_id;
  int index;
};
inline constexpr ColorName kColorTable[17] = {
    {50, -1}, {51, 1},  {52, 2},  {53, 3},  {54, 4},  {55, 5},  {56, 6},  {57, 8}, {58, 9},
    {59, 10}, {60, 11}, {61, 12}, {62, 13}, {63, 14}, {64, 15}, {65, -2}, {66, 0},
};

// Runs the font dialog owned by `owner`; an accepted font goes to every
// conversation, who-is-here and channel list window at once, the wrap
// widths follow the new character width, and both are stored.
void change_font(HWND owner);

MRESULT ColorDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Fills the three colour boxes; 1, or 0 after saying what went wrong.
int InitPresParamDemoDlg(HWND dlg);
// Takes the three choices, stores them and recolours the windows; 1.
int UpdatePresParamDemoDlg(HWND dlg);
// The "Colors" command: the colour dialog, modal, owned by the main window.
void open_color_dialog();

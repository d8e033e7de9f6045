// Shared figures and helpers of the in-memory backend.
#pragma once

#include "platform/core/core.h"

namespace pmem {

// The one font this backend knows: a character cell of 7 x 16 pixels.
constexpr int kCharWidth = 7;
constexpr int kCharHeight = 16;
constexpr int kListFrame = 2;

Swp view_position(const pcore::WinRec& rec);
void move_view(const pcore::WinRec& rec, const Swp& swp);
void minimize_view(const pcore::WinRec& rec, bool on);
void type_into(const pcore::WinRec& rec, int key);
// The control that holds the focus in a dialog, as set_focus or the first
// focusable control left it.
void set_focused(HWND dlg, HWND control);
HWND focused_control(HWND dlg);

}  // namespace pmem

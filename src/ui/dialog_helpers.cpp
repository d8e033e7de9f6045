#include "ui/dialog_helpers.h"

#include "common/text.h"
#include "conversation/program_state.h"

// The window manager builds each window's menu from the frame flags of its
// template (a dialog without a sizing border offers no size or maximise),
// so there is nothing left to remove here.
void SetSysMenu(HWND) {}

std::string conversation_font_text() {
  return strfmt("%i.%s", font_points.load(), font_face.get().c_str());
}

void SetFontnColor(HWND control) {
  set_control_font(control, conversation_font_text());
  if (const int fore = ulForeColor) set_control_color(control, PP_FOREGROUNDCOLORINDEX, fore);
  if (const int back = ulBackColor) set_control_color(control, PP_BACKGROUNDCOLORINDEX, back);
  if (const int frame = ulFrameColor)
    set_control_color(query_window(control, QW_PARENT), PP_BACKGROUNDCOLORINDEX, frame);
}

/*
 * Shows text in a moveable error box on the desktop and returns message_box's result.
 */
#include "conversation/display_message.h"

#include "platform/platform.h"

int DisplayMessage(std::string_view text) {
  return message_box(HWND_DESKTOP, text, "Quorvi Message", MB_OK | MB_ERROR | MB_MOVEABLE);
}

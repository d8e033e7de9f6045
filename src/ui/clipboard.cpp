/*
 * Copies text to the clipboard and reports 1. Reads clipboard text cut to 512 bytes, with
 * strip_mirc applied.
 */
#include "ui/clipboard.h"

#include "common/text.h"
#include "conversation/output.h"
#include "platform/platform.h"

int copy_to_clip(std::string_view text) {
  clipboard_set_text(text);
  return 1;
}

std::string copy_from_clip() {
  std::string text(cut_utf8(clipboard_text(), 512));
  strip_mirc(text);
  return text;
}

/*
 * Moves blank-separated stored lists in and out of combination boxes. insert_list_items splits a
 * string into items, and string_list_items joins the items back with blanks.
 */
#include "ui/list_items.h"

#include "common/text.h"
#include "ui/dialog_helpers.h"

void insert_list_items(HWND dlg, int id, const std::string& value) {
  std::size_t pos = 0;
  bool first = true;
  // An empty or all-blank value inserts nothing and leaves the entry text as it was.
  for (std::string_view item = next_word(value, pos); !item.empty(); item = next_word(value, pos)) {
    if (first) set_item_text(dlg, id, item);
    first = false;
    const auto index =
        send_item(dlg, id, LM_INSERTITEM, LIT_END, text_param(std::string(item).c_str()));
    // Items already inserted stay in the box after the error message.
    if (index == LIT_MEMERROR || index == LIT_ERROR) {
      DisplayMessage("list load error");
      return;
    }
  }
}

std::string string_list_items(HWND dlg, int id) {
  const HWND box = window_from_id(dlg, id);
  const auto count = static_cast<int>(send(box, LM_QUERYITEMCOUNT));
  std::string out;
  for (int i = 0; i < count; ++i) {
    // Each item is read up to 49 bytes. For items "a" and "b" the result is "a b "; the 512-byte
    // cut may drop the last blank.
    out += list_item_text(box, i, 49);
    out += ' ';
  }
  return std::string(cut_utf8(out, 512));
}

// The default handling of control messages, item texts, fonts and colours:
// what a control does, whichever backend draws it.
#include <algorithm>
#include <limits>

#include "platform/core/core.h"
#include "platform/core/core_text.h"

namespace pcore {
namespace {

// Indices are whole values (lists may hold more than 32767 lines, a
// channel list often does); anything past int is no index at all.
int index_param(MPARAM mp) {
  // A value outside the int range becomes -100, a negative index that every range check below
  // rejects.
  if (mp < std::numeric_limits<int>::min() || mp > std::numeric_limits<int>::max()) return -100;
  return static_cast<int>(mp);
}

bool is_entry(const WinRec& rec) {
  return rec.control_kind == ControlKind::Entry || rec.control_kind == ControlKind::Combo;
}

bool user_text_kind(ControlKind kind) {
  return kind == ControlKind::Entry || kind == ControlKind::Combo;
}

// Where a sorted insertion goes: after every item that sorts before it or
// equal to it, letter case ignored.
int sorted_position(const View& items, std::string_view text, bool ascending) {
  // This is a linear scan. Ascending, inserting "B" into "a","b","c" compares "a" (below), "b"
  // (equal) and "c" (above) and returns 2, so equal items stay before the new one.
  const int n = items.count();
  for (int i = 0; i < n; ++i) {
    const int c = compare_folded(items.item_text(i), text);
    if (ascending ? c > 0 : c < 0) return i;
  }
  return n;
}

MRESULT list_message(WinRec& rec, ULONG msg, MPARAM mp1, MPARAM mp2) {
  View& items = *rec.view;
  // count and in_range are taken once, before any change this message makes.
  const int count = items.count();
  const int index = index_param(mp1);
  const bool in_range = index >= 0 && index < count;
  std::string buffer;
  switch (msg) {
    case LM_QUERYITEMCOUNT:
      return count;
    case LM_INSERTITEM: {
      // A null text pointer inserts an empty line, and the text is turned into screen text first.
      const std::string_view text = screen_text(mp2 != 0 ? param_text(mp2) : "", buffer);
      int at = index;
      if (index == LIT_END) {
        at = count;
      } else if (index == LIT_SORTASCENDING || index == LIT_SORTDESCENDING) {
        at = sorted_position(items, text, index == LIT_SORTASCENDING);
      } else if (index < 0 || index > count) {
        return LIT_ERROR;
      }
      items.insert_item(at, text);
      return at;
    }
    case LM_DELETEITEM:
      if (in_range) items.remove_item(index);
      // The remaining count is returned whether or not a row was removed.
      return items.count();
    case LM_DELETEALL:
      items.clear_items();
      return MRESULT_TRUE;
    case LM_SETTOPINDEX:
      items.set_top_index(index);
      return MRESULT_TRUE;
    case LM_QUERYTOPINDEX:
      return count == 0 ? LIT_NONE : items.top_index();
    case LM_SELECTITEM: {
      // A combination box shows its picked item in its entry, and an
      // empty entry once nothing is picked.
      const bool combo = rec.control_kind == ControlKind::Combo;
      if (index == LIT_NONE) {
        items.unmark_all();
        if (combo) items.show_text("");
        return MRESULT_TRUE;
      }
      if (!in_range) return MRESULT_FALSE;
      const bool was_marked = items.item_marked(index);
      // A list without several selections holds one at most.
      if (mp2 != 0 && !(rec.style & CS_MULTISEL)) items.unmark_all();
      items.mark_item(index, mp2 != 0);
      if (combo && mp2 != 0) items.show_text(items.item_text(index));
      // The entry is emptied only when the row being unmarked had been the picked one.
      if (combo && mp2 == 0 && was_marked) items.show_text("");
      return MRESULT_TRUE;
    }
    case LM_QUERYSELECTION:
      // LIT_FIRST starts at row 0, and any other index starts after itself. An out-of-range -100
      // starts at -99, fails i >= 0 and gives LIT_NONE.
      for (int i = index == LIT_FIRST ? 0 : index + 1; i >= 0 && i < count; ++i) {
        if (items.item_marked(i)) return i;
      }
      return LIT_NONE;
    case LM_SETITEMTEXT:
      if (!in_range) return MRESULT_FALSE;
      items.set_item_text(index, screen_text(mp2 != 0 ? param_text(mp2) : "", buffer));
      return MRESULT_TRUE;
    case LM_QUERYITEMTEXTLENGTH:
      if (!in_range) return LIT_ERROR;
      // The length is in bytes of the stored screen text.
      return static_cast<MRESULT>(items.item_text(index).size());
    case LM_SETITEMHANDLE:
      if (!in_range) return MRESULT_FALSE;
      items.set_item_handle(index, mp2);
      return MRESULT_TRUE;
    case LM_QUERYITEMHANDLE:
      return in_range ? items.item_handle(index) : 0;
  }
  return 0;
}

RecPtr item_rec(HWND dlg, int id) {
  return control_rec(window_from_id(dlg, id));
}

RecPtr list_rec(HWND hwnd) {
  RecPtr rec = control_rec(hwnd);
  // Gives null for a control whose view holds no list, so callers need only test the pointer.
  return rec && rec->view->has_list() ? rec : nullptr;
}

}  // namespace

MRESULT control_message(WinRec& rec, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (!rec.view) return 0;
  // The range test treats every message numbered from LM_QUERYITEMCOUNT to LM_DELETEALL as a list
  // message.
  if (rec.view->has_list() && msg >= LM_QUERYITEMCOUNT && msg <= LM_DELETEALL)
    return list_message(rec, msg, mp1, mp2);
  switch (msg) {
    case EM_SETTEXTLIMIT:
      if (!is_entry(rec)) return MRESULT_FALSE;
      // Only the low 16 bits count: 70000 becomes 4464.
      rec.text_limit = std::max(0, static_cast<int>(mp1 & 0xFFFF));
      rec.view->set_text_limit(rec.text_limit);
      return MRESULT_TRUE;
    case EM_SETREADONLY:
      if (!is_entry(rec)) return MRESULT_FALSE;
      rec.view->set_read_only(mp1 != 0);
      return MRESULT_TRUE;
    case BM_SETCHECK:
      if (rec.control_kind != ControlKind::CheckBox) return MRESULT_FALSE;
      rec.view->set_checked(mp1 != 0);
      return MRESULT_TRUE;
    case BM_QUERYCHECK:
      // Controls other than check boxes always report unchecked.
      return rec.control_kind == ControlKind::CheckBox && rec.view->checked() ? 1 : 0;
  }
  return 0;
}

void set_control_text(WinRec& rec, std::string_view bytes) {
  if (!rec.view) return;
  switch (rec.control_kind) {
    case ControlKind::Entry:
    case ControlKind::Combo:
      // Entries show the text as one line, cut to text_limit characters. rec.text is not touched,
      // because control_text reads these kinds from the view.
      rec.view->show_text(cut_chars(join_lines(screen_copy(bytes)), rec.text_limit));
      break;
    // Bitmaps and list boxes keep no text, and control_text returns empty for them.
    case ControlKind::Bitmap:
    case ControlKind::ListBox:
      break;
    default:
      // rec.text is what control_text returns for these kinds.
      rec.text = screen_copy(bytes);
      rec.view->show_text(rec.text);
      break;
  }
}

std::string control_text(const WinRec& rec) {
  if (!rec.view) return {};
  if (user_text_kind(rec.control_kind)) return rec.view->typed_text();
  switch (rec.control_kind) {
    case ControlKind::Bitmap:
    case ControlKind::ListBox:
      return {};
    default:
      return rec.text;
  }
}

}  // namespace pcore

using namespace pcore;

void set_item_text(HWND dlg, int id, std::string_view text) {
  if (RecPtr rec = item_rec(dlg, id)) set_control_text(*rec, text);
}

std::string query_item_text(HWND dlg, int id, std::size_t max_bytes) {
  RecPtr rec = item_rec(dlg, id);
  // An unknown dialog or id gives an empty string. Otherwise the text is cut by cut_utf8 to
  // max_bytes.
  return rec ? cut_utf8(control_text(*rec), max_bytes) : std::string();
}

std::string list_item_text(HWND listbox, int index, std::size_t max_bytes) {
  RecPtr rec = list_rec(listbox);
  // An index outside the list gives an empty string, not an error.
  if (!rec || index < 0 || index >= rec->view->count()) return {};
  return cut_utf8(rec->view->item_text(index), max_bytes);
}

std::vector<std::string> list_items(HWND listbox) {
  std::vector<std::string> out;
  RecPtr rec = list_rec(listbox);
  if (!rec) return out;
  const int n = rec->view->count();
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.push_back(rec->view->item_text(i));
  return out;
}

int list_search_prefix(HWND listbox, std::string_view prefix, int start) {
  RecPtr rec = list_rec(listbox);
  if (!rec) return LIT_NONE;
  std::string buffer;
  // The prefix is turned into screen text so it compares like the stored items. A negative start
  // counts as 0.
  const std::string_view wanted = screen_text(prefix, buffer);
  const int n = rec->view->count();
  for (int i = std::max(0, start); i < n; ++i) {
    if (starts_with_folded(rec->view->item_text(i), wanted)) return i;
  }
  return LIT_NONE;
}

void set_control_font(HWND control, std::string_view font_text) {
  RecPtr rec = find_window(control);
  if (!rec || !rec->view) return;
  rec->view->apply_font(font_text);
  // The font text is kept only for windows with a view; query_control_font returns it, or empty if
  // none was set.
  rec->font_text = std::string(font_text);
}

std::string query_control_font(HWND control) {
  RecPtr rec = find_window(control);
  return rec ? rec->font_text : std::string();
}

void set_control_color(HWND control, int which, int colour_index) {
  RecPtr rec = find_window(control);
  // Accepted indexes are -2, -1 and 1 to 15. The colour is stored only if the backend could apply
  // it.
  if (!rec || !rec->view || colour_index == 0 || colour_index < -2 || colour_index > 15) return;
  if (which != PP_FOREGROUNDCOLORINDEX && which != PP_BACKGROUNDCOLORINDEX) return;
  if (!rec->view->apply_colour(which, colour_index)) return;
  rec->colour[which] = colour_index;
}

int query_control_color(HWND control, int which) {
  RecPtr rec = find_window(control);
  if (!rec || (which != PP_FOREGROUNDCOLORINDEX && which != PP_BACKGROUNDCOLORINDEX)) return 0;
  // An unknown window or any other attribute gives 0.
  return rec->colour[which];
}

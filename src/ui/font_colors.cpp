/*
 * Runs the conversation font and colour dialogs and spreads their results. A chosen font or colour
 * goes into the shared settings (font_points, font_face, avg_char_width, ulForeColor and the
 * others). It is then pushed to every list and entry field reached through the channel registry
 * and the channel list window, and written to the settings file. The colour dialog maps between
 * the localised colour names of kColorTable and their palette indexes.
 */
#include "ui/font_colors.h"

#include <atomic>
#include <string>
#include <vector>

#include "common/text.h"
#include "conversation/display_message.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "settings/settings_file.h"
#include "settings/settings_values.h"
#include "ui/dialog_helpers.h"

namespace {

// A colour name fits a 20-byte slot.
constexpr std::size_t kColorNameMax = 19;

// Every list and entry field that shows conversation text, with the
// conversation windows' own controls first.
template <typename Fn>
void for_each_text_control(Fn fn) {
  // The registry is walked lock-free through its atomic links; records are never unlinked here.
  for (nick_corr* rec = nick_corr_head.load(); rec != nullptr; rec = rec->next.load()) {
    if (const HWND chat = rec->hwnd; chat != 0) {
      fn(window_from_id(chat, kChatEntry));
      fn(window_from_id(chat, kChatList));
    }
    if (const HWND who = rec->who_hwnd; who != 0) fn(window_from_id(who, kListWindowList));
  }
  if (const HWND list = hwndListDlg; list != 0) fn(window_from_id(list, kListWindowList));
}

// "points.face" as the font dialog gives it back.
void take_font_text(const std::string& text) {
  // With no dot, the whole text is parsed as the point size and the face is left empty.
  const std::size_t dot = text.find('.');
  int points = font_points;
  // A size that is not a positive number keeps the present one; for "10.Helv.Bold" this sets 10
  // and, after the cut below, the face "Helv".
  if (parse_decimal_int(std::string_view(text).substr(0, dot), points) && points > 0)
    font_points = points;
  std::string_view face =
      dot == std::string::npos ? std::string_view() : std::string_view(text).substr(dot + 1);
  // The stored form ends the face at a dot.
  face = face.substr(0, face.find('.'));
  font_face.set(cut_field(face));
}

// The width every wrap divides by, as the font really draws: measured on a
// list that carries the font; the dialog's own figure when no window does.
int measured_char_width(int dialog_figure) {
  nick_corr* head = nick_corr_head.load();
  // The first record's conversation window is measured when it is open; otherwise the main chat
  // dialog is, and a zero result falls back to the font dialog's figure.
  const HWND chat = head != nullptr && head->hwnd != 0 ? head->hwnd.load() : hwndChatDlg.load();
  const int measured = chat != 0 ? query_avg_char_width(window_from_id(chat, kChatList)) : 0;
  return measured > 0 ? measured : dialog_figure;
}

// The list keeps table order, so names[i] belongs to kColorTable[i]. A missing string clears *ok,
// but every entry is still pushed, cut to 19 bytes.
std::vector<std::string> load_color_names(bool* ok) {
  std::vector<std::string> names;
  *ok = true;
  for (const ColorName& color : kColorTable) {
    std::string name = load_string(color.string_id);
    if (name.empty()) *ok = false;
    names.push_back(std::string(cut_utf8(name, kColorNameMax)));
  }
  return names;
}

// One colour box of the dialog: its control id, the setting it edits, the settings key it is
// stored under and the message shown when filling it fails.
struct ColorBox {
  int id;
  std::atomic<int>* color;
  const char* key;
  const char* load_error;
};
const ColorBox* color_boxes() {
  static const ColorBox boxes[3] = {
      {IDC_COLOR_FOREGROUND, &ulForeColor, "foreground_color", "Couldn't load Foreground colors"},
      {IDC_COLOR_BACKGROUND, &ulBackColor, "backround_color", "Couldn't load Backround colors"},
      {IDC_COLOR_FRAME, &ulFrameColor, "frame_color", "Couldn't load Backround colors"},
  };
  return boxes;
}

}  // namespace

void change_font(HWND owner) {
  std::string font_text = conversation_font_text();
  int dialog_width = avg_char_width;
  // font_dialog edits font_text in place and reports its own character width in dialog_width;
  // anything but OK leaves the font unchanged.
  if (font_dialog(owner, font_text, &dialog_width) != DID_OK) return;
  take_font_text(font_text);
  const std::string applied = conversation_font_text();

  for_each_text_control([&](HWND control) { set_control_font(control, applied); });
  const int width = measured_char_width(dialog_width);
  // A zero width, from neither a measurement nor the dialog, keeps the stored width.
  if (width > 0) avg_char_width = width;

  // Each conversation window lays itself out again at its present size,
  // which also gives it the wrap width of the new font.
  for (nick_corr* rec = nick_corr_head.load(); rec != nullptr; rec = rec->next.load()) {
    if (const HWND chat = rec->hwnd; chat != 0) {
      const Swp now = query_window_pos(chat);
      send(chat, WM_SIZE, now.cx, now.cy);
    }
  }

  // The trailing dot ends the face, which take_font_text reads back by cutting at the next dot.
  write_ini_batch({{"default_font", strfmt("%i.%s.", font_points.load(), font_face.get().c_str())},
                   {"AvgCharWidth", strfmt("%i", avg_char_width.load())}});
}

int InitPresParamDemoDlg(HWND dlg) {
  bool loaded = false;
  const std::vector<std::string> names = load_color_names(&loaded);
  if (!loaded) {
    DisplayMessage("Couldn't load color table");
    return 0;
  }
  const ColorBox* boxes = color_boxes();
  for (int b = 0; b < 3; ++b) {
    const ColorBox& box = boxes[b];
    std::string shown;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The box sorts its items, so its order need not follow the table; later lookups go by name,
      // not by position.
      const auto at =
          send_item(dlg, box.id, LM_INSERTITEM, LIT_SORTASCENDING, text_param(names[i].c_str()));
      if (at == LIT_MEMERROR || at == LIT_ERROR) {
        DisplayMessage(box.load_error);
        return 0;
      }
      // The name whose palette index equals the present setting becomes the shown text.
      if (kColorTable[i].index == box.color->load()) shown = names[i];
    }
    // A colour that is none of the names leaves the field empty.
    set_item_text(dlg, box.id, shown);
  }
  return 1;
}

int UpdatePresParamDemoDlg(HWND dlg) {
  bool loaded = false;
  const std::vector<std::string> names = load_color_names(&loaded);
  const ColorBox* boxes = color_boxes();
  std::vector<IniSetting> stored;
  for (int b = 0; b < 3; ++b) {
    const ColorBox& box = boxes[b];
    // An empty box, or text matching no name, leaves that colour and its key untouched.
    const std::string text(cut_utf8(query_item_text(dlg, box.id), kColorNameMax));
    if (text.empty()) continue;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] != text) continue;
      *box.color = kColorTable[i].index;
      stored.push_back({box.key, strfmt("%i", kColorTable[i].index)});
      break;
    }
  }
  // The colours are written together in one batch; SetFontnColor then applies them, skipping any
  // that are 0.
  write_ini_batch(stored);
  for_each_text_control(SetFontnColor);
  return 1;
}

MRESULT ColorDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      SetSysMenu(hwnd);
      // A failed fill has already shown its message; the dialog closes with 0.
      if (InitPresParamDemoDlg(hwnd) == 0) dismiss_dialog(hwnd, 0);
      return 0;
    case WM_COMMAND:
      if (short1(mp1) == CMD_OK) {
        // OK applies and stores the choices but keeps the dialog open; only Cancel closes it.
        UpdatePresParamDemoDlg(hwnd);
      } else if (short1(mp1) == CMD_CANCEL) {
        dismiss_dialog(hwnd, 1);
      }
      return 0;
    default:
      return default_proc(hwnd, msg, mp1, mp2);
  }
}

void open_color_dialog() {
  dialog_box(hwndFrame, ColorDlgProc, dialog_template(DLG_COLORS));
}

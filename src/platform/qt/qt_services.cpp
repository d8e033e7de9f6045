// Message boxes, the standard font and file dialogs and the clipboard, as
// the desktop shows them.
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>

#include "platform/qt/qt_internal.h"

namespace {

using namespace qtp;

// Turns the program's message-box style bits into a Qt message box, and maps the button that was
// pressed back to the program's answer id. It also wraps Qt's font, open-file and clipboard
// facilities behind the program's own calls. Fonts cross this boundary as text through
// font_from_text and font_to_text. Each dialog is parented to the widget behind the owner handle.
QMessageBox::Icon icon_for(ULONG style) {
  switch (style & 0x00F0) {
    case MB_QUERY:
      return QMessageBox::Question;
    case MB_WARNING:
      return QMessageBox::Warning;
    case MB_INFORMATION:
      return QMessageBox::Information;
    case MB_ERROR:
      return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

int message_box_of(HWND owner, std::string_view text, std::string_view caption, ULONG style) {
  QMessageBox box(icon_for(style), to_qt(caption), to_qt(text), QMessageBox::NoButton,
                  owner_widget(owner));
  // The low bits pick the button set. Any value other than the two pairs checked here, zero
  // included, falls back to a lone OK.
  const ULONG buttons = style & 0x000F;
  struct Choice {
    QMessageBox::StandardButton button;
    int id;
  };
  std::vector<Choice> choices;
  if (buttons == MB_YESNO) {
    choices = {{QMessageBox::Yes, MBID_YES}, {QMessageBox::No, MBID_NO}};
  } else if (buttons == MB_OKCANCEL) {
    choices = {{QMessageBox::Ok, MBID_OK}, {QMessageBox::Cancel, MBID_CANCEL}};
  } else {
    choices = {{QMessageBox::Ok, MBID_OK}};
  }
  for (const Choice& c : choices) box.addButton(c.button);
  // The first choice, Yes or OK, is the one Enter takes.
  box.setDefaultButton(choices.front().button);
  // Closing the box answers with its last button (No, Cancel or OK).
  box.setEscapeButton(choices.back().button);
  box.exec();
  for (const Choice& c : choices) {
    if (box.clickedButton() == box.button(c.button)) return c.id;
  }
  // If no listed button was clicked, the box still answers with the last choice, the same answer
  // Escape gives.
  return choices.back().id;
}

}  // namespace

namespace pback {

int show_message_box(HWND owner, std::string_view text, std::string_view caption, ULONG style) {
  return message_box_of(owner, text, caption, style);
}

int show_font_dialog(HWND owner, std::string& font_text, int* avg_char_width) {
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, font_from_text(font_text), owner_widget(owner));
  // A cancelled dialog leaves font_text and the width untouched.
  if (!ok) return DID_CANCEL;
  font_text = font_to_text(chosen);
  if (avg_char_width != nullptr) *avg_char_width = QFontMetrics(chosen).averageCharWidth();
  return DID_OK;
}

std::optional<std::string> show_file_dialog(HWND owner, std::string_view title,
                                            std::string_view initial_path) {
  const QString path =
      QFileDialog::getOpenFileName(owner_widget(owner), to_qt(title), to_qt(initial_path));
  // Qt gives an empty path when the user cancels, and that is reported as no value.
  if (path.isEmpty()) return std::nullopt;
  return from_qt(path);
}

void put_clipboard(std::string_view utf8) {
  QGuiApplication::clipboard()->setText(to_qt(utf8));
}

std::string read_clipboard() {
  return from_qt(QGuiApplication::clipboard()->text());
}

}  // namespace pback

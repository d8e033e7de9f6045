// Message boxes, the standard font and file dialogs, the clipboard, and the
// hooks through which tests answer them.
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>

#include "platform/qt_internal.h"

namespace {

using namespace qtp;

// Hooks are set and called on the main thread only.
std::function<int(const MessageBoxRequest&)> message_box_hook;
std::function<void(HWND, int)> dialog_hook;
std::function<int(int, const std::vector<int>&)> popup_hook;
std::function<int(std::string&, int*)> font_dialog_hook;
std::function<std::optional<std::string>(std::string_view)> file_dialog_hook;

QMessageBox::Icon icon_for(ULONG style) {
  // Only the bits under this mask choose the icon; a value there that matches none of the four
  // cases, zero included, gives a box without an icon.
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

int show_message_box(HWND owner, std::string_view text, std::string_view caption, ULONG style) {
  QMessageBox box(icon_for(style), to_qt(caption), to_qt(text), QMessageBox::NoButton,
                  owner_widget(owner));
  // Only the low bits choose the buttons: MB_YESNO and MB_OKCANCEL give two, and any other value
  // gives a single OK.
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
  // The first choice (Yes or OK) is the default, so Enter gives MBID_YES or MBID_OK.
  box.setDefaultButton(choices.front().button);
  // Closing the box answers with its last button (No, Cancel or OK).
  box.setEscapeButton(choices.back().button);
  box.exec();
  // The clicked button is matched back to its id. If none matches, the last choice's id is
  // returned, the same answer that closing the box gives.
  for (const Choice& c : choices) {
    if (box.clickedButton() == box.button(c.button)) return c.id;
  }
  return choices.back().id;
}

}  // namespace

namespace qtp {

void dialog_hook_call(HWND dlg, int template_id) {
  if (dialog_hook) dialog_hook(dlg, template_id);
}

int popup_hook_call(int menu_id, const std::vector<int>& checked, bool* hooked) {
  *hooked = static_cast<bool>(popup_hook);
  return popup_hook ? popup_hook(menu_id, checked) : 0;
}

}  // namespace qtp

int message_box(HWND owner, std::string_view text, std::string_view caption, ULONG style) {
  // Off the main thread the same call is repeated on the main thread. result keeps MBID_ERROR
  // unless that call assigns it.
  if (!on_main_thread()) {
    int result = MBID_ERROR;
    run_on_main([&] { result = message_box(owner, text, caption, style); });
    return result;
  }
  // The hook is tried before the readiness check, so tests get answers even when no platform is
  // set up.
  if (message_box_hook) {
    return message_box_hook(
        MessageBoxRequest{owner, std::string(text), std::string(caption), style});
  }
  if (!platform_ready_internal()) return MBID_ERROR;
  return show_message_box(owner, text, caption, style);
}

int font_dialog(HWND owner, std::string& font_text, int* avg_char_width) {
  if (!on_main_thread()) {
    int result = DID_CANCEL;
    run_on_main([&] { result = font_dialog(owner, font_text, avg_char_width); });
    return result;
  }
  // The hook may rewrite font_text and the width itself, the same as the real dialog does.
  if (font_dialog_hook) return font_dialog_hook(font_text, avg_char_width);
  if (!platform_ready_internal()) return DID_CANCEL;
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, font_from_text(font_text), owner_widget(owner));
  // On cancel, font_text and *avg_char_width are left as they were.
  if (!ok) return DID_CANCEL;
  font_text = font_to_text(chosen);
  if (avg_char_width != nullptr) *avg_char_width = QFontMetrics(chosen).averageCharWidth();
  return DID_OK;
}

std::optional<std::string> file_dialog(HWND owner, std::string_view title,
                                       std::string_view initial_path) {
  if (!on_main_thread()) {
    std::optional<std::string> result;
    run_on_main([&] { result = file_dialog(owner, title, initial_path); });
    return result;
  }
  // The hook sees only initial_path, not the owner or the title.
  if (file_dialog_hook) return file_dialog_hook(initial_path);
  if (!platform_ready_internal()) return std::nullopt;
  const QString path =
      QFileDialog::getOpenFileName(owner_widget(owner), to_qt(title), to_qt(initial_path));
  // The dialog's empty path means it was cancelled, so it becomes nullopt rather than an empty
  // string.
  if (path.isEmpty()) return std::nullopt;
  return from_qt(path);
}

void clipboard_set_text(std::string_view text) {
  if (!on_main_thread()) {
    // text is captured by reference, so it must stay valid until the main thread has used it.
    run_on_main([&] { clipboard_set_text(text); });
    return;
  }
  if (!platform_ready_internal()) return;
  QGuiApplication::clipboard()->setText(to_qt(text));
}

std::string clipboard_text() {
  if (!on_main_thread()) {
    std::string result;
    run_on_main([&] { result = clipboard_text(); });
    return result;
  }
  // An empty string is returned both when the platform is not ready and when the clipboard holds
  // no text.
  if (!platform_ready_internal()) return {};
  return from_qt(QGuiApplication::clipboard()->text());
}

// Passing an empty function removes the hook, because every call site tests the function before
// calling it.
void set_message_box_hook(std::function<int(const MessageBoxRequest&)> hook) {
  message_box_hook = std::move(hook);
}
void set_dialog_hook(std::function<void(HWND dlg, int template_id)> hook) {
  dialog_hook = std::move(hook);
}
void set_popup_hook(std::function<int(int menu_id, const std::vector<int>& checked)> hook) {
  popup_hook = std::move(hook);
}
void set_font_dialog_hook(std::function<int(std::string& font_text, int* avg)> hook) {
  font_dialog_hook = std::move(hook);
}
void set_file_dialog_hook(std::function<std::optional<std::string>(std::string_view)> hook) {
  file_dialog_hook = std::move(hook);
}

// Message boxes, the standard font and file dialogs, popup menus and the
// clipboard: each is answered on the main thread, by a test's hook when one
// is set, else by the backend.
#include <mutex>

#include "platform/core/core.h"
#include "platform/core/core_text.h"

namespace pcore {
namespace {

// Hooks are set by tests between runs and read by the main thread; the
// lock keeps a worker's box (answered on the main thread) consistent too.
std::mutex hooks_mutex;
std::function<int(const MessageBoxRequest&)> message_box_hook;
std::function<void(HWND, int)> dialog_hook;
std::function<int(int, const std::vector<int>&)> popup_hook;
std::function<int(std::string&, int*)> font_dialog_hook;
std::function<std::optional<std::string>(std::string_view)> file_dialog_hook;

// Copies the hook under the lock so it can be called after the lock is released; a hook may then
// call a set_*_hook function without deadlocking.
template <typename T>
T copy_of(const T& hook) {
  std::lock_guard lock(hooks_mutex);
  return hook;
}

template <typename T>
void replace(T& hook, T value) {
  std::lock_guard lock(hooks_mutex);
  hook = std::move(value);
}

}  // namespace

// *hooked reports whether a hook was set, because 0 is also a possible answer from a hook.
int call_message_box_hook(const MessageBoxRequest& request, bool* hooked) {
  const auto hook = copy_of(message_box_hook);
  *hooked = static_cast<bool>(hook);
  return hook ? hook(request) : 0;
}

void call_dialog_hook(HWND dlg, int template_id) {
  if (const auto hook = copy_of(dialog_hook)) hook(dlg, template_id);
}

int call_popup_hook(int menu_id, const std::vector<int>& checked, bool* hooked) {
  const auto hook = copy_of(popup_hook);
  *hooked = static_cast<bool>(hook);
  return hook ? hook(menu_id, checked) : 0;
}

}  // namespace pcore

using namespace pcore;

int message_box(HWND owner, std::string_view text, std::string_view caption, ULONG style) {
  if (!on_main_thread()) {
    // Stays MBID_ERROR if run_on_main() could not hand the call to the main thread.
    int result = MBID_ERROR;
    run_on_main([&] { result = message_box(owner, text, caption, style); });
    return result;
  }
  bool hooked = false;
  const int answer = call_message_box_hook(
      MessageBoxRequest{owner, std::string(text), std::string(caption), style}, &hooked);
  // A hook answers even before the platform is ready.
  if (hooked) return answer;
  if (!platform_ready()) return MBID_ERROR;
  return pback::show_message_box(owner, screen_copy(text), screen_copy(caption), style);
}

int font_dialog(HWND owner, std::string& font_text, int* avg_char_width) {
  if (!on_main_thread()) {
    // Stays DID_CANCEL if the call never runs on the main thread.
    int result = DID_CANCEL;
    run_on_main([&] { result = font_dialog(owner, font_text, avg_char_width); });
    return result;
  }
  // The hook may change font_text and *avg_char_width in place, like the backend dialog.
  if (const auto hook = copy_of(font_dialog_hook)) return hook(font_text, avg_char_width);
  if (!platform_ready()) return DID_CANCEL;
  return pback::show_font_dialog(owner, font_text, avg_char_width);
}

std::optional<std::string> file_dialog(HWND owner, std::string_view title,
                                       std::string_view initial_path) {
  if (!on_main_thread()) {
    std::optional<std::string> result;
    run_on_main([&] { result = file_dialog(owner, title, initial_path); });
    return result;
  }
  // The hook receives only the initial path; the title is not passed to it.
  if (const auto hook = copy_of(file_dialog_hook)) return hook(initial_path);
  if (!platform_ready()) return std::nullopt;
  return pback::show_file_dialog(owner, screen_copy(title), initial_path);
}

void popup_menu(HWND owner, const MenuTemplate& menu, int x, int y,
                const std::vector<int>& checked) {
  // Not moved to the main thread here, unlike the other services; the owner must still be
  // registered.
  if (!window_alive(owner)) return;
  bool hooked = false;
  const int choice = call_popup_hook(menu.id, checked, &hooked);
  if (hooked) {
    // A hook's choice of 0 means nothing was picked, and no command is posted.
    if (choice != 0) post(owner, WM_COMMAND, choice, CMDSRC_MENU);
    return;
  }
  // Like the original call, this returns at once; the choice arrives later.
  pback::show_popup_menu(owner, menu, x, y, checked);
}

// The clipboard holds screen text; reading it gives UTF-8 back.
void clipboard_set_text(std::string_view text) {
  if (!on_main_thread()) {
    run_on_main([&] { clipboard_set_text(text); });
    return;
  }
  if (!platform_ready()) return;
  // Text is converted to screen text before the backend stores it.
  pback::put_clipboard(screen_copy(text));
}

std::string clipboard_text() {
  if (!on_main_thread()) {
    std::string result;
    run_on_main([&] { result = clipboard_text(); });
    return result;
  }
  if (!platform_ready()) return {};
  // Returns an empty string, without asking the backend, when the platform is not ready.
  return pback::read_clipboard();
}

void set_message_box_hook(std::function<int(const MessageBoxRequest&)> hook) {
  replace(message_box_hook, std::move(hook));
}
void set_dialog_hook(std::function<void(HWND dlg, int template_id)> hook) {
  replace(dialog_hook, std::move(hook));
}
void set_popup_hook(std::function<int(int menu_id, const std::vector<int>& checked)> hook) {
  replace(popup_hook, std::move(hook));
}
void set_font_dialog_hook(std::function<int(std::string& font_text, int* avg)> hook) {
  replace(font_dialog_hook, std::move(hook));
}
void set_file_dialog_hook(std::function<std::optional<std::string>(std::string_view)> hook) {
  replace(file_dialog_hook, std::move(hook));
}

// The output text path: colour-code stripping, wrapping at the window's
// width and the cuts that must never split a UTF-8 sequence, into a
// conversation window's list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/text.h"
#include "conversation/output.h"
#include "conversation/registry.h"
#include "fuzz_support.h"
#include "resources/ids.h"

namespace {

nick_corr* g_rec = nullptr;
HWND g_list = 0;

MRESULT window_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return default_proc(hwnd, msg, mp1, mp2);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz_enter_ram_dir();
  fuzz_start_platform(argc, argv);
  DialogTemplate tmpl{1, "#os2", 0, 0, 300, 200, FCF_TITLEBAR, {}};
  tmpl.controls.push_back(ControlTemplate{ControlKind::ListBox, kChatList, "", 0, 0, 300, 200});
  const HWND dlg = load_dialog(0, window_proc, tmpl);
  add_nick_corr("");
  g_rec = add_nick_corr("#os2");
  g_rec->hwnd = dlg;
  g_list = window_from_id(dlg, kChatList);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || g_list == 0) return 0;
  // The first byte is the wrap width, the widths below 3 included.
  const int width = data[0];
  g_rec->wrap_width = width;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string stripped = text;
  strip_mirc(stripped);
  if (stripped.size() > text.size()) std::abort();

  send(g_list, LM_DELETEALL);
  {
    std::lock_guard<std::mutex> lock(g_rec->shown_mutex);
    g_rec->shown_pieces.clear();
  }
  print_user_msg(0, g_rec, std::move(text));
  if (width >= 3) {
    // Each piece holds at most width - 2 characters as the user sees them.
    for (const std::string& item : list_items(g_list)) {
      if (utf8_length(item) > static_cast<std::size_t>(width - 2)) std::abort();
    }
  }
  process_events();
  return 0;
}

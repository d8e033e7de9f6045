// The platform API without a window system: windows and controls are plain
// records in memory, posted messages wait in one queue that the calling
// thread drains. Fuzz targets link this instead of the Qt backend, so a run
// costs what the protocol code costs and nothing more. Sockets, threads,
// the clock and the REXX service come from the same sources as in the
// program.
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/utf8.h"

namespace {

// Figures of the one font this backend knows: a character cell of 7 x 16
// pixels, so a dialog unit is 7/4 pixels across and 2 up.
constexpr int kCharWidth = 7;
// With du_y this gives 16/8, so two pixels per vertical dialog unit.
constexpr int kCharHeight = 16;
// query_sys_value reports this fixed screen, whatever the host has.
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
// The same border is reported for both the horizontal and vertical sizing border.
constexpr int kBorder = 4;
// query_menu_bar_height reports this only for a dialog that set_menu_bar has marked; every other
// window reports 0.
constexpr int kMenuBarHeight = 20;
// A list box line loses its frame, a scroll bar and both text margins.
constexpr int kListFrame = 2;
constexpr int kScrollBar = 16;
constexpr int kTextMargins = 4;
// Counted in characters by cut_chars. It applies to entries and combos whose template gives no
// positive limit.
constexpr int kDefaultTextLimit = 32;
// process_events(0) drains the queue; a procedure that posts to itself on
// every message would otherwise keep it busy forever.
constexpr int kDrainLimit = 100000;

// Object windows have only a procedure. Dialogs own controls. Controls have no procedure and are
// answered by control_message.
enum class Kind { Object, Dialog, Control };

// One line of a list box or combo. handle is whatever the caller stored with LM_SETITEMHANDLE; it
// stays 0 until then.
struct Item {
  std::string text;
  MPARAM handle = 0;
  bool selected = false;
};

// One record serves every kind of window, and each kind uses only the fields under its own
// heading. Records are shared, so a holder such as dialog_box can still read ended and result
// after the record has left g_windows.
struct Rec {
  HWND hwnd = 0;
  Kind kind = Kind::Object;
  WindowProc proc = nullptr;
  HWND owner = 0;
  std::string text;  // title of a window, text of a control
  // Kept in pixels, already converted from the dialog units of the template.
  Swp swp;

  // Dialogs.
  int template_id = 0;
  // controls maps template ids to handles for window_from_id. control_order keeps template order
  // and is the list unregister_window walks to drop the controls along with their dialog.
  std::unordered_map<int, HWND> controls;
  std::vector<HWND> control_order;
  // 0 means the template marked no default button, and simulate_key then falls back to DID_OK.
  int default_button_id = 0;
  bool modal = false;
  // Set by dismiss_dialog or destroy_window; the loop in dialog_box runs until it is true.
  bool ended = false;
  MRESULT result = 0;
  bool menu_bar = false;

  // Controls.
  HWND dialog = 0;
  int control_id = 0;
  ControlKind control_kind = ControlKind::Static;
  std::uint32_t style = 0;
  int text_limit = kDefaultTextLimit;
  bool read_only = false;
  bool checked = false;
  std::vector<Item> items;
  // The list messages keep this within 0 to count - 1, and at 0 for an empty list.
  int top_index = 0;

  std::string font_text;
  // Colour indices set by set_control_color. query_control_color reports 0 until one has been set.
  int colour[3] = {0, 0, 0};
};
using RecPtr = std::shared_ptr<Rec>;

// A message is either a task, a quit request or a window message; handle tests them in that order.
struct Message {
  HWND hwnd = 0;
  ULONG msg = 0;
  MPARAM mp1 = 0;
  MPARAM mp2 = 0;
  // The message owns its text, so the text survives the queue. The pointer made from it in handle
  // is valid only while that message is handled.
  bool has_text = false;
  std::string text;
  // Work a worker thread hands to the main thread (send, run_on_main).
  std::function<void()> task;
};

// Set by platform_init and cleared by platform_shutdown.
std::atomic<bool> g_ready{false};
// Until platform_init runs, this holds the id of no thread, so on_main_thread is false everywhere.
std::atomic<std::thread::id> g_main_thread{};

// Records are written on the main thread only; other threads read the
// fields fixed before a record is registered, under this lock.
std::mutex g_windows_mutex;
std::unordered_map<HWND, RecPtr> g_windows;
// Handles only grow and platform_shutdown does not reset them, so a handle is not handed out twice
// and 0 stays free to mean none.
HWND g_next_handle = 0x100;
// Always a dialog handle or 0. set_focus records a control's dialog in place of the control.
HWND g_focus = 0;

std::mutex g_queue_mutex;
std::condition_variable g_queue_wake;
std::deque<Message> g_queue;
// Set when WM_QUIT is handled. run_message_loop stops on it and clears it, so a later loop can run
// again.
bool g_quit_pending = false;

std::mutex g_hooks_mutex;
// The hooks are copied out under g_hooks_mutex and called after it is released, so a hook may
// itself set hooks or post messages.
std::function<int(const MessageBoxRequest&)> g_message_box_hook;
std::function<void(HWND, int)> g_dialog_hook;
std::function<int(int, const std::vector<int>&)> g_popup_hook;
std::function<int(std::string&, int*)> g_font_hook;
std::function<std::optional<std::string>(std::string_view)> g_file_hook;

// Plain globals with no lock, set and read in memory only.
std::string g_clipboard;
std::string g_display_name;
std::string g_desktop_id;

// Handle 0 returns null without taking the lock. The shared pointer keeps the record alive after
// the lock is released, even if another call unregisters it.
RecPtr find_window(HWND hwnd) {
  if (hwnd == 0) return nullptr;
  std::lock_guard<std::mutex> lock(g_windows_mutex);
  const auto it = g_windows.find(hwnd);
  return it == g_windows.end() ? nullptr : it->second;
}

HWND register_window(const RecPtr& rec) {
  std::lock_guard<std::mutex> lock(g_windows_mutex);
  rec->hwnd = g_next_handle++;
  g_windows.emplace(rec->hwnd, rec);
  return rec->hwnd;
}

// Removes the window and every control listed in control_order, and clears focus if it pointed
// here. The Rec itself lives on while anyone holds a pointer to it.
void unregister_window(const RecPtr& rec) {
  std::lock_guard<std::mutex> lock(g_windows_mutex);
  for (HWND control : rec->control_order) g_windows.erase(control);
  g_windows.erase(rec->hwnd);
  if (g_focus == rec->hwnd) g_focus = 0;
}

// --- text as the screen shows it -------------------------------------------

// What the Qt backend shows for bytes, read back as UTF-8: valid sequences
// stay, every other byte is its Latin-1 character.
std::string screen_text(std::string_view bytes) {
  // A byte that starts no valid sequence is written as two bytes. For a lone 0xE9: 0xC0 | (0xE9 >>
  // 6) = 0xC3 and 0x80 | (0xE9 & 0x3F) = 0xA9, giving C3 A9.
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t len = utf8_sequence(bytes, i);
    if (len == 0) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

// Counts every byte that is not a continuation byte (10xxxxxx); for valid UTF-8 that is the number
// of characters.
std::size_t char_count(std::string_view utf8) {
  std::size_t n = 0;
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// At most max_bytes bytes of UTF-8 text, never splitting a sequence.
std::string cut_text(std::string text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // Steps back from max_bytes while the byte there continues a sequence. For "aé" (61 C3 A9) cut
  // to 2, text[2] is A9, so end becomes 1 and the result is "a".
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// Counts lead bytes and cuts just before the one that would exceed the limit; a negative limit
// acts as 0 and gives an empty string. For "héllo" with 2, the third character starts at byte 3,
// so "hé" remains.
std::string cut_chars(std::string text, int max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 &&
        ++chars > static_cast<std::size_t>(std::max(0, max_chars))) {
      text.resize(i);
      break;
    }
  }
  return text;
}

// One line: CR LF, LF and CR each become one blank.
std::string join_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += ' ';
      // A CR LF pair is taken as one break, so "a\r\nb" becomes "a b" and not "a  b".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string without_mnemonic(std::string_view text) {
  // Every '~' byte is dropped, including a doubled "~~".
  std::string out;
  for (const char c : text) {
    if (c != '~') out += c;
  }
  return out;
}

// --- controls --------------------------------------------------------------

int index_param(MPARAM mp) {
  // A value outside int maps to -100 instead of being cut down by the cast, so a huge mp1 cannot
  // wrap into a valid index.
  if (mp < std::numeric_limits<int>::min() || mp > std::numeric_limits<int>::max()) return -100;
  return static_cast<int>(mp);
}

bool has_list(const Rec& rec) {
  return rec.control_kind == ControlKind::ListBox || rec.control_kind == ControlKind::Combo;
}

MRESULT list_message(Rec& rec, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto& items = rec.items;
  const int count = static_cast<int>(items.size());
  const int index = index_param(mp1);
  // Worked out once for every message that takes an item index in mp1.
  const bool in_range = index >= 0 && index < count;
  switch (msg) {
    case LM_QUERYITEMCOUNT:
      return count;
    case LM_INSERTITEM: {
      // Items are stored as screen text, so sorting and searching compare the same bytes that are
      // shown.
      std::string text = screen_text(mp2 != 0 ? param_text(mp2) : "");
      int at = index;
      // LIT_END appends. The sort values insert before the first item that sorts after the new
      // text, so equal items go after existing ones. Any other negative index, or one past count,
      // gives LIT_ERROR; index == count appends.
      if (index == LIT_END) {
        at = count;
      } else if (index == LIT_SORTASCENDING || index == LIT_SORTDESCENDING) {
        const bool ascending = index == LIT_SORTASCENDING;
        at = count;
        for (int i = 0; i < count; ++i) {
          // strcasecmp folds ASCII letters only; other UTF-8 bytes compare by value.
          const int c = strcasecmp(items[static_cast<std::size_t>(i)].text.c_str(), text.c_str());
          if (ascending ? c > 0 : c < 0) {
            at = i;
            break;
          }
        }
      } else if (index < 0 || index > count) {
        return LIT_ERROR;
      }
      items.insert(items.begin() + at, Item{std::move(text), 0, false});
      return at;
    }
    case LM_DELETEITEM:
      // An index out of range deletes nothing but still returns the count. The top index then
      // moves back onto the last item that remains.
      if (in_range) items.erase(items.begin() + index);
      if (rec.top_index >= static_cast<int>(items.size())) {
        rec.top_index = std::max(0, static_cast<int>(items.size()) - 1);
      }
      return static_cast<MRESULT>(items.size());
    case LM_DELETEALL:
      items.clear();
      rec.top_index = 0;
      return MRESULT_TRUE;
    case LM_SETTOPINDEX:
      // An index that is out of range, LIT values included, is clamped onto the list; an empty
      // list gives 0.
      rec.top_index = std::clamp(index, 0, std::max(0, count - 1));
      return MRESULT_TRUE;
    case LM_QUERYTOPINDEX:
      return count == 0 ? LIT_NONE : rec.top_index;
    case LM_SELECTITEM: {
      // LIT_NONE clears every selection. A nonzero mp2 selects the item and, in a list without
      // CS_MULTISEL, first clears the others. A zero mp2 deselects just that item.
      if (index == LIT_NONE) {
        for (auto& item : items) item.selected = false;
        return MRESULT_TRUE;
      }
      if (!in_range) return MRESULT_FALSE;
      if (mp2 != 0 && !(rec.style & CS_MULTISEL)) {
        for (auto& item : items) item.selected = false;
      }
      items[static_cast<std::size_t>(index)].selected = mp2 != 0;
      return MRESULT_TRUE;
    }
    case LM_QUERYSELECTION:
      // LIT_FIRST starts at item 0; any other index starts just after it, so feeding back each
      // result walks through every selected item. When no later item is selected, the answer is
      // LIT_NONE.
      for (int i = index == LIT_FIRST ? 0 : index + 1; i >= 0 && i < count; ++i) {
        if (items[static_cast<std::size_t>(i)].selected) return i;
      }
      return LIT_NONE;
    case LM_SETITEMTEXT:
      if (!in_range) return MRESULT_FALSE;
      items[static_cast<std::size_t>(index)].text = screen_text(mp2 != 0 ? param_text(mp2) : "");
      return MRESULT_TRUE;
    case LM_QUERYITEMTEXTLENGTH:
      if (!in_range) return LIT_ERROR;
      // The length is in bytes of the stored UTF-8, not in characters.
      return static_cast<MRESULT>(items[static_cast<std::size_t>(index)].text.size());
    case LM_SETITEMHANDLE:
      if (!in_range) return MRESULT_FALSE;
      items[static_cast<std::size_t>(index)].handle = mp2;
      return MRESULT_TRUE;
    case LM_QUERYITEMHANDLE:
      return in_range ? items[static_cast<std::size_t>(index)].handle : 0;
  }
  // Messages not handled above return 0.
  return 0;
}

// Entries and combos keep one line cut to text_limit characters. Bitmaps and list boxes ignore
// text. Every other kind stores the full screen text.
void set_control_text(Rec& rec, std::string_view text) {
  switch (rec.control_kind) {
    case ControlKind::Entry:
    case ControlKind::Combo:
      rec.text = cut_chars(join_lines(screen_text(text)), rec.text_limit);
      break;
    case ControlKind::Bitmap:
    case ControlKind::ListBox:
      break;
    default:
      rec.text = screen_text(text);
      break;
  }
}

// Button, check box and group box text is returned without its '~' marks; bitmaps and list boxes
// return empty text.
std::string control_text(const Rec& rec) {
  switch (rec.control_kind) {
    case ControlKind::Button:
    case ControlKind::CheckBox:
    case ControlKind::GroupBox:
      return without_mnemonic(rec.text);
    case ControlKind::Bitmap:
    case ControlKind::ListBox:
      return {};
    default:
      return rec.text;
  }
}

MRESULT control_message(Rec& rec, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Only messages numbered from LM_QUERYITEMCOUNT through LM_DELETEALL go to list handling, and
  // only for list boxes and combos.
  if (has_list(rec) && msg >= LM_QUERYITEMCOUNT && msg <= LM_DELETEALL) {
    return list_message(rec, msg, mp1, mp2);
  }
  const bool entry =
      rec.control_kind == ControlKind::Entry || rec.control_kind == ControlKind::Combo;
  switch (msg) {
    case EM_SETTEXTLIMIT:
      if (!entry) return MRESULT_FALSE;
      // The limit is taken from the low 16 bits of mp1, and text already present is cut to it at
      // once.
      rec.text_limit = std::max(0, static_cast<int>(mp1 & 0xFFFF));
      rec.text = cut_chars(std::move(rec.text), rec.text_limit);
      return MRESULT_TRUE;
    case EM_SETREADONLY:
      if (!entry) return MRESULT_FALSE;
      rec.read_only = mp1 != 0;
      return MRESULT_TRUE;
    case BM_SETCHECK:
      if (rec.control_kind != ControlKind::CheckBox) return MRESULT_FALSE;
      rec.checked = mp1 != 0;
      return MRESULT_TRUE;
    case BM_QUERYCHECK:
      // Any control other than a check box reports unchecked.
      return rec.control_kind == ControlKind::CheckBox && rec.checked ? 1 : 0;
  }
  return 0;
}

// Calls a window's procedure, or a control's own handling. No exception
// leaves a procedure.
MRESULT deliver(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // A message for a handle that is gone returns 0.
  RecPtr rec = find_window(hwnd);
  if (!rec) return 0;
  try {
    // Controls never reach a procedure; their state changes only through control_message.
    if (rec->kind == Kind::Control) return control_message(*rec, msg, mp1, mp2);
    return rec->proc != nullptr ? rec->proc(hwnd, msg, mp1, mp2)
                                : default_proc(hwnd, msg, mp1, mp2);
  } catch (...) {
    return 0;
  }
}

// --- the queue -----------------------------------------------------------------

void enqueue(Message m) {
  {
    // The queue is FIFO. The wake-up comes after the lock is released, so a woken waiter can take
    // the lock at once.
    std::lock_guard<std::mutex> lock(g_queue_mutex);
    g_queue.push_back(std::move(m));
  }
  g_queue_wake.notify_all();
}

bool take(Message* out) {
  // Takes the oldest message; on an empty queue it returns false and leaves out unchanged.
  std::lock_guard<std::mutex> lock(g_queue_mutex);
  if (g_queue.empty()) return false;
  *out = std::move(g_queue.front());
  g_queue.pop_front();
  return true;
}

void wait_for_message(std::chrono::steady_clock::time_point until) {
  std::unique_lock<std::mutex> lock(g_queue_mutex);
  // Returns once a message waits or the deadline passes; the predicate guards against spurious
  // wake-ups.
  g_queue_wake.wait_until(lock, until, [] { return !g_queue.empty(); });
}

void handle(Message& m) {
  // A task runs on this thread in place of any window message. WM_QUIT only raises the flag and
  // reaches no procedure.
  if (m.task) {
    m.task();
    return;
  }
  if (m.msg == WM_QUIT) {
    g_quit_pending = true;
    return;
  }
  deliver(m.hwnd, m.msg, m.mp1, m.has_text ? text_param(m.text.c_str()) : m.mp2);
}

// Handles what is queued; false when the queue was empty.
bool handle_one() {
  // Takes and handles one message; returns false only when the queue was empty.
  Message m;
  if (!take(&m)) return false;
  handle(m);
  return true;
}

// --- dialogs -------------------------------------------------------------------

int du_x(int units) {
  // Four horizontal units make one 7-pixel cell, with integer division: 10 units give 70 / 4 = 17
  // pixels.
  return units * kCharWidth / 4;
}
int du_y(int units) {
  // Eight vertical units make one 16-pixel cell: 10 units give 20 pixels.
  return units * kCharHeight / 8;
}

// The dialog is registered before its controls so each control can store the dialog's handle.
// Every control text goes through set_control_text, so limits apply from the start. If several
// buttons carry CS_DEFAULT, the last one wins. The new dialog takes focus.
RecPtr build_dialog(HWND owner, WindowProc proc, const DialogTemplate& tmpl, bool modal) {
  auto rec = std::make_shared<Rec>();
  rec->kind = Kind::Dialog;
  rec->proc = proc;
  rec->owner = owner;
  rec->text = tmpl.title;
  rec->template_id = tmpl.id;
  rec->modal = modal;
  rec->swp = Swp{du_x(tmpl.x), du_y(tmpl.y), du_x(tmpl.cx), du_y(tmpl.cy), false};
  const HWND dlg = register_window(rec);
  for (const ControlTemplate& ct : tmpl.controls) {
    auto control = std::make_shared<Rec>();
    control->kind = Kind::Control;
    control->dialog = dlg;
    control->control_id = ct.id;
    control->control_kind = ct.kind;
    control->style = ct.style;
    control->text_limit = ct.text_limit > 0 ? ct.text_limit : kDefaultTextLimit;
    control->swp = Swp{du_x(ct.x), du_y(ct.y), du_x(ct.cx), du_y(ct.cy), false};
    set_control_text(*control, ct.text);
    const HWND h = register_window(control);
    if ((ct.style & CS_DEFAULT) && ct.kind == ControlKind::Button) rec->default_button_id = ct.id;
    // The controls map is written under the windows lock because window_from_id reads it under the
    // same lock from any thread.
    std::lock_guard<std::mutex> lock(g_windows_mutex);
    rec->controls.emplace(ct.id, h);
    rec->control_order.push_back(h);
  }
  {
    std::lock_guard<std::mutex> lock(g_windows_mutex);
    g_focus = dlg;
  }
  return rec;
}

void announce_dialog(const RecPtr& rec, MPARAM create_param) {
  // The procedure may destroy the dialog while it handles WM_INITDLG, so the hook is called only
  // if the dialog is still registered.
  deliver(rec->hwnd, WM_INITDLG, 0, create_param);
  std::function<void(HWND, int)> hook;
  {
    std::lock_guard<std::mutex> lock(g_hooks_mutex);
    hook = g_dialog_hook;
  }
  if (hook && find_window(rec->hwnd)) hook(rec->hwnd, rec->template_id);
}

// Copies a hook under the lock so it can be called after the lock is released.
template <typename T>
T hook_copy(const T& hook) {
  std::lock_guard<std::mutex> lock(g_hooks_mutex);
  return hook;
}

}  // namespace

// --- start, loop, end -------------------------------------------------------------

bool platform_init(int&, char**, bool) {
  // The arguments are ignored. The calling thread becomes the main thread for on_main_thread, send
  // and run_on_main.
  g_main_thread = std::this_thread::get_id();
  g_ready = true;
  return true;
}

bool platform_ready() {
  return g_ready.load();
}

void platform_shutdown() {
  {
    // Drops every record and every queued message, tasks included, and clears the quit flag.
    std::lock_guard<std::mutex> lock(g_windows_mutex);
    g_windows.clear();
    g_focus = 0;
  }
  std::lock_guard<std::mutex> lock(g_queue_mutex);
  g_queue.clear();
  g_quit_pending = false;
  g_ready = false;
}

int run_message_loop() {
  // Handles one message at a time. When the queue is empty it waits up to a second and checks
  // again. It ends only after a WM_QUIT has been handled.
  while (!g_quit_pending) {
    if (!handle_one()) wait_for_message(std::chrono::steady_clock::now() + std::chrono::seconds(1));
  }
  g_quit_pending = false;
  return 0;
}

void post_quit() {
  Message m;
  m.msg = WM_QUIT;
  enqueue(std::move(m));
}

void process_events(int ms) {
  // A call from another thread does nothing. First the queue is drained up to kDrainLimit
  // messages, then messages are handled as they arrive until ms has passed. With ms 0 the end has
  // already passed, so only the drain runs.
  if (!on_main_thread()) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (int handled = 0; handled < kDrainLimit && handle_one(); ++handled) {
  }
  while (std::chrono::steady_clock::now() < end) {
    wait_for_message(end);
    while (handle_one()) {
    }
  }
}

bool process_events_until(const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    const auto now = std::chrono::steady_clock::now();
    // At the deadline the answer is done() itself, so a condition met in the last step still
    // counts.
    if (now >= end) return done();
    // Only the main thread handles messages here; any other thread just waits for done to turn
    // true.
    if (on_main_thread()) {
      while (handle_one() && !done()) {
      }
      if (done()) return true;
    }
    // Waits at most a millisecond, so a condition changed outside the queue is noticed quickly.
    wait_for_message(std::min(end, now + std::chrono::milliseconds(1)));
  }
  return true;
}

bool on_main_thread() {
  return std::this_thread::get_id() == g_main_thread.load();
}

// --- windows ----------------------------------------------------------------------

HWND create_object_window(WindowProc proc, std::string_view title) {
  // An object window has no controls; default_proc turns its WM_CLOSE into a quit.
  auto rec = std::make_shared<Rec>();
  rec->kind = Kind::Object;
  rec->proc = proc;
  rec->text = std::string(title);
  return register_window(rec);
}

HWND load_dialog(HWND owner, WindowProc proc, const DialogTemplate& tmpl, MPARAM create_param) {
  RecPtr rec = build_dialog(owner, proc, tmpl, false);
  announce_dialog(rec, create_param);
  // Returns 0 when the procedure destroyed the dialog during WM_INITDLG.
  return find_window(rec->hwnd) ? rec->hwnd : 0;
}

// Without a user, a modal dialog that nothing ends when its messages have
// run out is cancelled, as a user walking away would leave it.
MRESULT dialog_box(HWND owner, WindowProc proc, const DialogTemplate& tmpl, MPARAM create_param) {
  // Messages for every window are handled inside this loop, not only the dialog's. If the owner is
  // destroyed meanwhile, the dialog is removed and the result is 0.
  RecPtr rec = build_dialog(owner, proc, tmpl, true);
  announce_dialog(rec, create_param);
  while (!rec->ended) {
    if (owner != 0 && !is_window(owner)) {
      unregister_window(rec);
      return 0;
    }
    if (!handle_one()) {
      unregister_window(rec);
      return DID_CANCEL;
    }
  }
  // The result set by dismiss_dialog is still readable because rec holds the record after it is
  // unregistered.
  return rec->result;
}

void dismiss_dialog(HWND dlg, MRESULT result) {
  RecPtr rec = find_window(dlg);
  if (!rec || rec->kind != Kind::Dialog) return;
  // ended and result are set before unregistering, so dialog_box, holding its own pointer, sees
  // them.
  rec->ended = true;
  rec->result = result;
  unregister_window(rec);
}

void destroy_window(HWND hwnd) {
  RecPtr rec = find_window(hwnd);
  if (!rec) return;
  // A control loses only its own entry. The dialog's controls map keeps the id, which
  // window_from_id then rejects by checking g_windows.
  if (rec->kind == Kind::Control) {
    std::lock_guard<std::mutex> lock(g_windows_mutex);
    g_windows.erase(hwnd);
    return;
  }
  rec->ended = true;
  unregister_window(rec);
}

bool is_window(HWND hwnd) {
  return find_window(hwnd) != nullptr;
}

int dialog_template_id(HWND hwnd) {
  RecPtr rec = find_window(hwnd);
  return rec && rec->kind == Kind::Dialog ? rec->template_id : 0;
}

MRESULT default_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  RecPtr rec = find_window(hwnd);
  if (!rec) return 0;
  switch (rec->kind) {
    case Kind::Control:
      return control_message(*rec, msg, mp1, mp2);
    case Kind::Dialog:
      // WM_CLOSE on a dialog becomes a queued DID_CANCEL command. Any WM_COMMAND ends the dialog
      // with short1 of mp1 as its result.
      if (msg == WM_CLOSE) post(hwnd, WM_COMMAND, DID_CANCEL, CMDSRC_OTHER);
      if (msg == WM_COMMAND) dismiss_dialog(hwnd, short1(mp1));
      return 0;
    case Kind::Object:
      // WM_CLOSE on an object window posts a quit request.
      if (msg == WM_CLOSE) post(hwnd, WM_QUIT);
      return 0;
  }
  return 0;
}

HWND window_from_id(HWND dlg, int id) {
  std::lock_guard<std::mutex> lock(g_windows_mutex);
  const auto it = g_windows.find(dlg);
  if (it == g_windows.end()) return 0;
  const auto c = it->second->controls.find(id);
  // An id whose control was destroyed is reported as 0.
  if (c == it->second->controls.end() || g_windows.count(c->second) == 0) return 0;
  return c->second;
}

HWND query_window(HWND hwnd, int which) {
  RecPtr rec = find_window(hwnd);
  if (!rec) return 0;
  // For a control the answer is its dialog, whatever which asks for. For QW_OWNER it is the owner
  // while that still exists, and for anything else it is HWND_DESKTOP.
  if (rec->kind == Kind::Control) return rec->dialog;
  if (which == QW_OWNER) return is_window(rec->owner) ? rec->owner : 0;
  return HWND_DESKTOP;
}

HWND query_focus_dialog() {
  std::lock_guard<std::mutex> lock(g_windows_mutex);
  return g_focus;
}

void set_focus(HWND hwnd) {
  RecPtr rec = find_window(hwnd);
  if (!rec) return;
  std::lock_guard<std::mutex> lock(g_windows_mutex);
  // Object windows never take focus; a control gives focus to its dialog.
  if (rec->kind == Kind::Dialog) g_focus = hwnd;
  if (rec->kind == Kind::Control) g_focus = rec->dialog;
}

void set_window_text(HWND hwnd, std::string_view text) {
  RecPtr rec = find_window(hwnd);
  if (!rec) return;
  if (rec->kind == Kind::Control) {
    set_control_text(*rec, text);
  } else {
    // Dialogs and object windows store their text without a length limit.
    rec->text = screen_text(text);
  }
}

std::string query_window_text(HWND hwnd) {
  RecPtr rec = find_window(hwnd);
  if (!rec) return {};
  return rec->kind == Kind::Control ? control_text(*rec) : rec->text;
}

// The insert-behind handle is ignored. Sizes below zero become 0, so cx -5 is stored as 0.
bool set_window_pos(HWND hwnd, HWND, int x, int y, int cx, int cy, ULONG flags) {
  RecPtr rec = find_window(hwnd);
  if (!rec) return false;
  const Swp old = rec->swp;
  if (flags & SWP_MOVE) {
    rec->swp.x = x;
    rec->swp.y = y;
  }
  if (flags & SWP_SIZE) {
    rec->swp.cx = std::max(0, cx);
    rec->swp.cy = std::max(0, cy);
  }
  if (flags & SWP_MINIMIZE) rec->swp.minimized = true;
  if (flags & SWP_RESTORE) rec->swp.minimized = false;
  if (flags & SWP_ACTIVATE) set_focus(hwnd);
  // WM_SIZE is delivered at once and only to dialogs whose size really changed; position changes
  // send nothing.
  if (rec->kind == Kind::Dialog && (old.cx != rec->swp.cx || old.cy != rec->swp.cy)) {
    deliver(hwnd, WM_SIZE, rec->swp.cx, rec->swp.cy);
  }
  return true;
}

Swp query_window_pos(HWND hwnd) {
  RecPtr rec = find_window(hwnd);
  return rec ? rec->swp : Swp{};
}

int query_sys_value(int which) {
  switch (which) {
    case SV_CXSIZEBORDER:
    case SV_CYSIZEBORDER:
      return kBorder;
    case SV_CXSCREEN:
      return kScreenWidth;
    case SV_CYSCREEN:
      return kScreenHeight;
  }
  // Any other value is reported as 0.
  return 0;
}

void set_menu_bar(HWND dlg, const MenuTemplate&) {
  RecPtr rec = find_window(dlg);
  // The menu content is ignored; only the menu bar height depends on this mark.
  if (rec && rec->kind == Kind::Dialog) rec->menu_bar = true;
}

int query_menu_bar_height(HWND dlg) {
  RecPtr rec = find_window(dlg);
  return rec && rec->menu_bar ? kMenuBarHeight : 0;
}

void popup_menu(HWND owner, const MenuTemplate& menu, int, int, const std::vector<int>& checked) {
  const auto hook = hook_copy(g_popup_hook);
  if (!hook) return;
  // The position is ignored. The hook chooses the command, and 0 means the menu was dismissed
  // without a choice.
  const int command = hook(menu.id, checked);
  if (command != 0) post(owner, WM_COMMAND, command, CMDSRC_MENU);
}

// --- messages between threads ------------------------------------------------------

bool post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // WM_QUIT goes to the queue for any handle, 0 included. Other messages need a live window; one
  // destroyed later is dropped at delivery, where deliver finds no record.
  if (msg == WM_QUIT) {
    post_quit();
    return true;
  }
  if (!is_window(hwnd)) return false;
  Message m;
  m.hwnd = hwnd;
  m.msg = msg;
  m.mp1 = mp1;
  m.mp2 = mp2;
  enqueue(std::move(m));
  return true;
}

bool post_text(HWND hwnd, ULONG msg, MPARAM mp1, std::string text) {
  // The string is moved into the message, so the caller's buffer may go away before the message is
  // handled.
  if (!is_window(hwnd)) return false;
  Message m;
  m.hwnd = hwnd;
  m.msg = msg;
  m.mp1 = mp1;
  m.has_text = true;
  m.text = std::move(text);
  enqueue(std::move(m));
  return true;
}

MRESULT send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // On the main thread the message is delivered at once. Any other thread queues it as a task and
  // blocks until the main thread has run it.
  if (on_main_thread()) return deliver(hwnd, msg, mp1, mp2);
  if (!is_window(hwnd)) return 0;
  MRESULT result = 0;
  run_on_main([&] { result = deliver(hwnd, msg, mp1, mp2); });
  return result;
}

MRESULT send_text(HWND hwnd, ULONG msg, MPARAM mp1, std::string_view text) {
  // The copy keeps the text pointer valid until send returns, including the wait for the main
  // thread.
  const std::string copy(text);
  return send(hwnd, msg, mp1, text_param(copy.c_str()));
}

MRESULT send_item(HWND dlg, int id, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const HWND control = window_from_id(dlg, id);
  return control != 0 ? send(control, msg, mp1, mp2) : 0;
}

void run_on_main(const std::function<void()>& fn) {
  if (on_main_thread()) {
    fn();
    return;
  }
  // The task captures fn by reference, which holds because this thread waits on the future before
  // returning. Exceptions from fn are swallowed, so set_value always runs and the waiter always
  // wakes.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  Message m;
  m.task = [&fn, done] {
    try {
      fn();
    } catch (...) {
    }
    done->set_value();
  };
  enqueue(std::move(m));
  finished.wait();
}

// --- controls ---------------------------------------------------------------------

void set_item_text(HWND dlg, int id, std::string_view text) {
  RecPtr rec = find_window(window_from_id(dlg, id));
  if (rec) set_control_text(*rec, text);
}

std::string query_item_text(HWND dlg, int id, std::size_t max_bytes) {
  RecPtr rec = find_window(window_from_id(dlg, id));
  // The text is cut at max_bytes without splitting a character.
  return rec ? cut_text(control_text(*rec), max_bytes) : std::string();
}

std::string list_item_text(HWND listbox, int index, std::size_t max_bytes) {
  RecPtr rec = find_window(listbox);
  // Any control with items answers, and an index out of range gives empty text.
  if (!rec || rec->kind != Kind::Control || index < 0 ||
      index >= static_cast<int>(rec->items.size())) {
    return {};
  }
  return cut_text(rec->items[static_cast<std::size_t>(index)].text, max_bytes);
}

std::vector<std::string> list_items(HWND listbox) {
  std::vector<std::string> out;
  RecPtr rec = find_window(listbox);
  if (!rec || rec->kind != Kind::Control) return out;
  for (const Item& item : rec->items) out.push_back(item.text);
  return out;
}

int list_search_prefix(HWND listbox, std::string_view prefix, int start) {
  RecPtr rec = find_window(listbox);
  if (!rec || rec->kind != Kind::Control) return LIT_NONE;
  // The prefix is turned into screen text first, so it compares against the same bytes as the
  // stored items. strncasecmp folds ASCII letters only, and a negative start counts as 0.
  const std::string wanted = screen_text(prefix);
  for (int i = std::max(0, start); i < static_cast<int>(rec->items.size()); ++i) {
    const std::string& text = rec->items[static_cast<std::size_t>(i)].text;
    if (text.size() >= wanted.size() &&
        strncasecmp(text.c_str(), wanted.c_str(), wanted.size()) == 0) {
      return i;
    }
  }
  return LIT_NONE;
}

void set_control_font(HWND control, std::string_view font_text) {
  RecPtr rec = find_window(control);
  if (rec) rec->font_text = std::string(font_text);
}

void set_control_color(HWND control, int which, int colour_index) {
  RecPtr rec = find_window(control);
  // Only indices -2 through 15 are stored, and 0 is refused.
  if (!rec || colour_index == 0 || colour_index < -2 || colour_index > 15) return;
  if (which != PP_FOREGROUNDCOLORINDEX && which != PP_BACKGROUNDCOLORINDEX) return;
  rec->colour[which] = colour_index;
}

std::string query_control_font(HWND control) {
  RecPtr rec = find_window(control);
  return rec ? rec->font_text : std::string();
}

int query_control_color(HWND control, int which) {
  RecPtr rec = find_window(control);
  if (!rec || (which != PP_FOREGROUNDCOLORINDEX && which != PP_BACKGROUNDCOLORINDEX)) return 0;
  return rec->colour[which];
}

int font_average_char_width(std::string_view) {
  // With one font, every font description gives the same width.
  return kCharWidth;
}

int query_list_text_width(HWND list) {
  RecPtr rec = find_window(list);
  if (!rec || rec->kind != Kind::Control || rec->control_kind != ControlKind::ListBox) return 0;
  // A list 200 pixels wide leaves 200 - 4 - 16 - 8 = 172 pixels for text, which
  // query_list_text_chars turns into 172 / 7 = 24 characters.
  return std::max(0, rec->swp.cx - 2 * kListFrame - kScrollBar - 2 * kTextMargins);
}

int query_avg_char_width(HWND control) {
  return find_window(control) ? kCharWidth : 0;
}

int query_list_text_chars(HWND list) {
  const int avg = query_avg_char_width(list);
  return avg > 0 ? query_list_text_width(list) / avg : 0;
}

int query_text_width(HWND control, std::string_view text) {
  if (!find_window(control)) return 0;
  // Counting after screen_text makes a stray byte one character: "a" followed by 0xE9 is 2
  // characters, so 14 pixels.
  return static_cast<int>(char_count(screen_text(text))) * kCharWidth;
}

// --- dialog services ----------------------------------------------------------------

// Without a hook a box is answered the careful way: OK where that is the
// only button, otherwise Cancel or No.
int message_box(HWND owner, std::string_view text, std::string_view caption, ULONG style) {
  // A hook is always called on the main thread. Without one, MB_YESNO answers MBID_NO, MB_OKCANCEL
  // answers MBID_CANCEL and any other style answers MBID_OK.
  const auto hook = hook_copy(g_message_box_hook);
  if (hook) {
    int result = MBID_OK;
    run_on_main([&] {
      result = hook(MessageBoxRequest{owner, std::string(text), std::string(caption), style});
    });
    return result;
  }
  if (style & MB_YESNO) return MBID_NO;
  if (style & MB_OKCANCEL) return MBID_CANCEL;
  return MBID_OK;
}

int font_dialog(HWND, std::string& font_text, int* avg_char_width) {
  const auto hook = hook_copy(g_font_hook);
  // Without a hook the dialog is cancelled and font_text is left as it was.
  return hook ? hook(font_text, avg_char_width) : DID_CANCEL;
}

std::optional<std::string> file_dialog(HWND, std::string_view, std::string_view initial_path) {
  const auto hook = hook_copy(g_file_hook);
  // Without a hook no file is chosen.
  return hook ? hook(initial_path) : std::nullopt;
}

void clipboard_set_text(std::string_view text) {
  g_clipboard = std::string(text);
}

std::string clipboard_text() {
  return g_clipboard;
}

void set_program_entry(std::string_view display_name, std::string_view desktop_id) {
  g_display_name = std::string(display_name);
  g_desktop_id = std::string(desktop_id);
}

std::string program_display_name() {
  return g_display_name;
}

std::string program_desktop_id() {
  return g_desktop_id;
}

// --- test hooks ----------------------------------------------------------------------

void set_message_box_hook(std::function<int(const MessageBoxRequest&)> hook) {
  std::lock_guard<std::mutex> lock(g_hooks_mutex);
  g_message_box_hook = std::move(hook);
}

void set_dialog_hook(std::function<void(HWND dlg, int template_id)> hook) {
  std::lock_guard<std::mutex> lock(g_hooks_mutex);
  g_dialog_hook = std::move(hook);
}

void set_popup_hook(std::function<int(int menu_id, const std::vector<int>& checked)> hook) {
  std::lock_guard<std::mutex> lock(g_hooks_mutex);
  g_popup_hook = std::move(hook);
}

void set_font_dialog_hook(std::function<int(std::string& font_text, int* avg)> hook) {
  std::lock_guard<std::mutex> lock(g_hooks_mutex);
  g_font_hook = std::move(hook);
}

void set_file_dialog_hook(std::function<std::optional<std::string>(std::string_view)> hook) {
  std::lock_guard<std::mutex> lock(g_hooks_mutex);
  g_file_hook = std::move(hook);
}

// The dialog sees the key first; Enter and Esc left to the dialog become
// its default command and Cancel.
bool simulate_key(HWND dlg, ULONG kc_flags, int key) {
  // The dialog's WM_TRANSLATEACCEL is delivered at once, and any answer other than MRESULT_FALSE
  // means the key was used. Enter then becomes the default button's command or DID_OK, and Esc
  // becomes DID_CANCEL. Other keys are dropped, but the result is still true.
  RecPtr rec = find_window(dlg);
  if (!rec || rec->kind != Kind::Dialog) return false;
  if (deliver(dlg, WM_TRANSLATEACCEL, static_cast<MPARAM>(kc_flags), key) != MRESULT_FALSE) {
    return true;
  }
  if (key == '\r' || key == '\n') {
    post(dlg, WM_COMMAND, rec->default_button_id != 0 ? rec->default_button_id : DID_OK,
         CMDSRC_PUSHBUTTON);
  } else if (key == 0x1B) {
    post(dlg, WM_COMMAND, DID_CANCEL, CMDSRC_ACCELERATOR);
  }
  return true;
}

bool simulate_close(HWND dlg) {
  RecPtr rec = find_window(dlg);
  if (!rec || rec->kind != Kind::Dialog) return false;
  // WM_CLOSE is delivered at once. Under default_proc a dialog then receives a queued DID_CANCEL
  // command.
  deliver(dlg, WM_CLOSE, 0, 0);
  return true;
}

bool menu_bar_open(HWND) {
  // No menu is ever open in this backend.
  return false;
}

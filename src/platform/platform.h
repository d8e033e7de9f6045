// The platform layer: the only interface between the program and the window
// system, threads, clocks, sound and sockets. Everything above src/platform/
// is written against this header and never sees a Qt, POSIX-socket or ALSA
// type. The model is the one the program was designed for: numbered windows,
// window procedures, numbered messages, dialogs built from templates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/templates.h"

// ---------------------------------------------------------------------------
// Handles and messages
// ---------------------------------------------------------------------------

// A window handle is a small opaque number; 0 names no window. Handles are
// never reused in one run, and any call on a handle that no longer names a
// window does nothing and returns 0.
using HWND = std::uint32_t;
using ULONG = std::uint32_t;
using MPARAM = std::intptr_t;
using MRESULT = std::intptr_t;

// A window procedure: (window, message id, mp1, mp2) -> result. For messages
// that carry a text (posted or sent with post_text/send_text, list box
// inserts, ...) mp2 is a `const char*` to a NUL-terminated copy that the layer
// owns for the duration of the call.
using WindowProc = MRESULT (*)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

constexpr HWND HWND_DESKTOP = 0;
constexpr HWND HWND_TOP = 3;  // z-order argument of set_window_pos

constexpr MRESULT MRESULT_TRUE = 1;
constexpr MRESULT MRESULT_FALSE = 0;

inline MPARAM text_param(const char* text) {
  return reinterpret_cast<MPARAM>(text);
}
inline const char* param_text(MPARAM mp) {
  return reinterpret_cast<const char*>(mp);
}
inline int short1(MPARAM mp) {
  return static_cast<int>(static_cast<std::uint16_t>(mp & 0xFFFF));
}
inline int short2(MPARAM mp) {
  return static_cast<int>(static_cast<std::uint16_t>((mp >> 16) & 0xFFFF));
}
inline MPARAM make_long(int low, int high) {
  return static_cast<MPARAM>((static_cast<std::uint32_t>(high & 0xFFFF) << 16) |
                             static_cast<std::uint32_t>(low & 0xFFFF));
}

// Window messages delivered to window procedures.
enum : ULONG {
  WM_NULL = 0x0000,
  // A dialog has been built from its template; mp2 is the create parameter.
  WM_INITDLG = 0x003B,
  // A command: mp1 low word = command id (menu item, button, 1 for Enter via
  // the default button, 2 for Esc); mp2 low word = source (CMDSRC_*).
  WM_COMMAND = 0x0020,
  // The user asked to close the window (title-bar close, Alt+F4).
  WM_CLOSE = 0x0029,
  // Ends run_message_loop when posted to any window (or with post_quit).
  WM_QUIT = 0x002A,
  // A control notification: mp1 low word = control id, high word = code
  // (LN_ENTER for a double click or Enter in a list box, LN_SELECT).
  WM_CONTROL = 0x0030,
  // The window has been resized by the user or by set_window_pos:
  // mp1 = new frame width, mp2 = new frame height, in pixels. Sent after the
  // window system has applied the new size.
  WM_SIZE = 0x0007,
  // A key press, before the dialog handles it: mp1 = KC_* flags, mp2 = the
  // key code (an ASCII character, or one of the KEY_* codes below). Return
  // MRESULT_TRUE to consume the key.
  WM_TRANSLATEACCEL = 0x002F,
  // Right mouse button: mp1 = x | (y << 16), window coordinates with the
  // origin at the lower-left corner of the window. Shift+F10 and the Menu
  // key, unless the procedure consumes them as WM_TRANSLATEACCEL, arrive
  // the same way, at the centre of the control holding the focus (of the
  // window when none does).
  WM_BUTTON2DOWN = 0x0074,
  // Left double click anywhere in the window (also reported for list boxes
  // as WM_CONTROL LN_ENTER to the dialog).
  WM_BUTTON1DBLCLK = 0x0073,
};

// First number free for application-defined messages.
constexpr ULONG WM_USER = 0x1000;

enum : int { CMDSRC_PUSHBUTTON = 1, CMDSRC_MENU = 2, CMDSRC_ACCELERATOR = 3, CMDSRC_OTHER = 0 };
enum : int { DID_OK = 1, DID_CANCEL = 2 };
enum : int { LN_SELECT = 1, LN_ENTER = 5 };

// Key flags and codes of WM_TRANSLATEACCEL. Ctrl+letter arrives as the
// letter itself (upper or lower case as typed) with KC_CTRL.
enum : ULONG { KC_SHIFT = 0x08, KC_CTRL = 0x10, KC_ALT = 0x20, KC_KEYUP = 0x40 };
enum : int {
  KEY_TAB = 0x09,
  KEY_F3 = 0x2200,            // function key F3
  KEY_F10 = 0x2900,           // F10: unless consumed, opens the menu bar
  KEY_MENU = 0x2A00,          // the Menu key: unless consumed, as Shift+F10
  KEY_CTRL_UP = 0x8DE0,       // Ctrl+Up
  KEY_CTRL_DOWN = 0x91E0,     // Ctrl+Down
  KEY_CTRL_INSERT = 0x92E0,   // Ctrl+Insert
  KEY_SHIFT_INSERT = 0x52E0,  // Shift+Insert
  KEY_UP = 0x48E0,
  KEY_DOWN = 0x50E0,
  KEY_INSERT = 0x52E1,
};

// Control messages: send or post them to a control's handle
// (window_from_id) or use send_item on (dialog, id).
// An index in mp1 is a whole int (LIT_* as they are, not packed in a word).
enum : ULONG {
  // List boxes (also the list part of a combination box).
  LM_QUERYITEMCOUNT = 0x0160,  // -> number of items
  LM_INSERTITEM = 0x0161,      // mp1 index or LIT_END/LIT_SORT*, mp2 text -> index or LIT_ERROR
  LM_SETTOPINDEX = 0x0162,     // mp1 index; an index past the end (LIT_LAST) shows the last items
  LM_DELETEITEM = 0x0163,      // mp1 index -> items left
  LM_SELECTITEM = 0x0164,      // mp1 index (LIT_NONE deselects all), mp2 TRUE/FALSE
  LM_QUERYSELECTION = 0x0165,  // mp1 LIT_FIRST or an index to search after -> index or LIT_NONE
  LM_SETITEMTEXT = 0x0166,     // mp1 index, mp2 text
  LM_QUERYITEMTEXTLENGTH = 0x0167,
  LM_SETITEMHANDLE = 0x0169,    // mp1 index, mp2 handle value
  LM_QUERYITEMHANDLE = 0x016A,  // mp1 index -> handle value
  LM_QUERYTOPINDEX = 0x016C,
  LM_DELETEALL = 0x016E,
  // Entry fields (also the entry of a combination box).
  EM_SETTEXTLIMIT = 0x0143,  // mp1 limit in characters
  EM_SETREADONLY = 0x014A,   // mp1 TRUE/FALSE
  // Buttons and check boxes.
  BM_SETCHECK = 0x0125,    // mp1 0 or 1
  BM_QUERYCHECK = 0x0124,  // -> 0 or 1
};

enum : int {
  LIT_END = -1,
  LIT_SORTASCENDING = -2,
  LIT_SORTDESCENDING = -3,
  LIT_FIRST = -1,
  LIT_NONE = -1,
  LIT_ERROR = -3,
  LIT_MEMERROR = -2,
  // LM_SETTOPINDEX with this index shows the last items, however many.
  LIT_LAST = 0x7FFFFFFF,
};

// ---------------------------------------------------------------------------
// Start, loop, end
// ---------------------------------------------------------------------------

// Creates the application object. Returns false when no window system can be
// opened. Sets QT_QPA_PLATFORM=offscreen first when `offscreen` is true.
bool platform_init(int& argc, char** argv, bool offscreen = false);
// True once platform_init has succeeded (and before platform_shutdown).
bool platform_ready();
// Destroys every window and the application object.
void platform_shutdown();

// Runs the message loop on the main thread until WM_QUIT; returns 0.
int run_message_loop();
// Posts WM_QUIT: run_message_loop returns once the queue up to it is handled.
void post_quit();
// Handles queued messages for about `ms` milliseconds (tests, modal waits).
void process_events(int ms = 0);
// Handles messages until `done()` is true or `timeout_ms` has passed;
// returns done(). For tests that wait for a worker thread.
bool process_events_until(const std::function<bool()>& done, int timeout_ms);
bool on_main_thread();

// ---------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------

// An invisible window that only receives messages (the program's main
// window). Its procedure gets every message posted or sent to it.
HWND create_object_window(WindowProc proc, std::string_view title = {});

// Builds a modeless dialog from a template, owned by `owner` (may be 0),
// delivers WM_INITDLG (mp2 = create_param) and shows it. Returns its handle,
// or 0 when the template cannot be built.
HWND load_dialog(HWND owner, WindowProc proc, const DialogTemplate& tmpl, MPARAM create_param = 0);
// Runs a dialog modally: builds it, delivers WM_INITDLG, and handles
// messages until dismiss_dialog is called on it. Returns the dismiss result.
MRESULT dialog_box(HWND owner, WindowProc proc, const DialogTemplate& tmpl,
                   MPARAM create_param = 0);
// Ends a dialog: a modal one returns `result` from dialog_box; a modeless
// one is hidden and destroyed once the current message has been handled.
// The handle stops naming a window at once.
void dismiss_dialog(HWND dlg, MRESULT result);
void destroy_window(HWND hwnd);
bool is_window(HWND hwnd);
// Template id a dialog was built from (0 for other windows).
int dialog_template_id(HWND hwnd);

// The layer's own processing of any message a procedure does not handle:
// WM_CLOSE posts WM_COMMAND DID_CANCEL to a dialog (WM_QUIT for an object
// window); WM_COMMAND on a dialog dismisses it with the command id; control
// messages act on the control; others: 0.
MRESULT default_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Handle of the control `id` of a dialog, 0 when none. This, is_window,
// dialog_template_id and query_window are safe from any thread.
HWND window_from_id(HWND dlg, int id);
// The dialog that holds a control, or the owner of a dialog.
enum : int { QW_PARENT = 5, QW_OWNER = 6 };
HWND query_window(HWND hwnd, int which);
// The dialog that holds the keyboard focus (the active top-level window),
// 0 when none. Safe from any thread.
HWND query_focus_dialog();
// Gives the keyboard focus to a control (activating its dialog) or a dialog.
void set_focus(HWND hwnd);

void set_window_text(HWND hwnd, std::string_view text);
std::string query_window_text(HWND hwnd);

// Window position in the desktop convention of the settings file: x, y,
// width, height of the frame in pixels, origin at the LOWER-left corner of
// the desktop. For a control, relative to the lower-left corner of its
// dialog. The frame is the window's area inside the decorations the window
// manager adds (those are its business), so positions round-trip exactly.
struct Swp {
  int x = 0, y = 0, cx = 0, cy = 0;
  bool minimized = false;
};
enum : ULONG {
  SWP_SIZE = 0x0001,
  SWP_MOVE = 0x0002,
  SWP_ZORDER = 0x0004,
  SWP_SHOW = 0x0008,
  SWP_HIDE = 0x0010,
  SWP_ACTIVATE = 0x0080,
  SWP_MINIMIZE = 0x0400,
  SWP_RESTORE = 0x1000,
};
bool set_window_pos(HWND hwnd, HWND behind, int x, int y, int cx, int cy, ULONG flags);
Swp query_window_pos(HWND hwnd);

enum : int { SV_CXSIZEBORDER = 4, SV_CYSIZEBORDER = 5, SV_CXSCREEN = 20, SV_CYSCREEN = 21 };
int query_sys_value(int which);

// The frame's menu bar, built from a menu template (commands arrive as
// WM_COMMAND with CMDSRC_MENU).
void set_menu_bar(HWND dlg, const MenuTemplate& menu);
// Height in pixels of the menu bar across the top of a dialog; 0 without one.
int query_menu_bar_height(HWND dlg);
// Shows a popup menu at (x, y) in window coordinates (lower-left origin);
// items listed in `checked` show a check mark. The chosen item is posted to
// `owner` as WM_COMMAND. Returns at once under the test hook.
void popup_menu(HWND owner, const MenuTemplate& menu, int x, int y,
                const std::vector<int>& checked = {});

// ---------------------------------------------------------------------------
// Messages between threads
// ---------------------------------------------------------------------------

// Queues a message for the window's procedure (or a control's default
// handling) on the main thread. Any thread; never blocks. False when the
// handle names no window.
bool post(HWND hwnd, ULONG msg, MPARAM mp1 = 0, MPARAM mp2 = 0);
// As post, carrying a copy of `text`: the receiver gets mp2 = const char* to
// that copy, so the sender may reuse its buffer at once.
bool post_text(HWND hwnd, ULONG msg, MPARAM mp1, std::string text);
// Calls the window's procedure: directly on the main thread; from a worker
// thread it blocks until the main thread has handled the message.
MRESULT send(HWND hwnd, ULONG msg, MPARAM mp1 = 0, MPARAM mp2 = 0);
MRESULT send_text(HWND hwnd, ULONG msg, MPARAM mp1, std::string_view text);
// Sends a control message to control `id` of a dialog.
MRESULT send_item(HWND dlg, int id, ULONG msg, MPARAM mp1 = 0, MPARAM mp2 = 0);
// Runs `fn` on the main thread: directly there, else blocking until done.
void run_on_main(const std::function<void()>& fn);

// ---------------------------------------------------------------------------
// Controls (main thread)
// ---------------------------------------------------------------------------

void set_item_text(HWND dlg, int id, std::string_view text);
// Text of an entry field, static text, button or the entry of a combination
// box, cut to at most max_bytes bytes on a character boundary.
std::string query_item_text(HWND dlg, int id, std::size_t max_bytes = 512);
// Text of list item `index`, at most max_bytes bytes ("" when none).
std::string list_item_text(HWND listbox, int index, std::size_t max_bytes = 512);
// All item texts of a list box (tests and window lists).
std::vector<std::string> list_items(HWND listbox);
// First item at or after `start` whose text begins with `prefix`, letter
// case ignored; LIT_NONE when none.
int list_search_prefix(HWND listbox, std::string_view prefix, int start = 0);

// Font and colours of a control (or of a dialog's background). The font
// text is "points.face" (face may be empty: the default family). Colour
// indices of the 16-colour palette: -1 black, -2 white, 1 blue, 2 red,
// 3 pink, 4 green, 5 cyan, 6 yellow, 7 neutral, 8 dark gray, 9 dark blue,
// 10 dark red, 11 dark pink, 12 dark green, 13 dark cyan, 14 brown,
// 15 pale gray; 0 leaves the colour as it is.
void set_control_font(HWND control, std::string_view font_text);
enum : int { PP_FOREGROUNDCOLORINDEX = 1, PP_BACKGROUNDCOLORINDEX = 2 };
void set_control_color(HWND control, int which, int colour_index);
// The font text and colour index last set on a window ("" and 0 when none).
std::string query_control_font(HWND control);
int query_control_color(HWND control, int which);
// Average character width in pixels of a font text (for the wrap width).
int font_average_char_width(std::string_view font_text);

// What a list line may hold, for wrapping text to a list box. List boxes
// show every item as one line in the control's font.
// The pixels a line's text may take in list box `list` without reaching its
// right edge: its width less the frame, a vertical scroll bar (counted as
// always present, so the figure does not change when the bar appears) and
// the text margins on both sides. 0 when `list` is no list box.
int query_list_text_width(HWND list);
// Average character width in pixels of the font the control really uses
// (the one set with set_control_font, else the default): the wider of the
// font's own average (QFontMetrics::averageCharWidth) and the mean advance,
// rounded up, of a sample of typed text (letters of both cases, digits,
// blanks, punctuation); the font's own figure alone lets ordinary text
// overflow. 0 for no control.
int query_avg_char_width(HWND control);
// Characters of ordinary text that fit into a line of list box `list`:
// query_list_text_width / query_avg_char_width, rounded down; 0 when none.
int query_list_text_chars(HWND list);
// Width in pixels of `text` in the control's font.
int query_text_width(HWND control, std::string_view text);

// ---------------------------------------------------------------------------
// Dialog services
// ---------------------------------------------------------------------------

enum : ULONG {
  MB_OK = 0x0000,
  MB_OKCANCEL = 0x0001,
  MB_YESNO = 0x0004,
  MB_QUERY = 0x0010,
  MB_WARNING = 0x0020,
  MB_INFORMATION = 0x0030,
  MB_ERROR = 0x0040,
  MB_MOVEABLE = 0x4000,
};
enum : int { MBID_OK = 1, MBID_CANCEL = 2, MBID_YES = 6, MBID_NO = 7, MBID_ERROR = 0xFFFF };
// Shows a modal message box and returns the button pressed. From a worker
// thread the box is shown by the main thread and the caller waits.
int message_box(HWND owner, std::string_view text, std::string_view caption, ULONG style);

// Standard font dialog. `font_text` in/out ("points.face"); returns DID_OK
// when the user chose a font, and sets *avg_char_width.
int font_dialog(HWND owner, std::string& font_text, int* avg_char_width);
// Standard open-file dialog; returns the chosen path or nullopt.
std::optional<std::string> file_dialog(HWND owner, std::string_view title,
                                       std::string_view initial_path);

void clipboard_set_text(std::string_view text);
std::string clipboard_text();

// The program's entry on the desktop: every top-level window already has
// its own task-bar entry, so what the program names is itself: the display
// name the desktop shows for it and the desktop entry ("quorvi" names
// quorvi.desktop; the app id on Wayland) its windows are grouped under. The
// X11 window class is the program's own ("quorvi", "Quorvi") from the start.
// Empty texts withdraw both.
void set_program_entry(std::string_view display_name, std::string_view desktop_id);
std::string program_display_name();
std::string program_desktop_id();

// ---------------------------------------------------------------------------
// Test hooks: a test answers the modal parts of the user interface.
// ---------------------------------------------------------------------------

struct MessageBoxRequest {
  HWND owner;
  std::string text;
  std::string caption;
  ULONG style;
};
// When set, message_box calls it instead of showing a box.
void set_message_box_hook(std::function<int(const MessageBoxRequest&)> hook);
// When set, called with each dialog right after its WM_INITDLG (modal and
// modeless); a test can fill fields and post/send commands from it.
void set_dialog_hook(std::function<void(HWND dlg, int template_id)> hook);
// When set, popup_menu calls it with the menu's id and the checked items and
// posts the returned command (0: nothing chosen).
void set_popup_hook(std::function<int(int menu_id, const std::vector<int>& checked)> hook);
// When set, font_dialog and file_dialog call these instead (the file dialog
// hook gets the initial path).
void set_font_dialog_hook(std::function<int(std::string& font_text, int* avg)> hook);
void set_file_dialog_hook(std::function<std::optional<std::string>(std::string_view)> hook);
// Simulates a key press in a dialog (as the user would type it): the
// dialog's procedure sees WM_TRANSLATEACCEL first, then the control under
// the focus gets the key.
bool simulate_key(HWND dlg, ULONG kc_flags, int key);
// Simulates the user's request to close a dialog from its title bar.
bool simulate_close(HWND dlg);
// True while a menu of the dialog's menu bar is open (F10, a click).
bool menu_bar_open(HWND dlg);

// ---------------------------------------------------------------------------
// Threads, time, sound
// ---------------------------------------------------------------------------

// Starts a detached worker thread; returns its non-zero id.
int start_thread(std::function<void()> body);
void sleep_ms(int ms);
// Seconds since 1970; tests may pin it.
std::int64_t clock_seconds();
void set_test_clock(std::optional<std::int64_t> seconds);
// A tone on the sound device; silent without one. Never blocks the caller
// for longer than `ms`.
void beep(int freq_hz, int ms);
// Writes "<prefix>: <text of errno>" to the error stream.
void psock_errno(const char* prefix);

// ---------------------------------------------------------------------------
// Sockets: TCP over IPv4 and IPv6. A SOCKET is a handle that is never
// reused in a run; calls on a closed or unknown handle fail with -1. Each
// socket has its own send lock, so one sock_send call goes out whole.
// sock_create, sock_connect and sock_bind are IPv4 only; the calls after
// NetAddress below handle both families.
// ---------------------------------------------------------------------------

using SOCKET = int;
// Resolves a host name to an IPv4 address in host byte order.
bool resolve_host(const std::string& host, std::uint32_t* addr);
SOCKET sock_create();                                                // > 0, or -1
int sock_connect(SOCKET s, std::uint32_t addr, std::uint16_t port);  // 0 or -1
int sock_bind(SOCKET s, std::uint32_t addr, std::uint16_t port);     // 0 or -1
int sock_listen(SOCKET s, int backlog);                              // 0 or -1
// > 0, or -1. On a listener of both families peer_addr is the IPv4
// address of an IPv4 peer and 0 for an IPv6 one.
SOCKET sock_accept(SOCKET s, std::uint32_t* peer_addr = nullptr,
                   std::uint16_t* peer_port = nullptr);
// Waits at most timeout_ms for a connection on a listening socket: the new
// socket (> 0), 0 when the time has passed, -1 on failure (a sock_shutdown
// from another thread ends the wait so). The listener is non-blocking
// afterwards.
SOCKET sock_accept_within(SOCKET s, int timeout_ms);
// The local address and port; for an IPv6 socket *addr is 0 unless the
// address is an IPv4 one mapped in.
int sock_local_addr(SOCKET s, std::uint32_t* addr, std::uint16_t* port);
// Sends every byte (one lock per socket); returns bytes sent or -1.
long sock_send(SOCKET s, const void* data, std::size_t len);
inline long sock_send(SOCKET s, std::string_view data) {
  return sock_send(s, data.data(), data.size());
}
// One receive of at most len bytes: > 0 bytes, 0 orderly close, -1 error.
long sock_recv(SOCKET s, void* buf, std::size_t len);
// Wakes every thread blocked on the socket, a pending sock_connect_within
// included; the handle stays valid.
int sock_shutdown(SOCKET s);
// Closes the socket exactly once; later calls return -1.
int sock_close(SOCKET s);
// Makes a connected socket a TLS client: the handshake runs here, blocking,
// and a sock_shutdown from another thread ends it. The server's certificate
// must match host_name (a name, or an IPv4 or IPv6 address without
// brackets, which is not sent as the server name) and chain up to the
// system's trusted authorities or those in ca_file (may be empty), unless
// verify is false. Afterwards sock_send and sock_recv on the handle speak
// TLS. Returns 0, or -1 with the reason for the user in *error; the socket
// is then of no further use.
int sock_start_tls(SOCKET s, const std::string& host_name, bool verify, const std::string& ca_file,
                   std::string* error);
// As above, also offering the client certificate (its chain may follow it)
// and key in the PEM file client_cert (when not empty) in the handshake. An
// unreadable file, a missing or passphrase-protected key or one of another
// certificate fails before anything is sent, with the reason.
struct TlsClientOptions {
  std::string host_name;
  bool verify = true;
  std::string ca_file;
  std::string client_cert;
};
int sock_start_tls(SOCKET s, const TlsClientOptions& options, std::string* error);
void sock_set_nodelay(SOCKET s);

// IPv4 and IPv6. A name may resolve to several addresses of either family;
// each is tried in the order the resolver gives them.
struct NetAddress {
  bool v6 = false;
  std::uint32_t v4 = 0;                  // host byte order, when !v6
  std::array<std::uint8_t, 16> bytes{};  // network order, when v6
};
// Every TCP address of `host` (a name, an IPv4 address or an IPv6 address
// without brackets), in the resolver's order; empty when unresolved.
std::vector<NetAddress> resolve_host_all(const std::string& host);
// "10.0.0.5" or "2001:db8::1" (no brackets).
std::string net_address_text(const NetAddress& addr);
// A TCP socket of the address's family: > 0, or -1.
SOCKET sock_create_for(const NetAddress& addr);
// Connects, waiting at most timeout_ms: 0 connected, -1 refused or failed,
// -2 the time passed. A sock_shutdown or sock_close from another thread
// ends the wait with -1. The socket stays blocking afterwards.
int sock_connect_within(SOCKET s, const NetAddress& addr, std::uint16_t port, int timeout_ms);
// A listening socket on every local address for `port` (0: any free port):
// IPv6 with IPv4 mapped in when the host has IPv6, else IPv4 only. > 0, or
// -1 (errno as the failing call left it).
SOCKET sock_listen_any(std::uint16_t port, int backlog);

// Hashes and randomness for login mechanisms (byte strings in and out).
std::string sha256_digest(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);
std::string pbkdf2_hmac_sha256(std::string_view password, std::string_view salt, int iterations,
                               std::size_t length);
// `count` bytes from the system's secure random source; empty on failure.
std::string secure_random_bytes(std::size_t count);

// Files holding secrets: true when only the owner may read and write it
// (no group or other permission bits).
bool file_private_to_owner(const std::string& path);
// Takes group and other permissions away; false when that failed.
bool make_file_private_to_owner(const std::string& path);

// An address of this host for peers to connect to (host byte order).
std::uint32_t local_host_addr();
std::string addr_to_text(std::uint32_t addr);

// Closes a socket when it goes out of scope.
class SocketGuard {
 public:
  explicit SocketGuard(SOCKET s = -1) : s_(s) {}
  ~SocketGuard() {
    if (s_ > 0) sock_close(s_);
  }
  SocketGuard(const SocketGuard&) = delete;
  SocketGuard& operator=(const SocketGuard&) = delete;
  SOCKET get() const { return s_; }
  SOCKET release() {
    SOCKET s = s_;
    s_ = -1;
    return s;
  }

 private:
  SOCKET s_;
};

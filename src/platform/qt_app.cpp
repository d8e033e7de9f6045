// Application object, message loop, and messages between threads.
//
// Every posted or sent message travels as one record that owns its payload
// (the text copy included), waits in one queue, and is handled on the main
// thread. Whether a call runs at once or is queued and waited for is decided
// in one place, route(), by looking at the calling thread.
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QIcon>
#include <QSocketNotifier>
#include <QThread>
#include <QWindow>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>

#include "platform/qt_internal.h"

namespace qtp {
QObject* create_input_filter();
}

namespace {

using namespace qtp;

// A blocked sender waits on this until the main thread has handled its
// message (or dropped it at shutdown).
class Completion {
 public:
  void finish(MRESULT result) {
    std::lock_guard lock(mutex_);
    if (done_) return;
    done_ = true;
    result_ = result;
    cv_.notify_all();
  }
  MRESULT wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return done_; });
    return result_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  MRESULT result_ = 0;
};

class MessageEvent {
 public:
  MessageEvent() = default;
  MessageEvent(const MessageEvent&) = delete;
  MessageEvent& operator=(const MessageEvent&) = delete;
  ~MessageEvent() {
    if (completion) completion->finish(0);
  }

  // Either a message for a window ...
  HWND hwnd = 0;
  ULONG msg = 0;
  MPARAM mp1 = 0;
  MPARAM mp2 = 0;
  std::optional<std::string> text;
  // ... or a function to run on the main thread.
  std::function<MRESULT()> fn;
  std::shared_ptr<Completion> completion;

 public:
  MRESULT run() {
    if (fn) {
      CallDepth guard;
      try {
        return fn();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "main-thread call: %s\n", e.what());
      } catch (...) {
        std::fprintf(stderr, "main-thread call: unknown exception\n");
      }
      return 0;
    }
    if (msg == WM_QUIT) {
      request_quit();
      return 0;
    }
    return deliver(hwnd, msg, mp1, text ? text_param(text->c_str()) : mp2);
  }
};

// Messages for the main thread wait here, in the order they were made. A
// worker's posts are handed over in batches: the first post of a batch sets
// a short timer, and when it fires everything that came meanwhile is
// handled in one turn. A flood then costs one wake-up and one repaint a
// batch instead of several of each a line. Whatever a thread waits for (a
// send, a quit) and every post made on the main thread itself is handed
// over at once, behind what is already waiting.
//
// A worker touches nothing of Qt's: it queues under our own lock and wakes
// the main thread through an event counter or a timer of the system's, so
// the thread sanitizer sees the whole hand-over.
constexpr int kBatchMs = 4;

enum class Wake { None, Timer, Now };

std::mutex pending_mutex;
std::deque<std::unique_ptr<MessageEvent>> pending;  // guarded by pending_mutex
Wake wake = Wake::None;                             // guarded by pending_mutex

void handle(MessageEvent& event) {
  const MRESULT result = event.run();
  if (event.completion) event.completion->finish(result);
}

void drain_pending();

// Lives on the main thread: wakes it for a batch now (an event counter) or
// in kBatchMs (a timer the posting thread arms), so a batch costs the main
// thread one wake-up.
class Dispatcher {
 public:
  Dispatcher()
      : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        batch_fd_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
    if (!usable()) return;
    wake_notifier_ = std::make_unique<QSocketNotifier>(wake_fd_, QSocketNotifier::Read);
    QObject::connect(wake_notifier_.get(), &QSocketNotifier::activated, [this] {
      consume(wake_fd_);
      drain_pending();
    });
    batch_notifier_ = std::make_unique<QSocketNotifier>(batch_fd_, QSocketNotifier::Read);
    QObject::connect(batch_notifier_.get(), &QSocketNotifier::activated, [this] {
      consume(batch_fd_);
      drain_pending();
    });
  }
  ~Dispatcher() {
    wake_notifier_.reset();
    batch_notifier_.reset();
    if (wake_fd_ >= 0) ::close(wake_fd_);
    if (batch_fd_ >= 0) ::close(batch_fd_);
  }
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  bool usable() const { return wake_fd_ >= 0 && batch_fd_ >= 0; }

  // Any thread; the caller holds pending_mutex.
  void wake_up() {
    const std::uint64_t one = 1;
    while (::write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
  void wake_up_soon() {
    itimerspec once{};
    once.it_value.tv_nsec = kBatchMs * 1000000L;
    ::timerfd_settime(batch_fd_, 0, &once, nullptr);
  }

 private:
  static void consume(int fd) {
    std::uint64_t count = 0;
    while (::read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
  }

  int wake_fd_;
  int batch_fd_;
  std::unique_ptr<QSocketNotifier> wake_notifier_;
  std::unique_ptr<QSocketNotifier> batch_notifier_;
};

QApplication* app = nullptr;
std::atomic<bool> ready{false};
std::atomic<std::thread::id> main_thread_id{};
// Workers post while holding this shared; shutdown takes it exclusively to
// retire the dispatcher, so no post can reach a deleted object.
std::shared_mutex dispatcher_mutex;
Dispatcher* dispatcher = nullptr;
QObject* input_filter = nullptr;
QEventLoop* main_loop = nullptr;
bool quit_pending = false;
std::atomic<HWND> focus_dialog{0};

// Handles what was waiting when it started, one message at a time, so a
// message handler that runs a loop of its own (a modal dialog) goes on with
// the next ones in order. What arrives meanwhile waits for the next turn:
// input and painting get theirs between two batches.
//
// The wake-up that started this turn is spent once the turn has counted its
// messages, so a message posted while a handler runs (a button pressed in a
// modal dialog it opened) arms a wake-up of its own and is handled within
// that handler's loop, in order behind what still waits.
void drain_pending() {
  std::size_t budget = 0;
  {
    std::lock_guard lock(pending_mutex);
    budget = pending.size();
    wake = Wake::None;
  }
  for (; budget > 0; --budget) {
    std::unique_ptr<MessageEvent> next;
    {
      std::lock_guard lock(pending_mutex);
      if (pending.empty()) break;
      next = std::move(pending.front());
      pending.pop_front();
    }
    handle(*next);
  }
  std::shared_lock retire(dispatcher_mutex);
  std::lock_guard lock(pending_mutex);
  if (!pending.empty() && wake == Wake::None && dispatcher != nullptr) {
    wake = Wake::Now;
    dispatcher->wake_up();
  }
}

// `at_once`: the caller waits for it, or it comes from the main thread.
bool queue(std::unique_ptr<MessageEvent> event, bool at_once) {
  std::shared_lock lock(dispatcher_mutex);
  if (dispatcher == nullptr) return false;
  at_once = at_once || on_main_thread();
  std::lock_guard pending_lock(pending_mutex);
  pending.push_back(std::move(event));
  if (at_once && wake != Wake::Now) {
    wake = Wake::Now;
    dispatcher->wake_up();
  } else if (wake == Wake::None) {
    wake = Wake::Timer;
    dispatcher->wake_up_soon();
  }
  return true;
}

// The one decision between calling at once and queueing for the main thread.
MRESULT route(std::unique_ptr<MessageEvent> event) {
  if (on_main_thread()) return event->run();
  auto completion = std::make_shared<Completion>();
  event->completion = completion;
  if (!queue(std::move(event), true)) return 0;
  return completion->wait();
}

std::unique_ptr<MessageEvent> message(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto event = std::make_unique<MessageEvent>();
  event->hwnd = hwnd;
  event->msg = msg;
  event->mp1 = mp1;
  event->mp2 = mp2;
  return event;
}

bool window_system_available() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (qpa != nullptr && *qpa != '\0') return true;
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

}  // namespace

namespace qtp {

void request_quit() {
  if (main_loop != nullptr) {
    main_loop->exit(0);
  } else {
    quit_pending = true;
  }
}

void note_focus_change() {
  HWND hwnd = 0;
  if (QWidget* active = QApplication::activeWindow()) {
    const RecPtr rec = find_window(handle_of(active));
    if (rec && rec->kind == WinKind::Dialog) hwnd = rec->hwnd;
  }
  focus_dialog.store(hwnd);
}

bool platform_ready_internal() {
  return ready.load();
}

}  // namespace qtp

bool platform_init(int& argc, char** argv, bool offscreen) {
  if (ready.load()) return true;
  if (offscreen) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!window_system_available()) return false;
  main_thread_id.store(std::this_thread::get_id());
  prepare_probe();
  app = new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName(QStringLiteral("Quorvi"));
  {
    std::unique_lock lock(dispatcher_mutex);
    dispatcher = new Dispatcher;
    if (!dispatcher->usable()) {
      std::fprintf(stderr, "quorvi: cannot set up the main thread's wake-ups: %s\n",
                   std::strerror(errno));
      delete dispatcher;
      dispatcher = nullptr;
    }
  }
  install_probe();
  input_filter = create_input_filter();
  app->installEventFilter(input_filter);
  QObject::connect(app, &QApplication::focusChanged,
                   [](QWidget*, QWidget*) { note_focus_change(); });
  QObject::connect(app, &QGuiApplication::focusWindowChanged,
                   [](QWindow*) { note_focus_change(); });
  ready.store(true);
  return true;
}

namespace {
std::string& program_name_internal() {
  static std::string& name = *new std::string();  // outlives exit, as workers may
  return name;
}
}  // namespace

void set_program_entry(std::string_view display_name, std::string_view desktop_id) {
  if (!platform_ready_internal()) return;
  if (!on_main_thread()) {
    run_on_main([&] { set_program_entry(display_name, desktop_id); });
    return;
  }
  // Qt would append an application display name to every title bar
  // ("#os2 — Quorvi"), cutting the titles of narrow dialogs; the desktop
  // takes the program's name from its entry instead, found through the
  // desktop file name and the window class.
  program_name_internal() = std::string(display_name);
  QGuiApplication::setDesktopFileName(to_qt(desktop_id));
  // Window managers that do not look the entry up show the installed icon
  // from the window itself.
  const QIcon icon = QIcon::fromTheme(to_qt(desktop_id));
  if (!icon.isNull()) QApplication::setWindowIcon(icon);
}

std::string program_display_name() {
  return platform_ready_internal() ? program_name_internal() : std::string();
}

std::string program_desktop_id() {
  return platform_ready_internal() ? from_qt(QGuiApplication::desktopFileName()) : std::string();
}

bool platform_ready() {
  return ready.load();
}

void platform_shutdown() {
  if (!ready.load()) return;
  ready.store(false);
  for (const RecPtr& rec : all_windows()) {
    if (rec->kind == WinKind::Dialog) forget_dialog(rec);
  }
  for (const RecPtr& rec : all_windows()) unregister_window(rec->hwnd);
  focus_dialog.store(0);
  {
    std::unique_lock lock(dispatcher_mutex);
    delete dispatcher;  // drops the wake-ups and the batch timer
    dispatcher = nullptr;
    // Dropped messages finish their waiting senders with 0.
    std::lock_guard pending_lock(pending_mutex);
    pending.clear();
    wake = Wake::None;
  }
  app->removeEventFilter(input_filter);
  delete input_filter;
  input_filter = nullptr;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete app;
  app = nullptr;
  quit_pending = false;
}

int run_message_loop() {
  if (!ready.load()) return 0;
  if (quit_pending) {
    quit_pending = false;
    return 0;
  }
  QEventLoop loop;
  QEventLoop* outer = main_loop;
  main_loop = &loop;
  loop.exec();
  main_loop = outer;
  return 0;
}

void post_quit() {
  auto event = std::make_unique<MessageEvent>();
  event->msg = WM_QUIT;
  queue(std::move(event), true);
}

void process_events(int ms) {
  if (!ready.load() || !on_main_thread()) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    drain_pending();
    flush_deferred_deletes();
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (true);
}

bool process_events_until(const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    if (ready.load() && on_main_thread()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      drain_pending();
      flush_deferred_deletes();
    }
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool on_main_thread() {
  return std::this_thread::get_id() == main_thread_id.load();
}

HWND query_focus_dialog() {
  return focus_dialog.load();
}

bool post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (!window_alive(hwnd)) return false;
  return queue(message(hwnd, msg, mp1, mp2), false);
}

bool post_text(HWND hwnd, ULONG msg, MPARAM mp1, std::string text) {
  if (!window_alive(hwnd)) return false;
  auto event = message(hwnd, msg, mp1, 0);
  event->text = std::move(text);
  return queue(std::move(event), false);
}

MRESULT send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (!window_alive(hwnd)) return 0;
  return route(message(hwnd, msg, mp1, mp2));
}

MRESULT send_text(HWND hwnd, ULONG msg, MPARAM mp1, std::string_view text) {
  if (!window_alive(hwnd)) return 0;
  auto event = message(hwnd, msg, mp1, 0);
  event->text = std::string(text);
  return route(std::move(event));
}

MRESULT send_item(HWND dlg, int id, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (!window_alive(dlg)) return 0;
  auto event = std::make_unique<MessageEvent>();
  event->fn = [=] { return deliver(window_from_id(dlg, id), msg, mp1, mp2); };
  return route(std::move(event));
}

void run_on_main(const std::function<void()>& fn) {
  auto event = std::make_unique<MessageEvent>();
  event->fn = [&fn]() -> MRESULT {
    fn();
    return 0;
  };
  route(std::move(event));
}

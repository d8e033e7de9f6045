// Application object, message loop, and the main thread's wake-ups. The
// queue itself is the core's; this backend wakes the main thread for it
// through an event counter (at once) or a timer of the system's (for a
// batch), so a worker touches nothing of Qt's and the thread sanitizer
// sees the whole hand-over.
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QIcon>
#include <QSocketNotifier>
#include <QWindow>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/qt/qt_internal.h"

namespace qtp {
QObject* create_input_filter();
}

namespace {

using namespace qtp;

// Lives on the main thread: wakes it for a batch now (an event counter) or
// after the pause the core asks for (a timer the posting thread arms), so a
// batch costs the main thread one wake-up.
class Dispatcher {
 public:
  Dispatcher()
      : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        batch_fd_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
    if (!usable()) return;
    wake_notifier_ = std::make_unique<QSocketNotifier>(wake_fd_, QSocketNotifier::Read);
    QObject::connect(wake_notifier_.get(), &QSocketNotifier::activated, [this] {
      consume(wake_fd_);
      pcore::drain_pending();
    });
    batch_notifier_ = std::make_unique<QSocketNotifier>(batch_fd_, QSocketNotifier::Read);
    QObject::connect(batch_notifier_.get(), &QSocketNotifier::activated, [this] {
      consume(batch_fd_);
      pcore::drain_pending();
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

  // Any thread; the caller holds the queue's lock.
  void wake_up() {
    const std::uint64_t one = 1;
    while (::write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
  void wake_up_soon(int ms) {
    itimerspec once{};
    once.it_value.tv_nsec = ms * 1000000L;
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
// Read by any thread that posts, but only while the core's queue is open:
// it is made before the queue opens and deleted after it closes.
Dispatcher* dispatcher = nullptr;
QObject* input_filter = nullptr;
QEventLoop* main_loop = nullptr;
bool quit_pending = false;

bool window_system_available() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (qpa != nullptr && *qpa != '\0') return true;
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

}  // namespace

namespace pback {

void wake_now() {
  dispatcher->wake_up();
}

void wake_soon(int ms) {
  dispatcher->wake_up_soon(ms);
}

void request_quit() {
  if (main_loop != nullptr) {
    main_loop->exit(0);
  } else {
    quit_pending = true;
  }
}

}  // namespace pback

namespace qtp {

void note_focus_change() {
  HWND hwnd = 0;
  if (QWidget* active = QApplication::activeWindow()) {
    const RecPtr rec = find_window(handle_of(active));
    if (rec && rec->kind == WinKind::Dialog) hwnd = rec->hwnd;
  }
  pcore::note_focus(hwnd);
}

}  // namespace qtp

bool platform_init(int& argc, char** argv, bool offscreen) {
  if (ready.load()) return true;
  if (offscreen) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!window_system_available()) return false;
  pcore::set_main_thread();
  prepare_probe();
  app = new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName(QStringLiteral("Quorvi"));
  dispatcher = new Dispatcher;
  if (dispatcher->usable()) {
    pcore::open_queue();
  } else {
    std::fprintf(stderr, "quorvi: cannot set up the main thread's wake-ups: %s\n",
                 std::strerror(errno));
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
  if (!platform_ready()) return;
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
  return platform_ready() ? program_name_internal() : std::string();
}

std::string program_desktop_id() {
  return platform_ready() ? from_qt(QGuiApplication::desktopFileName()) : std::string();
}

bool platform_ready() {
  return ready.load();
}

void platform_shutdown() {
  if (!ready.load()) return;
  ready.store(false);
  for (const RecPtr& rec : pcore::all_windows()) {
    if (rec->kind == WinKind::Dialog) pcore::forget_dialog(rec);
  }
  for (const RecPtr& rec : pcore::all_windows()) pcore::unregister_window(rec->hwnd);
  pcore::note_focus(0);
  pcore::close_queue();
  delete dispatcher;  // drops the wake-ups and the batch timer
  dispatcher = nullptr;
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

void process_events(int ms) {
  if (!ready.load() || !on_main_thread()) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    pcore::drain_pending();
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
      pcore::drain_pending();
      flush_deferred_deletes();
    }
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

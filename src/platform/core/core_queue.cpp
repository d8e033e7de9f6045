// Messages between threads.
//
// Every posted or sent message travels as one record that owns its payload
// (the text copy included), waits in one queue, and is handled on the main
// thread. Whether a call runs at once or is queued and waited for is decided
// in one place, route(), by looking at the calling thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>

#include "platform/core/core.h"

namespace pcore {
namespace {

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
      pback::request_quit();
      return 0;
    }
    return deliver(hwnd, msg, mp1, text ? text_param(text->c_str()) : mp2);
  }
};

// Messages for the main thread wait here, in the order they were made. A
// worker's posts are handed over in batches: the first post of a batch asks
// the backend for a wake-up a little later, and everything that came
// meanwhile is handled in one turn. A flood then costs one wake-up and one
// repaint a batch instead of several of each a line. Whatever a thread
// waits for (a send, a quit) and every post made on the main thread itself
// is handed over at once, behind what is already waiting.
//
// While posts keep coming (a flood: the next one arrives within a few
// milliseconds of the last turn), a batch waits a little longer, so the
// main thread wakes a third as often; a message posted meanwhile still
// waits well under a 16 ms frame.
enum class Wake { None, Soon, Now };
constexpr int kBatchMs = 4;
constexpr int kFloodBatchMs = 10;
constexpr auto kFloodGap = std::chrono::milliseconds(2 * kBatchMs);

// Workers post while holding this shared; closing the queue takes it
// exclusively, so no post reaches a backend that has stopped waking.
std::shared_mutex open_mutex;
bool accepting = false;  // guarded by open_mutex

std::mutex pending_mutex;
std::condition_variable pending_arrived;
std::deque<std::unique_ptr<MessageEvent>> pending;  // guarded by pending_mutex
Wake wake = Wake::None;                             // guarded by pending_mutex
std::chrono::steady_clock::time_point last_turn;    // guarded by pending_mutex

std::atomic<std::thread::id> main_thread_id{};

void handle(MessageEvent& event) {
  const MRESULT result = event.run();
  if (event.completion) event.completion->finish(result);
}

// `at_once`: the caller waits for it, or it comes from the main thread.
bool queue(std::unique_ptr<MessageEvent> event, bool at_once) {
  std::shared_lock lock(open_mutex);
  if (!accepting) return false;
  at_once = at_once || on_main_thread();
  std::lock_guard pending_lock(pending_mutex);
  pending.push_back(std::move(event));
  if (at_once && wake != Wake::Now) {
    wake = Wake::Now;
    pback::wake_now();
  } else if (wake == Wake::None) {
    wake = Wake::Soon;
    const bool flooding = std::chrono::steady_clock::now() - last_turn < kFloodGap;
    pback::wake_soon(flooding ? kFloodBatchMs : kBatchMs);
  }
  pending_arrived.notify_one();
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

std::unique_ptr<MessageEvent> take_pending() {
  std::lock_guard lock(pending_mutex);
  if (pending.empty()) return nullptr;
  std::unique_ptr<MessageEvent> next = std::move(pending.front());
  pending.pop_front();
  return next;
}

}  // namespace

void set_main_thread() {
  main_thread_id.store(std::this_thread::get_id());
}

void open_queue() {
  std::unique_lock lock(open_mutex);
  accepting = true;
}

void close_queue() {
  std::unique_lock lock(open_mutex);
  accepting = false;
  // Dropped messages finish their waiting senders with 0.
  std::deque<std::unique_ptr<MessageEvent>> dropped;
  {
    std::lock_guard pending_lock(pending_mutex);
    dropped.swap(pending);
    wake = Wake::None;
  }
}

// Handles what was waiting when it started, one message at a time, so a
// message handler that runs a loop of its own (a modal dialog) goes on with
// the next ones in order. What arrives meanwhile waits for the next turn:
// input and painting get theirs between two batches.
//
// The wake-up that started this turn is spent once the turn has counted its
// messages, so a message posted while a handler runs (a button pressed in a
// modal dialog it opened) asks for a wake-up of its own and is handled
// within that handler's loop, in order behind what still waits.
void drain_pending() {
  std::size_t budget = 0;
  {
    std::lock_guard lock(pending_mutex);
    budget = pending.size();
    wake = Wake::None;
  }
  for (; budget > 0; --budget) {
    std::unique_ptr<MessageEvent> next = take_pending();
    if (!next) break;
    handle(*next);
  }
  std::shared_lock open(open_mutex);
  std::lock_guard lock(pending_mutex);
  last_turn = std::chrono::steady_clock::now();
  if (accepting && !pending.empty() && wake == Wake::None) {
    wake = Wake::Now;
    pback::wake_now();
  }
}

bool handle_one_pending() {
  std::unique_ptr<MessageEvent> next = take_pending();
  if (!next) return false;
  handle(*next);
  return true;
}

void wait_for_pending(int ms) {
  std::unique_lock lock(pending_mutex);
  pending_arrived.wait_for(lock, std::chrono::milliseconds(ms), [] { return !pending.empty(); });
}

}  // namespace pcore

using namespace pcore;

bool on_main_thread() {
  return std::this_thread::get_id() == main_thread_id.load();
}

void post_quit() {
  auto event = std::make_unique<MessageEvent>();
  event->msg = WM_QUIT;
  queue(std::move(event), true);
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

// On the main thread a send is a plain call: every shown line takes
// several, and none of them needs a record of its own.
MRESULT send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (on_main_thread()) return deliver(hwnd, msg, mp1, mp2);
  if (!window_alive(hwnd)) return 0;
  return route(message(hwnd, msg, mp1, mp2));
}

MRESULT send_text(HWND hwnd, ULONG msg, MPARAM mp1, std::string_view text) {
  if (on_main_thread()) {
    const std::string copy(text);  // the receiver gets it NUL-terminated
    return deliver(hwnd, msg, mp1, text_param(copy.c_str()));
  }
  if (!window_alive(hwnd)) return 0;
  auto event = message(hwnd, msg, mp1, 0);
  event->text = std::string(text);
  return route(std::move(event));
}

MRESULT send_item(HWND dlg, int id, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (on_main_thread()) return window_alive(dlg) ? deliver(window_from_id(dlg, id), msg, mp1, mp2) : 0;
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

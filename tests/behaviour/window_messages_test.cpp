// Messages between threads: posts keep their text and order, sends block
// until the main thread has handled them, and modal parts run on the main
// thread for any caller.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "behaviour/window_fixture.h"

namespace {

using namespace window_test;

constexpr ULONG kLine = WM_USER + 1;
constexpr ULONG kDouble = WM_USER + 2;

TEST_F(WindowTest, ThousandPostedTextsArriveIntactAndInOrder) {
  seen().clear();
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    char buffer[32];
    for (int i = 0; i < 1000; ++i) {
      // The same buffer is rewritten at once: the post must carry a copy.
      std::snprintf(buffer, sizeof buffer, "line %d", i);
      post_text(dlg, kLine, i, buffer);
    }
    finished = true;
  });
  // The main thread is busy while the worker posts.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(wait_for(kLine, 1000));
  worker.join();
  EXPECT_TRUE(finished);
  const auto lines = seen_of(kLine);
  ASSERT_EQ(lines.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(lines[i].mp1, i);
    EXPECT_EQ(lines[i].text, "line " + std::to_string(i));
    EXPECT_TRUE(lines[i].on_main);
  }
}

TEST_F(WindowTest, SendFromAWorkerWaitsForTheResult) {
  answer() = [](HWND, ULONG msg, MPARAM mp1, MPARAM) -> std::optional<MRESULT> {
    if (msg == kDouble) return mp1 * 2;
    return std::nullopt;
  };
  std::atomic<MRESULT> result{-1};
  std::atomic<MRESULT> inserted{-1};
  std::thread worker([&] {
    result = send(dlg, kDouble, 21);
    inserted = send_item(dlg, kList, LM_INSERTITEM, LIT_END, text_param("from the worker"));
  });
  ASSERT_TRUE(process_events_until([&] { return inserted.load() != -1; }, 5000));
  worker.join();
  EXPECT_EQ(result.load(), 42);
  EXPECT_EQ(inserted.load(), 0);
  EXPECT_EQ(list_item_text(list, 0), "from the worker");
  const auto handled = seen_of(kDouble);
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_TRUE(handled[0].on_main);
}

TEST_F(WindowTest, AWorkerFindsAControlAndPostsToIt) {
  std::atomic<HWND> parent{0};
  std::thread worker([&] {
    const HWND box = window_from_id(dlg, kList);
    parent = query_window(box, QW_PARENT);
    for (const char* line : {"first", "second"}) post_text(box, LM_INSERTITEM, LIT_END, line);
  });
  ASSERT_TRUE(process_events_until([&] { return send(list, LM_QUERYITEMCOUNT) == 2; }, 5000));
  worker.join();
  EXPECT_EQ(parent.load(), dlg);
  EXPECT_EQ(list_item_text(list, 1), "second");
}

// In the message loop a worker's posts are handed over in batches; a send
// still finds every earlier post handled, and nothing waits for long.
TEST_F(WindowTest, InTheMessageLoopPostsAndSendsKeepTheirOrder) {
  std::vector<MRESULT> counts_seen;
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i) {
      post_text(list, LM_INSERTITEM, LIT_END, "line " + std::to_string(i));
      if (i % 20 == 19) counts_seen.push_back(send(list, LM_QUERYITEMCOUNT));
      if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    post_quit();
  });
  EXPECT_EQ(run_message_loop(), 0);
  worker.join();
  ASSERT_EQ(counts_seen.size(), 10u);
  for (std::size_t k = 0; k < counts_seen.size(); ++k) EXPECT_EQ(counts_seen[k], 20 * (k + 1));
  ASSERT_EQ(send(list, LM_QUERYITEMCOUNT), 200);
  for (int i = 0; i < 200; i += 37) EXPECT_EQ(list_item_text(list, i), "line " + std::to_string(i));
}

// Nothing but the loop's own batch timer hands a lone post over.
TEST_F(WindowTest, ALonePostFromAWorkerIsHandledByTheLoop) {
  answer() = [](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
    if (msg == kLine) post_quit();
    return std::nullopt;
  };
  std::atomic<bool> handled_in_time{true};
  std::atomic<bool> loop_done{false};
  seen().clear();
  std::thread worker([d = dlg] { post(d, kLine, 7); });
  std::thread watchdog([&] {
    for (int waited = 0; waited < 5000 && !loop_done; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!loop_done) {
      handled_in_time = false;
      post_quit();
    }
  });
  run_message_loop();
  loop_done = true;
  worker.join();
  watchdog.join();
  EXPECT_TRUE(handled_in_time);
  ASSERT_EQ(seen_of(kLine).size(), 1u);
}

// A menu choice that opens a modal dialog runs its loop inside the handler
// of the posted command. Whatever is posted meanwhile, the dialog's own
// buttons and a worker's lines alike, is handled within that loop, in order.
TEST_F(WindowTest, PostsMadeWhileAHandlerRunsAModalDialogAreHandledInIt) {
  static std::vector<std::string> order;
  order.clear();
  static HWND list_of_owner = 0;
  list_of_owner = list;
  const WindowProc prompt = [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg == WM_INITDLG) {
      // A worker's line arrives while the prompt waits; then the user
      // presses OK, which reaches the prompt as a posted command.
      std::thread([] { post_text(list_of_owner, LM_INSERTITEM, LIT_END, "while asked"); }).join();
      post(hwnd, WM_COMMAND, 1, CMDSRC_PUSHBUTTON);
      return 0;
    }
    if (msg == WM_COMMAND) {
      order.push_back("prompt answered");
      dismiss_dialog(hwnd, mp1);
      return 0;
    }
    return default_proc(hwnd, msg, mp1, mp2);
  };
  std::atomic<MRESULT> result{-1};
  answer() = [&](HWND owner, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
    if (msg != kLine) return std::nullopt;
    DialogTemplate t = test_template();
    t.id = kTemplateId + 1;
    result = dialog_box(owner, prompt, t, 0);
    order.push_back("menu handler done");
    post_quit();
    return 0;
  };
  std::atomic<bool> loop_done{false};
  std::thread watchdog([&] {
    for (int waited = 0; waited < 10000 && !loop_done; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!loop_done) {
      std::fprintf(stderr, "the modal loop never saw the posts made inside it\n");
      std::_Exit(1);
    }
  });
  post(dlg, kLine, 0);
  run_message_loop();
  loop_done = true;
  watchdog.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(order, (std::vector<std::string>{"prompt answered", "menu handler done"}));
  EXPECT_EQ(list_item_text(list, send(list, LM_QUERYITEMCOUNT) - 1), "while asked");
}

TEST_F(WindowTest, QuitEndsTheMessageLoopAfterEarlierMessages) {
  seen().clear();
  post(dlg, kLine, 1);
  post(dlg, WM_QUIT);
  post(dlg, kLine, 2);
  EXPECT_EQ(run_message_loop(), 0);
  const auto lines = seen_of(kLine);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().mp1, 1);
  process_events();
}

TEST(MessageBoxHook, AnswersABoxShownForAWorker) {
  std::atomic<bool> hook_on_main{false};
  MessageBoxRequest asked{};
  set_message_box_hook([&](const MessageBoxRequest& request) {
    hook_on_main = on_main_thread();
    asked = request;
    return static_cast<int>(MBID_YES);
  });
  std::atomic<int> answer{0};
  std::thread worker(
      [&] { answer = message_box(HWND_DESKTOP, "Are you sure?", "Exit", MB_YESNO | MB_QUERY); });
  ASSERT_TRUE(process_events_until([&] { return answer.load() != 0; }, 5000));
  worker.join();
  set_message_box_hook(nullptr);
  EXPECT_EQ(answer.load(), MBID_YES);
  EXPECT_TRUE(hook_on_main);
  EXPECT_EQ(asked.text, "Are you sure?");
  EXPECT_EQ(asked.caption, "Exit");
  EXPECT_EQ(asked.style, static_cast<ULONG>(MB_YESNO | MB_QUERY));
}

}  // namespace

// Dialogs built from templates, their controls, positions and lifetimes.
#include <string>
#include <vector>

#include "behaviour/window_fixture.h"

namespace {

using namespace window_test;
using Strings = std::vector<std::string>;

// The fixture's dialog receives WM_INITDLG before any other message, with the create parameter in
// mp2. An unknown control id gives handle 0.
TEST_F(WindowTest, InitDialogComesFirstWithTheCreateParameter) {
  ASSERT_FALSE(seen().empty());
  EXPECT_EQ(seen().front().msg, static_cast<ULONG>(WM_INITDLG));
  EXPECT_EQ(seen().front().mp2, 1234);
  EXPECT_EQ(dialog_template_id(dlg), kTemplateId);
  EXPECT_EQ(query_window_text(dlg), "Test dialog");
  EXPECT_EQ(query_window(list, QW_PARENT), dlg);
  EXPECT_EQ(window_from_id(dlg, 999), 0u);
  EXPECT_EQ(query_item_text(dlg, kSend), "~Send");
}

// Inserts return the new index. An insert at 0 shifts the rest, and a sorted insert ignores case,
// so "Charlie" lands at 2. Index 9 is past the three items, so it inserts nothing.
TEST_F(WindowTest, ListBoxInsertsAtEndAtIndexAndSorted) {
  EXPECT_EQ(send_text(list, LM_INSERTITEM, LIT_END, "bravo"), 0);
  EXPECT_EQ(send_text(list, LM_INSERTITEM, LIT_END, "delta"), 1);
  EXPECT_EQ(send_text(list, LM_INSERTITEM, 0, "alpha"), 0);
  EXPECT_EQ(send_text(list, LM_INSERTITEM, LIT_SORTASCENDING, "Charlie"), 2);
  EXPECT_EQ(send_text(list, LM_INSERTITEM, 9, "past the end"), LIT_ERROR);
  EXPECT_EQ(list_items(list), (Strings{"alpha", "bravo", "Charlie", "delta"}));
  EXPECT_EQ(send(list, LM_QUERYITEMCOUNT), 4);

  // Deleting returns the count left, here 3.
  EXPECT_EQ(send(list, LM_DELETEITEM, 1), 3);
  EXPECT_EQ(list_items(list), (Strings{"alpha", "Charlie", "delta"}));
  EXPECT_EQ(send(list, LM_DELETEALL), MRESULT_TRUE);
  EXPECT_EQ(send(list, LM_QUERYITEMCOUNT), 0);
}

// Sorting and prefix search ignore letter case beyond ASCII, the same way
// whichever backend draws the list.
TEST_F(WindowTest, SortedInsertsAndPrefixSearchFoldLetterCase) {
  // One sort order with the items it must produce.
  struct Case {
    int order;
    Strings expected;
  };
  const Strings inserted = {"zeta", "\xC3\x89mile", "alpha", "\xC3\x96laf", "\xC3\xA9" "clair",
                            "Z\xC3\xBCrich", "ALPHA"};
  // "alpha" and "ALPHA" fold to the same key and keep their insertion order in both directions;
  // the names starting with non-ASCII bytes come after the ASCII ones.
  const std::vector<Case> cases = {
      {LIT_SORTASCENDING,
       {"alpha", "ALPHA", "zeta", "Z\xC3\xBCrich", "\xC3\xA9" "clair", "\xC3\x89mile",
        "\xC3\x96laf"}},
      {LIT_SORTDESCENDING,
       {"\xC3\x96laf", "\xC3\x89mile", "\xC3\xA9" "clair", "Z\xC3\xBCrich", "zeta", "alpha",
        "ALPHA"}},
  };
  for (const Case& c : cases) {
    send(list, LM_DELETEALL);
    // The list is emptied first, so each order is checked on its own.
    for (const std::string& text : inserted) send_text(list, LM_INSERTITEM, c.order, text);
    EXPECT_EQ(list_items(list), c.expected) << c.order;
  }
  // Prefix search folds case beyond ASCII as sorting does. A prefix longer than every item finds
  // nothing.
  EXPECT_EQ(list_item_text(list, list_search_prefix(list, "\xC3\x89" "CL")), "\xC3\xA9" "clair");
  EXPECT_EQ(list_item_text(list, list_search_prefix(list, "z\xC3\x9C")), "Z\xC3\xBCrich");
  EXPECT_EQ(list_search_prefix(list, "\xC3\x96lafs"), LIT_NONE);
}

TEST_F(WindowTest, ListBoxSelectionTextsAndHandles) {
  for (const char* line : {"Bob here", "alice", "bobby", "carol"})
    send_text(list, LM_INSERTITEM, LIT_END, line);
  // A new list has no selection.
  EXPECT_EQ(send(list, LM_QUERYSELECTION, LIT_FIRST), LIT_NONE);
  send(list, LM_SELECTITEM, 2, MRESULT_TRUE);
  EXPECT_EQ(send(list, LM_QUERYSELECTION, LIT_FIRST), 2);
  // A query from index 2 looks only after 2, so the single selection there is not found.
  EXPECT_EQ(send(list, LM_QUERYSELECTION, 2), LIT_NONE);
  // Deselecting with LIT_NONE clears every selection.
  send(list, LM_SELECTITEM, LIT_NONE, MRESULT_FALSE);
  EXPECT_EQ(send(list, LM_QUERYSELECTION, LIT_FIRST), LIT_NONE);

  send_text(list, LM_SETITEMTEXT, 3, "carol is away");
  EXPECT_EQ(list_item_text(list, 3), "carol is away");
  // A length limit cuts the text; index 9 is out of range and reads empty.
  EXPECT_EQ(list_item_text(list, 3, 5), "carol");
  EXPECT_EQ(list_item_text(list, 9), "");
  // "alice" is 5 characters.
  EXPECT_EQ(send(list, LM_QUERYITEMTEXTLENGTH, 1), 5);

  // The search ignores case, and a start index makes it look only after that item, so it skips
  // "Bob here" and finds "bobby".
  EXPECT_EQ(list_search_prefix(list, "BOB"), 0);
  EXPECT_EQ(list_search_prefix(list, "bob", 1), 2);
  EXPECT_EQ(list_search_prefix(list, "dave"), LIT_NONE);

  send(list, LM_SETITEMHANDLE, 1, 0x5678);
  EXPECT_EQ(send(list, LM_QUERYITEMHANDLE, 1), 0x5678);
  // Items without a stored handle report 0.
  EXPECT_EQ(send(list, LM_QUERYITEMHANDLE, 0), 0);
}

TEST_F(WindowTest, TopIndexFollowsSetTopIndex) {
  for (int i = 0; i < 200; ++i)
    send_text(list, LM_INSERTITEM, LIT_END, "line " + std::to_string(i));
  process_events();
  send(list, LM_SETTOPINDEX, 50);
  EXPECT_EQ(send(list, LM_QUERYTOPINDEX), 50);
  // An index past the end shows the last items.
  send(list, LM_SETTOPINDEX, 500);
  const auto top = send(list, LM_QUERYTOPINDEX);
  EXPECT_GT(top, 150);
  EXPECT_LT(top, 200);
  send(list, LM_SETTOPINDEX, 0);
  EXPECT_EQ(send(list, LM_QUERYTOPINDEX), 0);
}

TEST_F(WindowTest, ComboBoxListAndEntry) {
  // Sorted inserts into a combination box ignore case too: "blue" comes before "Dark Blue".
  for (const char* name : {"Yellow", "Black", "Dark Blue", "blue"})
    send_item(dlg, kCombo, LM_INSERTITEM, LIT_SORTASCENDING, text_param(name));
  EXPECT_EQ(list_items(window_from_id(dlg, kCombo)),
            (Strings{"Black", "blue", "Dark Blue", "Yellow"}));
  send_item(dlg, kCombo, LM_SELECTITEM, 2, MRESULT_TRUE);
  // Selecting an item shows its text in the entry field.
  EXPECT_EQ(query_item_text(dlg, kCombo), "Dark Blue");
  set_item_text(dlg, kCombo, "Pink");
  // Setting the text changes the field only, and a read limit of 19 still returns all of "Pink".
  EXPECT_EQ(query_item_text(dlg, kCombo, 19), "Pink");
}

TEST_F(WindowTest, EntryTextLimitsAndCheckBox) {
  const std::string forty(40, 'x');
  set_item_text(dlg, kEntry, forty);
  // The template's default limit cuts the 40 characters to 32.
  EXPECT_EQ(query_item_text(dlg, kEntry), std::string(32, 'x'));  // template default
  send_item(dlg, kEntry, EM_SETTEXTLIMIT, 250);
  set_item_text(dlg, kEntry, forty);
  EXPECT_EQ(query_item_text(dlg, kEntry), forty);
  // A read limit cuts below the field's own limit.
  EXPECT_EQ(query_item_text(dlg, kEntry, 10), std::string(10, 'x'));

  EXPECT_EQ(send_item(dlg, kCheck, BM_QUERYCHECK), 0);
  send_item(dlg, kCheck, BM_SETCHECK, 1);
  EXPECT_EQ(send_item(dlg, kCheck, BM_QUERYCHECK), 1);
}

TEST_F(WindowTest, PositionsUseTheLowerLeftCorner) {
  // Cleared so that only messages caused by this move are inspected.
  seen().clear();
  ASSERT_TRUE(set_window_pos(dlg, HWND_TOP, 100, 50, 300, 200, SWP_MOVE | SWP_SIZE | SWP_ZORDER));
  process_events();
  const Swp swp = query_window_pos(dlg);
  EXPECT_EQ(std::vector<int>({swp.x, swp.y, swp.cx, swp.cy}),
            std::vector<int>({100, 50, 300, 200}));
  const auto sizes = seen_of(WM_SIZE);
  ASSERT_FALSE(sizes.empty());
  // WM_SIZE carries the width in mp1 and the height in mp2.
  EXPECT_EQ(sizes.back().mp1, 300);
  EXPECT_EQ(sizes.back().mp2, 200);

  // A control is placed from its dialog's lower-left corner and keeps its
  // distance from the lower edge when the dialog grows.
  const HWND entry = window_from_id(dlg, kEntry);
  set_window_pos(entry, 0, 9, 8, 120, 17, SWP_MOVE | SWP_SIZE);
  set_window_pos(dlg, 0, 0, 0, 300, 260, SWP_SIZE);
  process_events();
  const Swp e = query_window_pos(entry);
  EXPECT_EQ(std::vector<int>({e.x, e.y, e.cx, e.cy}), std::vector<int>({9, 8, 120, 17}));
  EXPECT_EQ(query_window_pos(dlg).y, 50);  // the lower edge stays put
  // This is the sizing border that fit_list in the window list subtracts on each side.
  EXPECT_EQ(query_sys_value(SV_CXSIZEBORDER), 4);
}

TEST_F(WindowTest, DeadHandlesNameNothing) {
  const HWND entry = window_from_id(dlg, kEntry);
  dismiss_dialog(dlg, 1);
  // Every handle of the dismissed dialog, its controls included, is dead: posts fail, sends give
  // 0, texts read empty.
  for (HWND h : {dlg, list, entry}) {
    EXPECT_FALSE(is_window(h));
    EXPECT_FALSE(post(h, WM_USER));
    EXPECT_EQ(send(h, LM_QUERYITEMCOUNT), 0);
    EXPECT_EQ(query_window_text(h), "");
  }
  // Writes to a dead dialog and running the queue afterwards have no expected result; the calls
  // only have to return.
  set_item_text(dlg, kEntry, "ignored");
  process_events();
}

TEST_F(WindowTest, QueuedMessagesForADismissedDialogAreDropped) {
  seen().clear();
  // The post is accepted while the dialog lives; destroying it drops the queued message before it
  // is handled.
  ASSERT_TRUE(post(dlg, WM_USER + 1));
  destroy_window(dlg);
  process_events();
  EXPECT_TRUE(seen_of(WM_USER + 1).empty());
}

// The hook runs inside dialog_box with the new dialog and its template id, and dialog_box returns
// the dismiss code.
TEST(ModalDialog, EndedByTheDialogHook) {
  struct Case {
    const char* name;
    std::function<void(HWND)> end;
    MRESULT expected;
  };
  const std::vector<Case> cases = {
      {"dismissed inside the hook", [](HWND h) { dismiss_dialog(h, 42); }, 42},
      // The command reaches the default handling, which dismisses with its id.
      {"command posted from the hook", [](HWND h) { post(h, WM_COMMAND, 7, CMDSRC_PUSHBUTTON); },
       7},
  };
  // Default handling only, so a command ends the dialog with its own id.
  const auto proc = [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    return default_proc(hwnd, msg, mp1, mp2);
  };
  for (const Case& c : cases) {
    int hooked_template = 0;
    // The hook captures the case by reference; it is removed after the loop so later tests run
    // without it.
    set_dialog_hook([&](HWND h, int id) {
      hooked_template = id;
      c.end(h);
    });
    EXPECT_EQ(dialog_box(0, proc, test_template()), c.expected) << c.name;
    EXPECT_EQ(hooked_template, kTemplateId) << c.name;
  }
  set_dialog_hook(nullptr);
}

TEST_F(WindowTest, AModalDialogEndsWithItsOwner) {
  // The owner goes away while its modal prompt waits, as when a worker
  // closes a conversation whose question is still open.
  set_dialog_hook([this](HWND, int) { post(dlg, WM_USER + 5); });
  answer() = [](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
    if (msg == WM_USER + 5) dismiss_dialog(hwnd, 1);
    return std::nullopt;
  };
  const auto proc = [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    return default_proc(hwnd, msg, mp1, mp2);
  };
  DialogTemplate prompt = test_template();
  // A template id distinct from the fixture's.
  prompt.id = 901;
  // The prompt is never dismissed itself: it ends with 0 because its owner went.
  EXPECT_EQ(dialog_box(dlg, proc, prompt), 0);
  EXPECT_FALSE(is_window(dlg));
}

}  // namespace

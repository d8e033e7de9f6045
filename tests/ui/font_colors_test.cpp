// The Font and Colors commands of the conversation windows.
#include "ui/font_colors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "conversation/program_state.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "settings/settings_file.h"
#include "support/temp_dir.h"
#include "support/ui_fixture.h"
#include "ui/conversation_windows.h"

namespace {

// Each test starts from a settings file holding only ": settings\n", so a test can compare the
// file with that text to prove nothing was written; windows a test builds itself are kept in extra
// and destroyed after it.
class FontColorsTest : public ConversationTest {
 protected:
  void SetUp() override {
    ConversationTest::SetUp();
    dir.write(kSettingsFile, ": settings\n");
  }
  void TearDown() override {
    // The font hook of a test captures that test's locals by reference, so it is cleared before
    // they go out of scope and before a later test could reach it.
    set_font_dialog_hook(nullptr);
    // Only windows still alive are destroyed, since a test may already have closed one.
    for (HWND dlg : extra)
      if (is_window(dlg)) destroy_window(dlg);
    ConversationTest::TearDown();
  }
  nick_corr* open(const char* name) {
    // A created count other than 1 fails the test but does not stop it, so the record returned
    // afterwards may be null.
    EXPECT_EQ(create_chat_win(name).created, 1);
    return find_nick_corr(name);
  }
  // A who-is-here window and the channel list window, as their commands
  // open them (lists 617).
  HWND open_list_window(int template_id) {
    // The window is built straight from its template with the default procedure and recorded so
    // TearDown can destroy it.
    const HWND dlg = load_dialog(hwndFrame, default_proc, dialog_template(template_id));
    extra.push_back(dlg);
    return dlg;
  }
  // Runs the colour dialog from the menu; `act` works in it while it is
  // open, then it is closed with Esc.
  void colors(const std::function<void(HWND)>& act) {
    // The hook sees every dialog that opens; only the colour dialog is worked.
    set_dialog_hook([&](HWND dlg, int id) {
      if (id != DLG_COLORS) return;
      act(dlg);
      // Esc is posted rather than sent, so it is queued behind what act did and the dialog handles
      // it afterwards.
      post(dlg, WM_COMMAND, CMD_CANCEL, CMDSRC_ACCELERATOR);
    });
    send(general->hwnd, WM_COMMAND, CMD_COLORS, CMDSRC_MENU);
    // The hook captures act by reference and must not outlive this call.
    set_dialog_hook(nullptr);
  }
  std::vector<HWND> extra;
};

TEST_F(FontColorsTest, AFontChangeReachesEveryListAndRecomputesTheWrapWidths) {
  nick_corr* chan = open("#os2");
  nick_corr* bob = open("bob");
  chan->who_hwnd = open_list_window(DLG_WHO);
  hwndListDlg = open_list_window(DLG_CHANLIST);
  // The three windows get different widths so that each gets its own text width and therefore its
  // own wrap width.
  set_window_pos(chan->hwnd, HWND_TOP, 0, 0, 600, 300, SWP_SIZE);
  set_window_pos(bob->hwnd, HWND_TOP, 0, 0, 420, 300, SWP_SIZE);
  set_window_pos(general->hwnd, HWND_TOP, 0, 0, 500, 200, SWP_SIZE);
  process_events(0);
  // This is chan's wrap width under the starting font, for comparison once the font has grown.
  const int narrow_width = chan->wrap_width;

  std::string offered;
  // The hook records the font text the dialog was offered, replaces it, and reports an average
  // width of 7 with OK.
  set_font_dialog_hook([&](std::string& font_text, int* avg) {
    offered = font_text;
    font_text = "24.DejaVu Sans Mono";
    *avg = 7;
    return DID_OK;
  });
  send(chan->hwnd, WM_COMMAND, CMD_FONT, CMDSRC_MENU);
  process_events(0);

  // "10." is the text of the font in use before any change.
  EXPECT_EQ(offered, "10.");
  EXPECT_EQ(font_points.load(), 24);
  EXPECT_EQ(font_face.get(), "DejaVu Sans Mono");
  const std::vector<HWND> lists = {
      window_from_id(general->hwnd, kChatList),    window_from_id(general->hwnd, kChatEntry),
      window_from_id(chan->hwnd, kChatList),       window_from_id(chan->hwnd, kChatEntry),
      window_from_id(bob->hwnd, kChatList),        window_from_id(chan->who_hwnd, kListWindowList),
      window_from_id(hwndListDlg, kListWindowList)};
  // Every chat list, entry field and list window must carry the new font text, including windows
  // other than the one the command came from.
  for (HWND control : lists) EXPECT_EQ(query_control_font(control), "24.DejaVu Sans Mono");

  // The width the wrap divides by is the font's as drawn in the lists.
  const int width = query_avg_char_width(window_from_id(chan->hwnd, kChatList));
  EXPECT_EQ(avg_char_width.load(), width);
  EXPECT_GT(width, 6);
  for (nick_corr* rec : {chan, bob, general}) {
    const int text_width = query_list_text_width(window_from_id(rec->hwnd, kChatList));
    // The wrap width is the list's text width divided by the average character width, with integer
    // division; for example, 580 divided by 8 gives 72.
    EXPECT_EQ(rec->wrap_width.load(), text_width / width) << rec->name;
  }
  // A larger font fits fewer characters per line, so the wrap width shrinks.
  EXPECT_LT(chan->wrap_width.load(), narrow_width);

  // The stored font text carries a trailing dot that the controls' font text lacks.
  EXPECT_EQ(stored_setting("default_font"), "24.DejaVu Sans Mono.");
  EXPECT_EQ(stored_setting("AvgCharWidth"), std::to_string(width));
}

TEST_F(FontColorsTest, CancellingTheFontDialogChangesNothing) {
  nick_corr* chan = open("#os2");
  set_window_pos(chan->hwnd, HWND_TOP, 0, 0, 600, 300, SWP_SIZE);
  process_events(0);
  const int before = chan->wrap_width;
  // The hook alters both outputs even though it cancels, so any use of them despite DID_CANCEL
  // would show up below.
  set_font_dialog_hook([](std::string& font_text, int* avg) {
    font_text = "30.DejaVu Serif";
    *avg = 15;
    return DID_CANCEL;
  });
  send(chan->hwnd, WM_COMMAND, CMD_FONT, CMDSRC_MENU);
  process_events(0);
  // 10 points and an average width of 0 are the state before any font was chosen.
  EXPECT_EQ(font_points.load(), 10);
  EXPECT_EQ(avg_char_width.load(), 0);
  EXPECT_EQ(chan->wrap_width.load(), before);
  EXPECT_EQ(query_control_font(window_from_id(chan->hwnd, kChatList)), "10.");
  // The file still holds exactly SetUp's single line.
  EXPECT_EQ(dir.read(kSettingsFile), ": settings\n");
}

TEST_F(FontColorsTest, TheBoxesOfferTheNamesSortedAndShowTheCurrentColours) {
  struct Case {
    int fore, back, frame;
    const char* shown_fore;
    const char* shown_back;
    const char* shown_frame;
  };
  // Each case sets the three stored indices; 0 shows as Default and the negative indices -2 and -1
  // show as White and Black.
  const Case cases[] = {
      {0, 0, 0, "Default", "Default", "Default"},
      {9, -2, -1, "Dark Blue", "White", "Black"},
      // An index no name stands for (the neutral 7) shows nothing.
      {7, 15, 14, "", "Pale Gray", "Brown"},
  };
  for (const Case& c : cases) {
    ulForeColor = c.fore;
    ulBackColor = c.back;
    ulFrameColor = c.frame;
    colors([&](HWND dlg) {
      EXPECT_EQ(query_window_text(dlg), "Select Colors");
      // All three boxes offer the same 17 names in alphabetical order.
      const std::vector<std::string> names = {
          "Black",     "Blue",       "Brown",     "Cyan",     "Dark Blue", "Dark Cyan",
          "Dark Gray", "Dark Green", "Dark Pink", "Dark Red", "Default",   "Green",
          "Pale Gray", "Pink",       "Red",       "White",    "Yellow"};
      for (int box : {IDC_COLOR_FOREGROUND, IDC_COLOR_BACKGROUND, IDC_COLOR_FRAME})
        EXPECT_EQ(list_items(window_from_id(dlg, box)), names);
      EXPECT_EQ(query_item_text(dlg, IDC_COLOR_FOREGROUND), c.shown_fore);
      EXPECT_EQ(query_item_text(dlg, IDC_COLOR_BACKGROUND), c.shown_back);
      EXPECT_EQ(query_item_text(dlg, IDC_COLOR_FRAME), c.shown_frame);
    });
  }
}

// Apply takes the three names, stores their indices and recolours every
// conversation, who-is-here and channel list window at once; the dialog
// stays open until Esc.
TEST_F(FontColorsTest, ApplyStoresAndRecoloursEveryWindow) {
  nick_corr* chan = open("#os2");
  chan->who_hwnd = open_list_window(DLG_WHO);
  hwndListDlg = open_list_window(DLG_CHANLIST);
  struct Case {
    const char* fore;
    const char* back;
    const char* frame;
    int fore_index, back_index, frame_index;
  };
  const Case cases[] = {
      {"Dark Blue", "White", "Black", 9, -2, -1},
      {"Red", "Pale Gray", "Dark Cyan", 2, 15, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fore);
    // This is read while the dialog is still up, because colors closes it with Esc once act
    // returns.
    bool still_open = false;
    colors([&](HWND dlg) {
      set_item_text(dlg, IDC_COLOR_FOREGROUND, c.fore);
      set_item_text(dlg, IDC_COLOR_BACKGROUND, c.back);
      set_item_text(dlg, IDC_COLOR_FRAME, c.frame);
      // OK applies the choices without ending the dialog.
      send(dlg, WM_COMMAND, CMD_OK, CMDSRC_PUSHBUTTON);
      still_open = is_window(dlg);
    });
    EXPECT_TRUE(still_open);
    EXPECT_EQ(ulForeColor.load(), c.fore_index);
    EXPECT_EQ(ulBackColor.load(), c.back_index);
    EXPECT_EQ(ulFrameColor.load(), c.frame_index);
    EXPECT_EQ(stored_setting("foreground_color"), std::to_string(c.fore_index));
    EXPECT_EQ(stored_setting("backround_color"), std::to_string(c.back_index));
    EXPECT_EQ(stored_setting("frame_color"), std::to_string(c.frame_index));
    // The controls checked span the general window, a channel window, a who-is-here list and the
    // channel list.
    for (HWND control :
         {window_from_id(general->hwnd, kChatList), window_from_id(chan->hwnd, kChatEntry),
          window_from_id(chan->who_hwnd, kListWindowList),
          window_from_id(hwndListDlg, kListWindowList)}) {
      EXPECT_EQ(query_control_color(control, PP_FOREGROUNDCOLORINDEX), c.fore_index);
      EXPECT_EQ(query_control_color(control, PP_BACKGROUNDCOLORINDEX), c.back_index);
      // The frame colour goes to the window around the control.
      EXPECT_EQ(query_control_color(query_window(control, QW_PARENT), PP_BACKGROUNDCOLORINDEX),
                c.frame_index);
    }
  }
}

// "Default" stores 0 and leaves the colours the windows show; an empty box
// or a text that names no colour changes and stores nothing.
TEST_F(FontColorsTest, DefaultEmptyAndUnknownNames) {
  nick_corr* chan = open("#os2");
  ulForeColor = 9;
  ulBackColor = 4;
  ulFrameColor = 5;
  // The file already holds the three values, so a key that stays "4" or "5" proves that nothing
  // was rewritten for it.
  dir.write(kSettingsFile, "foreground_color=9\nbackround_color=4\nframe_color=5\n");
  const HWND list = window_from_id(chan->hwnd, kChatList);
  // The list gets colour 9 directly, so the check below can tell whether "Default" repainted it.
  set_control_color(list, PP_FOREGROUNDCOLORINDEX, 9);
  colors([&](HWND dlg) {
    set_item_text(dlg, IDC_COLOR_FOREGROUND, "Default");
    set_item_text(dlg, IDC_COLOR_BACKGROUND, "");
    // The listed name is "Black"; the lower-case text is expected to leave the frame colour
    // untouched.
    set_item_text(dlg, IDC_COLOR_FRAME, "black");
    send(dlg, WM_COMMAND, CMD_OK, CMDSRC_PUSHBUTTON);
  });
  EXPECT_EQ(ulForeColor.load(), 0);
  EXPECT_EQ(stored_setting("foreground_color"), "0");
  EXPECT_EQ(query_control_color(list, PP_FOREGROUNDCOLORINDEX), 9);
  EXPECT_EQ(ulBackColor.load(), 4);
  EXPECT_EQ(stored_setting("backround_color"), "4");
  EXPECT_EQ(ulFrameColor.load(), 5);
  EXPECT_EQ(stored_setting("frame_color"), "5");
}

}  // namespace

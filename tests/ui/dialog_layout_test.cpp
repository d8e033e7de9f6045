// Layout of the dialogs that gained controls: every control lies inside its
// dialog, no two overlap, and a check box leaves room for its text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/ids.h"
#include "resources/resources.h"

namespace {

struct Rect {
  int x0, y0, x1, y1;
};

// A combination box's template includes its drop-down list below the entry
// row; only the row takes room in the closed dialog.
Rect room(const ControlTemplate& c) {
  constexpr int kComboRow = 12;
  if (c.kind == ControlKind::Combo) return {c.x, c.y + c.cy - kComboRow, c.x + c.cx, c.y + c.cy};
  return {c.x, c.y, c.x + c.cx, c.y + c.cy};
}

bool overlap(const Rect& a, const Rect& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool inside(const Rect& inner, const Rect& outer) {
  return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 &&
         inner.y1 <= outer.y1;
}

TEST(DialogLayoutTest, UseTlsBoxesFitBesideThePortField) {
  const struct {
    int dialog;
    int box;
  } cases[] = {{DLG_CONNECT, IDC_CONNECT_TLS}, {DLG_SETUP, IDC_SETUP_TLS}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    const DialogTemplate& t = dialog_template(c.dialog);
    const Rect dialog{0, 0, t.cx, t.cy};
    const ControlTemplate* box = nullptr;
    for (const ControlTemplate& control : t.controls) {
      if (control.id == c.box) box = &control;
      // The invisible default buttons of some dialogs take no room.
      if ((control.style & CS_VISIBLE) != 0) {
        EXPECT_TRUE(inside(room(control), dialog)) << control.id;
      }
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->kind, ControlKind::CheckBox);
    EXPECT_EQ(box->text, "Use TLS");
    for (const ControlTemplate& control : t.controls) {
      if (&control == box || control.kind == ControlKind::GroupBox) continue;
      EXPECT_FALSE(overlap(room(*box), room(control))) << control.id;
    }
  }
}

// Four units make an average character; the box and its gap take about
// fourteen more.
TEST(DialogLayoutTest, CheckBoxesLeaveRoomForTheirText) {
  for (const int dialog : {DLG_CONNECT, DLG_SETUP, DLG_LOGIN}) {
    for (const ControlTemplate& control : dialog_template(dialog).controls) {
      if (control.kind != ControlKind::CheckBox) continue;
      EXPECT_GE(control.cx, static_cast<int>(control.text.size()) * 4 + 14) << control.text;
    }
  }
}

// Setup, which gained its Login button, and the login dialog: every visible
// control inside the dialog, no two sharing room, and each one inside a
// group box lies wholly inside it.
TEST(DialogLayoutTest, LoginControlsHaveRoomsOfTheirOwn) {
  for (const int dialog : {DLG_SETUP, DLG_LOGIN}) {
    SCOPED_TRACE(dialog);
    const DialogTemplate& t = dialog_template(dialog);
    const Rect whole{0, 0, t.cx, t.cy};
    std::vector<const ControlTemplate*> shown;
    for (const ControlTemplate& control : t.controls)
      if ((control.style & CS_VISIBLE) != 0) shown.push_back(&control);
    for (const ControlTemplate* a : shown) {
      EXPECT_TRUE(inside(room(*a), whole)) << a->id;
      for (const ControlTemplate* b : shown) {
        if (a >= b) continue;
        if (a->kind == ControlKind::GroupBox || b->kind == ControlKind::GroupBox) {
          const ControlTemplate* group = a->kind == ControlKind::GroupBox ? a : b;
          const ControlTemplate* other = group == a ? b : a;
          if (overlap(room(*group), room(*other)))
            EXPECT_TRUE(inside(room(*other), room(*group)))
                << other->id << " half in " << group->id;
          continue;
        }
        EXPECT_FALSE(overlap(room(*a), room(*b))) << a->id << " and " << b->id;
      }
    }
  }
}

}  // namespace

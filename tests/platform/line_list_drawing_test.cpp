// How the list box draws: rows of plain Latin-1 look exactly as Qt would
// draw them unkerned, other rows go through Qt's shaping, and the scroll
// bars are redrawn only when what they show changes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/list_frame.h"
#include "platform/qt/qt_listbox.h"

namespace {

using list_test::next_frame;
using qtp::LineList;

// Pixels that differ between two pictures of a row (all of them when the
// sizes differ).
int differing_pixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height() + 1;
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
  return differing;
}

class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class LineListDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    list = std::make_unique<LineList>(nullptr, false, true);
    list->resize(360, 200);
    list->show();
    next_frame();
  }

  // The first row as the list shows it.
  QImage first_row() {
    const QImage shot = list->viewport()->grab().toImage();
    return shot.copy(0, 0, shot.width(), list->row_height())
        .convertToFormat(QImage::Format_RGB32);
  }

  // The same row drawn by Qt's own text drawing in the list's font.
  QImage drawn_by_qt(const QString& text, bool kerning) {
    QImage image(list->viewport()->width(), list->row_height(), QImage::Format_RGB32);
    image.fill(list->palette().color(QPalette::Base));
    QFont font = list->font();
    font.setKerning(kerning);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(list->palette().color(QPalette::Text));
    const QFontMetrics fm(list->font());
    const int baseline = (list->row_height() - fm.height()) / 2 + fm.ascent();
    p.drawText(QPoint(3, baseline), text);
    return image;
  }

  std::unique_ptr<LineList> list;
};

TEST_F(LineListDrawing, RowsLookAsQtDrawsThem) {
  struct Case {
    const char16_t* text;
    bool kerning;  // plain Latin-1 rows are drawn (and measured) unkerned
  } cases[] = {
      {u"<alice> AV To Wavy: caf\u00e9 na\u00efve \u00c5ngstr\u00f6m \u00bd \u00a9 ~{|}", false},
      // Shaped: beyond Latin-1, and a soft hyphen, which shaping hides.
      {u"\u65e5\u672c\u8a9e and \u20ac AVA", true},
      {u"co\u00adoperate AVA", true},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    list->clear();
    list->insert(0, text);
    next_frame();
    EXPECT_EQ(differing_pixels(first_row(), drawn_by_qt(text, c.kerning)), 0) << text.toStdString();
  }
  // A font with decorations keeps them.
  QFont underlined = list->font();
  underlined.setUnderline(true);
  list->setFont(underlined);
  list->clear();
  list->insert(0, QStringLiteral("underlined text"));
  next_frame();
  EXPECT_EQ(differing_pixels(first_row(), drawn_by_qt(QStringLiteral("underlined text"), false)), 0);
}

// The viewport as the window shows it (the window's own pixels, where a row
// left unpainted would still show what was there before).
QImage on_screen(LineList& list) {
  QWidget* viewport = list.viewport();
  const QPoint at = viewport->mapTo(viewport->window(), QPoint(0, 0));
  QImage window = viewport->window()->windowHandle()->screen()->grabWindow(
      viewport->window()->winId()).toImage();
  return window.copy(QRect(at, viewport->size())).convertToFormat(QImage::Format_RGB32);
}

// Where rows were and are no more, the list looks as it did before it had
// any, whoever draws the background (the rows fill an opaque colour
// themselves, Qt anything else).
TEST_F(LineListDrawing, WhereRowsWentTheBackgroundShows) {
  struct Case {
    const char* name;
    QBrush base;
  } cases[] = {
      {"opaque colour", QColor(200, 230, 255)},
      {"translucent colour", QColor(255, 0, 0, 128)},
      {"pattern", QBrush(Qt::blue, Qt::Dense4Pattern)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPalette pal = list->palette();
    pal.setBrush(QPalette::Base, c.base);
    list->setPalette(pal);
    next_frame();
    const QImage before = on_screen(*list);
    if (c.base.isOpaque()) EXPECT_EQ(before.pixel(0, 0), c.base.color().rgb());
    for (int i = 0; i < 40; ++i) list->insert(list->count(), QStringLiteral("XXXXXXXXXXXXXXXXXXXX"));
    list->select(2, true);
    next_frame();
    ASSERT_GT(differing_pixels(on_screen(*list), before), 0);
    // Removed one by one, then all at once.
    for (int i = 0; i < 20; ++i) list->remove(0);
    next_frame();
    list->clear();
    next_frame();
    EXPECT_EQ(differing_pixels(on_screen(*list), before), 0);
  }
}

// The list scrolls sideways as far as its widest line needs, whichever
// lines come and go, the widest among them, and lines wider than any
// screen.
// A list that follows a flood moves the rows it keeps instead of drawing
// them again; whatever came in between two frames, the window then shows
// what drawing every row afresh shows.
TEST_F(LineListDrawing, AFollowingListShowsWhatAFullRedrawShows) {
  int serial = 0;
  const auto add = [&] {
    list->insert(list->count(), QStringLiteral("line %1 of the flood").arg(serial++));
  };
  for (int i = 0; i < 200; ++i) add();
  list->set_top_index(1 << 30);
  next_frame();
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  const std::vector<Step> steps = {
      {"one line in, the oldest out", [&] { add(); list->remove(0); }},
      {"three lines in", [&] { for (int i = 0; i < 3; ++i) add(); }},
      {"a shown row changes", [&] { list->set_text(list->count() - 2, "changed"); add(); }},
      {"a row out of sight changes", [&] { list->set_text(3, "unseen"); add(); }},
      {"a row is picked", [&] { list->select(list->count() - 3, true); add(); }},
      {"more lines than the window shows", [&] { for (int i = 0; i < 40; ++i) add(); }},
      {"a shown row goes", [&] { list->remove(list->count() - 4); add(); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    list->set_top_index(1 << 30);
    next_frame();
    const QImage fresh =
        list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(differing_pixels(on_screen(*list), fresh), 0);
  }
}

TEST_F(LineListDrawing, SidewaysRangeFollowsTheWidestLine) {
  const QString narrow = QStringLiteral("short");
  const QString wide = QString(120, QLatin1Char('W'));
  const QString widest = QString(900, QLatin1Char('W'));
  const auto reach = [&](const QString& text) {
    return std::max(0, list->text_advance(text) + 6 - list->viewport()->width());
  };
  struct Step {
    const char* name;
    std::function<void()> act;
    QString widest_left;  // empty: nothing wider than the viewport
  } steps[] = {
      {"narrow lines", [&] { for (int i = 0; i < 3; ++i) list->insert(0, narrow); }, {}},
      {"a wide one", [&] { list->insert(1, wide); }, wide},
      {"two of the widest", [&] { list->insert(0, widest); list->insert(4, widest); }, widest},
      {"one of them goes", [&] { list->remove(0); }, widest},
      {"the other goes", [&] { list->remove(3); }, wide},
      {"rewritten narrow", [&] { list->set_text(1, narrow); }, {}},
      {"rewritten widest", [&] { list->set_text(2, widest); }, widest},
      {"cleared", [&] { list->clear(); }, {}},
      {"filled again", [&] { list->insert(0, wide); }, wide},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    next_frame();
    EXPECT_EQ(list->horizontalScrollBar()->maximum(),
              step.widest_left.isEmpty() ? 0 : reach(step.widest_left));
  }
}

TEST_F(LineListDrawing, ScrollBarsRedrawOnlyWhenTheyChange) {
  QScrollBar* bar = list->verticalScrollBar();
  EXPECT_FALSE(bar->isVisible());
  for (int i = 0; i < 1000; ++i) list->insert(list->count(), QString("line %1").arg(i));
  list->set_top_index(list->count());
  next_frame();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(list->top_index(), list->count() - list->visible_rows());

  PaintCounter bar_paints;
  PaintCounter rows_paints;
  bar->installEventFilter(&bar_paints);
  list->viewport()->installEventFilter(&rows_paints);
  // A list at its cap: each frame brings a line or two and takes some
  // away, which moves the handle by less than a pixel.
  for (int frame = 0; frame < 5; ++frame) {
    list->insert(list->count(), QStringLiteral("new"));
    if (frame % 2 == 0) list->insert(list->count(), QStringLiteral("newer"));
    list->remove(0);
    list->set_top_index(list->count());
    next_frame();
  }
  EXPECT_EQ(bar_paints.paints, 0);
  EXPECT_GE(rows_paints.paints, 5);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(bar->maximum(), list->count() - list->visible_rows());

  // Scrolled to the top, the handle moves and is drawn there.
  list->set_top_index(0);
  next_frame();
  EXPECT_GE(bar_paints.paints, 1);
  EXPECT_EQ(bar->value(), 0);

  // Emptied, the bar goes; filled again, it comes back.
  list->clear();
  next_frame();
  EXPECT_FALSE(bar->isVisible());
  for (int i = 0; i < 100; ++i) list->insert(list->count(), QStringLiteral("again"));
  next_frame();
  EXPECT_TRUE(bar->isVisible());
}

}  // namespace

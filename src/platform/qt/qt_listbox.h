// The list box control: one line of text per item, all in the control's
// font. Items live in a deque and every row has the same height, so adding
// at the end, deleting the first item, setting the top index and every
// query cost the same however many items the list holds. The scroll bars
// and the picture follow the items at most once per frame (33 ms), and a
// scroll bar is redrawn only when its handle moves on the screen. A bar's
// handle stands out from its track and keeps room to move on the shortest
// bar, so it always shows where the list is.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <vector>

class QPainter;

namespace qtp {

class QuietScrollBar;

// How many lines are how wide, so that the widest is known at once. A busy
// list adds a line and drops one many times a second: widths under kDense
// pixels are counted in a table, which allocates nothing for them; the rare
// wider ones are counted in a map.
class WidthCount {
 public:
  void add(int w) {
    if (w < 0 || w >= kDense) {
      ++wide_[w];
      return;
    }
    if (static_cast<std::size_t>(w) >= dense_.size()) dense_.resize(static_cast<std::size_t>(w) + 1);
    ++dense_[static_cast<std::size_t>(w)];
    dense_widest_ = std::max(dense_widest_, w);
  }
  void drop(int w) {
    if (w < 0 || w >= kDense) {
      auto it = wide_.find(w);
      if (it != wide_.end() && --it->second == 0) wide_.erase(it);
      return;
    }
    const auto at = static_cast<std::size_t>(w);
    if (at >= dense_.size() || dense_[at] == 0 || --dense_[at] != 0) return;
    while (dense_widest_ > 0 && dense_[static_cast<std::size_t>(dense_widest_)] == 0) --dense_widest_;
  }
  void clear() {
    dense_.clear();
    wide_.clear();
    dense_widest_ = 0;
  }
  // 0 when no line is counted.
  int widest() const { return wide_.empty() ? dense_widest_ : wide_.rbegin()->first; }

 private:
  static constexpr int kDense = 4096;
  std::vector<int> dense_;
  int dense_widest_ = 0;
  std::map<int, int> wide_;
};

class LineList : public QAbstractScrollArea {
 public:
  LineList(QWidget* parent, bool multi_select, bool horizontal_bar);

  int count() const { return static_cast<int>(lines_.size()); }
  bool in_range(int i) const { return i >= 0 && i < count(); }
  void insert(int at, const QString& text);
  void remove(int at);
  void clear();
  const QString& text(int i) const { return lines_[static_cast<std::size_t>(i)].text; }
  void set_text(int i, const QString& text);
  qlonglong handle(int i) const { return lines_[static_cast<std::size_t>(i)].handle; }
  void set_handle(int i, qlonglong value) { lines_[static_cast<std::size_t>(i)].handle = value; }
  bool selected(int i) const;
  void select(int i, bool on);
  void deselect_all();
  // First item shown; LIT_NONE-like -1 when empty.
  int top_index() const { return lines_.empty() ? -1 : top_; }
  // An index past the end shows the last items.
  void set_top_index(int i);

  // Pixels a line's text may take without being cut by the right edge:
  // the width inside the frame, less a vertical scroll bar (counted as
  // always there, so wrapping does not change when it appears) and the
  // text margins.
  int text_width() const;
  // Pixels `text` takes when the list draws it.
  int text_advance(const QString& text) const;
  int row_height() const { return row_height_; }
  // Rows that fit into the viewport entirely (at least 1).
  int visible_rows() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  bool viewportEvent(QEvent* e) override;
  void changeEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  struct Line {
    QString text;
    qlonglong handle = 0;
    int width = 0;  // text advance plus margins, measured once
    bool selected = false;
  };

  int measure(const QString& text) const;
  // The glyph a plain row draws for `c`; 0: a row holding it is shaped.
  quint32 plain_glyph(QChar c) const {
    return c.unicode() < latin1_glyphs_.size() ? latin1_glyphs_[c.unicode()] : 0;
  }
  // How far a glyph row of `text` reaches; -1: the text needs shaping.
  qreal plain_advance(const QString& text) const;
  bool draw_plain(QPainter& p, QPointF baseline, const QString& text) const;
  void take_font_metrics();
  int max_top() const;
  void remeasure();
  void move_current(int row);
  // What a change did to the picture: rows on the screen changed, only the
  // partly shown row under the full ones did, or nothing there did (the
  // scroll bars still follow).
  enum class Change { Picture, LastRow, Unseen };
  Change change_at(int i) const;
  void schedule_sync(Change change = Change::Picture);
  void sync();
  void show_picture();

  QuietScrollBar* vbar_ = nullptr;  // owned by the scroll area
  QuietScrollBar* hbar_ = nullptr;
  std::deque<Line> lines_;
  WidthCount widths_;
  bool multi_;
  int single_selection_ = -1;  // single-selection lists
  int current_ = -1;           // keyboard position
  int top_ = 0;
  // The first 256 characters as glyphs of the list's font, with their
  // advances, taken once a font: most rows are measured and drawn from them
  // without being shaped. Glyph 0: the row is shaped (the font lacks the
  // character and another stands in, or it is not drawn as itself).
  QRawFont raw_font_;
  std::array<quint32, 256> latin1_glyphs_{};
  std::array<qreal, 256> latin1_advances_{};
  int row_height_ = 1;
  int average_char_width_ = 1;  // the font's, for the sideways step
  int baseline_ = 0;  // from a row's top to its text's baseline
  int shown_rows_ = 1;  // visible_rows() when the viewport last changed
  mutable std::vector<quint32> glyph_scratch_;  // draw_plain's, row to row
  mutable std::vector<QPointF> position_scratch_;
  bool syncing_ = false;
  bool repaint_all_ = false;  // since the last frame
  bool last_row_changed_ = false;
  int scrolled_rows_ = 0;     // rows the list moved on by since the last frame
  QBasicTimer sync_timer_;
  QElapsedTimer last_sync_;
};

}  // namespace qtp

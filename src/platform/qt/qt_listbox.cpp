// The list box behind qt_listbox.h.
#include "platform/qt/qt_listbox.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>

namespace qtp {

namespace {

// Space left and right of a line's text, as Qt's own item views leave it.
constexpr int kTextMargin = 3;
// A flood of lines is shown at most this often. A line after a quiet spell
// shows at once; while lines keep coming, thirty pictures a second follow
// them as well as sixty would (nobody reads that fast) at half the cost.
constexpr int kFrameMs = 33;

// Characters measured and drawn from per-font tables rather than shaped:
// printable Latin-1, less the soft hyphen, which shaping hides.
bool plain_latin1(char16_t c) {
  return c >= 0x20 && c < 0x100 && !(c >= 0x7f && c < 0xa0) && c != 0xad;
}

}  // namespace

// Qt repaints a scroll bar (and the frame beneath it) on every change to its
// range, value or steps, even to the same steps or one that leaves the
// handle where it was. Worse, every range change lays the whole scroll area
// out again and repaints all of it. A list at its cap in a busy channel
// gains or loses an item a frame, and would redraw everything each frame.
// This bar repaints when what it shows changes, and tells the scroll area
// of a new range only when the bar comes or goes.
class QuietScrollBar : public QScrollBar {
 public:
  explicit QuietScrollBar(Qt::Orientation orientation) : QScrollBar(orientation) {}

  void show_state(int maximum, int single_step, int page_step, int value) {
    held_ = true;
    const bool comes_or_goes = (maximum > 0) != (this->maximum() > minimum());
    const bool was_blocked = blockSignals(!comes_or_goes);
    setRange(0, maximum);
    setSingleStep(single_step);
    setPageStep(page_step);
    setValue(value);
    blockSignals(was_blocked);
    held_ = false;
    if (picture() != painted_) update();
  }

 protected:
  void sliderChange(SliderChange change) override {
    // The user moves the bar: shown at once.
    if (held_ || picture() == painted_) return;
    QScrollBar::sliderChange(change);
  }

  void paintEvent(QPaintEvent* e) override {
    // A paint of part of the bar (what lay under a sibling, say) leaves the
    // rest showing an older state: the whole bar follows.
    if (e->rect().contains(rect())) {
      painted_ = picture();
    } else if (picture() != painted_) {
      update();
    }
    QScrollBar::paintEvent(e);
  }

 private:
  // What a style draws of the bar's state: the handle, and the arrows,
  // which may show when they can move no further.
  struct Picture {
    QRect handle;
    bool at_minimum = false;
    bool at_maximum = false;
    bool operator==(const Picture&) const = default;
  };

  Picture picture() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(), value() == maximum()};
  }

  Picture painted_;
  bool held_ = false;
};

// The look of the list's scroll bars. Fusion draws a light handle on a
// darker track, so on a short bar the stretch of track above a handle at the
// bottom reads as the handle; and it keeps arrows and a handle of at least
// 26 pixels however short the bar, so a short bar shows one picture wherever
// the list is. Here the handle stands out from its track in the colours of
// the bar's own palette, and the arrows and the handle give way on a short
// bar, so the handle always has room to show where the list is.
class ListBarStyle : public QProxyStyle {
 public:
  explicit ListBarStyle(const QString& base_key) : QProxyStyle(base_key) {}

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                       SubControl part, const QWidget* widget) const override {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || bar == nullptr)
      return QProxyStyle::subControlRect(control, option, part, widget);
    const bool across = bar->orientation == Qt::Horizontal;
    const QRect whole = bar->rect;
    const int length = across ? whole.width() : whole.height();
    const int thickness = across ? whole.height() : whole.width();
    // Each arrow takes at most a quarter of the bar, leaving it half; one
    // too small to show its arrow or to be hit is left out.
    int arrow = std::max(0, std::min(thickness, length / 4));
    if (arrow < thickness / 2) arrow = 0;
    const int groove = std::max(0, length - 2 * arrow);
    int handle = groove;
    if (bar->maximum > bar->minimum) {
      const qint64 range = qint64(bar->maximum) - bar->minimum;
      const qint64 page = std::max(1, bar->pageStep);
      handle = static_cast<int>(page * groove / (range + page));
      // Long enough to catch with the mouse, short enough to move at least
      // as far as it is long.
      const int least = std::min(
          QProxyStyle::pixelMetric(PM_ScrollBarSliderMin, option, widget), groove / 2);
      handle = std::clamp(handle, std::max(1, least), std::max(1, groove));
    }
    const int start =
        arrow + sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                        std::max(0, groove - handle), bar->upsideDown);
    const auto span = [&](int from, int size) {
      const QRect r = across ? QRect(whole.x() + from, whole.y(), size, whole.height())
                             : QRect(whole.x(), whole.y() + from, whole.width(), size);
      return visualRect(bar->direction, whole, r);
    };
    switch (part) {
      case SC_ScrollBarSubLine:
        return span(0, arrow);
      case SC_ScrollBarAddLine:
        return span(length - arrow, arrow);
      case SC_ScrollBarSubPage:
        return span(arrow, start - arrow);
      case SC_ScrollBarAddPage:
        return span(start + handle, length - arrow - start - handle);
      case SC_ScrollBarGroove:
        return span(arrow, groove);
      case SC_ScrollBarSlider:
        return span(start, handle);
      default:
        return {};
    }
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* p, const QWidget* widget) const override {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || bar == nullptr) {
      QProxyStyle::drawComplexControl(control, option, p, widget);
      return;
    }
    // The base style draws the track and the arrows where this style puts
    // them; the handle is drawn here.
    QStyleOptionSlider rest = *bar;
    rest.subControls &= ~SC_ScrollBarSlider;
    QProxyStyle::drawComplexControl(control, &rest, p, widget);
    if (!(bar->subControls & SC_ScrollBarSlider)) return;
    const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
    if (handle.isEmpty()) return;
    const bool pressed =
        (bar->state & State_Sunken) && (bar->activeSubControls & SC_ScrollBarSlider);
    const bool hovered =
        (bar->state & State_MouseOver) && (bar->activeSubControls & SC_ScrollBarSlider);
    qreal ink = pressed ? 0.6 : hovered ? 0.52 : 0.45;
    if (!(bar->state & State_Enabled)) ink = 0.25;
    const QColor track = bar->palette.color(QPalette::Button);
    const QColor text = bar->palette.color(QPalette::ButtonText);
    const auto mix = [&](qreal share) {
      return QColor::fromRgbF(
          static_cast<float>(track.redF() + (text.redF() - track.redF()) * share),
          static_cast<float>(track.greenF() + (text.greenF() - track.greenF()) * share),
          static_cast<float>(track.blueF() + (text.blueF() - track.blueF()) * share));
    };
    // Inset across the bar only: along it, the handle's ends are where the
    // list is.
    const bool across = bar->orientation == Qt::Horizontal;
    const int inset = std::min(2, (across ? handle.height() : handle.width()) / 4);
    const QRect body = across ? handle.adjusted(0, inset, 0, -inset)
                              : handle.adjusted(inset, 0, -inset, 0);
    p->save();
    p->setPen(mix(std::min<qreal>(1, ink + 0.15)));
    p->setBrush(mix(ink));
    p->drawRect(body.adjusted(0, 0, -1, -1));
    p->restore();
  }
};

LineList::LineList(QWidget* parent, bool multi_select, bool horizontal_bar)
    : QAbstractScrollArea(parent), multi_(multi_select) {
  setVerticalScrollBar(vbar_ = new QuietScrollBar(Qt::Vertical));
  setHorizontalScrollBar(hbar_ = new QuietScrollBar(Qt::Horizontal));
  // A child of the list, so it goes after the bars, which the scroll area
  // made (and so deletes) before it.
  auto* bar_style = new ListBarStyle(style()->name());
  bar_style->setParent(this);
  vbar_->setStyle(bar_style);
  hbar_->setStyle(bar_style);
  setHorizontalScrollBarPolicy(horizontal_bar ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setBackgroundRole(QPalette::Base);
  take_font_metrics();
  shown_rows_ = visible_rows();
}

void LineList::take_font_metrics() {
  const QFontMetrics fm(font());
  row_height_ = std::max(1, fm.height() + 2);
  average_char_width_ = fm.averageCharWidth();
  // Centred in the row, as a box aligned to its middle would place it.
  baseline_ = (row_height_ - fm.height()) / 2 + fm.ascent();
  raw_font_ = QRawFont::fromFont(font());
  latin1_glyphs_.fill(0);
  if (!raw_font_.isValid()) return;
  std::array<QChar, 256> chars;
  for (std::size_t c = 0; c < chars.size(); ++c) chars[c] = QChar(static_cast<char16_t>(c));
  int found = static_cast<int>(chars.size());
  if (!raw_font_.glyphIndexesForChars(chars.data(), found, latin1_glyphs_.data(), &found) ||
      found != static_cast<int>(chars.size())) {
    latin1_glyphs_.fill(0);
    return;
  }
  std::array<QPointF, 256> advances;
  raw_font_.advancesForGlyphIndexes(latin1_glyphs_.data(), advances.data(), found);
  for (std::size_t c = 0; c < chars.size(); ++c) {
    latin1_advances_[c] = advances[c].x();
    if (!plain_latin1(static_cast<char16_t>(c))) latin1_glyphs_[c] = 0;
  }
}

qreal LineList::plain_advance(const QString& text) const {
  qreal sum = 0;
  for (const QChar ch : text) {
    if (plain_glyph(ch) == 0) return -1;
    sum += latin1_advances_[ch.unicode()];
  }
  return sum;
}

int LineList::text_advance(const QString& text) const {
  const qreal plain = plain_advance(text);
  if (plain >= 0) return static_cast<int>(std::ceil(plain));
  return QFontMetrics(font()).horizontalAdvance(text);
}

// A line's width sets how far the list scrolls sideways.
int LineList::measure(const QString& text) const {
  return text_advance(text) + 2 * kTextMargin;
}

int LineList::visible_rows() const {
  return std::max(1, viewport()->height() / row_height_);
}

int LineList::max_top() const {
  return std::max(0, count() - visible_rows());
}

int LineList::text_width() const {
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
  return std::max(0, width() - 2 * frameWidth() - bar - 2 * kTextMargin);
}

void LineList::insert(int at, const QString& text) {
  Line line{text, 0, measure(text), false};
  widths_.add(line.width);
  lines_.insert(lines_.begin() + at, std::move(line));
  if (single_selection_ >= at) ++single_selection_;
  if (current_ >= at) ++current_;
  schedule_sync(change_at(at));
}

void LineList::remove(int at) {
  widths_.drop(lines_[static_cast<std::size_t>(at)].width);
  lines_.erase(lines_.begin() + at);
  if (single_selection_ == at) {
    single_selection_ = -1;
  } else if (single_selection_ > at) {
    --single_selection_;
  }
  if (current_ == at) {
    current_ = -1;
  } else if (current_ > at) {
    --current_;
  }
  // What the reader is looking at stays in place when older lines go.
  const bool above = at < top_;
  const bool seen = change_at(at) != Change::Unseen;
  if (above) --top_;
  const int kept = top_;
  top_ = std::min(top_, max_top());
  schedule_sync(seen || top_ != kept ? Change::Picture : Change::Unseen);
}

void LineList::clear() {
  lines_.clear();
  widths_.clear();
  single_selection_ = current_ = -1;
  top_ = 0;
  schedule_sync();
}

void LineList::set_text(int i, const QString& text) {
  Line& line = lines_[static_cast<std::size_t>(i)];
  widths_.drop(line.width);
  line.text = text;
  line.width = measure(text);
  widths_.add(line.width);
  schedule_sync(change_at(i));
}

bool LineList::selected(int i) const {
  return multi_ ? lines_[static_cast<std::size_t>(i)].selected : i == single_selection_;
}

void LineList::select(int i, bool on) {
  if (multi_) {
    lines_[static_cast<std::size_t>(i)].selected = on;
  } else if (on) {
    single_selection_ = i;
  } else if (single_selection_ == i) {
    single_selection_ = -1;
  }
  if (on) current_ = i;
  schedule_sync();
}

void LineList::deselect_all() {
  if (multi_) {
    for (Line& line : lines_) line.selected = false;
  }
  single_selection_ = -1;
  schedule_sync();
}

void LineList::set_top_index(int i) {
  if (lines_.empty() || i < 0) return;
  const int old_top = top_;
  top_ = std::min(i, max_top());
  if (top_ > old_top) {
    scrolled_rows_ += top_ - old_top;
    schedule_sync(Change::Unseen);
  } else {
    schedule_sync(top_ == old_top ? Change::Unseen : Change::Picture);
  }
}

void LineList::remeasure() {
  const bool at_end = top_ >= std::max(0, count() - shown_rows_);
  take_font_metrics();
  widths_.clear();
  for (Line& line : lines_) {
    line.width = measure(line.text);
    widths_.add(line.width);
  }
  shown_rows_ = visible_rows();
  top_ = at_end ? max_top() : std::min(top_, max_top());
  schedule_sync();
}

LineList::Change LineList::change_at(int i) const {
  const int row = i - top_;
  if (row < 0 || row * row_height_ >= viewport()->height()) return Change::Unseen;
  // The row under the last full one shows only in part.
  return row < visible_rows() ? Change::Picture : Change::LastRow;
}

void LineList::schedule_sync(Change change) {
  if (change == Change::Picture) repaint_all_ = true;
  if (change == Change::LastRow) last_row_changed_ = true;
  if (sync_timer_.isActive()) return;
  const qint64 since = last_sync_.isValid() ? last_sync_.elapsed() : kFrameMs;
  sync_timer_.start(static_cast<int>(since >= kFrameMs ? 0 : kFrameMs - since), this);
}

// Brings the scroll bars and the picture up to the items.
void LineList::sync() {
  sync_timer_.stop();
  last_sync_.restart();
  syncing_ = true;
  vbar_->show_state(max_top(), 1, visible_rows(), top_);
  hbar_->show_state(std::max(0, widths_.widest() - viewport()->width()),
                    std::max(1, average_char_width_ * 2),
                    std::max(1, viewport()->width()), hbar_->value());
  syncing_ = false;
  show_picture();
}

// A list that only moved on by whole rows (a flood at its end: new lines
// below, the oldest going above) keeps the rows it still shows: they are
// moved up in the window's own picture and only the rows that came in are
// drawn. Anything else draws every row again; rows that changed out of
// sight draw nothing.
void LineList::show_picture() {
  const int moved = scrolled_rows_;
  const bool again = repaint_all_;
  const bool last_row = last_row_changed_;
  scrolled_rows_ = 0;
  repaint_all_ = false;
  last_row_changed_ = false;
  const int full_rows = viewport()->height() / row_height_;
  const bool fills_view = top_ + full_rows <= count();
  const auto update_from_row = [this](int row) {
    const int y = row * row_height_;
    viewport()->update(QRect(0, y, viewport()->width(), viewport()->height() - y));
  };
  if (!again && moved > 0 && moved < full_rows && fills_view) {
    viewport()->scroll(0, -moved * row_height_);
    // The rows that came in, and the partly shown one under them.
    update_from_row(full_rows - moved);
  } else if (again || moved != 0) {
    viewport()->update();
  } else if (last_row) {
    update_from_row(full_rows);
  }
}

void LineList::timerEvent(QTimerEvent* e) {
  if (e->timerId() == sync_timer_.timerId()) {
    sync();
    return;
  }
  QAbstractScrollArea::timerEvent(e);
}

void LineList::scrollContentsBy(int, int) {
  if (syncing_) return;
  // The user moved a scroll bar (or the wheel did).
  top_ = std::min(verticalScrollBar()->value(), max_top());
  viewport()->update();
}

bool LineList::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::Resize) {
    // A list that showed its last line keeps showing it.
    const bool at_end = top_ >= std::max(0, count() - shown_rows_);
    shown_rows_ = visible_rows();
    top_ = at_end ? max_top() : std::min(top_, max_top());
    schedule_sync();
  }
  return QAbstractScrollArea::viewportEvent(e);
}

void LineList::changeEvent(QEvent* e) {
  if (e->type() == QEvent::FontChange) remeasure();
  QAbstractScrollArea::changeEvent(e);
}

// Shaping a row costs more than drawing it, and a flood shows every row
// once: rows of plain Latin-1 go to the screen as glyphs laid side by side
// (no kerning, as they are measured). False: the row needs shaping.
bool LineList::draw_plain(QPainter& p, QPointF baseline, const QString& text) const {
  // The run borrows these arrays (they are not copied), kept from row to
  // row so that a row allocates nothing.
  glyph_scratch_.clear();
  position_scratch_.clear();
  qreal x = 0;
  for (const QChar ch : text) {
    const quint32 glyph = plain_glyph(ch);
    if (glyph == 0) return false;
    glyph_scratch_.push_back(glyph);
    position_scratch_.push_back(QPointF(x, 0));
    x += latin1_advances_[ch.unicode()];
  }
  QGlyphRun run;
  run.setRawFont(raw_font_);
  run.setRawData(glyph_scratch_.data(), position_scratch_.data(),
                 static_cast<int>(glyph_scratch_.size()));
  const QFont& f = font();
  run.setUnderline(f.underline());
  run.setOverline(f.overline());
  run.setStrikeOut(f.strikeOut());
  p.drawGlyphRun(baseline, run);
  return true;
}

void LineList::paintEvent(QPaintEvent* e) {
  QPainter p(viewport());
  const QPalette& pal = palette();
  const int width = viewport()->width();
  const int left = kTextMargin - horizontalScrollBar()->value();
  const int rows = viewport()->height() / row_height_ + 1;
  for (int r = 0; r < rows && top_ + r < count(); ++r) {
    const QRect row(0, r * row_height_, width, row_height_);
    if (!row.intersects(e->rect())) continue;
    const int i = top_ + r;
    const bool on = selected(i);
    if (on) p.fillRect(row, pal.brush(QPalette::Highlight));
    p.setPen(pal.color(on ? QPalette::HighlightedText : QPalette::Text));
    const Line& line = lines_[static_cast<std::size_t>(i)];
    // At a baseline rather than in a box: a single line needs no layout.
    if (!draw_plain(p, QPointF(left, row.y() + baseline_), line.text))
      p.drawText(QPoint(left, row.y() + baseline_), line.text);
    if (i == current_ && hasFocus()) {
      p.setPen(QPen(pal.color(QPalette::Text), 1, Qt::DotLine));
      p.drawRect(row.adjusted(0, 0, -1, -1));
    }
  }
}

void LineList::move_current(int row) {
  if (lines_.empty()) return;
  row = std::clamp(row, 0, count() - 1);
  current_ = row;
  if (!multi_) single_selection_ = row;
  if (row < top_) {
    top_ = row;
  } else if (row >= top_ + visible_rows()) {
    top_ = std::min(row - visible_rows() + 1, max_top());
  }
  schedule_sync();
}

void LineList::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(e);
    return;
  }
  const int row = top_ + static_cast<int>(e->position().y()) / row_height_;
  if (!in_range(row)) return;
  if (multi_) {
    select(row, !selected(row));
  } else {
    select(row, true);
  }
  current_ = row;
  setFocus(Qt::MouseFocusReason);
}

void LineList::keyPressEvent(QKeyEvent* e) {
  const int at = current_ >= 0 ? current_ : top_;
  switch (e->key()) {
    case Qt::Key_Up:
      move_current(at - 1);
      break;
    case Qt::Key_Down:
      move_current(current_ >= 0 ? at + 1 : at);
      break;
    case Qt::Key_PageUp:
      move_current(at - visible_rows());
      break;
    case Qt::Key_PageDown:
      move_current(at + visible_rows());
      break;
    case Qt::Key_Home:
      move_current(0);
      break;
    case Qt::Key_End:
      move_current(count() - 1);
      break;
    case Qt::Key_Space:
      if (multi_ && in_range(current_)) select(current_, !selected(current_));
      break;
    default:
      QAbstractScrollArea::keyPressEvent(e);
      return;
  }
  e->accept();
}

}  // namespace qtp

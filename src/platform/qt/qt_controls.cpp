// Controls: the widgets that show them, fonts, colours and text figures.
// Each view keeps what the user can change and draws what the core tells
// it; what a control message means is decided in the core.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "platform/qt/qt_internal.h"
#include "platform/qt/qt_listbox.h"

namespace {

using namespace qtp;

// The explicit length keeps text that is not null-terminated, or that contains zero bytes, intact.
QString from_utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Draws a 40 by 40 transparent picture with a filled navy circle and a white rounded box with a
// tail on it. A Bitmap control shows this picture whatever its template says.
QPixmap program_picture() {
  QPixmap pix(40, 40);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0, 0, 128));
  p.setPen(Qt::NoPen);
  p.drawEllipse(2, 2, 36, 36);
  QPainterPath bubble;
  bubble.addRoundedRect(9, 10, 22, 14, 4, 4);
  bubble.moveTo(14, 23);
  bubble.lineTo(12, 31);
  bubble.lineTo(20, 23);
  p.setBrush(Qt::white);
  p.drawPath(bubble);
  return pix;
}

// A combination box always has a current item once it holds any, whether
// or not the user chose one; its selection is only the item the user (or
// the program) picked. The mark travels with the item when others are
// inserted or removed, and goes with it when it is removed.
constexpr int kPickedRole = Qt::UserRole + 1;

// An item that was never marked has no data in this role, and an empty QVariant reads as false.
bool combo_picked(const QComboBox* combo, int i) {
  return combo->itemData(i, kPickedRole).toBool();
}

// Marks item i as the picked one (none when i is out of range).
void pick_combo_item(QComboBox* combo, int i) {
  // Clears the role on every other item, so at most one item carries the mark. Passing -1 clears
  // them all.
  for (int k = 0; k < combo->count(); ++k)
    combo->setItemData(k, k == i ? QVariant(true) : QVariant(), kPickedRole);
}

// An entry field takes one line: whatever text reaches it, by the desktop's
// paste, the selection's middle-click paste, a drop or the program, has each
// line break turned into a blank, so nothing after a break is lost.
class EntryLine : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  // Only the paste shortcut is taken over, and only when the field is editable. Every other key,
  // and paste into a read-only field, goes to QLineEdit unchanged.
  void keyPressEvent(QKeyEvent* e) override {
    if (e->matches(QKeySequence::Paste) && !isReadOnly()) {
      insert(join_lines(QGuiApplication::clipboard()->text(QClipboard::Clipboard)));
      e->accept();
      return;
    }
    QLineEdit::keyPressEvent(e);
  }
  // Middle-click paste applies only where the clipboard supports a selection. The cursor moves to
  // the click point and any selection is dropped first, so insert adds text at the click instead
  // of replacing the selected text.
  void mouseReleaseEvent(QMouseEvent* e) override {
    QClipboard* clip = QGuiApplication::clipboard();
    if (e->button() == Qt::MiddleButton && clip->supportsSelection() && !isReadOnly()) {
      const int at = cursorPositionAt(e->position().toPoint());
      deselect();
      setCursorPosition(at);
      insert(join_lines(clip->text(QClipboard::Selection)));
      e->accept();
      return;
    }
    QLineEdit::mouseReleaseEvent(e);
  }
  // Drops without text go through unchanged. For text, a copy of the event carries the joined text
  // to QLineEdit. Its chosen action and acceptance are then copied back, so the drag source sees
  // the real result. `joined` outlives the base call because both live in this scope.
  void dropEvent(QDropEvent* e) override {
    if (!e->mimeData()->hasText()) {
      QLineEdit::dropEvent(e);
      return;
    }
    QMimeData joined;
    joined.setText(join_lines(e->mimeData()->text()));
    QDropEvent copy(e->position(), e->possibleActions(), &joined, e->buttons(), e->modifiers(),
                    e->type());
    copy.setDropAction(e->dropAction());
    QLineEdit::dropEvent(&copy);
    e->setDropAction(copy.dropAction());
    e->setAccepted(copy.isAccepted());
  }
};

// Indices -1, -2 and 1 to 15 map to fixed colours. Any other index, 0 included, gives an invalid
// QColor, which apply_colour refuses.
QColor colour_of_index(int index) {
  switch (index) {
    case -1:
      return QColor(0, 0, 0);
    case -2:
      return QColor(255, 255, 255);
    case 1:
      return QColor(0, 0, 255);
    case 2:
      return QColor(255, 0, 0);
    case 3:
      return QColor(255, 0, 255);
    case 4:
      return QColor(0, 255, 0);
    case 5:
      return QColor(0, 255, 255);
    case 6:
      return QColor(255, 255, 0);
    case 7:
      return QColor(160, 160, 164);
    case 8:
      return QColor(128, 128, 128);
    case 9:
      return QColor(0, 0, 128);
    case 10:
      return QColor(128, 0, 0);
    case 11:
      return QColor(128, 0, 128);
    case 12:
      return QColor(0, 128, 0);
    case 13:
      return QColor(0, 128, 128);
    case 14:
      return QColor(128, 128, 0);
    case 15:
      return QColor(204, 204, 204);
  }
  return QColor();
}

// What every control view shares: its place in the dialog.
class ControlView : public QtView {
 public:
  ControlView(QWidget* w, HWND dialog, ControlKind kind) : QtView(w), dialog(dialog), kind(kind) {}
  // If the dialog record or its view is gone, the bottom edge is taken as 0.
  void place(const Swp& swp) override {
    RecPtr dlg = find_window(dialog);
    DialogView* dv = dlg ? dialog_view(*dlg) : nullptr;
    place_in(dv != nullptr ? dv->layout_height : 0, swp);
  }
  void place_in(int bottom, const Swp& swp) {
    if (!widget) return;
    // The swp rectangle is measured from the lower left, so it needs the dialog's layout height to
    // become a top-left rectangle. Negative widths and heights are clamped to 0.
    QRect r = lower_left_to_qt(bottom, swp.x, swp.y, std::max(0, swp.cx), std::max(0, swp.cy));
    if (kind == ControlKind::Combo) {
      // The rectangle holds the dropped-down list; the box itself sits at its top.
      full_height = r.height();
      // For example, a combo placed with cy 120 and a size hint of 30 is 30 pixels high on screen,
      // with full_height 120.
      r.setHeight(widget->sizeHint().height());
    }
    widget->setGeometry(r);
  }
  Swp position(int bottom) const {
    if (!widget) return {};
    QRect r = widget->geometry();
    // Restores the full height, so position reports what place set (120 in the example above), not
    // the box's own height.
    if (kind == ControlKind::Combo) r.setHeight(full_height);
    return qt_to_lower_left(bottom, r);
  }

  HWND dialog;
  ControlKind kind;
  int full_height = 0;  // a combination box's rectangle includes its list
};

class LabelView : public ControlView {
 public:
  using ControlView::ControlView;
  void show_text(std::string_view text) override {
    // create_view gives labels plain-text format, so the text is shown literally and never read as
    // markup.
    if (auto* label = qobject_cast<QLabel*>(widget.data())) label->setText(from_utf8(text));
  }
};

class EntryView : public ControlView {
 public:
  using ControlView::ControlView;
  QLineEdit* edit() const { return qobject_cast<QLineEdit*>(widget.data()); }
  void show_text(std::string_view text) override {
    if (QLineEdit* e = edit()) e->setText(from_utf8(text));
  }
  std::string typed_text() const override {
    QLineEdit* e = edit();
    return e != nullptr ? from_qt(e->text()) : std::string();
  }
  void set_text_limit(int chars) override {
    if (QLineEdit* e = edit()) e->setMaxLength(chars);
  }
  void set_read_only(bool on) override {
    if (QLineEdit* e = edit()) e->setReadOnly(on);
  }
};

// Push buttons, check boxes and group boxes show their texts with a
// mnemonic letter.
class ButtonView : public ControlView {
 public:
  using ControlView::ControlView;
  void show_text(std::string_view text) override {
    // QAbstractButton covers both push buttons and check boxes. A group box takes the same text as
    // its title.
    if (auto* button = qobject_cast<QAbstractButton*>(widget.data())) {
      button->setText(mnemonic_to_qt(text));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget.data())) {
      group->setTitle(mnemonic_to_qt(text));
    }
  }
  void set_checked(bool on) override {
    // On a widget that is not a check box this does nothing, and checked reports false.
    if (auto* box = qobject_cast<QCheckBox*>(widget.data())) box->setChecked(on);
  }
  bool checked() const override {
    auto* box = qobject_cast<QCheckBox*>(widget.data());
    return box != nullptr && box->isChecked();
  }
};

class ListBoxView : public ControlView {
 public:
  // The constructor takes only a LineList, which is why list() can use static_cast.
  ListBoxView(LineList* list, HWND dialog) : ControlView(list, dialog, ControlKind::ListBox) {}
  LineList* list() const { return static_cast<LineList*>(widget.data()); }

  bool has_list() const override { return true; }
  int count() const override { return widget ? list()->count() : 0; }
  void insert_item(int at, std::string_view text) override { list()->insert(at, from_utf8(text)); }
  void remove_item(int at) override { list()->remove(at); }
  void clear_items() override { list()->clear(); }
  std::string item_text(int i) const override { return from_qt(list()->text(i)); }
  void set_item_text(int i, std::string_view text) override {
    list()->set_text(i, from_utf8(text));
  }
  // The item's handle is kept by LineList itself, next to its text and selection.
  MPARAM item_handle(int i) const override { return static_cast<MPARAM>(list()->handle(i)); }
  void set_item_handle(int i, MPARAM value) override { list()->set_handle(i, value); }
  bool item_marked(int i) const override { return list()->selected(i); }
  void mark_item(int i, bool on) override { list()->select(i, on); }
  void unmark_all() override { list()->deselect_all(); }
  int top_index() const override { return list()->top_index(); }
  void set_top_index(int i) override { list()->set_top_index(i); }
};

class ComboView : public EntryView {
 public:
  // Inherits EntryView's kind of text handling, but every text call goes through the combo's own
  // line edit or current text instead.
  ComboView(QComboBox* combo, HWND dialog) : EntryView(combo, dialog, ControlKind::Combo) {}
  QComboBox* combo() const { return static_cast<QComboBox*>(widget.data()); }

  void show_text(std::string_view text) override {
    if (widget) combo()->setEditText(from_utf8(text));
  }
  std::string typed_text() const override {
    return widget ? from_qt(combo()->currentText()) : std::string();
  }
  void set_text_limit(int chars) override {
    if (widget) combo()->lineEdit()->setMaxLength(chars);
  }
  void set_read_only(bool on) override {
    if (widget) combo()->lineEdit()->setReadOnly(on);
  }

  bool has_list() const override { return true; }
  int count() const override { return widget ? combo()->count() : 0; }
  void insert_item(int at, std::string_view text) override {
    combo()->insertItem(at, from_utf8(text));
  }
  void remove_item(int at) override { combo()->removeItem(at); }
  void clear_items() override { combo()->clear(); }
  std::string item_text(int i) const override { return from_qt(combo()->itemText(i)); }
  void set_item_text(int i, std::string_view text) override {
    combo()->setItemText(i, from_utf8(text));
  }
  MPARAM item_handle(int i) const override {
    // The handle uses the item's default user role. The picked mark uses kPickedRole, one above
    // it, so both can sit on the same item.
    return static_cast<MPARAM>(combo()->itemData(i).toLongLong());
  }
  void set_item_handle(int i, MPARAM value) override {
    combo()->setItemData(i, QVariant::fromValue<qlonglong>(value));
  }
  bool item_marked(int i) const override { return combo_picked(combo(), i); }
  void mark_item(int i, bool on) override {
    // Marking makes the item current and moves the picked mark to it, clearing the mark from any
    // other item.
    if (on) {
      combo()->setCurrentIndex(i);
      pick_combo_item(combo(), i);
    } else {
      // Unmarking clears only this item's mark. The current index is reset only when this item is
      // the current one, so another item that is current stays current.
      combo()->setItemData(i, QVariant(), kPickedRole);
      if (combo()->currentIndex() == i) combo()->setCurrentIndex(-1);
    }
  }
  void unmark_all() override {
    // Both the picked mark and the current item are cleared, so nothing looks chosen afterwards.
    pick_combo_item(combo(), -1);
    combo()->setCurrentIndex(-1);
  }
};

std::unique_ptr<ControlView> create_view(QWidget* dialog, HWND dlg, const ControlTemplate& ct) {
  switch (ct.kind) {
    case ControlKind::Static: {
      auto* label = new QLabel(dialog);
      label->setTextFormat(Qt::PlainText);
      // CS_CENTER centres the text both ways; otherwise it sits at the left, centred vertically.
      label->setAlignment(ct.style & CS_CENTER ? Qt::AlignCenter
                                               : Qt::AlignLeft | Qt::AlignVCenter);
      return std::make_unique<LabelView>(label, dlg, ct.kind);
    }
    case ControlKind::Bitmap: {
      auto* label = new QLabel(dialog);
      label->setPixmap(program_picture());
      label->setAlignment(Qt::AlignCenter);
      return std::make_unique<ControlView>(label, dlg, ct.kind);
    }
    case ControlKind::Entry: {
      auto* entry = new EntryLine(dialog);
      // Qt's password mode draws dots and refuses copy, cut, dragging out
      // and the selection clipboard.
      if (ct.style & CS_PASSWORD) entry->setEchoMode(QLineEdit::Password);
      return std::make_unique<EntryView>(entry, dlg, ct.kind);
    }
    case ControlKind::ListBox:
      return std::make_unique<ListBoxView>(
          new LineList(dialog, ct.style & CS_MULTISEL, ct.style & CS_HSCROLL), dlg);
    case ControlKind::Button: {
      auto* button = new QPushButton(dialog);
      // With auto-default off, only a button whose template has CS_DEFAULT becomes the dialog's
      // default button. Focus moving onto another button does not change that.
      button->setAutoDefault(false);
      button->setDefault(ct.style & CS_DEFAULT);
      const int id = ct.id;
      // The dialog handle and control id are captured by value, so a click posts WM_COMMAND to the
      // core without reaching back into the template.
      QObject::connect(button, &QPushButton::clicked,
                       [dlg, id] { post(dlg, WM_COMMAND, id, CMDSRC_PUSHBUTTON); });
      return std::make_unique<ButtonView>(button, dlg, ct.kind);
    }
    case ControlKind::CheckBox:
      return std::make_unique<ButtonView>(new QCheckBox(dialog), dlg, ct.kind);
    case ControlKind::Combo: {
      auto* combo = new QComboBox(dialog);
      combo->setEditable(true);
      // The combo's line edit is an EntryLine, so pasted or dropped text is joined into one line,
      // as in an entry field. NoInsert stops Enter from adding the typed text to the list.
      combo->setLineEdit(new EntryLine(combo));
      combo->setInsertPolicy(QComboBox::NoInsert);
      // activated fires when the user chooses an item, so the picked mark follows the user's
      // choice. Setting the current index from code does not set it.
      QObject::connect(combo, &QComboBox::activated, combo,
                       [combo](int i) { pick_combo_item(combo, i); });
      return std::make_unique<ComboView>(combo, dlg);
    }
    case ControlKind::GroupBox: {
      auto* group = new QGroupBox(dialog);
      // Lowering puts the group box beneath its sibling controls, so the controls inside its frame
      // are drawn over it and still take clicks.
      group->lower();
      return std::make_unique<ButtonView>(group, dlg, ct.kind);
    }
  }
  // A kind not listed above gets a plain empty widget, so every control still has a view to place.
  return std::make_unique<ControlView>(new QWidget(dialog), dlg, ct.kind);
}

}  // namespace

namespace qtp {

void QtView::set_visible(bool on) {
  if (widget) widget->setVisible(on);
}

void QtView::take_focus() {
  if (widget) widget->setFocus(Qt::OtherFocusReason);
}

void QtView::apply_font(std::string_view font_text) {
  if (widget) widget->setFont(font_from_text(font_text));
}

bool QtView::apply_colour(int which, int colour_index) {
  const QColor colour = colour_of_index(colour_index);
  // Returns false, and changes nothing, for an invalid colour index or a view with no widget.
  if (!widget || !colour.isValid()) return false;
  QPalette pal = widget->palette();
  // Any `which` other than the foreground index is treated as background. That sets the base and
  // window roles and turns on auto-fill, without which the window colour would not be painted.
  if (which == PP_FOREGROUNDCOLORINDEX) {
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
      pal.setColor(role, colour);
  } else {
    for (auto role : {QPalette::Base, QPalette::Window}) pal.setColor(role, colour);
    widget->setAutoFillBackground(true);
  }
  widget->setPalette(pal);
  return true;
}

void place_control(const WinRec& rec, int bottom, const Swp& swp) {
  // Views that are not control views are ignored here, and control_position gives them an empty
  // Swp.
  if (auto* view = dynamic_cast<ControlView*>(rec.view.get())) view->place_in(bottom, swp);
}

Swp control_position(const WinRec& rec, int bottom) {
  auto* view = dynamic_cast<const ControlView*>(rec.view.get());
  return view != nullptr ? view->position(bottom) : Swp{};
}

}  // namespace qtp

namespace pback {

std::unique_ptr<pcore::View> make_control_view(WinRec& dlg, WinRec& ctl,
                                               const ControlTemplate& tmpl) {
  std::unique_ptr<ControlView> view = create_view(widget_of(dlg), dlg.hwnd, tmpl);
  // Tags the new widget with the control's handle, which links it back to the control's record.
  tag_widget(view->widget, ctl.hwnd);
  return view;
}

}  // namespace pback

int font_average_char_width(std::string_view font_text) {
  // Returns 0 before platform_init has finished.
  if (!platform_ready()) return 0;
  return QFontMetrics(font_from_text(font_text)).averageCharWidth();
}

int query_list_text_width(HWND list) {
  RecPtr rec = pcore::control_rec(list);
  // Only a LineList reports a text width. Other controls and unknown handles give 0.
  if (auto* lines = rec ? dynamic_cast<LineList*>(widget_of(*rec)) : nullptr)
    return lines->text_width();
  return 0;
}

int query_avg_char_width(HWND control) {
  RecPtr rec = pcore::control_rec(control);
  QWidget* w = rec ? widget_of(*rec) : nullptr;
  if (w == nullptr) return 0;
  // A font's own average (its OS/2 table's) is often narrower than the
  // letters, capitals, digits and blanks people type, and text wrapped by
  // it overflows the line. Take the wider of it and the mean advance of a
  // sample of such text, rounded up.
  static const QString sample = QStringLiteral(
      "The quick brown fox jumps over the lazy dog. PACK MY BOX WITH FIVE DOZEN "
      "LIQUOR JUGS! 0123456789 (are we there yet?) <nick> ok, see you @ 10:30");
  const QFontMetrics fm(w->font());
  auto* lines = dynamic_cast<LineList*>(w);
  // A LineList measures with its own text_advance; other widgets use the font metrics of the
  // widget's font.
  const int advance = lines ? lines->text_advance(sample) : fm.horizontalAdvance(sample);
  // This is a ceiling division by the sample's length. For example, an advance of 700 over 140
  // characters gives (700 + 139) / 140 = 5, and 701 gives 6.
  const int mean = static_cast<int>((advance + sample.size() - 1) / sample.size());
  return std::max(fm.averageCharWidth(), mean);
}

int query_list_text_chars(HWND list) {
  const int avg = query_avg_char_width(list);
  // The result is rounded down, for example 600 / 7 = 85 characters. An average of 0, from an
  // unknown control, gives 0 instead of dividing by zero.
  return avg > 0 ? query_list_text_width(list) / avg : 0;
}

int query_text_width(HWND control, std::string_view text) {
  RecPtr rec = pcore::control_rec(control);
  QWidget* w = rec ? widget_of(*rec) : nullptr;
  if (w == nullptr) return 0;
  // A list is measured the way it draws, through its own text_advance. Other controls use their
  // widget font, and an unknown handle gives 0.
  if (auto* lines = dynamic_cast<LineList*>(w)) return lines->text_advance(to_qt(text));
  return QFontMetrics(w->font()).horizontalAdvance(to_qt(text));
}

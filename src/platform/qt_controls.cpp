// Controls: creation from templates, the default handling of control
// messages, item texts, fonts and colours.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <cstdint>
#include <limits>

#include "platform/qt_internal.h"
#include "platform/qt_listbox.h"

namespace {

using namespace qtp;

// The entry length used when a template gives no positive text_limit.
constexpr int kDefaultTextLimit = 32;

// Indices are whole values (lists may hold more than 32767 lines, a
// channel list often does); anything past int is no index at all.
int index_param(MPARAM mp) {
  // A value outside int maps to -100 instead of being truncated, so a huge value cannot wrap round
  // into a valid index.
  if (mp < std::numeric_limits<int>::min() || mp > std::numeric_limits<int>::max()) return -100;
  return static_cast<int>(mp);
}

// Draws the 40-pixel picture shown by Bitmap controls: a dark blue disc holding a white rounded
// bubble with a tail that points down-left.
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

// Only items that carry true under kPickedRole count. A cleared entry is an invalid QVariant,
// which reads false.
bool combo_picked(const QComboBox* combo, int i) {
  return combo->itemData(i, kPickedRole).toBool();
}

// Marks item i as the picked one (none when i is out of range).
void pick_combo_item(QComboBox* combo, int i) {
  // Every other item has the role cleared, so at most one item carries the mark.
  for (int k = 0; k < combo->count(); ++k)
    combo->setItemData(k, k == i ? QVariant(true) : QVariant(), kPickedRole);
}

// The list part of a list box or a combination box, seen the same way.
class ListAccess {
 public:
  // For any widget that is neither a LineList nor a combo box, both pointers are null. The other
  // members dereference combo_ whenever list_ is null, so callers must check valid() first.
  explicit ListAccess(QWidget* w)
      : list_(dynamic_cast<LineList*>(w)), combo_(qobject_cast<QComboBox*>(w)) {}
  bool valid() const { return list_ != nullptr || combo_ != nullptr; }
  int count() const { return list_ ? list_->count() : combo_->count(); }
  bool in_range(int i) const { return i >= 0 && i < count(); }
  void insert(int i, const QString& text) {
    if (list_) {
      list_->insert(i, text);
    } else {
      combo_->insertItem(i, text);
    }
  }
  void remove(int i) {
    if (list_) {
      list_->remove(i);
    } else {
      combo_->removeItem(i);
    }
  }
  void clear() {
    if (list_) {
      list_->clear();
    } else {
      combo_->clear();
    }
  }
  QString text(int i) const { return list_ ? list_->text(i) : combo_->itemText(i); }
  void set_text(int i, const QString& text) {
    if (list_) {
      list_->set_text(i, text);
    } else {
      combo_->setItemText(i, text);
    }
  }
  // A combo box keeps its handles as qlonglong in the default Qt::UserRole data, and an item
  // without a handle reads 0.
  MPARAM handle(int i) const {
    if (list_) return static_cast<MPARAM>(list_->handle(i));
    return static_cast<MPARAM>(combo_->itemData(i).toLongLong());
  }
  void set_handle(int i, MPARAM value) {
    if (list_) {
      list_->set_handle(i, value);
    } else {
      combo_->setItemData(i, QVariant::fromValue<qlonglong>(value));
    }
  }
  bool selected(int i) const { return list_ ? list_->selected(i) : combo_picked(combo_, i); }
  // In a combo box, selecting an item makes it current and marks it picked. Deselecting clears its
  // mark and, if it is the current item, leaves no current item.
  void select(int i, bool on) {
    if (list_) {
      list_->select(i, on);
    } else if (on) {
      combo_->setCurrentIndex(i);
      pick_combo_item(combo_, i);
    } else {
      combo_->setItemData(i, QVariant(), kPickedRole);
      if (combo_->currentIndex() == i) combo_->setCurrentIndex(-1);
    }
  }
  void deselect_all() {
    if (list_) {
      list_->deselect_all();
    } else {
      pick_combo_item(combo_, -1);
      combo_->setCurrentIndex(-1);
    }
  }
  // Combo boxes have no scroll position. They report 0 once they hold items and ignore
  // set_top_index.
  int top_index() const {
    if (count() == 0) return LIT_NONE;
    return list_ ? list_->top_index() : 0;
  }
  void set_top_index(int i) {
    if (list_) list_->set_top_index(i);
  }
  // Where a sorted insertion goes: after every item that sorts before it or
  // equal to it, letter case ignored.
  int sorted_position(const QString& text, bool ascending) const {
    // A linear scan. Inserting "bob" ascending into apple, Bob, cat stops at cat, index 2, so it
    // lands after the equal "Bob".
    const int n = count();
    for (int i = 0; i < n; ++i) {
      const int c = QString::compare(this->text(i), text, Qt::CaseInsensitive);
      if (ascending ? c > 0 : c < 0) return i;
    }
    return n;
  }

 private:
  LineList* list_;
  QComboBox* combo_;
};

// An entry field takes one line: whatever text reaches it, by the desktop's
// paste, the selection's middle-click paste, a drop or the program, has each
// line break turned into a blank, so nothing after a break is lost.
class EntryLine : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  // Pasted text passes through join_lines before insert, so line breaks become blanks. Read-only
  // fields fall through to the default handling.
  void keyPressEvent(QKeyEvent* e) override {
    if (e->matches(QKeySequence::Paste) && !isReadOnly()) {
      insert(join_lines(QGuiApplication::clipboard()->text(QClipboard::Clipboard)));
      e->accept();
      return;
    }
    QLineEdit::keyPressEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    QClipboard* clip = QGuiApplication::clipboard();
    if (e->button() == Qt::MiddleButton && clip->supportsSelection() && !isReadOnly()) {
      // Moves the cursor to the click point and drops any selection first, so insert adds the text
      // at that point and does not replace the selection.
      const int at = cursorPositionAt(e->position().toPoint());
      deselect();
      setCursorPosition(at);
      insert(join_lines(clip->text(QClipboard::Selection)));
      e->accept();
      return;
    }
    QLineEdit::mouseReleaseEvent(e);
  }
  void dropEvent(QDropEvent* e) override {
    if (!e->mimeData()->hasText()) {
      QLineEdit::dropEvent(e);
      return;
    }
    // The drop is replayed with a copy of the event that carries the joined text. The copy's
    // action and acceptance are then written back to the original event, so the drag source sees
    // the outcome.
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

// Handles the list messages for both list kinds. mp1 is the index for every message that takes
// one, and mp2 is the text parameter, the selection flag or the handle.
MRESULT list_message(ListAccess& items, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const int index = index_param(mp1);
  switch (msg) {
    case LM_QUERYITEMCOUNT:
      return items.count();
    case LM_INSERTITEM: {
      // A zero mp2 inserts an empty line.
      const QString text = to_qt(mp2 != 0 ? param_text(mp2) : "");
      int at = index;
      // LIT_END appends and the two sort codes place the item by sorted_position. Any other index
      // must lie in 0..count, where count means append; otherwise the answer is LIT_ERROR.
      if (index == LIT_END) {
        at = items.count();
      } else if (index == LIT_SORTASCENDING || index == LIT_SORTDESCENDING) {
        at = items.sorted_position(text, index == LIT_SORTASCENDING);
      } else if (index < 0 || index > items.count()) {
        return LIT_ERROR;
      }
      items.insert(at, text);
      return at;
    }
    case LM_DELETEITEM:
      // A delete out of range is ignored. The answer is the remaining count either way.
      if (items.in_range(index)) items.remove(index);
      return items.count();
    case LM_DELETEALL:
      items.clear();
      return MRESULT_TRUE;
    case LM_SETTOPINDEX:
      items.set_top_index(index);
      return MRESULT_TRUE;
    case LM_QUERYTOPINDEX:
      return items.top_index();
    case LM_SELECTITEM:
      // LIT_NONE clears every selection. Otherwise a non-zero mp2 selects the item and zero
      // deselects it.
      if (index == LIT_NONE) {
        items.deselect_all();
        return MRESULT_TRUE;
      }
      if (!items.in_range(index)) return MRESULT_FALSE;
      items.select(index, mp2 != 0);
      return MRESULT_TRUE;
    case LM_QUERYSELECTION:
      // Starts from the first item for LIT_FIRST, otherwise from the item after index. A start
      // below zero ends the loop at once and gives LIT_NONE.
      for (int i = index == LIT_FIRST ? 0 : index + 1; i >= 0 && i < items.count(); ++i) {
        if (items.selected(i)) return i;
      }
      return LIT_NONE;
    case LM_SETITEMTEXT:
      if (!items.in_range(index)) return MRESULT_FALSE;
      items.set_text(index, to_qt(mp2 != 0 ? param_text(mp2) : ""));
      return MRESULT_TRUE;
    case LM_QUERYITEMTEXTLENGTH:
      if (!items.in_range(index)) return LIT_ERROR;
      // The length is counted in UTF-8 bytes, the form from_qt gives, not in Qt characters: "é"
      // counts 2.
      return static_cast<MRESULT>(from_qt(items.text(index)).size());
    case LM_SETITEMHANDLE:
      if (!items.in_range(index)) return MRESULT_FALSE;
      items.set_handle(index, mp2);
      return MRESULT_TRUE;
    case LM_QUERYITEMHANDLE:
      return items.in_range(index) ? items.handle(index) : 0;
  }
  return 0;
}

// Gives the edit line of an entry field or of a combo box. For a combo box that is not editable,
// lineEdit() is null.
QLineEdit* entry_of(QWidget* w) {
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit;
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->lineEdit();
  return nullptr;
}

// Resolves a handle to a control record that still has its widget. Windows of any other kind give
// null.
RecPtr control_rec(HWND hwnd) {
  RecPtr rec = find_window(hwnd);
  return rec && rec->kind == WinKind::Control && rec->widget ? rec : nullptr;
}

RecPtr item_rec(HWND dlg, int id) {
  return control_rec(window_from_id(dlg, id));
}

// Maps the program's colour indices to fixed RGB values. Unlisted indices, 0 among them, give an
// invalid QColor, which set_control_color treats as no change.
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

}  // namespace

namespace qtp {

// Builds the Qt widget for a template's kind, parented to the dialog so that the dialog owns it. A
// kind not handled here yields a plain QWidget, so the caller always gets a widget.
QWidget* create_control(QWidget* dialog, const ControlTemplate& ct) {
  switch (ct.kind) {
    case ControlKind::Static: {
      auto* label = new QLabel(to_qt(ct.text), dialog);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(ct.style & CS_CENTER ? Qt::AlignCenter
                                               : Qt::AlignLeft | Qt::AlignVCenter);
      return label;
    }
    case ControlKind::Bitmap: {
      auto* label = new QLabel(dialog);
      label->setPixmap(program_picture());
      label->setAlignment(Qt::AlignCenter);
      return label;
    }
    case ControlKind::Entry: {
      auto* edit = new EntryLine(join_lines(to_qt(ct.text)), dialog);
      // The limit follows the template, or kDefaultTextLimit when the template's limit is zero or
      // negative.
      edit->setMaxLength(ct.text_limit > 0 ? ct.text_limit : kDefaultTextLimit);
      edit->setReadOnly(ct.style & CS_READONLY);
      return edit;
    }
    case ControlKind::ListBox: {
      return new LineList(dialog, ct.style & CS_MULTISEL, ct.style & CS_HSCROLL);
    }
    case ControlKind::Button: {
      auto* button = new QPushButton(mnemonic_to_qt(ct.text), dialog);
      // Auto-default is off, so a button does not become the dialog's default merely by taking
      // focus.
      button->setAutoDefault(false);
      return button;
    }
    case ControlKind::CheckBox:
      return new QCheckBox(mnemonic_to_qt(ct.text), dialog);
    case ControlKind::Combo: {
      auto* combo = new QComboBox(dialog);
      // The box is editable but set to NoInsert, so typed text never becomes a list item. The
      // EntryLine replaces the stock edit so that pastes and drops are joined into one line.
      combo->setEditable(true);
      combo->setLineEdit(new EntryLine(combo));
      combo->setInsertPolicy(QComboBox::NoInsert);
      combo->lineEdit()->setMaxLength(ct.text_limit > 0 ? ct.text_limit : kDefaultTextLimit);
      combo->setEditText(join_lines(to_qt(ct.text)));
      // activated fires only on the user's choice, so a pick by the user marks the item the same
      // way LM_SELECTITEM does.
      QObject::connect(combo, &QComboBox::activated, combo,
                       [combo](int i) { pick_combo_item(combo, i); });
      return combo;
    }
    case ControlKind::GroupBox:
      return new QGroupBox(mnemonic_to_qt(ct.text), dialog);
  }
  return new QWidget(dialog);
}

void place_control(const RecPtr& rec, int parent_height, int x, int y, int cx, int cy) {
  QWidget* w = rec->widget;
  if (w == nullptr) return;
  // Negative sizes are clamped to 0 before the flip to Qt's top-left coordinates.
  QRect r = lower_left_to_qt(parent_height, x, y, std::max(0, cx), std::max(0, cy));
  if (rec->control_kind == ControlKind::Combo) {
    // The rectangle holds the dropped-down list; the box itself sits at its top.
    rec->full_height = r.height();
    // The box is laid out at its hinted height. The full_height kept above lets control_position
    // report the template's rectangle.
    r.setHeight(w->sizeHint().height());
  }
  w->setGeometry(r);
}

Swp control_position(const RecPtr& rec, int parent_height) {
  if (!rec->widget) return {};
  QRect r = rec->widget->geometry();
  // Restores the height that place_control stored, so a combo box's position comes back unchanged.
  if (rec->control_kind == ControlKind::Combo) r.setHeight(rec->full_height);
  return qt_to_lower_left(parent_height, r);
}

// Messages in the LM_QUERYITEMCOUNT..LM_DELETEALL range go to list_message for list boxes and
// combo boxes. The rest are handled by widget type, and a message that does not fit the widget
// answers false or 0.
MRESULT control_message(const RecPtr& rec, ULONG msg, MPARAM mp1, MPARAM mp2) {
  QWidget* w = rec->widget;
  if (w == nullptr) return 0;
  ListAccess items(w);
  if (items.valid() && msg >= LM_QUERYITEMCOUNT && msg <= LM_DELETEALL)
    return list_message(items, msg, mp1, mp2);
  switch (msg) {
    case EM_SETTEXTLIMIT:
      if (QLineEdit* edit = entry_of(w)) {
        // Only the low 16 bits of mp1 are the limit, so 0x10040 sets a limit of 64.
        edit->setMaxLength(std::max(0, static_cast<int>(mp1 & 0xFFFF)));
        return MRESULT_TRUE;
      }
      return MRESULT_FALSE;
    case EM_SETREADONLY:
      if (QLineEdit* edit = entry_of(w)) {
        edit->setReadOnly(mp1 != 0);
        return MRESULT_TRUE;
      }
      return MRESULT_FALSE;
    case BM_SETCHECK:
      if (auto* box = qobject_cast<QCheckBox*>(w)) {
        box->setChecked(mp1 != 0);
        return MRESULT_TRUE;
      }
      return MRESULT_FALSE;
    case BM_QUERYCHECK:
      if (auto* box = qobject_cast<QCheckBox*>(w)) return box->isChecked() ? 1 : 0;
      return 0;
  }
  return 0;
}

void set_control_text(const RecPtr& rec, std::string_view text) {
  QWidget* w = rec->widget;
  if (w == nullptr) return;
  switch (rec->control_kind) {
    case ControlKind::Static:
      // The static casts rely on control_kind matching the widget that create_control built for
      // it.
      static_cast<QLabel*>(w)->setText(to_qt(text));
      break;
    case ControlKind::Entry:
      static_cast<QLineEdit*>(w)->setText(join_lines(to_qt(text)));
      break;
    case ControlKind::Combo:
      static_cast<QComboBox*>(w)->setEditText(join_lines(to_qt(text)));
      break;
    case ControlKind::Button:
    case ControlKind::CheckBox:
      static_cast<QAbstractButton*>(w)->setText(mnemonic_to_qt(text));
      break;
    case ControlKind::GroupBox:
      static_cast<QGroupBox*>(w)->setTitle(mnemonic_to_qt(text));
      break;
    case ControlKind::Bitmap:
    case ControlKind::ListBox:
      break;
  }
}

// The reverse of set_control_text: mnemonic texts are turned back by mnemonic_from_qt, and list
// boxes and bitmaps have no text, so they give an empty string.
std::string control_text(const RecPtr& rec) {
  QWidget* w = rec->widget;
  if (w == nullptr) return {};
  switch (rec->control_kind) {
    case ControlKind::Static:
      return from_qt(static_cast<QLabel*>(w)->text());
    case ControlKind::Entry:
      return from_qt(static_cast<QLineEdit*>(w)->text());
    case ControlKind::Combo:
      // A combo box's text is its edit line's current text, whether typed or picked.
      return from_qt(static_cast<QComboBox*>(w)->currentText());
    case ControlKind::Button:
    case ControlKind::CheckBox:
      return mnemonic_from_qt(static_cast<QAbstractButton*>(w)->text());
    case ControlKind::GroupBox:
      return mnemonic_from_qt(static_cast<QGroupBox*>(w)->title());
    case ControlKind::Bitmap:
    case ControlKind::ListBox:
      break;
  }
  return {};
}

}  // namespace qtp

void set_item_text(HWND dlg, int id, std::string_view text) {
  if (RecPtr rec = item_rec(dlg, id)) set_control_text(rec, text);
}

std::string query_item_text(HWND dlg, int id, std::size_t max_bytes) {
  RecPtr rec = item_rec(dlg, id);
  // The text is cut to max_bytes by cut_utf8. An unknown item gives an empty string.
  return rec ? cut_utf8(control_text(rec), max_bytes) : std::string();
}

std::string list_item_text(HWND listbox, int index, std::size_t max_bytes) {
  RecPtr rec = control_rec(listbox);
  if (!rec) return {};
  ListAccess items(rec->widget);
  if (!items.valid() || !items.in_range(index)) return {};
  return cut_utf8(from_qt(items.text(index)), max_bytes);
}

std::vector<std::string> list_items(HWND listbox) {
  std::vector<std::string> out;
  RecPtr rec = control_rec(listbox);
  if (!rec) return out;
  ListAccess items(rec->widget);
  if (!items.valid()) return out;
  for (int i = 0; i < items.count(); ++i) out.push_back(from_qt(items.text(i)));
  return out;
}

// Returns the first item at or after start whose text begins with prefix, letter case ignored. A
// negative start searches from 0.
int list_search_prefix(HWND listbox, std::string_view prefix, int start) {
  RecPtr rec = control_rec(listbox);
  if (!rec) return LIT_NONE;
  ListAccess items(rec->widget);
  if (!items.valid()) return LIT_NONE;
  const QString wanted = to_qt(prefix);
  for (int i = std::max(0, start); i < items.count(); ++i) {
    if (items.text(i).startsWith(wanted, Qt::CaseInsensitive)) return i;
  }
  return LIT_NONE;
}

void set_control_font(HWND control, std::string_view font_text) {
  RecPtr rec = find_window(control);
  if (!rec || !rec->widget) return;
  // The text is stored exactly as given, so query_control_font returns it unchanged whatever Qt
  // resolved the font to.
  rec->widget->setFont(font_from_text(font_text));
  rec->font_text = std::string(font_text);
}

std::string query_control_font(HWND control) {
  RecPtr rec = find_window(control);
  return rec ? rec->font_text : std::string();
}

void set_control_color(HWND control, int which, int colour_index) {
  RecPtr rec = find_window(control);
  // Index 0 and unlisted indices change nothing and are not recorded.
  if (!rec || !rec->widget || colour_index == 0) return;
  if (which != PP_FOREGROUNDCOLORINDEX && which != PP_BACKGROUNDCOLORINDEX) return;
  const QColor colour = colour_of_index(colour_index);
  if (!colour.isValid()) return;
  QWidget* w = rec->widget;
  QPalette pal = w->palette();
  if (which == PP_FOREGROUNDCOLORINDEX) {
    // The foreground colour is set on the text roles that entries, labels and buttons use alike.
    // The background colour needs auto-fill, so that the widget paints its own Window role.
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
      pal.setColor(role, colour);
  } else {
    for (auto role : {QPalette::Base, QPalette::Window}) pal.setColor(role, colour);
    w->setAutoFillBackground(true);
  }
  w->setPalette(pal);
  // Only an index that was applied is remembered, for query_control_color.
  rec->colour[which] = colour_index;
}

int query_control_color(HWND control, int which) {
  RecPtr rec = find_window(control);
  // Other property ids and unknown controls answer 0.
  if (!rec || (which != PP_FOREGROUNDCOLORINDEX && which != PP_BACKGROUNDCOLORINDEX)) return 0;
  return rec->colour[which];
}

int font_average_char_width(std::string_view font_text) {
  // Before the platform is ready there is no application to measure with, so the answer is 0.
  if (!platform_ready_internal()) return 0;
  return QFontMetrics(font_from_text(font_text)).averageCharWidth();
}

int query_list_text_width(HWND list) {
  RecPtr rec = control_rec(list);
  if (!rec) return 0;
  // Only LineList boxes measure their text width. Any other control answers 0.
  if (auto* lines = dynamic_cast<LineList*>(rec->widget.data())) return lines->text_width();
  return 0;
}

int query_avg_char_width(HWND control) {
  RecPtr rec = control_rec(control);
  if (!rec) return 0;
  // A font's own average (its OS/2 table's) is often narrower than the
  // letters, capitals, digits and blanks people type, and text wrapped by
  // it overflows the line. Take the wider of it and the mean advance of a
  // sample of such text, rounded up.
  static const QString sample = QStringLiteral(
      "The quick brown fox jumps over the lazy dog. PACK MY BOX WITH FIVE DOZEN "
      "LIQUOR JUGS! 0123456789 (are we there yet?) <nick> ok, see you @ 10:30");
  const QFontMetrics fm(rec->widget->font());
  auto* lines = dynamic_cast<LineList*>(rec->widget.data());
  // A LineList measures with its own text_advance, and other widgets with their font's metrics, so
  // the sample is measured the way that control draws.
  const int advance = lines ? lines->text_advance(sample) : fm.horizontalAdvance(sample);
  // Integer ceiling: an advance of 1000 over 130 characters gives (1000 + 129) / 130 = 8.
  const int mean = static_cast<int>((advance + sample.size() - 1) / sample.size());
  return std::max(fm.averageCharWidth(), mean);
}

int query_list_text_chars(HWND list) {
  const int avg = query_avg_char_width(list);
  // The width in average characters: 400 pixels at an average of 8 gives 50. With no average the
  // answer is 0, which keeps the division from running on zero.
  return avg > 0 ? query_list_text_width(list) / avg : 0;
}

// Measures along the same path as query_avg_char_width, so widths and averages agree for a
// LineList.
int query_text_width(HWND control, std::string_view text) {
  RecPtr rec = control_rec(control);
  if (!rec) return 0;
  if (auto* lines = dynamic_cast<LineList*>(rec->widget.data()))
    return lines->text_advance(to_qt(text));
  return QFontMetrics(rec->widget->font()).horizontalAdvance(to_qt(text));
}

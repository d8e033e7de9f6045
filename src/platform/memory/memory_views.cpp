// The in-memory backend's windows: each view keeps what a user could change
// on a screen, so the core's behaviour runs on it exactly as on real
// widgets. Nothing is drawn. Tests and fuzz targets that need no display
// link this backend.
#include <algorithm>
#include <vector>

#include "platform/core/core.h"
#include "platform/core/core_text.h"
#include "platform/memory/memory_backend.h"

namespace pmem {
namespace {

using pcore::View;
using pcore::WinRec;

struct Item {
  std::string text;
  MPARAM handle = 0;
  bool marked = false;
};

class MemoryView : public View {
 public:
  MemoryView(HWND dialog, ControlKind kind) : dialog_(dialog), kind_(kind) {}

  void show_text(std::string_view text) override {
    text_ = std::string(text);
    if (kind_ == ControlKind::Entry || kind_ == ControlKind::Combo)
      text_ = pcore::cut_chars(std::move(text_), limit_);
  }
  std::string typed_text() const override { return text_; }
  void set_text_limit(int chars) override {
    limit_ = chars;
    text_ = pcore::cut_chars(std::move(text_), limit_);
  }
  void set_read_only(bool on) override { read_only_ = on; }
  void set_checked(bool on) override { checked_ = on; }
  bool checked() const override { return checked_; }

  bool has_list() const override {
    return kind_ == ControlKind::ListBox || kind_ == ControlKind::Combo;
  }
  int count() const override { return static_cast<int>(items_.size()); }
  void insert_item(int at, std::string_view text) override {
    items_.insert(items_.begin() + at, Item{std::string(text), 0, false});
  }
  void remove_item(int at) override {
    items_.erase(items_.begin() + at);
    // What the reader is looking at stays in place when older lines go.
    if (at < top_) --top_;
    top_ = std::min(top_, max_top());
  }
  void clear_items() override {
    items_.clear();
    top_ = 0;
  }
  std::string item_text(int i) const override { return items_[at(i)].text; }
  void set_item_text(int i, std::string_view text) override { items_[at(i)].text = text; }
  MPARAM item_handle(int i) const override { return items_[at(i)].handle; }
  void set_item_handle(int i, MPARAM value) override { items_[at(i)].handle = value; }
  bool item_marked(int i) const override { return items_[at(i)].marked; }
  void mark_item(int i, bool on) override { items_[at(i)].marked = on; }
  void unmark_all() override {
    for (Item& item : items_) item.marked = false;
  }
  int top_index() const override { return kind_ == ControlKind::ListBox ? top_ : 0; }
  // An index past the end shows the last items: as many as the list's
  // height holds in rows of the one font.
  void set_top_index(int i) override {
    if (items_.empty() || i < 0) return;
    top_ = std::min(i, max_top());
  }

  void place(const Swp& swp) override {
    const bool resized = swp.cx != swp_.cx || swp.cy != swp_.cy;
    swp_.x = swp.x;
    swp_.y = swp.y;
    swp_.cx = std::max(0, swp.cx);
    swp_.cy = std::max(0, swp.cy);
    if (resized && is_dialog() && placed_) pcore::deliver(dialog_, WM_SIZE, swp_.cx, swp_.cy);
    placed_ = true;
  }
  void set_visible(bool on) override { visible_ = on; }
  void take_focus() override { set_focused(dialog_, self_); }

  // A key the dialog left to an entry field: a character is typed where
  // the field has room, Backspace takes the last one back.
  void type(int key) {
    if (read_only_) return;
    if (key == '\b') {
      while (!text_.empty() && (static_cast<unsigned char>(text_.back()) & 0xC0) == 0x80)
        text_.pop_back();
      if (!text_.empty()) text_.pop_back();
      return;
    }
    std::string typed = text_;
    if (key < 0x80) {
      typed += static_cast<char>(key);
    } else {
      typed += pcore::screen_copy(std::string(1, static_cast<char>(key & 0xFF)));
    }
    if (pcore::cut_chars(typed, limit_) == typed) text_ = std::move(typed);
  }

  bool is_dialog() const { return self_ == dialog_; }
  const Swp& swp() const { return swp_; }
  void set_minimized(bool on) { swp_.minimized = on; }
  void set_self(HWND hwnd) { self_ = hwnd; }

 private:
  std::size_t at(int i) const { return static_cast<std::size_t>(i); }
  int max_top() const {
    const int rows = std::max(1, (swp_.cy - 2 * kListFrame) / kCharHeight);
    return std::max(0, count() - rows);
  }

  HWND dialog_;
  HWND self_ = 0;
  ControlKind kind_;
  std::string text_;
  int limit_ = 32;
  bool read_only_ = false;
  bool checked_ = false;
  // A vector keeps its room when cleared: the fuzz targets clear and refill
  // a list on every run, and nothing here holds the weeks of lines a real
  // window does.
  std::vector<Item> items_;
  int top_ = 0;
  Swp swp_;
  bool placed_ = false;
  bool visible_ = true;
};

MemoryView* memory_view(const WinRec& rec) {
  return static_cast<MemoryView*>(rec.view.get());
}

}  // namespace

Swp view_position(const WinRec& rec) {
  return rec.view ? memory_view(rec)->swp() : Swp{};
}

void move_view(const WinRec& rec, const Swp& swp) {
  if (rec.view) memory_view(rec)->place(swp);
}

void minimize_view(const WinRec& rec, bool on) {
  if (rec.view) memory_view(rec)->set_minimized(on);
}

void type_into(const WinRec& rec, int key) {
  if (rec.view) memory_view(rec)->type(key);
}

}  // namespace pmem

namespace pback {

std::unique_ptr<pcore::View> make_dialog_view(pcore::WinRec& dlg, const DialogTemplate&, bool) {
  auto view = std::make_unique<pmem::MemoryView>(dlg.hwnd, ControlKind::Static);
  view->set_self(dlg.hwnd);
  return view;
}

pcore::DialogUnits dialog_units(const pcore::WinRec&) {
  return pcore::DialogUnits{pmem::kCharWidth, pmem::kCharHeight};
}

std::unique_ptr<pcore::View> make_control_view(pcore::WinRec& dlg, pcore::WinRec& ctl,
                                               const ControlTemplate& tmpl) {
  auto view = std::make_unique<pmem::MemoryView>(dlg.hwnd, tmpl.kind);
  view->set_self(ctl.hwnd);
  return view;
}

}  // namespace pback

#include "conversation/output.h"

#include <cstring>
#include <thread>
#include <vector>

#include "common/text.h"
#include "conversation/filters.h"
#include "conversation/log.h"
#include "conversation/messages.h"
#include "conversation/program_state.h"
#include "conversation/registry.h"
#include "resources/ids.h"

namespace {

// Outputs a window keeps; the oldest beyond them is deleted whole.
constexpr std::size_t kShownOutputs = 200;

// ---- delivery -------------------------------------------------------------

enum class Delivery { Post, Send };

void deliver(Delivery how, HWND control, ULONG msg, MPARAM mp1, std::string text = {}) {
  if (how == Delivery::Post) {
    post_text(control, msg, mp1, std::move(text));
  } else {
    send_text(control, msg, mp1, text);
  }
}

void deliver_plain(Delivery how, HWND control, ULONG msg, MPARAM mp1) {
  if (how == Delivery::Post) {
    post(control, msg, mp1, 0);
  } else {
    send(control, msg, mp1, 0);
  }
}

void cut_at_last_newline(std::string& text) {
  const auto pos = text.rfind('\n');
  if (pos != std::string::npos) text.erase(pos);
}

// The common road of both output functions.
void output(Delivery how, int no_scripts, nick_corr* rec, std::string text, bool filtered = true) {
  cut_at_last_newline(text);
  strip_mirc(text);
  nick_corr* const head = nick_corr_head.load();
  if (rec == nullptr) {
    rec = head;
    beep(800, 5);
  }
  if (rec == nullptr) return;  // no general window yet: nowhere to show it
  if (debug_stat == 1) write_log(rec, text);
  if (rec->hwnd == 0) rec = head;
  // Two characters or fewer are not shown; the count stops at the third
  // rather than running through a long line.
  if (utf8_offset(text, 2) == text.size()) return;
  if (filtered) filter_incoming(text);
  if (!no_scripts) run_event_scripts(text, rec);

  const HWND list = window_from_id(rec->hwnd, kChatList);
  if (list == 0) return;

  // Widths below 3 leave no room for a piece (a window never made wide
  // enough to compute one); such text is shown unwrapped rather than lost.
  const int width = rec->wrap_width.load();
  const std::size_t piece_chars = width >= 3 ? static_cast<std::size_t>(width - 2) : 0;
  std::vector<std::string_view> pieces;
  std::string_view rest(text);
  if (piece_chars > 0) {
    std::size_t remaining = utf8_length(rest);
    while (remaining >= piece_chars + 1) {
      const std::size_t bytes = utf8_offset(rest, piece_chars);
      pieces.push_back(rest.substr(0, bytes));
      rest.remove_prefix(bytes);
      remaining -= piece_chars;
    }
  }
  // The blank that took the place of the line's carriage return would
  // otherwise wrap onto a row of its own.
  if (pieces.empty() || rest.find_first_not_of(' ') != std::string_view::npos)
    pieces.push_back(rest);

  // The cap deletes whole outputs: counting items instead would let
  // wrapped lines grow the list without bound. The count is decided under
  // the record's lock, but delivered outside it: a worker's send waits for
  // the main thread, which may itself be showing text in this window.
  int stale_items = 0;
  {
    std::lock_guard<std::mutex> lock(rec->shown_mutex);
    if (rec->shown_pieces.size() > kShownOutputs) {
      stale_items = rec->shown_pieces.front();
      rec->shown_pieces.pop_front();
    }
    rec->shown_pieces.push_back(static_cast<int>(pieces.size()));
    rec->line_count = static_cast<int>(rec->shown_pieces.size());
  }
  for (; stale_items > 0; --stale_items) deliver_plain(how, list, LM_DELETEITEM, 0);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    deliver(how, list, LM_INSERTITEM, LIT_END, std::string(pieces[i]));
    // Following the newest item once an output is in is enough: the list
    // draws at most once a frame anyway.
    if (i + 1 == pieces.size() && rec->stop_scroll.load() != 1)
      deliver_plain(how, list, LM_SETTOPINDEX, LIT_LAST);
    // The pause gives the main thread its turn to show what a worker posts.
    if (how == Delivery::Post) sleep_ms(1);
  }
}

std::string skip_first_word(const std::string& text) {
  const auto blank = text.find(' ');
  return blank == std::string::npos ? std::string() : text.substr(blank + 1);
}

// A channel reply for the options dialog: the text after the channel name
// the dispatcher put first, and the dialog (0 while it is closed).
struct ChannelReply {
  std::string rest;
  HWND dialog;
};

ChannelReply channel_reply(const nick_corr* rec, std::string text) {
  cut_at_last_newline(text);
  return {skip_first_word(text), rec != nullptr ? rec->chanopt_hwnd.load() : 0};
}

void post_to_item(HWND dlg, int id, ULONG msg, MPARAM mp1, std::string text) {
  post_text(window_from_id(dlg, id), msg, mp1, std::move(text));
}

}  // namespace

void print_msg(int no_scripts, nick_corr* rec, std::string text) {
  output(Delivery::Post, no_scripts, rec, std::move(text));
}

void print_user_msg(int no_scripts, nick_corr* rec, std::string text) {
  output(Delivery::Send, no_scripts, rec, std::move(text));
}

void print_msg_unfiltered(int no_scripts, nick_corr* rec, std::string text) {
  output(Delivery::Post, no_scripts, rec, std::move(text), false);
}

void print_chan(std::string text) {
  const HWND dlg = hwndListDlg;
  if (dlg == 0) return;
  filter_incoming(text);
  post_to_item(dlg, kListWindowList, LM_INSERTITEM, LIT_END, std::move(text));
}

void print_who(nick_corr* rec, std::string text) {
  cut_at_last_newline(text);
  const HWND who = rec != nullptr ? rec->who_hwnd.load() : 0;
  if (who == 0) {
    print_msg(0, rec, std::move(text));
    return;
  }
  filter_incoming(text);
  post_to_item(who, kListWindowList, LM_INSERTITEM, LIT_END, std::move(text));
  std::this_thread::yield();
}

void print_chanopt(nick_corr* rec, std::string text) {
  auto [rest, dlg] = channel_reply(rec, std::move(text));
  if (dlg == 0) {
    print_msg(0, rec, std::move(rest));
    return;
  }
  static constexpr std::pair<char, int> mode_boxes[] = {
      {'s', IDC_CHANOPT_SECRET},      {'m', IDC_CHANOPT_MODERATED},
      {'n', IDC_CHANOPT_NO_OUTSIDE},  {'t', IDC_CHANOPT_TOPIC_BY_OPS},
      {'i', IDC_CHANOPT_INVITE_ONLY}, {'p', IDC_CHANOPT_PRIVATE},
      {'l', IDC_CHANOPT_LIMITED}};
  // The letters come from the mode word alone: a key such as "smnt" names
  // no modes. The parameters follow in the order of the letters that take
  // one, so "+lk 50 key" and "+kl key 50" both set the limit 50.
  std::size_t pos = 0;
  const std::string_view modes = next_word(rest, pos);
  std::string set_letters;
  std::string limit;
  bool adding = true;
  for (const char letter : modes) {
    if (letter == '+' || letter == '-') {
      adding = letter == '+';
      continue;
    }
    if (!adding) continue;
    if (letter == 'k' || letter == 'l') {
      const std::string_view parameter = next_word(rest, pos);
      if (letter == 'l') limit = parameter;
    }
    set_letters += letter;
  }
  for (const auto& [letter, box] : mode_boxes) {
    if (set_letters.find(letter) == std::string::npos) continue;
    post(window_from_id(dlg, box), BM_SETCHECK, 1, 0);
    if (letter == 'l') post_text(dlg, UM_SETITEMTEXT, IDC_CHANOPT_LIMIT, limit);
  }
}

void print_chantop(nick_corr* rec, std::string text) {
  auto [topic, dlg] = channel_reply(rec, std::move(text));
  if (dlg == 0) {
    print_msg(0, rec, topic);
  } else {
    post_text(dlg, UM_SETITEMTEXT, IDC_CHANOPT_TOPIC, topic);
  }
  if (rec != nullptr) post_text(rec->hwnd, UM_SETTITLE, IDC_CHANOPT_TOPIC, std::move(topic));
}

void print_chanban(nick_corr* rec, std::string text) {
  auto [rest, dlg] = channel_reply(rec, std::move(text));
  if (dlg == 0) {
    print_msg(0, rec, std::move(rest));
    return;
  }
  post_to_item(dlg, IDC_CHANOPT_BANS, LM_INSERTITEM, LIT_END, std::move(rest));
  std::this_thread::yield();
}

void strip_mirc(std::string& text) {
  // Every shown line passes here, and most hold no control byte at all:
  // the first one (or a NUL) is looked for with the C library's search
  // before any byte is rewritten.
  static constexpr char kControlBytes[] =
      "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"
      "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E";
  const std::size_t first = std::strcspn(text.c_str(), kControlBytes);
  if (first >= text.size()) return;
  char* const bytes = text.data();
  const std::size_t size = text.size();
  std::size_t out = first;
  for (std::size_t in = first; in < size; ++in) {
    const auto c = static_cast<unsigned char>(bytes[in]);
    if (c >= 0x1F) {
      bytes[out++] = static_cast<char>(c);
    } else if (c == 0x03) {
      while (in + 1 < size &&
             ((bytes[in + 1] >= '0' && bytes[in + 1] <= '9') || bytes[in + 1] == ','))
        ++in;
    } else if (c == '\n' || c == '\r') {
      bytes[out++] = ' ';
    }
    // every other control byte is dropped
  }
  text.resize(out);
}

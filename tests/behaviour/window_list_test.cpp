// List boxes: what the reader looks at stays put, selections follow their
// lines, and bytes read as screen text the same way in every backend.
#include <string>
#include <vector>

#include "behaviour/window_fixture.h"

namespace {

using namespace window_test;

MRESULT top_index(HWND list) {
  return send(list, LM_QUERYTOPINDEX);
}

void add_line(HWND list, int n) {
  send_text(list, LM_INSERTITEM, LIT_END, "line " + std::to_string(n));
  send(list, LM_SETTOPINDEX, LIT_LAST);
}

// Without the follow request (Stop Scroll) the view stays where it is, also
// when the oldest items go: the lines the reader looks at stay in place.
TEST_F(WindowTest, AListLeftAloneKeepsItsLines) {
  for (int i = 0; i < 300; ++i) add_line(list, i);
  send(list, LM_SETTOPINDEX, 100);
  const std::string shown = list_item_text(list, static_cast<int>(top_index(list)));
  for (int i = 0; i < 20; ++i) {
    send(list, LM_DELETEITEM, 0);
    send_text(list, LM_INSERTITEM, LIT_END, "new");
  }
  process_events();
  EXPECT_EQ(list_item_text(list, static_cast<int>(top_index(list))), shown);
}

TEST_F(WindowTest, ASelectedLineKeepsItsSelectionAsOlderLinesGo) {
  for (int i = 0; i < 10; ++i) add_line(list, i);
  send(list, LM_SELECTITEM, 5, MRESULT_TRUE);
  send(list, LM_DELETEITEM, 0);
  EXPECT_EQ(send(list, LM_QUERYSELECTION, LIT_FIRST), 4);
  EXPECT_EQ(list_item_text(list, 4), "line 5");
  send(list, LM_DELETEITEM, 4);
  EXPECT_EQ(send(list, LM_QUERYSELECTION, LIT_FIRST), LIT_NONE);
}

// Bytes read as UTF-8 wherever they form UTF-8 sequences; each byte outside
// one reads as Latin-1, within the same line.
TEST_F(WindowTest, MixedEncodingsDecodePerByte) {
  struct Case {
    const char* bytes;
    const char* shown_utf8;
  };
  const std::vector<Case> cases = {
      {"caf\xC3\xA9 \xE9t\xE9", "caf\xC3\xA9 \xC3\xA9t\xC3\xA9"},
      {"\xE2\x82\xAC\xFF", "\xE2\x82\xAC\xC3\xBF"},  // euro, then y-diaeresis
      {"smile \xF0\x9F\x98\x80 na\xEFve", "smile \xF0\x9F\x98\x80 na\xC3\xAFve"},  // 4-byte form
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},              // overlong: two bytes
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},  // a surrogate is no UTF-8
      {"end \xE2\x82", "end \xC3\xA2\xC2\x82"},      // cut-off sequence
  };
  for (const Case& c : cases) {
    send(list, LM_DELETEALL);
    send_text(list, LM_INSERTITEM, LIT_END, c.bytes);
    EXPECT_EQ(list_item_text(list, 0), c.shown_utf8) << c.bytes;
    set_item_text(dlg, kEntry, c.bytes);
    EXPECT_EQ(query_item_text(dlg, kEntry), c.shown_utf8) << c.bytes;
  }
}

}  // namespace

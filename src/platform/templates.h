// Dialog and menu templates: plain tables that the platform layer turns into
// windows. Coordinates are dialog units with the origin at the lower-left
// corner of the dialog (horizontal unit = a quarter of the average character
// width of the dialog font, vertical unit = an eighth of its height).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ControlKind {
  Static,    // static text
  Bitmap,    // a picture (drawn by the layer from the resource id)
  Entry,     // one-line entry field
  ListBox,   // list box
  Button,    // push button
  CheckBox,  // auto check box
  Combo,     // drop-down combination box: entry + list
  GroupBox,  // frame with a caption
};

// Control styles.
enum : std::uint32_t {
  CS_VISIBLE = 0x0001,
  CS_DEFAULT = 0x0002,   // push button activated by Enter
  CS_HSCROLL = 0x0004,   // list box with a horizontal scroll bar
  CS_READONLY = 0x0008,  // entry field; a combination box offers its list only
  CS_MULTISEL = 0x0010,  // list box with several selections
  CS_CENTER = 0x0020,    // static text centred
  CS_TABSTOP = 0x0040,
  CS_PASSWORD = 0x0080,  // entry field shown as dots, never copied out; the
                         // program still reads its text
};

struct ControlTemplate {
  ControlKind kind;
  int id;
  std::string text;
  int x, y, cx, cy;
  std::uint32_t style = CS_VISIBLE;
  int text_limit = 0;  // entry fields: 0 means the default of 32
};

// Frame flags.
enum : std::uint32_t {
  FCF_TITLEBAR = 0x0001,
  FCF_SYSMENU = 0x0002,
  FCF_MINBUTTON = 0x0004,
  FCF_MAXBUTTON = 0x0008,
  FCF_SIZEBORDER = 0x0010,
  FCF_DLGBORDER = 0x0020,
};

struct DialogTemplate {
  int id;
  std::string title;
  int x, y, cx, cy;  // dialog units; x, y relative to the desktop's lower-left
  std::uint32_t frame = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  std::vector<ControlTemplate> controls;
};

struct MenuItem {
  int id = 0;        // 0 for a separator or a submenu without a command
  std::string text;  // "~" marks the mnemonic letter
  std::vector<MenuItem> submenu;
  bool separator = false;
};

struct MenuTemplate {
  int id;
  std::vector<MenuItem> items;
};

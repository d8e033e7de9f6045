// Text between the program's bytes and Qt's strings, fonts as "points.face"
// texts, and the lower-left coordinate convention.
#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>

#include "platform/qt/qt_internal.h"
#include "platform/utf8.h"

namespace qtp {

namespace {

// Walks the bytes with utf8_sequence. A zero length at any point means the text as a whole is not
// valid UTF-8.
bool valid_utf8(std::string_view s) {
  char32_t cp;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = utf8_sequence(s, i, &cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

}  // namespace

QString to_qt(std::string_view bytes) {
  // The whole-buffer check lets fully valid text go through Qt's decoder in one pass. Only mixed
  // text is rebuilt byte by byte.
  if (valid_utf8(bytes))
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  // A line may mix senders' habits: each valid sequence keeps its UTF-8
  // reading, and a stray byte outside one is read as Latin-1.
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  char32_t cp;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t len = utf8_sequence(bytes, i, &cp);
    if (len == 0) {
      // A Latin-1 byte's value is its code point, so the byte is widened as it stands: 0xE9
      // becomes U+00E9.
      out += QChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[i])));
      ++i;
      continue;
    }
    // Code points above the basic plane need a surrogate pair in QString's UTF-16, so U+1F600
    // becomes two QChars.
    if (cp > 0xFFFF) {
      out += QChar(QChar::highSurrogate(cp));
      out += QChar(QChar::lowSurrogate(cp));
    } else {
      out += QChar(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

QString join_lines(QString text) {
  // CRLF is replaced first so that the pair turns into one blank, not two.
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  text.replace(u'\r', u' ');
  text.replace(u'\n', u' ');
  return text;
}

std::string from_qt(const QString& text) {
  return text.toUtf8().toStdString();
}

QString mnemonic_to_qt(std::string_view bytes) {
  const QString in = to_qt(bytes);
  QString out;
  out.reserve(in.size() + 2);
  for (QChar ch : in) {
    // Qt marks the mnemonic with & and the program marks it with ~, so a literal & is doubled and
    // ~ becomes &: "Save ~As & Close" becomes "Save &As && Close".
    if (ch == u'&') {
      out += u"&&";
    } else if (ch == u'~') {
      out += u'&';
    } else {
      out += ch;
    }
  }
  return out;
}

QRect lower_left_to_qt(int bottom, int x, int y, int cx, int cy) {
  // Flips y. With bottom 600, a rectangle 100 high at y 50 starts 600 - 50 - 100 = 450 down from
  // Qt's top.
  return QRect(x, bottom - y - cy, cx, cy);
}

Swp qt_to_lower_left(int bottom, const QRect& rect) {
  Swp swp;
  swp.x = rect.x();
  // Inverse of lower_left_to_qt: the rectangle's lower edge is measured up from bottom.
  swp.y = bottom - (rect.y() + rect.height());
  swp.cx = rect.width();
  swp.cy = rect.height();
  return swp;
}

namespace {
QRect desktop_geometry() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen, a fixed 800 by 600 rectangle at the origin is used.
  return screen != nullptr ? screen->geometry() : QRect(0, 0, 800, 600);
}
}  // namespace

int desktop_bottom() {
  const QRect g = desktop_geometry();
  return g.y() + g.height();
}

int desktop_left() {
  return desktop_geometry().x();
}

QFont font_from_text(std::string_view font_text) {
  QFont font = QApplication::font();
  std::size_t i = 0;
  int points = 0;
  // Reads the leading digits. The points < 1000 test stops after four digits, so the value stays
  // far inside int. For example, "12.Helv" gives 12 points and the face Helv.
  while (i < font_text.size() && font_text[i] >= '0' && font_text[i] <= '9' && points < 1000) {
    points = points * 10 + (font_text[i] - '0');
    ++i;
  }
  std::string_view face;
  if (i < font_text.size() && font_text[i] == '.') face = font_text.substr(i + 1);
  // The stored form ends the face with a dot of its own.
  while (!face.empty() && face.back() == '.') face.remove_suffix(1);
  if (!face.empty()) font.setFamily(to_qt(face));
  // A zero or missing size keeps the application font's size, just as an empty face keeps its
  // family.
  if (points > 0) font.setPointSize(points);
  return font;
}

std::string font_to_text(const QFont& font) {
  // A font sized in pixels reports a pointSize of -1, so the resolved size from QFontInfo is used
  // instead.
  const int points = font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
  return std::to_string(points) + "." + from_qt(font.family());
}

}  // namespace qtp

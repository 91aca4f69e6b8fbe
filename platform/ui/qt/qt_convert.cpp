#include "platform/ui/qt/qt_convert.h"

#include <QByteArray>
#include <QFontMetrics>
#include <QImage>
#include <algorithm>

#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"
#include "platform/ui/forms/fonts.h"

namespace platform::ui::qt {

QString FromAnsi(std::string_view ansi) { return QString::fromStdString(platform::text::AnsiToUtf8(ansi)); }

std::string ToAnsi(const QString& text) { return platform::text::Utf8ToAnsi(text.toStdString()); }

namespace {

// COLOR_* index -> RGB of the classic Windows 7 scheme.
QColor SystemColor(int index) {
  static const unsigned kRgb[] = {
      0xC8C8C8,  // 0 scroll bar
      0x000000,  // 1 background
      0x99B4D1,  // 2 active caption
      0xBFCDDB,  // 3 inactive caption
      0xF0F0F0,  // 4 menu
      0xFFFFFF,  // 5 window
      0x646464,  // 6 window frame
      0x000000,  // 7 menu text
      0x000000,  // 8 window text
      0x000000,  // 9 caption text
      0xB4B4B4,  // 10 active border
      0xF4F7FC,  // 11 inactive border
      0xABABAB,  // 12 app workspace
      0x3399FF,  // 13 highlight
      0xFFFFFF,  // 14 highlight text
      0xF0F0F0,  // 15 button face
      0xA0A0A0,  // 16 button shadow
      0x6D6D6D,  // 17 grey text
      0x000000,  // 18 button text
      0x434E54,  // 19 inactive caption text
      0xFFFFFF,  // 20 button highlight
      0x696969,  // 21 3D dark shadow
      0xE3E3E3,  // 22 3D light
      0x000000,  // 23 info text
      0xFFFFE1,  // 24 info background
      0xB5B5B5,  // 25 (unused)
      0x0066CC,  // 26 hot light
      0xB9D1EA,  // 27 gradient active caption
      0xD7E4F2,  // 28 gradient inactive caption
      0x3399FF,  // 29 menu highlight
      0xF0F0F0,  // 30 menu bar
  };
  if (index < 0 || index >= static_cast<int>(sizeof kRgb / sizeof kRgb[0])) return QColor();
  return QColor::fromRgb(kRgb[index]);
}

}  // namespace

QColor ToQColor(std::int64_t value) {
  auto v = static_cast<std::uint32_t>(value);
  if (v == 0x1FFFFFFF || v == 0x20000000) return QColor();
  if ((v & 0xFF000000u) == 0xFF000000u) return SystemColor(static_cast<int>(v & 0xFF));
  if (v & 0xFF000000u) return QColor();
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

QString MapFontFamily(std::string_view windows_name) {
  std::string n = platform::text::AnsiLowerCase(windows_name);
  if (n == "arial" || n == "tahoma" || n == "ms sans serif" || n == "microsoft sans serif" || n == "verdana" ||
      n == "segoe ui" || n == "ms shell dlg" || n == "ms shell dlg 2" || n.empty())
    return QStringLiteral("Liberation Sans");
  if (n == "times new roman" || n == "times" || n == "ms serif") return QStringLiteral("Liberation Serif");
  if (n == "courier new" || n == "courier" || n == "lucida console") return QStringLiteral("Liberation Mono");
  return FromAnsi(windows_name);
}

QFont ToQFont(const forms::Component& c) {
  QFont f(MapFontFamily(c.text("Font.Name")));
  std::int64_t height = c.integer("Font.Height");
  std::int64_t size = c.integer("Font.Size");
  // A design sets one of the two; the other keeps its class default (Height -11, Size 8).
  if (height == -11 && size != 8) height = 0;
  if (height < 0) {
    f.setPixelSize(static_cast<int>(-height));
  } else if (height > 0) {
    // A cell height includes the internal leading (about a fifth of it at these sizes).
    f.setPixelSize(std::max(1, static_cast<int>(height * 4 / 5)));
  } else {
    f.setPixelSize(static_cast<int>((size > 0 ? size : 8) * 96 / 72));
  }
  std::string style = c.text("Font.Style");
  f.setBold(style.find("fsBold") != std::string::npos);
  f.setItalic(style.find("fsItalic") != std::string::npos);
  f.setUnderline(style.find("fsUnderline") != std::string::npos);
  f.setStrikeOut(style.find("fsStrikeOut") != std::string::npos);
  return f;
}

QPixmap ToPixmap(const forms::Picture& picture) {
  QPixmap p;
  if (picture.empty()) return p;
  QByteArray bytes(reinterpret_cast<const char*>(picture.data.data()), static_cast<qsizetype>(picture.data.size()));
  p.loadFromData(bytes);
  return p;
}

QString StripAccelerator(const QString& caption) {
  QString out;
  out.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&') {
      if (i + 1 < caption.size() && caption[i + 1] == u'&') {
        out += u'&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

std::pair<int, int> MeasureCaption(const forms::Component& label, int width) {
  const bool wrap = label.has_property("WordWrap") && label.boolean("WordWrap");
  const bool accel = !label.has_property("ShowAccelChar") || label.boolean("ShowAccelChar");
  const bool check = label.is("TRzCheckBox") || label.is("TRzRadioButton");
  // A check box's caption stands beside its 13-pixel box, 4 pixels off, with room for the focus rectangle.
  const int extra = check ? kCheckGlyph + kCheckGap + 2 : 0;
  QString caption = FromAnsi(label.text("Caption"));
  if (accel) caption = StripAccelerator(caption);
  // Measured in the font the control shows: its own, else the one its parents pass down.
  const QFontMetrics metrics(ToQFont(forms::FontSource(label)));
  const int flags = Qt::TextExpandTabs | (wrap ? Qt::TextWordWrap : Qt::TextSingleLine);
  const int room = wrap ? std::max(1, width - extra) : 1 << 20;
  const QRect bounds = metrics.boundingRect(QRect(0, 0, room, 1 << 20), flags | Qt::AlignLeft | Qt::AlignTop,
                                            caption.isEmpty() ? QStringLiteral(" ") : caption);
  // Lines broken to a width keep that width (a longer word widens it), as the text calculation does.
  int w = caption.isEmpty() ? 0 : wrap ? std::max(room, bounds.width()) : bounds.width();
  int h = bounds.height();
  if (check) {
    w += extra;
    h = std::max(h, kCheckGlyph) + 4;
  } else if (label.is("TStaticText")) {
    const std::string border = label.text("BorderStyle");
    const int edge = border == "sbsSunken" ? 2 : border == "sbsSingle" ? 1 : 0;
    w += 2 * edge;
    h += 2 * edge;
  }
  return {w, h};
}

}  // namespace platform::ui::qt

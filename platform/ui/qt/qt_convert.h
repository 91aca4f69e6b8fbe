// Conversions at the Qt edge: Windows-1252 text, colours of the class library, fonts at 96 DPI, pictures.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/forms/component.h"

namespace platform::ui::qt {

QString FromAnsi(std::string_view ansi);
std::string ToAnsi(const QString& text);

// A colour value of the class library ($00BBGGRR, or a system colour 0xFF0000nn) as a Qt colour. System
// colours take the classic Windows 7 values, so dialogs look the same on every display. clNone and clDefault
// give an invalid colour (meaning: leave the widget's own).
QColor ToQColor(std::int64_t value);
// clGrayText, the text colour of disabled controls.
inline constexpr std::int64_t kClGrayText = static_cast<std::int32_t>(0xFF000011u);

// The font of a control from its Font.* properties: Name (Arial, Tahoma and MS Sans Serif map to Liberation
// Sans, Times New Roman to Liberation Serif, Courier New to Liberation Mono), Height in pixels at 96 DPI
// (negative: character height; positive: cell height) or else Size in points, Style, and the colour apart.
QFont ToQFont(const forms::Component& c);
QString MapFontFamily(std::string_view windows_name);

// A picture's bytes as a pixmap (PNG, JPEG, BMP, ICO, GIF); a null pixmap when empty or unreadable.
QPixmap ToPixmap(const forms::Picture& picture);

// A caption's "&x" accelerator: Qt reads the same convention on buttons; for plain labels the ampersands are
// removed ("&&" stays one "&").
QString StripAccelerator(const QString& caption);

// A check box's box and the room between it and its caption, in pixels.
inline constexpr int kCheckGlyph = 13;
inline constexpr int kCheckGap = 4;

// The size a control sized to its caption takes: the caption in the font the control shows (its own or its
// parents', forms::FontSource), tabs expanded, accelerator marks not counted (unless ShowAccelChar is off);
// with WordWrap broken into lines of `width` pixels, which stays the width unless a word is longer. A check or
// radio box (TRzCheckBox, TRzRadioButton) adds its box, the gap and 2 pixels for the focus rectangle, and is at
// least the box high plus 4; a static text adds its border (1 a side single, 2 sunken). Needs the Qt
// application (EnsureApplication).
std::pair<int, int> MeasureCaption(const forms::Component& label, int width);

}  // namespace platform::ui::qt

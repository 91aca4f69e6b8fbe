// The layout model of a report: the report with its page and sections, and the controls of each section
// (labels, fields, rectangles, lines, charts). Every size and position is in twips (1440 to the inch); colours
// are OLE colours (0x00BBGGRR: 255 is red). A stored layout is an XML document (README.md); loadLayout reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::reportengine {

enum class SectionKind { PageHeader, GroupHeader, Detail, GroupFooter, PageFooter };
enum class ControlKind { Label, Field, Rectangle, Line, Chart };
enum class Alignment { Left, Center, Right };
enum class Orientation { Default, Portrait, Landscape };
enum class ChartKind { Pie, Bar };

inline constexpr int32_t kBlack = 0;
inline constexpr int32_t kRed = 255;

struct Style {
  std::string font = "Arial";
  double size = 10;  // points
  bool bold = false;
  bool italic = false;
  Alignment alignment = Alignment::Left;
  std::optional<int32_t> backColor;  // none: transparent
  int32_t foreColor = kBlack;
};

// The data calls of a hosted chart: value data opened for series and points, values, point labels, titles.
class ChartData {
 public:
  // Opens the value data for `series` series of `points` points; values and labels start empty.
  void OpenData(int series, int points);
  void CloseData();
  // Raise 9 (subscript out of range) outside the opened series and points, 5 when the data is not open.
  void SetValue(int series, int point, double value);
  void SetLegend(int point, std::string label);
  // Index 2 is the top title; 0 to 3 are accepted.
  void SetTitle(int index, std::string title);

  int series() const { return series_; }
  int points() const { return points_; }
  double value(int series, int point) const { return values_[static_cast<size_t>(series * points_ + point)]; }
  const std::string& legend(int point) const { return legends_[static_cast<size_t>(point)]; }
  const std::string& title(int index) const { return titles_[static_cast<size_t>(index)]; }

 private:
  bool open_ = false;
  int series_ = 0, points_ = 0;
  std::vector<double> values_;
  std::vector<std::string> legends_;
  std::string titles_[4];
};

struct Control {
  ControlKind kind = ControlKind::Label;
  std::string name;
  int left = 0, top = 0, width = 0, height = 0;  // a line: from (left, top) to (left + width, top + height)
  Style style;
  bool visible = true;
  std::string text;       // a label's caption, a field's text
  std::string binding;    // a field's data expression; empty for fields the code fills
  std::string value;      // the value bound from the current record (before any code changed the text)
  std::string hyperlink;  // a field's link target; empty for none
  std::optional<int32_t> fillColor;  // rectangles
  double lineWeight = 1;             // lines and rectangle borders, in points; 0 for none on rectangles
  ChartKind chartKind = ChartKind::Pie;
  ChartData chart;
};

struct Section {
  std::string name;
  SectionKind kind = SectionKind::Detail;
  int height = 0;
  std::string groupKey;  // group headers
  bool visible = true;
  std::vector<Control> controls;

  Control* find(std::string_view control);
};

struct ReportLayout {
  std::string name;          // the layout class
  std::string documentName;  // the PDF title
  int printWidth = 0;
  int pageWidth = 12240, pageHeight = 15840;  // US Letter, portrait
  Orientation orientation = Orientation::Default;
  int marginLeft = 1440, marginRight = 1440, marginTop = 1440, marginBottom = 1440;
  int minimumMargin = 360;  // how far a wide print width may narrow the side margins
  Style normal;             // the "Normal" style; controls start from it
  std::string dataSource;   // its name ("xmlData")
  std::string recordPattern;
  std::vector<Section> sections;  // in order: page header, group headers, detail, group footers, page footer

  Section* find(std::string_view section);
};

// Reads a stored layout; a document that is not well-formed, or an element, attribute or value the model does
// not have, raises ComError 0x80040000 (source "ReportEngine") naming what it refuses and where.
ReportLayout loadLayout(std::string_view xmlText);

}  // namespace platform::reportengine

#include "platform/reportengine/layout.h"

#include <charconv>
#include <set>

#include "platform/com/error.h"
#include "platform/xml/dom.h"

namespace platform::reportengine {

namespace {

using com::ComError;
using xml::Node;

constexpr int32_t kLayoutError = static_cast<int32_t>(0x80040000);
constexpr const char* kSource = "ReportEngine";

[[noreturn]] void refuse(const std::string& where, const std::string& what) {
  throw ComError(kLayoutError, kSource, "Layout refused at " + where + ": " + what);
}

// The attributes of one element, each to be taken once; what is left over is refused.
class Attributes {
 public:
  Attributes(const Node& element, std::string where) : where_(std::move(where)) {
    auto map = element.attributes();
    for (size_t i = 0; i < map.length(); ++i) {
      Node a = map.item(i);
      values_.emplace_back(a.nodeName(), a.nodeValue().value_or(""));
    }
  }
  const std::string& where() const { return where_; }

  std::optional<std::string> take(std::string_view name) {
    for (auto& [n, v] : values_)
      if (n == name && !taken_.count(n)) {
        taken_.insert(n);
        return v;
      }
    return std::nullopt;
  }
  std::string required(std::string_view name) {
    auto v = take(name);
    if (!v) refuse(where_, "attribute \"" + std::string(name) + "\" is missing");
    return *v;
  }
  int integer(std::string_view name, std::optional<int> fallback = std::nullopt) {
    auto v = take(name);
    if (!v) {
      if (fallback) return *fallback;
      refuse(where_, "attribute \"" + std::string(name) + "\" is missing");
    }
    int out = 0;
    auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
    if (ec != std::errc() || end != v->data() + v->size() || v->empty())
      refuse(where_, "\"" + *v + "\" is not a whole number (attribute \"" + std::string(name) + "\")");
    return out;
  }
  double number(std::string_view name, double fallback) {
    auto v = take(name);
    if (!v) return fallback;
    double out = 0;
    auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
    if (ec != std::errc() || end != v->data() + v->size() || v->empty() || out < 0)
      refuse(where_, "\"" + *v + "\" is not a number (attribute \"" + std::string(name) + "\")");
    return out;
  }
  bool boolean(std::string_view name, bool fallback) {
    auto v = take(name);
    if (!v) return fallback;
    if (*v == "true") return true;
    if (*v == "false") return false;
    refuse(where_, "\"" + *v + "\" is not true or false (attribute \"" + std::string(name) + "\")");
  }
  std::optional<int32_t> colour(std::string_view name) {
    auto v = take(name);
    if (!v) return std::nullopt;
    unsigned rgb = 0;
    if (v->size() != 7 || (*v)[0] != '#' ||
        std::from_chars(v->data() + 1, v->data() + 7, rgb, 16).ptr != v->data() + 7)
      refuse(where_, "\"" + *v + "\" is not a colour #RRGGBB (attribute \"" + std::string(name) + "\")");
    // #RRGGBB to the OLE colour 0x00BBGGRR.
    return static_cast<int32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
  }
  void finish() {
    for (auto& [n, v] : values_)
      if (!taken_.count(n)) refuse(where_, "unknown attribute \"" + n + "\"");
  }

 private:
  std::string where_;
  std::vector<std::pair<std::string, std::string>> values_;
  std::set<std::string> taken_;
};

Style readStyle(Attributes& a, const Style& base) {
  Style s = base;
  if (auto f = a.take("font")) s.font = *f;
  s.size = a.number("size", s.size);
  s.bold = a.boolean("bold", s.bold);
  s.italic = a.boolean("italic", s.italic);
  if (auto al = a.take("align")) {
    if (*al == "left") s.alignment = Alignment::Left;
    else if (*al == "center") s.alignment = Alignment::Center;
    else if (*al == "right") s.alignment = Alignment::Right;
    else refuse(a.where(), "\"" + *al + "\" is not left, center or right (attribute \"align\")");
  }
  if (auto c = a.colour("backColor")) s.backColor = c;
  if (auto c = a.colour("foreColor")) s.foreColor = *c;
  return s;
}

Control readControl(const Node& e, const std::string& section, const Style& normal) {
  Control c;
  const std::string tag = e.nodeName();
  if (tag != "label" && tag != "field" && tag != "rectangle" && tag != "line" && tag != "chart")
    refuse("section " + section, "unknown control <" + tag + ">");
  Attributes a(e, "section " + section + ", " + tag + " " + e.getAttribute("name").value_or("(no name)"));
  c.name = a.required("name");
  if (tag == "line") {
    c.kind = ControlKind::Line;
    c.left = a.integer("x1");
    c.top = a.integer("y1");
    c.width = a.integer("x2") - c.left;
    c.height = a.integer("y2") - c.top;
    c.lineWeight = a.number("weight", 1);
    c.style.foreColor = a.colour("color").value_or(kBlack);
  } else {
    c.left = a.integer("left");
    c.top = a.integer("top");
    c.width = a.integer("width");
    c.height = a.integer("height");
    if (c.width < 0 || c.height < 0) refuse(a.where(), "negative size");
    c.visible = a.boolean("visible", true);
    if (tag == "label") {
      c.kind = ControlKind::Label;
      c.text = a.take("caption").value_or("");
      c.style = readStyle(a, normal);
    } else if (tag == "field") {
      c.kind = ControlKind::Field;
      c.binding = a.take("binding").value_or("");
      c.text = a.take("text").value_or("");
      c.style = readStyle(a, normal);
    } else if (tag == "rectangle") {
      c.kind = ControlKind::Rectangle;
      c.fillColor = a.colour("fill");
      c.lineWeight = a.number("weight", 0);
    } else if (tag == "chart") {
      c.kind = ControlKind::Chart;
      auto type = a.required("type");
      if (type == "pie") c.chartKind = ChartKind::Pie;
      else if (type == "bar") c.chartKind = ChartKind::Bar;
      else refuse(a.where(), "\"" + type + "\" is not pie or bar (attribute \"type\")");
      c.style = readStyle(a, normal);
    } else {
      refuse("section " + section, "unknown control <" + tag + ">");
    }
  }
  a.finish();
  return c;
}

SectionKind sectionKind(const std::string& kind, const std::string& where) {
  if (kind == "pageHeader") return SectionKind::PageHeader;
  if (kind == "groupHeader") return SectionKind::GroupHeader;
  if (kind == "detail") return SectionKind::Detail;
  if (kind == "groupFooter") return SectionKind::GroupFooter;
  if (kind == "pageFooter") return SectionKind::PageFooter;
  refuse(where, "\"" + kind + "\" is not a section kind");
}

// Page header, group headers, one detail, as many group footers, page footer: in that order.
void checkOrder(const ReportLayout& r) {
  int count[5] = {0, 0, 0, 0, 0};
  int rank = 0;
  for (const Section& s : r.sections) {
    const int here = static_cast<int>(s.kind);
    if (here < rank)
      refuse("section " + s.name, "out of order (page header, group headers, detail, group footers, page footer)");
    rank = here;
    ++count[here];
    if (s.kind == SectionKind::GroupHeader && s.groupKey.empty())
      refuse("section " + s.name, "a group header needs a groupKey");
  }
  if (count[0] > 1 || count[4] > 1) refuse("report " + r.name, "a report has at most one page header and footer");
  if (count[2] != 1) refuse("report " + r.name, "a report has exactly one detail section");
  if (count[1] != count[3]) refuse("report " + r.name, "group headers and group footers do not pair");
}

}  // namespace

Control* Section::find(std::string_view control) {
  for (Control& c : controls)
    if (c.name == control) return &c;
  return nullptr;
}

Section* ReportLayout::find(std::string_view section) {
  for (Section& s : sections)
    if (s.name == section) return &s;
  return nullptr;
}

ReportLayout loadLayout(std::string_view xmlText) {
  xml::Document doc = xml::Document::create();
  if (!doc.loadXML(xmlText)) {
    auto e = doc.parseError();
    refuse("line " + std::to_string(e.line), "not well-formed: " + e.reason);
  }
  Node root = doc.documentElement();
  if (root.nodeName() != "report") refuse("the root", "a layout's root element is <report>");
  ReportLayout r;
  {
    Attributes a(root, "report");
    r.name = a.required("name");
    r.documentName = a.take("documentName").value_or("");
    r.printWidth = a.integer("printWidth");
    if (auto o = a.take("orientation")) {
      if (*o == "portrait") r.orientation = Orientation::Portrait;
      else if (*o == "landscape") r.orientation = Orientation::Landscape;
      else if (*o != "default") refuse("report", "\"" + *o + "\" is not portrait, landscape or default");
    }
    a.finish();
  }
  std::set<std::string> names;
  for (Node e = root.firstChild(); e; e = e.nextSibling()) {
    if (e.nodeType() != xml::NodeType::Element) continue;
    const std::string tag = e.nodeName();
    if (tag == "page") {
      Attributes a(e, "page");
      r.pageWidth = a.integer("width", r.pageWidth);
      r.pageHeight = a.integer("height", r.pageHeight);
      r.marginLeft = a.integer("marginLeft", r.marginLeft);
      r.marginRight = a.integer("marginRight", r.marginRight);
      r.marginTop = a.integer("marginTop", r.marginTop);
      r.marginBottom = a.integer("marginBottom", r.marginBottom);
      r.minimumMargin = a.integer("minimumMargin", r.minimumMargin);
      a.finish();
    } else if (tag == "style") {
      Attributes a(e, "style");
      if (a.required("name") != "Normal") refuse("style", "only the \"Normal\" style is kept");
      r.normal = readStyle(a, r.normal);
      a.finish();
    } else if (tag == "dataSource") {
      Attributes a(e, "dataSource");
      r.dataSource = a.required("name");
      r.recordPattern = a.required("recordPattern");
      a.finish();
    } else if (tag == "section") {
      Section s;
      Attributes a(e, "section");
      s.name = a.required("name");
      s.kind = sectionKind(a.required("kind"), "section " + s.name);
      s.height = a.integer("height");
      s.groupKey = a.take("groupKey").value_or("");
      s.visible = a.boolean("visible", true);
      a.finish();
      if (!names.insert(s.name).second) refuse("section " + s.name, "the name is used twice");
      for (Node c = e.firstChild(); c; c = c.nextSibling()) {
        if (c.nodeType() != xml::NodeType::Element) continue;
        s.controls.push_back(readControl(c, s.name, r.normal));
        if (!names.insert(s.controls.back().name).second)
          refuse("section " + s.name, "the name " + s.controls.back().name + " is used twice");
      }
      r.sections.push_back(std::move(s));
    } else {
      refuse("report", "unknown element <" + tag + ">");
    }
  }
  checkOrder(r);
  return r;
}

void ChartData::OpenData(int series, int points) {
  if (series < 0 || points < 0) throw ComError(com::vb::kInvalidProcedureCall);
  open_ = true;
  series_ = series;
  points_ = points;
  values_.assign(static_cast<size_t>(series) * static_cast<size_t>(points), 0.0);
  legends_.assign(static_cast<size_t>(points), {});
}

void ChartData::CloseData() {
  if (!open_) throw ComError(com::vb::kInvalidProcedureCall);
  open_ = false;
}

void ChartData::SetValue(int series, int point, double value) {
  if (!open_) throw ComError(com::vb::kInvalidProcedureCall);
  if (series < 0 || series >= series_ || point < 0 || point >= points_)
    throw ComError(com::vb::kSubscriptOutOfRange);
  values_[static_cast<size_t>(series * points_ + point)] = value;
}

void ChartData::SetLegend(int point, std::string label) {
  if (point < 0 || point >= points_) throw ComError(com::vb::kSubscriptOutOfRange);
  legends_[static_cast<size_t>(point)] = std::move(label);
}

void ChartData::SetTitle(int index, std::string title) {
  if (index < 0 || index > 3) throw ComError(com::vb::kSubscriptOutOfRange);
  titles_[index] = std::move(title);
}

}  // namespace platform::reportengine

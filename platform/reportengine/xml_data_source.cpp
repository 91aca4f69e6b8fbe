#include "platform/reportengine/xml_data_source.h"

#include <cctype>

#include "platform/com/error.h"

namespace platform::reportengine {

namespace {

// "@Name" with a plain name: read straight from the element (what the query would select).
bool plainAttribute(std::string_view e) {
  if (e.size() < 2 || e[0] != '@') return false;
  for (size_t i = 1; i < e.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(e[i]);
    if (!(std::isalnum(c) || c == '_' || (i > 1 && (c == '-' || c == '.')))) return false;
  }
  return std::isalpha(static_cast<unsigned char>(e[1])) || e[1] == '_';
}

}  // namespace

void XmlDataSource::setText(std::string text) {
  text_ = std::move(text);
  document_ = xml::Document();
  records_ = xml::NodeList();
  current_ = xml::Node();
}

void XmlDataSource::open() {
  document_ = xml::Document::create();
  records_ = xml::NodeList();
  current_ = xml::Node();
  if (text_.find_first_not_of(" \t\r\n") == std::string::npos) return;
  if (!document_.loadXML(text_)) {
    auto e = document_.parseError();
    throw com::ComError(e.errorCode, "ReportEngine.XmlDataSource", e.reason);
  }
  records_ = document_.selectNodes(pattern_);
}

std::optional<std::string> XmlDataSource::fieldValue(std::string_view expression) const {
  if (!current_) return std::nullopt;
  if (plainAttribute(expression) && current_.nodeType() == xml::NodeType::Element)
    return current_.getAttribute(expression.substr(1));
  xml::Node found = current_.selectSingleNode(expression);
  if (!found) return std::nullopt;
  if (found.nodeType() == xml::NodeType::Element || found.nodeType() == xml::NodeType::Document) return found.text();
  return found.nodeValue().value_or("");
}

}  // namespace platform::reportengine

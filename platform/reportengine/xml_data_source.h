// The XML data source of a report: a document given as text, the records its record pattern selects (in
// document order), and field values by expression relative to the current record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/xml/dom.h"

namespace platform::reportengine {

class XmlDataSource {
 public:
  void setRecordPattern(std::string pattern) { pattern_ = std::move(pattern); }
  const std::string& recordPattern() const { return pattern_; }
  // The document text; parsed when the report opens the source.
  void setText(std::string text);

  // Parses the text and selects the records. Raises the parser's error (its reason as description) for text
  // that is not well-formed, and the query's error for a pattern that does not parse. An empty text gives no
  // records.
  void open();
  size_t count() const { return records_.length(); }
  // Makes record i current (i < count()).
  void moveTo(size_t i) { current_ = records_.item(i); }
  const xml::Node& current() const { return current_; }
  const xml::Document& document() const { return document_; }

  // The value that `expression` (XPath relative to the current record: "@A", "Name", "../../UPC") selects: an
  // attribute's or text node's value, an element's text; nullopt (the empty value) when nothing is selected or
  // there is no current record. A query that does not parse raises its error.
  std::optional<std::string> fieldValue(std::string_view expression) const;

 private:
  std::string pattern_;
  std::string text_;
  xml::Document document_;
  xml::NodeList records_;
  xml::Node current_;
};

}  // namespace platform::reportengine

// The business objects' own modXML procedures: rowset documents as spreadsheet text, the empty rowset
// document, and ATRRS export text as a document of rows. Errors keep their number and description and extend
// their source by "*modXML.<procedure> - ", the old source, a blank and the failing step.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "platform/xml/dom.h"

namespace businessobjects::modXML {

// An HTML table that a spreadsheet program opens: "<table>", CR LF, a header row of the schema's column names
// (underlined and bold, one cell a line), one row per z:row with each cell's value trimmed of blanks, then
// "</table>". Names and values are HTML-escaped (&, <, >, "). A document without schema columns fails with 9.
std::string ConvertRSXMLToXLS(const platform::xml::Node& oRS);

// The empty rowset document: root xml declaring s, dt, rs and z, holding one empty rs:data.
platform::xml::Document BlankRSDocument();

// The fields of one line: split at every comma, except that a field beginning with a double quotation mark
// runs to its closing mark, keeps the commas inside and reads a doubled mark as one (the marks around it are
// dropped). A line without quotation marks splits exactly at every comma. An empty line has no field.
std::vector<std::string> SplitCSVLine(std::string_view line);

// The CSV document: root xml with one row per line after the first (lines end at CR LF only), each field an
// attribute named by FormatAsXMLAttributeName of its header field ("Col<j>" when that is empty or "xmlns"; a field
// beyond the header takes the name of the field before it). A value holding a character XML cannot hold (see
// CSVRowsAsXMLElements) is refused with an error.
platform::xml::Document ConvertCSVToXML(std::string_view sCSV);

// The rows of ConvertCSVToXML before they become a document. names holds the attribute name of each slot, in
// order of first appearance in a line; a row holds the values of the first row.size() slots (a later field of
// the same name replacing the value). plainNames is false when a name that a row reaches begins with a digit,
// which no XML attribute name may.
struct CSVRows {
  using Row = std::vector<std::string>;
  std::vector<std::string> names;
  std::vector<Row> rows;
  bool plainNames = true;
};
CSVRows ReadCSVRows(std::string_view sCSV);

// The rows as the text of the document's row elements (what ConvertCSVToXML parses), leaving out the rows
// without any value when dropEmptyRows; rowsWritten (when given) receives the number written. Nothing when the
// rows have no such text: a name that is no XML name, a control character other than a tab or a line break,
// U+FFFE or U+FFFF, or a value that is no UTF-8.
std::optional<std::string> CSVRowsAsXMLElements(const CSVRows& table, bool dropEmptyRows, size_t* rowsWritten);

// Appends value as the text between the double quotation marks of an XML attribute (&, < and " as entities, line
// breaks and tabs as character references); false when the value has no such text (see above).
bool AppendXMLAttributeValue(std::string& out, std::string_view value);

// Only the digits and the ASCII letters of sText, in order.
std::string FormatAsXMLAttributeName(std::string_view sText);

}  // namespace businessobjects::modXML

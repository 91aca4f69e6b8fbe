// The business objects' own modXML procedures: rowset documents as spreadsheet text, the empty rowset
// document, and ATRRS export text as a document of rows. Errors keep their number and description and extend
// their source by "*modXML.<procedure> - ", the old source, a blank and the failing step.
#pragma once

#include <string>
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
// attribute named by FormatAsXMLAttributeName of its header field ("Col<j>" when that is empty; a field beyond
// the header takes the name of the field before it).
platform::xml::Document ConvertCSVToXML(std::string_view sCSV);

// Only the digits and the ASCII letters of sText, in order.
std::string FormatAsXMLAttributeName(std::string_view sText);

}  // namespace businessobjects::modXML

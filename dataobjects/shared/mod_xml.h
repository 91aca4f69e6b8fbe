// modXML: the elementary document operations that the COM libraries and Plinth share. Every procedure keeps an
// error's number and description and extends its source by the error-source chain ("*modXML.<procedure> - ",
// the old source, the separator and the label of the failing step) before raising it again.
#pragma once

#include <string>
#include <string_view>

#include "platform/xml/dom.h"

namespace dataobjects::modXML {

// A new document holding the parsed text; an empty text or one of blanks only gives an empty document. A text
// that does not parse raises the parse error's code with FormatXMLParseError's text as description.
platform::xml::Document CreateXMLDoc(std::string_view sXML);

// The document loaded synchronously from a file (a Windows path of the machine, or a host path); a file that is
// missing, unreadable or not well-formed raises as CreateXMLDoc does. Step labels: 100 create, 102 synchronous,
// 104 load, 106 raise the load error, 108 return.
platform::xml::Document CreateXMLDocFromFile(std::string_view sFileName);

// "Error parsing XML.", line and position, reason, source text, URL and "--- XML ---" with the document's XML,
// joined by CR LF.
std::string FormatXMLParseError(const platform::xml::Document& oDocument);

// The text of the first node the query selects under oNode: an element's first text child, another node's
// value; empty text when oNode is Nothing or nothing is selected. A failing query raises with "XPath: " and the
// query appended to the description.
std::string GetNodeValue(const platform::xml::Node& oNode, std::string_view sXPath);

// Appends a new element holding a text node with sText (also when empty) as the last child of oParent.
platform::xml::Node AddChildNode(const platform::xml::Node& oParent, std::string_view sName, std::string_view sText);

// Sets an attribute on oNode through its attribute map (replacing one of the same name); returns the new
// attribute.
platform::xml::Node AddAttribute(const platform::xml::Node& oNode, std::string_view sName, std::string_view sValue);

// An element: sets its first text child, or appends one after its children; any other node: sets its value.
void SetTextNode(const platform::xml::Node& oNode, std::string_view sText);

}  // namespace dataobjects::modXML

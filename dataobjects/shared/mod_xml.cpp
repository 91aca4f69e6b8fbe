#include "dataobjects/shared/mod_xml.h"

#include "platform/com/error.h"

namespace dataobjects::modXML {

namespace {

using platform::com::ComError;
using platform::com::kBlankSeparator;
using platform::com::kLineSeparator;
using platform::com::withErrorSource;
using platform::xml::Document;
using platform::xml::Node;
using platform::xml::NodeType;

// The module's own texts.
constexpr std::string_view kCreateXMLDoc = "modXML.CreateXMLDoc";
constexpr std::string_view kCreateXMLDocFromFile = "modXML.CreateXMLDocFromFile";
constexpr std::string_view kFormatXMLParseError = "modXML.FormatXMLParseError";
constexpr std::string_view kGetNodeValue = "modXML.GetNodeValue";
constexpr std::string_view kAddChildNode = "modXML.AddChildNode";
constexpr std::string_view kAddAttribute = "modXML.AddAttribute";
constexpr std::string_view kSetTextNode = "modXML.SetTextNode";
constexpr std::string_view kXPathPrefix = "XPath: ";

constexpr std::string_view kCrLf = "\r\n";

// The parse error of a document whose load failed, raised with the default source (the running deliverable).
[[noreturn]] void raiseParseError(const Document& doc) {
  throw ComError(doc.parseError().errorCode, FormatXMLParseError(doc));
}

// The first child that is text (or CDATA, which the text() test also finds).
Node firstTextChild(const Node& element) {
  for (Node c = element.firstChild(); c; c = c.nextSibling())
    if (c.nodeType() == NodeType::Text || c.nodeType() == NodeType::CData) return c;
  return Node();
}

}  // namespace

Document CreateXMLDoc(std::string_view sXML) {
  int label = 100;
  return withErrorSource(kCreateXMLDoc, kLineSeparator, label, [&] {
    Document doc = Document::create();
    label = 102;
    std::size_t first = sXML.find_first_not_of(' ');
    if (first != std::string_view::npos) {
      label = 106;
      doc.setAsync(false);
      label = 108;
      // The text itself is parsed, not the trimmed text.
      if (!doc.loadXML(sXML)) {
        label = 110;
        raiseParseError(doc);
      }
    }
    label = 112;
    return doc;
  });
}

Document CreateXMLDocFromFile(std::string_view sFileName) {
  int label = 100;
  return withErrorSource(kCreateXMLDocFromFile, kLineSeparator, label, [&] {
    Document doc = Document::create();
    label = 102;
    doc.setAsync(false);
    label = 104;
    if (!doc.load(sFileName)) {
      label = 106;
      raiseParseError(doc);
    }
    label = 108;
    return doc;
  });
}

std::string FormatXMLParseError(const Document& oDocument) {
  int label = 100;
  return withErrorSource(kFormatXMLParseError, kLineSeparator, label, [&] {
    platform::xml::ParseError error = oDocument.parseError();
    label = 102;
    std::string text = "Error parsing XML.";
    text += kCrLf;
    text += "Line: " + std::to_string(error.line) + "\tPosition: " + std::to_string(error.linepos);
    text += kCrLf;
    text += "Reason: " + error.reason;
    text += kCrLf;
    text += "SourceText: " + error.srcText;
    text += kCrLf;
    text += "URL: " + error.url;
    text += kCrLf;
    text += "--- XML ---" + oDocument.xml();
    label = 104;
    return text;
  });
}

std::string GetNodeValue(const Node& oNode, std::string_view sXPath) {
  int label = 100;
  try {
    std::string value;
    label = 102;
    if (!oNode) return value;
    label = 104;
    Node found = oNode.selectSingleNode(sXPath);
    label = 106;
    if (!found) return value;
    label = 108;
    if (found.nodeType() == NodeType::Element) {
      label = 110;
      Node text = firstTextChild(found);
      if (text) {
        label = 112;
        if (auto v = text.nodeValue()) {
          label = 114;
          return *v;
        }
      }
      label = 116;
      return std::string();
    }
    label = 122;
    if (auto v = found.nodeValue()) return *v;
    label = 126;
    return std::string();
  } catch (...) {
    ComError error = platform::com::currentError();
    error.setDescription(error.description() + std::string(kXPathPrefix) + std::string(sXPath));
    platform::com::chainSource(error, kGetNodeValue, kLineSeparator, std::to_string(label));
    throw error;
  }
}

Node AddChildNode(const Node& oParent, std::string_view sName, std::string_view sText) {
  int label = 100;
  return withErrorSource(kAddChildNode, kLineSeparator, label, [&] {
    Node element = oParent.ownerDocument().createElement(sName);
    label = 102;
    element.appendChild(oParent.ownerDocument().createTextNode(sText));
    label = 104;
    oParent.appendChild(element);
    label = 106;
    return element;
  });
}

Node AddAttribute(const Node& oNode, std::string_view sName, std::string_view sValue) {
  int label = 100;
  return withErrorSource(kAddAttribute, kLineSeparator, label, [&] {
    Node attribute = oNode.ownerDocument().createAttribute(sName);
    label = 102;
    attribute.setNodeValue(sValue);
    label = 104;
    oNode.attributes().setNamedItem(attribute);
    label = 106;
    return attribute;
  });
}

void SetTextNode(const Node& oNode, std::string_view sText) {
  int label = 100;
  withErrorSource(kSetTextNode, kBlankSeparator, label, [&] {
    if (oNode.nodeType() == NodeType::Element) {
      label = 102;
      Node text = firstTextChild(oNode);
      if (!text) {
        label = 104;
        oNode.appendChild(oNode.ownerDocument().createTextNode(sText));
      } else {
        label = 106;
        text.setNodeValue(sText);
      }
      return;
    }
    label = 110;
    oNode.setNodeValue(sText);
  });
}

}  // namespace dataobjects::modXML

// MSXML's `text` of a node.
#include "platform/xml/internal.h"

namespace platform::xml::detail {

namespace {

bool isSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

void gather(xmlNodePtr n, std::vector<std::string>& segments) {
  for (xmlNodePtr c = n->children; c; c = c->next) {
    switch (c->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE: segments.push_back(toString(c->content)); break;
      case XML_ELEMENT_NODE:
      case XML_DOCUMENT_FRAG_NODE: gather(c, segments); break;
      case XML_ENTITY_REF_NODE: segments.push_back(nodeContent(c)); break;
      default: break;
    }
  }
}

}  // namespace

// Leaf nodes give their value. Elements, documents and fragments join the text of their descendant text and CDATA
// nodes; unless white space is preserved, white space at the start and end is dropped and white space where two
// pieces meet becomes one blank, while white space inside a piece stays as it is.
std::string msxmlText(xmlNodePtr node, bool preserveWhiteSpace) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE: break;
    default: return nodeContent(node);
  }
  std::vector<std::string> segments;
  gather(node, segments);
  std::string out;
  if (preserveWhiteSpace) {
    for (const auto& s : segments) out += s;
    return out;
  }
  bool pendingSpace = false;
  for (const auto& s : segments) {
    std::size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b])) ++b;
    while (e > b && isSpace(s[e - 1])) --e;
    if (b == e) {
      if (!out.empty() && !s.empty()) pendingSpace = true;
      continue;
    }
    if (!out.empty() && (pendingSpace || b > 0)) out += ' ';
    out.append(s, b, e - b);
    pendingSpace = e < s.size();
  }
  return out;
}

}  // namespace platform::xml::detail

// MSXML's serialisation: no declaration added, no pretty-printing added, empty elements as <a/>, attributes in
// double quotes, a CR LF after every top-level node of a document.
#include <cctype>

#include "platform/xml/internal.h"

namespace platform::xml::detail {

namespace {

// What each byte becomes in text and in attribute values: nullptr for itself.
struct EscapeTable {
  const char* text[256] = {};
  const char* attr[256] = {};
  constexpr EscapeTable() {
    text['&'] = attr['&'] = "&amp;";
    text['<'] = attr['<'] = "&lt;";
    text['>'] = "&gt;";
    attr['"'] = "&quot;";
    // Kept as references: a parser normalises literal tabs and line breaks in a value to blanks.
    attr['\t'] = "&#x9;";
    attr['\n'] = "&#xA;";
    attr['\r'] = "&#xD;";
  }
};
constexpr EscapeTable kEscape;

// Appends `s` with the bytes that `table` names replaced, copying the runs between them in one piece.
void escapeInto(std::string& out, std::string_view s, const char* const (&table)[256]) {
  const char* p = s.data();
  const char* end = p + s.size();
  const char* run = p;
  for (; p != end; ++p) {
    const char* rep = table[static_cast<unsigned char>(*p)];
    if (!rep) continue;
    out.append(run, static_cast<std::size_t>(p - run));
    out.append(rep);
    run = p + 1;
  }
  out.append(run, static_cast<std::size_t>(end - run));
}

std::string_view view(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

void escapeText(std::string& out, std::string_view s) { escapeInto(out, s, kEscape.text); }

// The qualified name of an element or attribute.
void appendName(std::string& out, xmlNodePtr n) {
  if (n->ns && n->ns->prefix) {
    out += view(n->ns->prefix);
    out += ':';
  }
  out += view(n->name);
}

// The position and length of the encoding pseudo-attribute in declaration data (with its leading blanks).
std::pair<std::size_t, std::size_t> findEncoding(std::string_view data) {
  std::size_t at = data.find("encoding");
  while (at != std::string_view::npos) {
    std::size_t p = at + 8;
    while (p < data.size() && std::isspace(static_cast<unsigned char>(data[p]))) ++p;
    if (p < data.size() && data[p] == '=') {
      ++p;
      while (p < data.size() && std::isspace(static_cast<unsigned char>(data[p]))) ++p;
      if (p < data.size() && (data[p] == '"' || data[p] == '\'')) {
        std::size_t close = data.find(data[p], p + 1);
        if (close != std::string_view::npos) {
          std::size_t start = at;
          while (start > 0 && std::isspace(static_cast<unsigned char>(data[start - 1]))) --start;
          return {start, close + 1 - start};
        }
      }
    }
    at = data.find("encoding", at + 1);
  }
  return {std::string_view::npos, 0};
}

bool elementOnly(xmlNodePtr n) {
  if (!n->children) return false;
  for (xmlNodePtr c = n->children; c; c = c->next)
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE || c->type == XML_ENTITY_REF_NODE)
      return false;
  return true;
}

struct Writer {
  const WriteOptions& options;
  std::string out;

  void newline(int depth) {
    out += "\r\n";
    if (options.format == SaveFormat::Indented) out.append(static_cast<std::size_t>(depth) * 2, ' ');
  }

  void write(xmlNodePtr n, int depth) {
    switch (n->type) {
      case XML_ELEMENT_NODE: {
        out += '<';
        appendName(out, n);
        for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next) {
          out += " xmlns";
          if (ns->prefix) {
            out += ':';
            out += view(ns->prefix);
          }
          out += "=\"";
          escapeAttr(out, view(ns->href));
          out += '"';
        }
        for (xmlAttrPtr a = n->properties; a; a = a->next) {
          out += ' ';
          write(reinterpret_cast<xmlNodePtr>(a), depth);
        }
        if (!n->children) {
          out += "/>";
          return;
        }
        out += '>';
        bool pretty = options.format != SaveFormat::AsIs && elementOnly(n);
        for (xmlNodePtr c = n->children; c; c = c->next) {
          if (pretty) newline(depth + 1);
          write(c, depth + 1);
        }
        if (pretty) newline(depth);
        out += "</";
        appendName(out, n);
        out += '>';
        return;
      }
      case XML_ATTRIBUTE_NODE:
        appendName(out, n);
        out += "=\"";
        for (xmlNodePtr c = n->children; c; c = c->next) {
          if (c->type == XML_TEXT_NODE)
            escapeAttr(out, view(c->content));
          else
            escapeAttr(out, nodeContent(c));
        }
        out += '"';
        return;
      case XML_TEXT_NODE:
        escapeText(out, view(n->content));
        return;
      case XML_CDATA_SECTION_NODE:
        out += "<![CDATA[";
        out += view(n->content);
        out += "]]>";
        return;
      case XML_COMMENT_NODE:
        out += "<!--";
        out += view(n->content);
        out += "-->";
        return;
      case XML_PI_NODE: {
        std::string name = toString(n->name);
        std::string data = toString(n->content);
        if (name == "xml" && !options.forSave) {
          auto [at, len] = findEncoding(data);
          if (at != std::string::npos) data.erase(at, len);
        }
        out += "<?";
        out += name;
        if (!data.empty()) {
          out += ' ';
          out += data;
        }
        out += "?>";
        return;
      }
      case XML_ENTITY_REF_NODE:
        out += '&';
        out += view(n->name);
        out += ';';
        return;
      case XML_DOCUMENT_NODE:
        for (xmlNodePtr c = n->children; c; c = c->next) {
          if (c->type == XML_DTD_NODE) continue;
          write(c, 0);
          out += "\r\n";
        }
        return;
      case XML_DOCUMENT_FRAG_NODE:
        for (xmlNodePtr c = n->children; c; c = c->next) write(c, depth);
        return;
      default:
        return;
    }
  }
};

}  // namespace

void escapeAttr(std::string& out, std::string_view s) { escapeInto(out, s, kEscape.attr); }

std::string serialize(xmlNodePtr node, const WriteOptions& options) {
  Writer w{options, {}};
  w.out.reserve(4096);
  w.write(node, 0);
  return std::move(w.out);
}

std::string declaredEncoding(xmlDocPtr doc) {
  for (xmlNodePtr c = doc->children; c; c = c->next) {
    if (c->type == XML_PI_NODE && toString(c->name) == "xml") {
      std::string data = toString(c->content);
      auto [at, len] = findEncoding(data);
      if (at == std::string::npos) return {};
      std::string attr = data.substr(at, len);
      std::size_t q = attr.find_first_of("\"'");
      return attr.substr(q + 1, attr.size() - q - 2);
    }
    if (c->type == XML_ELEMENT_NODE) break;
  }
  return {};
}

std::string nodeContent(xmlNodePtr node) {
  switch (node->type) {
    case XML_ATTRIBUTE_NODE: {
      std::string v;
      for (xmlNodePtr c = node->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE) {
          if (c->content) v += reinterpret_cast<const char*>(c->content);
        } else
          v += nodeContent(c);
      }
      return v;
    }
    case XML_ENTITY_REF_NODE: {
      xmlChar* s = xmlNodeGetContent(node);
      std::string v = toString(s);
      xmlFree(s);
      return v;
    }
    default:
      return toString(node->content);
  }
}

}  // namespace platform::xml::detail

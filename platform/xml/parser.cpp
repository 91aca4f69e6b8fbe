// Parsing into MSXML's tree shape, and the translation of libxml2's errors into MSXML's parse errors.
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxslt/documents.h>
#include <libxslt/extensions.h>
#include <libxslt/extra.h>
#include <libxslt/functions.h>
#include <libxslt/security.h>
#include <libxslt/xsltutils.h>

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/text/ansi_codepage.h"
#include "platform/xml/internal.h"
#include "platform/xml/messages.h"

namespace platform::xml::detail {

namespace {

void silentError(void*, const char*, ...) {}

xsltDocLoaderFunc g_defaultStyleLoader = nullptr;

// Documents that stylesheets read (imports, document()) are parsed without network, DTD or entity loading.
xmlDocPtr safeStyleLoader(const xmlChar* uri, xmlDictPtr dict, int options, void* ctxt, xsltLoadType type) {
  options &= ~(XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID | XML_PARSE_XINCLUDE);
  options |= XML_PARSE_NONET;
  return g_defaultStyleLoader(uri, dict, options, ctxt, type);
}

}  // namespace

void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, silentError);
    xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    xsltSetGenericErrorFunc(nullptr, silentError);
    g_defaultStyleLoader = xsltDocDefaultLoader;
    xsltSetLoaderFunc(safeStyleLoader);
    xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    xsltSetDefaultSecurityPrefs(prefs);
    // MSXML's msxsl:node-set() is EXSLT's node-set().
    xsltRegisterExtModuleFunction(reinterpret_cast<const xmlChar*>("node-set"),
                                  reinterpret_cast<const xmlChar*>("urn:schemas-microsoft-com:xslt"),
                                  xsltFunctionNodeSet);
  });
}

namespace {

struct Collector {
  bool have = false;
  int code = 0;
  int domain = 0;
  int line = 0;
  int column = 0;
  std::string message, str1, str2;
  std::vector<std::string> openTags;
  xmlParserCtxtPtr main = nullptr;  // the context of the document itself (entity content has contexts of its own)
};

void collect(void* userData, xmlErrorPtr err) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
  auto* c = static_cast<Collector*>(ctxt->_private);
  if (!c || c->have || !err || err->level < XML_ERR_ERROR) return;
  c->have = true;
  c->code = err->code;
  c->domain = err->domain;
  c->line = err->line;
  c->column = err->int2;
  c->message = toString(reinterpret_cast<const xmlChar*>(err->message));
  c->str1 = toString(reinterpret_cast<const xmlChar*>(err->str1));
  c->str2 = toString(reinterpret_cast<const xmlChar*>(err->str2));
  for (int i = 0; i < ctxt->nameNr; ++i)
    if (ctxt->nameTab[i]) c->openTags.push_back(toString(ctxt->nameTab[i]));
}

bool Contains(const std::string& text, std::string_view what) { return text.find(what) != std::string::npos; }

bool isXmlSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

// Blank text that the parser offers as ignorable. It is dropped here, before a node is made for it, only when it is
// certain to be a white space only text node of its own in the document's content: nothing before it in the same
// node (the element's last child is no text) and markup right after it. Everything else becomes text as usual, and
// the walk after the parse drops what remains white space only.
void blankText(void* userData, const xmlChar* ch, int len) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
  auto* c = static_cast<Collector*>(ctxt->_private);
  xmlNodePtr parent = ctxt->node;
  bool own = c && c->main == ctxt && ctxt->inputNr == 1 && parent && parent->type == XML_ELEMENT_NODE &&
             (!parent->last || parent->last->type != XML_TEXT_NODE) && ctxt->input && ctxt->input->cur &&
             *ctxt->input->cur == '<';
  if (!own) xmlSAX2Characters(userData, ch, len);
}

bool allSpace(std::string_view s) {
  for (char ch : s)
    if (!isXmlSpace(ch)) return false;
  return true;
}

// Byte offset of (line, column) in UTF-8 text, lines and columns counted from 1, columns in characters.
std::size_t offsetOf(std::string_view text, int line, int column) {
  std::size_t pos = 0;
  for (int l = 1; l < line && pos < text.size(); ++pos)
    if (text[pos] == '\n') ++l;
  for (int c = 1; c < column && pos < text.size(); ++c) {
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  }
  return pos;
}

std::size_t charCount(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char ch : s)
    if ((ch & 0xC0) != 0x80) ++n;
  return n;
}

std::string format(std::string_view pattern, const std::string& a, const std::string& b = {}) {
  std::string out;
  int arg = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
      out += arg++ == 0 ? a : b;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

// A limit of the parser that the document reached, in the layer's words (libxml2's own texts name its options and
// functions); empty when the error is no limit.
std::string limitReason(const Collector& c) {
  const std::string& m = c.message;
  if (Contains(m, "Excessive depth")) {
    std::string digits;
    for (char ch : m)
      if (std::isdigit(static_cast<unsigned char>(ch))) digits += ch;
    return "Elements are nested too deeply (more than " + (digits.empty() ? std::string("256") : digits) +
           " levels).";
  }
  if (c.code == XML_ERR_NAME_TOO_LONG || Contains(m, "Name too long")) return "A name is too long.";
  if (Contains(m, "AttValue length too long")) return "An attribute value is too long.";
  if (Contains(m, "Comment too big")) return "A comment is too long.";
  if (Contains(m, "CData section too big")) return "A CDATA section is too long.";
  if (Contains(m, "PI ") && Contains(m, "too big")) return "A processing instruction is too long.";
  if (Contains(m, "Huge input lookup") || Contains(m, "huge text node")) return "A text is too long.";
  if (Contains(m, "XML_PARSE_HUGE") || Contains(m, "too long") || Contains(m, "too big"))
    return "The document exceeds a size limit of the parser.";
  return {};
}

// libxml2's first error as MSXML's code and reason.
std::pair<int32_t, std::string> translate(const Collector& c, std::string_view text) {
  auto r = [](std::string_view s) { return std::string(s) + "\r\n"; };
  if (std::string limit = limitReason(c); !limit.empty()) return {kXmlInternalError, r(limit)};
  switch (c.code) {
    case XML_ERR_DOCUMENT_EMPTY:
    case XML_ERR_DOCUMENT_START: {
      std::size_t at = offsetOf(text, c.line, c.column);
      if (at >= text.size() || allSpace(text.substr(at)))
        return {kXmlMissingRoot, std::string(kReasonMissingRoot)};
      return {kXmlInvalidAtRootLevel, std::string(kReasonInvalidAtRootLevel)};
    }
    case XML_ERR_DOCUMENT_END:
    case XML_ERR_EXTRA_CONTENT: {
      std::size_t at = offsetOf(text, c.line, c.column);
      while (at < text.size() && isXmlSpace(text[at])) ++at;
      if (at + 1 < text.size() && text[at] == '<' && text[at + 1] != '?' && text[at + 1] != '!')
        return {kXmlMultipleRoots, std::string(kReasonMultipleRoots)};
      return {kXmlInvalidAtRootLevel, std::string(kReasonInvalidAtRootLevel)};
    }
    case XML_ERR_TAG_NAME_MISMATCH:
      return {kXmlEndTagMismatch, r(format("End tag '%s' does not match the start tag '%s'.", c.str2, c.str1))};
    case XML_ERR_TAG_NOT_FINISHED:
      return {kXmlUnclosedTag,
              r("The following tags were not closed: " + (c.openTags.empty() ? c.str1 : joined(c.openTags)) + ".")};
    case XML_ERR_LTSLASH_REQUIRED:
      return {kXmlUnexpectedEndTag, r("End tag was not expected at this location.")};
    case XML_NS_ERR_UNDEFINED_NAMESPACE:
      return {kXmlUndeclaredPrefix, r(format(kMsgUndeclaredPrefix, c.str1))};
    case XML_NS_ERR_QNAME:
    case XML_NS_ERR_COLON:
      return {kXmlMultipleColons, r("Only one ':' character is allowed in a name.")};
    case XML_ERR_ATTRIBUTE_REDEFINED:
    case XML_NS_ERR_ATTRIBUTE_REDEFINED:
      return {kXmlDuplicateAttribute, r("Duplicate attribute.")};
    case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
    case XML_ERR_EQUAL_REQUIRED:
      return {kXmlMissingEquals, r("Missing equals sign between attribute and attribute value.")};
    case XML_ERR_ATTRIBUTE_NOT_STARTED:
    case XML_ERR_STRING_NOT_STARTED:
    case XML_ERR_LITERAL_NOT_STARTED:
      return {kXmlMissingQuote, r("A string literal was expected, but no opening quote character was found.")};
    case XML_ERR_LT_IN_ATTRIBUTE:
      return {kXmlBadCharInString, r("The character '<' cannot be used in an attribute value.")};
    case XML_ERR_ATTRIBUTE_NOT_FINISHED:
    case XML_ERR_STRING_NOT_CLOSED:
    case XML_ERR_LITERAL_NOT_FINISHED:
      return {kXmlUnexpectedEof, r("Unexpected end of file while parsing attribute value.")};
    case XML_ERR_NAME_REQUIRED:
      return {kXmlBadStartNameChar, r("A name was started with an invalid character.")};
    case XML_ERR_GT_REQUIRED:
      return {kXmlExpectingTagEnd, r("Expecting end of tag: the character '>' was expected.")};
    case XML_ERR_SPACE_REQUIRED:
      return {kXmlMissingWhitespace, r("Required white space was missing.")};
    case XML_ERR_INVALID_CHAR:
    case XML_ERR_INVALID_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_HEX_CHARREF:
    case XML_ERR_MISPLACED_CDATA_END:
      return {kXmlBadCharData, r("An invalid character was found in text content.")};
    case XML_ERR_ENTITYREF_SEMICOL_MISSING:
      return {kXmlMissingSemicolon, r("A semi colon character was expected.")};
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY:
      return {kXmlUndefinedEntity, r(format("Reference to undefined entity '%s'.", c.str1))};
    case XML_ERR_COMMENT_NOT_FINISHED:
      return {kXmlUnclosedComment, r("A comment was not closed.")};
    case XML_ERR_HYPHEN_IN_COMMENT:
      return {kXmlCommentSyntax, r("Incorrect syntax was used in a comment.")};
    case XML_ERR_CDATA_NOT_FINISHED:
      return {kXmlUnclosedCData, r("A CDATA section was not closed.")};
    case XML_ERR_PI_NOT_FINISHED:
    case XML_ERR_PI_NOT_STARTED:
      return {kXmlUnclosedPi, r("A processing instruction was not closed.")};
    case XML_ERR_RESERVED_XML_NAME:
    case XML_ERR_XMLDECL_NOT_FINISHED:
    case XML_ERR_XMLDECL_NOT_STARTED:
    case XML_ERR_VERSION_MISSING:
      return {kXmlBadXmlDecl, r("Invalid xml declaration.")};
    case XML_ERR_UNSUPPORTED_ENCODING:
    case XML_ERR_UNKNOWN_ENCODING:
      return {kXmlInvalidSwitch, r("Switch from current encoding to specified encoding not supported.")};
    case XML_ERR_INVALID_ENCODING:
      return {kXmlInvalidEncoding, r("An invalid character was found in the input for its encoding.")};
    case XML_ERR_ENTITY_LOOP:
    case XML_ERR_ENTITY_BOUNDARY:
      return {kXmlDtdProhibited, r("Entity expansion was refused: the document expands entities without limit.")};
    default: {
      std::string msg = c.message;
      while (!msg.empty() && isXmlSpace(msg.back())) msg.pop_back();
      if (!msg.empty()) msg[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(msg[0])));
      if (msg.empty()) msg = "The document is not well-formed";
      if (msg.back() != '.') msg += '.';
      return {kXmlInternalError, r(msg)};
    }
  }
}

// The input as UTF-8 text, for positions and the failing line: UTF-16 (by its BOM) converted, text that is not
// UTF-8 read as Windows-1252.
std::string asUtf8(std::string_view bytes) {
  bool le = bytes.substr(0, 2) == "\xFF\xFE", be = bytes.substr(0, 2) == "\xFE\xFF";
  if (le || be) {
    std::string out;
    iconv_t cd = iconv_open("UTF-8", le ? "UTF-16LE" : "UTF-16BE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    char* src = const_cast<char*>(bytes.data()) + 2;
    std::size_t left = bytes.size() - 2;
    char buf[4096];
    while (left > 1) {
      char* dst = buf;
      std::size_t room = sizeof buf;
      std::size_t r = iconv(cd, &src, &left, &dst, &room);
      out.append(buf, static_cast<std::size_t>(dst - buf));
      if (r == static_cast<std::size_t>(-1) && errno != E2BIG) break;
    }
    iconv_close(cd);
    return out;
  }
  std::string text(bytes);
  if (xmlCheckUTF8(reinterpret_cast<const xmlChar*>(text.c_str())) && text.find('\0') == std::string::npos)
    return text;
  return platform::text::AnsiToUtf8(bytes);
}

void fillError(const Collector& c, std::string_view input, const std::string& url, ParseError& error) {
  std::string utf8 = asUtf8(input);
  std::string_view text = utf8;
  auto [code, reason] = translate(c, text);
  error = ParseError{};
  error.errorCode = code;
  error.reason = std::move(reason);
  error.url = url;
  if (text.empty() || c.line <= 0) return;  // MSXML reports position 0 for an empty document
  error.line = c.line;
  error.linepos = c.column > 0 ? c.column : 1;
  std::size_t start = offsetOf(text, c.line, 1);
  std::size_t end = text.find('\n', start);
  std::string_view lineText = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
  if (!lineText.empty() && lineText.back() == '\r') lineText.remove_suffix(1);
  error.srcText = std::string(lineText);
  error.filepos = static_cast<int32_t>(charCount(text.substr(0, start))) + error.linepos - 1;
}

void freeSubtree(xmlNodePtr n) {
  xmlUnlinkNode(n);
  xmlFreeNode(n);
}

bool holdsEntityReference(xmlNodePtr attr) {
  for (xmlNodePtr c = attr->children; c; c = c->next)
    if (c->type == XML_ENTITY_REF_NODE) return true;
  return false;
}

// Replaces entity references by their text and removes the DOCTYPE: the tree then owns everything it holds.
void flattenEntities(xmlDocPtr doc, xmlNodePtr n) {
  if (n->type == XML_ELEMENT_NODE) {
    // An attribute value that refers to an entity becomes one text node with the entity's text in it.
    for (xmlAttrPtr a = n->properties; a; a = a->next) {
      auto* attr = reinterpret_cast<xmlNodePtr>(a);
      if (!holdsEntityReference(attr)) continue;
      xmlChar* value = xmlNodeGetContent(attr);
      xmlNodePtr t = xmlNewDocText(doc, value ? value : reinterpret_cast<const xmlChar*>(""));
      xmlFree(value);
      xmlFreeNodeList(attr->children);
      t->parent = attr;
      attr->children = attr->last = t;
    }
  }
  for (xmlNodePtr c = n->children; c;) {
    xmlNodePtr next = c->next;
    if (c->type == XML_ENTITY_REF_NODE) {
      xmlChar* content = xmlNodeGetContent(c);
      xmlNodePtr t = xmlNewDocText(doc, content ? content : reinterpret_cast<const xmlChar*>(""));
      xmlFree(content);
      xmlReplaceNode(c, t);
      xmlFreeNode(c);
    } else if (c->type == XML_ELEMENT_NODE) {
      flattenEntities(doc, c);
    }
    c = next;
  }
}

bool allSpace(const xmlChar* s) {
  if (s)
    for (; *s; ++s)
      if (!isXmlSpace(static_cast<char>(*s))) return false;
  return true;
}

// Whether white space is kept inside `element`: by its own xml:space attribute, else as around it.
bool preservesSpace(xmlNodePtr element, bool inherited) {
  for (xmlAttrPtr a = element->properties; a; a = a->next) {
    if (a->ns && xmlStrEqual(a->name, reinterpret_cast<const xmlChar*>("space")) &&
        xmlStrEqual(a->ns->href, XML_XML_NAMESPACE)) {
      int space = xmlNodeGetSpacePreserve(element);
      return space == 1 ? true : (space == 0 ? false : inherited);
    }
  }
  return inherited;
}

void dropWhiteSpace(xmlNodePtr n, bool preserve) {
  for (xmlNodePtr c = n->children; c;) {
    xmlNodePtr next = c->next;
    if (c->type == XML_ELEMENT_NODE) {
      if (c->children) dropWhiteSpace(c, preservesSpace(c, preserve));
    } else if (c->type == XML_TEXT_NODE && !preserve && allSpace(c->content)) {
      freeSubtree(c);
    }
    c = next;
  }
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The data of the XML declaration as written, when the bytes are UTF-8 and start with one.
std::optional<std::string> declarationData(std::string_view bytes, xmlDocPtr doc) {
  if (startsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (startsWith(bytes, "<?xml") && bytes.size() > 5 && isXmlSpace(bytes[5])) {
    std::size_t end = bytes.find("?>");
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view data = bytes.substr(6, end - 6);
    while (!data.empty() && isXmlSpace(data.front())) data.remove_prefix(1);
    while (!data.empty() && isXmlSpace(data.back())) data.remove_suffix(1);
    return std::string(data);
  }
  bool utf16 = startsWith(bytes, std::string_view("\xFF\xFE<\0?\0", 6)) ||
               startsWith(bytes, std::string_view("\xFE\xFF\0<\0?", 6));
  if (utf16 && doc->version) {
    std::string data = "version=\"" + toString(doc->version) + "\"";
    if (doc->encoding) data += " encoding=\"" + toString(doc->encoding) + "\"";
    if (doc->standalone == 1) data += " standalone=\"yes\"";
    if (doc->standalone == 0) data += " standalone=\"no\"";
    return data;
  }
  return std::nullopt;
}

}  // namespace

xmlDocPtr parseDocument(std::string_view bytes, bool fromText, bool preserveWhiteSpace, const std::string& url,
                        ParseError& error) {
  initLibrary();
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) raise(kEFail, "Out of memory.");
  Collector collector;
  collector.main = ctxt;
  ctxt->_private = &collector;
  ctxt->sax->serror = collect;
  ctxt->sax->warning = nullptr;
  if (!preserveWhiteSpace) ctxt->sax->ignorableWhitespace = blankText;
  int options = XML_PARSE_NONET | XML_PARSE_NODICT | XML_PARSE_NOWARNING;
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), url.empty() ? nullptr : url.c_str(),
                                    fromText ? "UTF-8" : nullptr, options);
  bool ok = doc && !collector.have && ctxt->wellFormed;
  if (!ok) {
    if (!collector.have) {
      collector.have = true;
      collector.code = XML_ERR_DOCUMENT_EMPTY;
      collector.line = 1;
      collector.column = 1;
    }
    fillError(collector, bytes, url, error);
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  xmlFreeParserCtxt(ctxt);

  if (doc->intSubset || doc->extSubset) {
    flattenEntities(doc, reinterpret_cast<xmlNodePtr>(doc));
    if (xmlDtdPtr dtd = doc->intSubset) {
      xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(dtd));
      doc->intSubset = nullptr;
      xmlFreeDtd(dtd);
    }
    if (xmlDtdPtr dtd = doc->extSubset) {
      doc->extSubset = nullptr;
      xmlFreeDtd(dtd);
    }
  }
  dropWhiteSpace(reinterpret_cast<xmlNodePtr>(doc), preserveWhiteSpace);
  if (auto data = declarationData(bytes, doc)) {
    xmlNodePtr pi = xmlNewDocPI(doc, reinterpret_cast<const xmlChar*>("xml"), x(*data));
    if (doc->children)
      xmlAddPrevSibling(doc->children, pi);
    else
      xmlAddChild(reinterpret_cast<xmlNodePtr>(doc), pi);
  }
  error = ParseError{};
  return doc;
}

}  // namespace platform::xml::detail

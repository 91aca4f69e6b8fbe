#include "platform/xml/plain_elements.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include "platform/xml/internal.h"

namespace platform::xml {

// The parser's events, checked against the text as saving would write it while the elements are recorded.
struct PlainElements::Reader {
  PlainElements& out;
  std::string_view text;
  std::size_t at = 0;  // bytes of the text that saving would write the same way
  bool plain = true;
  std::vector<bool> childless;  // per open element: no child seen yet
  std::string value, escaped;

  bool expect(std::string_view piece) {
    if (text.substr(at, piece.size()) != piece) return false;
    at += piece.size();
    return true;
  }

  static Reader& of(void* ctx) { return *static_cast<Reader*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

  static void stop(void* ctx) {
    of(ctx).plain = false;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
  }

  static std::string_view view(const xmlChar* s) { return std::string_view(reinterpret_cast<const char*>(s)); }

  static void start(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* /*uri*/,
                    int namespaceCount, const xmlChar** /*namespaces*/, int attributeCount, int defaulted,
                    const xmlChar** attributes) {
    Reader& r = of(ctx);
    if (!r.plain) return;
    if (prefix || namespaceCount > 0 || defaulted > 0) return stop(ctx);
    if (!r.childless.empty() && r.childless.back()) {
      if (!r.expect(">")) return stop(ctx);
      r.childless.back() = false;
    }
    const std::string_view name = view(localname);
    if (!r.expect("<") || !r.expect(name)) return stop(ctx);
    PlainElements& out = r.out;
    Element e;
    e.depth = static_cast<int>(r.childless.size());
    e.name = out.arena_.size();
    e.nameSize = name.size();
    out.arena_ += name;
    e.firstAttribute = out.attributes_.size();
    e.attributeCount = static_cast<std::size_t>(attributeCount);
    for (int i = 0; i < attributeCount; ++i) {
      const xmlChar** a = attributes + 5 * i;  // local name, prefix, URI, value, value end
      if (a[1]) return stop(ctx);
      const std::string_view attrName = view(a[0]);
      const std::string_view raw(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3]));
      // The parser hands "&" on as "&#38;" for the tree builder to read again; no other reference is left.
      r.value.clear();
      for (std::size_t p = 0; p < raw.size();) {
        const std::size_t amp = raw.find('&', p);
        r.value.append(raw.substr(p, amp == std::string_view::npos ? std::string_view::npos : amp - p));
        if (amp == std::string_view::npos) break;
        if (raw.substr(amp, 5) != "&#38;") return stop(ctx);
        r.value += '&';
        p = amp + 5;
      }
      r.escaped.clear();
      detail::escapeAttr(r.escaped, r.value);
      if (!r.expect(" ") || !r.expect(attrName) || !r.expect("=\"") || !r.expect(r.escaped) || !r.expect("\""))
        return stop(ctx);
      Attribute stored{out.arena_.size(), attrName.size(), 0, r.value.size()};
      out.arena_ += attrName;
      stored.value = out.arena_.size();
      out.arena_ += r.value;
      out.attributes_.push_back(stored);
    }
    out.elements_.push_back(e);
    r.childless.push_back(true);
  }

  static void end(void* ctx, const xmlChar* localname, const xmlChar* /*prefix*/, const xmlChar* /*uri*/) {
    Reader& r = of(ctx);
    if (!r.plain) return;
    const bool childless = r.childless.back();
    r.childless.pop_back();
    if (childless ? !r.expect("/>") : !r.expect("</") || !r.expect(view(localname)) || !r.expect(">"))
      return stop(ctx);
  }

  static void characters(void* ctx, const xmlChar*, int) { stop(ctx); }
  static void instruction(void* ctx, const xmlChar*, const xmlChar*) { stop(ctx); }
  static void comment(void* ctx, const xmlChar*) { stop(ctx); }
  static void reference(void* ctx, const xmlChar*) { stop(ctx); }
  static void subset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) { stop(ctx); }
  static void document(void*) {}
  static void error(void* ctx, xmlError*) { stop(ctx); }
};

bool PlainElements::read(std::string_view text) {
  arena_.clear();
  elements_.clear();
  attributes_.clear();
  // A declaration, a byte-order mark or anything else before the first tag is never written by saving.
  if (text.empty() || text.front() != '<' || text.substr(0, 2) == "<?" || text.substr(0, 2) == "<!") return false;
  detail::initLibrary();
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) return false;
  Reader reader{*this, text, 0, true, {}, {}, {}};
  ctxt->_private = &reader;
  xmlSAXHandlerPtr sax = ctxt->sax;
  sax->startDocument = Reader::document;
  sax->endDocument = Reader::document;
  sax->startElementNs = Reader::start;
  sax->endElementNs = Reader::end;
  sax->characters = Reader::characters;
  sax->ignorableWhitespace = Reader::characters;
  sax->cdataBlock = Reader::characters;
  sax->processingInstruction = Reader::instruction;
  sax->comment = Reader::comment;
  sax->reference = Reader::reference;
  sax->internalSubset = Reader::subset;
  sax->externalSubset = Reader::subset;
  sax->serror = Reader::error;
  sax->warning = nullptr;
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                    XML_PARSE_NONET | XML_PARSE_NOWARNING);
  const bool ok = reader.plain && ctxt->wellFormed && reader.at == text.size() && !elements_.empty();
  if (doc) xmlFreeDoc(doc);
  xmlFreeParserCtxt(ctxt);
  return ok;
}

std::optional<std::string_view> PlainElements::attribute(const Element& e, std::string_view name) const {
  const std::string_view arena(arena_);
  for (std::size_t i = e.firstAttribute; i < e.firstAttribute + e.attributeCount; ++i) {
    const Attribute& a = attributes_[i];
    if (arena.substr(a.name, a.nameSize) == name) return arena.substr(a.value, a.valueSize);
  }
  return std::nullopt;
}

}  // namespace platform::xml

#include "platform/xml/plain_elements.h"

#include <array>
#include <climits>
#include <cstdint>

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
      Attribute stored{static_cast<std::uint32_t>(out.arena_.size()), static_cast<std::uint32_t>(attrName.size()), 0,
                       static_cast<std::uint32_t>(r.value.size())};
      out.arena_ += attrName;
      stored.value = static_cast<std::uint32_t>(out.arena_.size());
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

  // Reads, without the parser, a text of ASCII names and values written exactly as saving writes it: elements
  // with attributes only, in double quotes, the references saving writes, empty elements as "<a/>". False for
  // anything else (and whatever may need the parser's word: namespace declarations, duplicate attributes,
  // great depths and lengths); the parser then decides. What it records is what the parser's road records.
  // The bytes that stand for themselves in a value as saving writes it (ASCII only).
  static constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '&' && c != '<';
    return plain;
  }();

  // ASCII name characters: 1 may begin a name, 2 may stand in one.
  static constexpr auto kNameChar = [] {
    std::array<unsigned char, 256> kind{};
    for (int c = 0; c < 256; ++c) {
      const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
      kind[c] = static_cast<unsigned char>((start ? 1 : 0) | (start || (c >= '0' && c <= '9') || c == '-' || c == '.' ? 2 : 0));
    }
    return kind;
  }();

  static bool readWritten(PlainElements& out, std::string_view t) {
    if (t.size() > static_cast<std::size_t>(INT_MAX)) return false;
    std::size_t p = 0;
    auto name = [&](std::string_view& n) {
      const std::size_t start = p;
      if (p >= t.size() || !(kNameChar[static_cast<unsigned char>(t[p])] & 1)) return false;
      while (p < t.size() && (kNameChar[static_cast<unsigned char>(t[p])] & 2)) ++p;
      n = t.substr(start, p - start);
      return n.size() <= 1000;
    };
    struct Open {
      std::string_view name;
      bool hasChild = false;
    };
    std::vector<Open> open;
    out.arena_.reserve(t.size());
    // Room for the elements and attributes of rows as requests write them (an attribute in about 12 bytes, an
    // element in 64); more grow the lists as usual.
    out.elements_.reserve(t.size() / 64 + 1);
    out.attributes_.reserve(t.size() / 12 + 1);
    do {
      if (p >= t.size() || t[p] != '<') return false;
      if (p + 1 < t.size() && t[p + 1] == '/') {
        // Saving writes an element without children as "<a/>".
        if (open.empty() || !open.back().hasChild) return false;
        p += 2;
        const std::string_view n = open.back().name;
        if (t.substr(p, n.size()) != n || t.substr(p + n.size(), 1) != ">") return false;
        p += n.size() + 1;
        open.pop_back();
        continue;
      }
      ++p;
      std::string_view n;
      if (!name(n)) return false;
      Element e;
      e.depth = static_cast<int>(open.size());
      e.name = out.arena_.size();
      e.nameSize = n.size();
      out.arena_ += n;
      e.firstAttribute = out.attributes_.size();
      std::uint64_t names = 0;  // a bit per (first character, length) of the element's attribute names so far
      while (p < t.size() && t[p] == ' ') {
        ++p;
        std::string_view a;
        // "xmlns" declares a namespace.
        if (!name(a) || a == "xmlns" || t.substr(p, 2) != "=\"") return false;
        p += 2;
        // A name given twice: looked for only when an earlier name shares its bit.
        const std::uint64_t bit = std::uint64_t{1} << ((static_cast<unsigned char>(a[0]) * 7u + a.size()) & 63u);
        if (names & bit)
          for (std::size_t i = e.firstAttribute; i < out.attributes_.size(); ++i)
            if (std::string_view(out.arena_).substr(out.attributes_[i].name, out.attributes_[i].nameSize) == a)
              return false;
        names |= bit;
        Attribute stored{static_cast<std::uint32_t>(out.arena_.size()), static_cast<std::uint32_t>(a.size()), 0, 0};
        out.arena_ += a;
        stored.value = static_cast<std::uint32_t>(out.arena_.size());
        for (;;) {
          // The run of bytes that stand for themselves, then a reference or the closing mark.
          std::size_t q = p;
          while (q < t.size() && kPlain[static_cast<unsigned char>(t[q])]) ++q;
          out.arena_.append(t.substr(p, q - p));
          p = q;
          if (p >= t.size()) return false;
          if (t[p] == '"') {
            ++p;
            break;
          }
          if (t[p] != '&') return false;
          static constexpr std::pair<std::string_view, char> kReferences[] = {
              {"&amp;", '&'}, {"&lt;", '<'}, {"&quot;", '"'}, {"&#x9;", '\t'}, {"&#xA;", '\n'}, {"&#xD;", '\r'}};
          bool known = false;
          for (const auto& [reference, c] : kReferences)
            if (t.substr(p, reference.size()) == reference) {
              out.arena_ += c;
              p += reference.size();
              known = true;
              break;
            }
          if (!known) return false;
        }
        stored.valueSize = static_cast<std::uint32_t>(out.arena_.size() - stored.value);
        if (stored.valueSize > (std::size_t{1} << 20)) return false;
        out.attributes_.push_back(stored);
      }
      e.attributeCount = out.attributes_.size() - e.firstAttribute;
      out.elements_.push_back(e);
      if (!open.empty()) open.back().hasChild = true;
      if (t.substr(p, 2) == "/>") {
        p += 2;
      } else if (t.substr(p, 1) == ">") {
        ++p;
        open.push_back({n});
        if (open.size() > 200) return false;
      } else {
        return false;
      }
    } while (!open.empty());
    return p == t.size();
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
  // A declaration, a byte-order mark or anything else before the first tag is never written by saving. A text
  // longer than the parser takes is left to the document.
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
  if (text.empty() || text.front() != '<' || text.substr(0, 2) == "<?" || text.substr(0, 2) == "<!") return false;
  if (Reader::readWritten(*this, text)) return true;
  arena_.clear();
  elements_.clear();
  attributes_.clear();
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
  std::size_t at = 0;
  return attribute(e, name, at);
}

std::optional<std::string_view> PlainElements::attribute(const Element& e, std::string_view name,
                                                         std::size_t& at) const {
  const std::string_view arena(arena_);
  auto named = [&](std::size_t i) { return arena.substr(attributes_[i].name, attributes_[i].nameSize) == name; };
  if (at < e.attributeCount && named(e.firstAttribute + at))
    return arena.substr(attributes_[e.firstAttribute + at].value, attributes_[e.firstAttribute + at].valueSize);
  for (std::size_t i = 0; i < e.attributeCount; ++i)
    if (named(e.firstAttribute + i)) {
      at = i;
      return arena.substr(attributes_[e.firstAttribute + i].value, attributes_[e.firstAttribute + i].valueSize);
    }
  return std::nullopt;
}

}  // namespace platform::xml

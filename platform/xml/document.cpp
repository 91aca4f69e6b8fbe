// Document: loading, saving, node factories and properties.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/machine/registry.h"
#include "platform/machine/root_file.h"
#include "platform/machine/security.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_codepage.h"
#include "platform/xml/internal.h"
#include "platform/xml/messages.h"

namespace platform::xml {

using namespace detail;

namespace {

xmlDocPtr D(const Document& d) { return reinterpret_cast<xmlDocPtr>(Access::get(d)); }
xmlNodePtr asNode(xmlDocPtr d) { return reinterpret_cast<xmlNodePtr>(d); }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// UTF-8 text in the named encoding; characters it cannot hold become character references.
std::string encode(const std::string& text, const std::string& encoding) {
  if (encoding.empty() || iequals(encoding, "utf-8") || iequals(encoding, "utf8")) return text;
  std::string target = encoding;
  std::string out;
  if (iequals(encoding, "utf-16") || iequals(encoding, "ucs-2") || iequals(encoding, "unicode")) {
    target = "UTF-16LE";
    out = "\xFF\xFE";
  }
  iconv_t cd = iconv_open(target.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1))
    raise(kEFail, "The encoding '" + encoding + "' is not supported.");
  struct Close {
    iconv_t cd;
    ~Close() { iconv_close(cd); }
  } close{cd};
  auto convert = [&](std::string_view in, bool refs) {
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char buf[4096];
    while (left > 0) {
      char* dst = buf;
      std::size_t room = sizeof buf;
      std::size_t r = iconv(cd, &src, &left, &dst, &room);
      out.append(buf, static_cast<std::size_t>(dst - buf));
      if (r != static_cast<std::size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      if (!refs || left == 0) raise(kEFail, "The document cannot be written in the encoding '" + encoding + "'.");
      // One character the encoding lacks: write it as a character reference.
      auto* u = reinterpret_cast<unsigned char*>(src);
      std::size_t len = u[0] < 0x80 ? 1 : u[0] < 0xE0 ? 2 : u[0] < 0xF0 ? 3 : 4;
      len = std::min(len, left);
      uint32_t cp = len == 1 ? u[0] : u[0] & (0xFF >> (len + 1));
      for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (u[k] & 0x3F);
      std::string ref = "&#" + std::to_string(cp) + ";";
      char* rs = ref.data();
      std::size_t rl = ref.size();
      char* dst2 = buf;
      std::size_t room2 = sizeof buf;
      iconv(cd, &rs, &rl, &dst2, &room2);
      out.append(buf, static_cast<std::size_t>(dst2 - buf));
      src += len;
      left -= len;
    }
  };
  convert(text, true);
  return out;
}

[[noreturn]] void raiseIo(int err) {
  if (err == ENOENT || err == ENOTDIR) raise(kEPathNotFound, "The system cannot find the path specified.\r\n");
  if (err == EACCES || err == EPERM || err == EROFS) raise(kEAccessDenied, std::string(kReasonAccessDenied));
  std::string msg = fill(kMsgSave, std::strerror(err));
  raise(kEFail, msg);
}

// The options of every save: the permission bits kept, the bytes on disk before the new file takes the name.
platform::machine::ReplaceOptions saveOptions() {
  platform::machine::ReplaceOptions options;
  options.keepMode = true;
  options.sync = true;
  return options;
}

// A Windows path (drive letter or UNC) rather than a host path.
bool isWindowsPath(std::string_view path) {
  return (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') ||
         path.substr(0, 2) == "\\\\";
}

// The entry a Windows path names in the emulated machine's file namespace, when the user's access lists grant
// `access` on it; nullopt with *denied telling a refusal from a path that names nothing.
std::optional<platform::machine::ResolvedPath> machineEntryOf(std::string_view path, uint32_t access, bool* denied) {
  *denied = false;
  auto ansi = platform::text::TryUtf8ToAnsi(path);
  if (!ansi) return std::nullopt;
  uint32_t error = 0;
  auto entry = platform::machine::resolveForAccess(*ansi, access, &error);
  *denied = !entry && error == static_cast<uint32_t>(platform::machine::kErrorAccessDenied);
  return entry;
}

Node detachedNode(xmlNodePtr n) {
  if (!n) raise(kEFail, "Out of memory.");
  Node h = Access::wrap(n);
  noteDetached(n);
  return h;
}


}  // namespace

Document::Document(const Node& node) {
  if (node && Access::get(node)->type == XML_DOCUMENT_NODE) {
    ref_ = Access::ref(node);
    addRef(ref_);
  }
}

Document Document::create() {
  DocImpl* d = newDocImpl();
  return Access::wrapDocument(d->doc);
}

Document Document::createFreeThreaded() {
  Document doc = create();
  Access::impl(doc).freeThreaded = true;
  return doc;
}

// A load parses first and frees the old tree afterwards: freeing a large tree right before the parse leaves the
// allocator consolidating the freed chunks while the parse allocates (measured: 1.17-1.34 times libxml2's bare
// read before, 1.06-1.12 after). The document ends the same either way: the old children are gone.
bool Document::loadXML(std::string_view text) const {
  DocImpl& d = Access::impl(*this);
  ParseError error;
  xmlDocPtr parsed = parseDocument(text, true, d.preserveWhiteSpace, std::string(), error);
  clearChildren(asNode(D(*this)));
  d.url.clear();
  d.hostPath.clear();
  d.error = std::move(error);
  if (!parsed) return false;
  adoptParsedChildren(parsed, d.doc);
  xmlFreeDoc(parsed);
  return true;
}

bool Document::load(std::string_view path) const {
  DocImpl& d = Access::impl(*this);
  std::string url(path);
  d.url = url;
  bool denied = false;
  std::string file(path);
  if (isWindowsPath(path)) {
    const auto entry = machineEntryOf(path, platform::machine::security::kFileGenericRead, &denied);
    file = entry ? entry->host.string() : std::string();
  }
  d.hostPath = file;
  std::ifstream in;
  if (!file.empty()) in.open(file, std::ios::binary);
  struct stat st{};
  if (!in || stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    clearChildren(asNode(D(*this)));
    d.error = ParseError{};
    d.error.errorCode = denied ? kEAccessDenied : kObjectNotFound;
    d.error.reason = std::string(denied ? kReasonAccessDenied : kReasonObjectNotFound);
    d.error.url = url;
    return false;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ParseError error;
  xmlDocPtr parsed = parseDocument(bytes, false, d.preserveWhiteSpace, url, error);
  clearChildren(asNode(D(*this)));
  d.error = std::move(error);
  if (!parsed) return false;
  adoptParsedChildren(parsed, d.doc);
  xmlFreeDoc(parsed);
  return true;
}

void Document::save(std::string_view path, SaveFormat format) const {
  xmlDocPtr doc = D(*this);
  std::string text = serialize(asNode(doc), WriteOptions{true, format});
  const std::string bytes = encode(text, declaredEncoding(doc));
  int e = 0;
  if (isWindowsPath(path)) {
    // Kept inside the machine root; a new file takes what its folder's access list passes on.
    bool denied = false;
    const auto entry = machineEntryOf(path, platform::machine::security::kFileGenericWrite, &denied);
    if (!entry) raiseIo(denied ? EACCES : ENOENT);
    e = platform::machine::replaceResolvedFileContents(*entry, bytes, saveOptions());
  } else {
    e = platform::machine::replaceFileContents(std::string(path), bytes, saveOptions());
  }
  if (e != 0) raiseIo(e);
}

ParseError Document::parseError() const { return Access::impl(*this).error; }
std::string Document::url() const { return Access::impl(*this).url; }

Node Document::documentElement() const { return Access::wrap(xmlDocGetRootElement(D(*this))); }

void Document::setDocumentElement(const Node& element) const {
  if (!element) raise(kEInvalidArg, std::string(kMsgInvalidArg));
  if (element.nodeType() != NodeType::Element) raise(kEInvalidArg, std::string(kMsgInvalidArg));
  Node old = documentElement();
  if (!old) {
    appendChild(element);
    return;
  }
  if (element == old) return;
  // Out first, then in at its place: a document holds one element at a time.
  const Node next = old.nextSibling();
  removeChild(old);
  insertBefore(element, next);
}

Node Document::createElement(std::string_view name) const {
  xmlDocPtr doc = D(*this);
  checkName(name);
  std::string n(name);
  return detachedNode(xmlNewDocNode(doc, nullptr, x(n), nullptr));
}

Node Document::createAttribute(std::string_view name) const {
  xmlDocPtr doc = D(*this);
  checkName(name);
  std::string n(name);
  return detachedNode(reinterpret_cast<xmlNodePtr>(xmlNewDocProp(doc, x(n), nullptr)));
}

Node Document::createTextNode(std::string_view text) const {
  xmlDocPtr doc = D(*this);
  return detachedNode(xmlNewDocTextLen(doc, reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size())));
}

Node Document::createCDATASection(std::string_view text) const {
  xmlDocPtr doc = D(*this);
  return detachedNode(xmlNewCDataBlock(doc, reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size())));
}

Node Document::createComment(std::string_view text) const {
  xmlDocPtr doc = D(*this);
  std::string t(text);
  return detachedNode(xmlNewDocComment(doc, x(t)));
}

Node Document::createProcessingInstruction(std::string_view target, std::string_view data) const {
  xmlDocPtr doc = D(*this);
  checkName(target);
  std::string t(target), v(data);
  return detachedNode(xmlNewDocPI(doc, x(t), v.empty() ? nullptr : x(v)));
}

Node Document::createDocumentFragment() const { return detachedNode(xmlNewDocFragment(D(*this))); }

Node Document::createNode(NodeType type, std::string_view name, std::string_view namespaceURI) const {
  xmlDocPtr doc = D(*this);
  switch (type) {
    case NodeType::Element:
    case NodeType::Attribute: {
      if (namespaceURI.empty()) return type == NodeType::Element ? createElement(name) : createAttribute(name);
      checkName(name);
      std::string qname(name), uri(namespaceURI);
      std::size_t colon = qname.find(':');
      std::string prefix = colon == std::string::npos ? std::string() : qname.substr(0, colon);
      std::string local = colon == std::string::npos ? qname : qname.substr(colon + 1);
      if (type == NodeType::Element) {
        xmlNodePtr e = xmlNewDocNode(doc, nullptr, x(local), nullptr);
        e->ns = xmlNewNs(e, x(uri), prefix.empty() ? nullptr : x(prefix));
        return detachedNode(e);
      }
      if (prefix.empty()) return createAttribute(local);  // attributes take no default namespace
      xmlAttrPtr a = newDetachedAttr(doc, local, uri, prefix);
      return detachedNode(reinterpret_cast<xmlNodePtr>(a));
    }
    case NodeType::Text: return createTextNode("");
    case NodeType::CData: return createCDATASection("");
    case NodeType::Comment: return createComment("");
    case NodeType::ProcessingInstruction: return createProcessingInstruction(name, "");
    case NodeType::DocumentFragment: return createDocumentFragment();
    default: raise(kEInvalidArg, std::string(kMsgInvalidArg));
  }
}

bool Document::async() const { return Access::impl(*this).async; }
void Document::setAsync(bool value) const { Access::impl(*this).async = value; }
bool Document::preserveWhiteSpace() const { return Access::impl(*this).preserveWhiteSpace; }
void Document::setPreserveWhiteSpace(bool value) const { Access::impl(*this).preserveWhiteSpace = value; }
bool Document::validateOnParse() const { return Access::impl(*this).validateOnParse; }
void Document::setValidateOnParse(bool value) const { Access::impl(*this).validateOnParse = value; }
bool Document::resolveExternals() const { return Access::impl(*this).resolveExternals; }
void Document::setResolveExternals(bool value) const { Access::impl(*this).resolveExternals = value; }
bool Document::freeThreaded() const { return Access::impl(*this).freeThreaded; }

void Document::setProperty(std::string_view name, std::string_view value) const {
  DocImpl& d = Access::impl(*this);
  if (name == "SelectionLanguage") {
    if (value == "XPath")
      d.xpathLanguage = true;
    else if (value == "XSLPattern")
      d.xpathLanguage = false;
    else
      raise(kEFail, std::string(kMsgBadSelectionLanguage));
    return;
  }
  if (name == "SelectionNamespaces") {
    std::vector<std::pair<std::string, std::string>> parsed;
    if (!parseSelectionNamespaces(value, parsed)) raise(kEFail, std::string(kMsgBadSelectionNamespaces));
    d.selectionNamespaces = std::string(value);
    return;
  }
  raise(kEFail, std::string(kMsgUnknownProperty));
}

std::string Document::getProperty(std::string_view name) const {
  const DocImpl& d = Access::impl(*this);
  if (name == "SelectionLanguage") return d.xpathLanguage ? "XPath" : "XSLPattern";
  if (name == "SelectionNamespaces") return d.selectionNamespaces;
  raise(kEFail, std::string(kMsgUnknownProperty));
}

}  // namespace platform::xml

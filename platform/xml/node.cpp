// Node, NamedNodeMap and the element operations.
#include <utility>

#include "platform/xml/internal.h"
#include "platform/xml/messages.h"

namespace platform::xml {

using namespace detail;

namespace {

xmlNodePtr N(const Node& n) { return Access::get(n); }

const char* typeWord(xmlNodePtr n) {
  switch (n->type) {
    case XML_ELEMENT_NODE: return "ELEMENT";
    case XML_ATTRIBUTE_NODE: return "ATTRIBUTE";
    case XML_TEXT_NODE: return "TEXT";
    case XML_CDATA_SECTION_NODE: return "CDATASECTION";
    case XML_ENTITY_REF_NODE: return "ENTITYREFERENCE";
    case XML_PI_NODE: return "PROCESSINGINSTRUCTION";
    case XML_COMMENT_NODE: return "COMMENT";
    case XML_DOCUMENT_NODE: return "DOCUMENT";
    case XML_DOCUMENT_FRAG_NODE: return "DOCUMENTFRAGMENT";
    default: return "NODE";
  }
}

[[noreturn]] void raiseType(xmlNodePtr n) {
  std::string msg = fill(kMsgBadInsertType, typeWord(n));
  raise(kEFail, msg);
}

xmlNodePtr element(const Node& n) {
  xmlNodePtr e = N(n);
  if (e->type != XML_ELEMENT_NODE) raiseNotSupported();
  return e;
}

bool hasPrefix(std::string_view name, std::string_view p) { return name.substr(0, p.size()) == p; }

xmlAttrPtr findAttr(xmlNodePtr e, std::string_view name) {
  for (xmlAttrPtr a = e->properties; a; a = a->next)
    if (qualifiedName(reinterpret_cast<xmlNodePtr>(a)) == name) return a;
  return nullptr;
}

// The namespace declaration that "xmlns" or "xmlns:p" names on the element, if any.
xmlNsPtr findDecl(xmlNodePtr e, std::string_view name) {
  std::string prefix = name == "xmlns" ? std::string() : std::string(name.substr(6));
  for (xmlNsPtr ns = e->nsDef; ns; ns = ns->next)
    if (toString(ns->prefix) == prefix) return ns;
  return nullptr;
}

bool isDeclName(std::string_view name) { return name == "xmlns" || hasPrefix(name, "xmlns:"); }

DocImpl& implOf(xmlNodePtr n) {
  xmlDocPtr d = n->type == XML_DOCUMENT_NODE ? reinterpret_cast<xmlDocPtr>(n) : n->doc;
  return *static_cast<DocImpl*>(d->_private);
}

bool canHoldChildren(xmlNodePtr n) {
  return n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_NODE || n->type == XML_DOCUMENT_FRAG_NODE;
}

}  // namespace

Node::Node(const Node& other) : ref_(other.ref_) { addRef(ref_); }
Node::Node(Node&& other) noexcept : ref_(std::exchange(other.ref_, nullptr)) {}
Node& Node::operator=(const Node& other) {
  if (this != &other) {
    addRef(other.ref_);
    release(ref_);
    ref_ = other.ref_;
  }
  return *this;
}
Node& Node::operator=(Node&& other) noexcept {
  std::swap(ref_, other.ref_);
  return *this;
}
Node::~Node() { release(ref_); }

bool operator==(const Node& a, const Node& b) {
  if (a.ref_ == b.ref_) return true;
  return a.ref_ && b.ref_ && a.ref_->node == b.ref_->node;
}

NodeType Node::nodeType() const {
  switch (N(*this)->type) {
    case XML_ELEMENT_NODE: return NodeType::Element;
    case XML_ATTRIBUTE_NODE: return NodeType::Attribute;
    case XML_TEXT_NODE: return NodeType::Text;
    case XML_CDATA_SECTION_NODE: return NodeType::CData;
    case XML_ENTITY_REF_NODE: return NodeType::EntityReference;
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL: return NodeType::Entity;
    case XML_PI_NODE: return NodeType::ProcessingInstruction;
    case XML_COMMENT_NODE: return NodeType::Comment;
    case XML_DOCUMENT_NODE: return NodeType::Document;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE: return NodeType::DocumentType;
    case XML_DOCUMENT_FRAG_NODE: return NodeType::DocumentFragment;
    default: return NodeType::Notation;
  }
}

std::string Node::nodeName() const {
  xmlNodePtr n = N(*this);
  switch (n->type) {
    case XML_DOCUMENT_NODE: return "#document";
    case XML_TEXT_NODE: return "#text";
    case XML_CDATA_SECTION_NODE: return "#cdata-section";
    case XML_COMMENT_NODE: return "#comment";
    case XML_DOCUMENT_FRAG_NODE: return "#document-fragment";
    default: return qualifiedName(n);
  }
}

std::string Node::baseName() const {
  xmlNodePtr n = N(*this);
  if (n->type != XML_ELEMENT_NODE && n->type != XML_ATTRIBUTE_NODE) return n->type == XML_PI_NODE ? toString(n->name) : "";
  std::string name = toString(n->name);
  std::size_t colon = name.find(':');  // a prefixed name created without a namespace
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string Node::prefix() const {
  xmlNodePtr n = N(*this);
  if (n->type != XML_ELEMENT_NODE && n->type != XML_ATTRIBUTE_NODE) return "";
  if (n->ns) return toString(n->ns->prefix);
  std::string name = toString(n->name);
  std::size_t colon = name.find(':');
  return colon == std::string::npos ? "" : name.substr(0, colon);
}

std::string Node::namespaceURI() const {
  xmlNodePtr n = N(*this);
  if ((n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) && n->ns) return toString(n->ns->href);
  return "";
}

std::optional<std::string> Node::nodeValue() const {
  xmlNodePtr n = N(*this);
  switch (n->type) {
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: return nodeContent(n);
    default: return std::nullopt;
  }
}

void Node::setNodeValue(std::string_view value) const {
  xmlNodePtr n = N(*this);
  std::string v(value);
  switch (n->type) {
    case XML_ATTRIBUTE_NODE: setAttrValue(reinterpret_cast<xmlAttrPtr>(n), value); break;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: xmlNodeSetContent(n, x(v)); break;
    default: raiseType(n);
  }
  touch(n);
}

std::string Node::text() const {
  xmlNodePtr n = N(*this);
  return msxmlText(n, implOf(n).preserveWhiteSpace);
}

void Node::setText(std::string_view text) const {
  xmlNodePtr n = N(*this);
  if (n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_FRAG_NODE) {
    clearChildren(n);
    if (!text.empty()) {
      std::string v(text);
      xmlNodePtr t = xmlNewDocText(n->doc, x(v));
      linkChild(n, t, nullptr);
    }
    return;
  }
  if (n->type == XML_DOCUMENT_NODE) raiseType(n);
  setNodeValue(text);
}

std::string Node::xml() const { return serialize(N(*this), WriteOptions{}); }

NamedNodeMap Node::attributes() const {
  xmlNodePtr n = N(*this);
  return n->type == XML_ELEMENT_NODE ? NamedNodeMap(*this) : NamedNodeMap();
}

NodeList Node::childNodes() const {
  xmlNodePtr n = N(*this);
  std::vector<xmlNodePtr> children;
  if (n->type != XML_ENTITY_REF_NODE)
    for (xmlNodePtr c = n->children; c; c = c->next)
      if (c->type != XML_DTD_NODE) children.push_back(c);
  return NodeList(Access::wrapAll(children));
}

bool Node::hasChildNodes() const {
  xmlNodePtr n = N(*this);
  return n->type != XML_ENTITY_REF_NODE && n->children != nullptr;
}

Node Node::firstChild() const {
  xmlNodePtr n = N(*this);
  return n->type == XML_ENTITY_REF_NODE ? Node() : Access::wrap(n->children);
}

Node Node::lastChild() const {
  xmlNodePtr n = N(*this);
  return n->type == XML_ENTITY_REF_NODE ? Node() : Access::wrap(n->last);
}

Node Node::parentNode() const {
  xmlNodePtr n = N(*this);
  if (n->type == XML_ATTRIBUTE_NODE || n->type == XML_DOCUMENT_NODE) return Node();
  return Access::wrap(n->parent);
}

Node Node::nextSibling() const {
  xmlNodePtr n = N(*this);
  return n->type == XML_ATTRIBUTE_NODE || n->type == XML_DOCUMENT_NODE ? Node() : Access::wrap(n->next);
}

Node Node::previousSibling() const {
  xmlNodePtr n = N(*this);
  return n->type == XML_ATTRIBUTE_NODE || n->type == XML_DOCUMENT_NODE ? Node() : Access::wrap(n->prev);
}

Document Node::ownerDocument() const {
  xmlNodePtr n = N(*this);
  if (n->type == XML_DOCUMENT_NODE) return Document();
  return Access::wrapDocument(n->doc);
}

Node Node::appendChild(const Node& child) const { return insertBefore(child, Node()); }

Node Node::insertBefore(const Node& child, const Node& before) const {
  xmlNodePtr parent = N(*this);
  if (!child) raise(kEInvalidArg, std::string(kMsgInvalidArg));
  xmlNodePtr c = N(child);
  xmlNodePtr ref = before ? N(before) : nullptr;
  if (!canHoldChildren(parent)) raiseType(parent);
  if (c->type == XML_ATTRIBUTE_NODE || c->type == XML_DOCUMENT_NODE) raiseType(c);
  if (ref && (ref->parent != parent || ref->type == XML_ATTRIBUTE_NODE))
    raise(kEInvalidArg, std::string(kMsgNotAChild));
  for (xmlNodePtr p = parent; p; p = p->parent)
    if (p == c) raise(kEFail, std::string(kMsgAncestor));
  if (c == ref) return child;

  if (c->type == XML_DOCUMENT_FRAG_NODE) {
    NodeList moving = child.childNodes();
    for (const Node& m : moving) insertBefore(m, before);
    return child;
  }
  if (parent->type == XML_DOCUMENT_NODE) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) raiseType(c);
    if (c->type == XML_ELEMENT_NODE) {
      xmlNodePtr root = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(parent));
      if (root && root != c) raise(kEFail, "Only one top level element is allowed.");
    }
  }
  Node keep = child;
  if (c->parent) unlinkNode(c);
  try {
    linkChild(parent, c, ref);
  } catch (...) {
    noteDetached(c);
    throw;
  }
  return keep;
}

Node Node::removeChild(const Node& child) const {
  xmlNodePtr parent = N(*this);
  if (!child) raise(kEInvalidArg, std::string(kMsgInvalidArg));
  xmlNodePtr c = N(child);
  if (c->parent != parent || c->type == XML_ATTRIBUTE_NODE) raise(kEInvalidArg, std::string(kMsgNotAChild));
  Node keep = child;
  unlinkNode(c);
  noteDetached(c);
  return keep;
}

Node Node::replaceChild(const Node& newChild, const Node& oldChild) const {
  xmlNodePtr parent = N(*this);
  if (!newChild || !oldChild) raise(kEInvalidArg, std::string(kMsgInvalidArg));
  xmlNodePtr old = N(oldChild);
  if (old->parent != parent || old->type == XML_ATTRIBUTE_NODE) raise(kEInvalidArg, std::string(kMsgNotAChild));
  if (newChild == oldChild) return oldChild;
  Node keep = oldChild;
  insertBefore(newChild, oldChild);
  removeChild(oldChild);
  return keep;
}

Node Node::cloneNode(bool deep) const {
  xmlNodePtr n = N(*this);
  if (n->type == XML_DOCUMENT_NODE) {
    DocImpl& from = implOf(n);
    Document copy = Document::create();
    DocImpl& to = Access::impl(copy);
    to.preserveWhiteSpace = from.preserveWhiteSpace;
    to.xpathLanguage = from.xpathLanguage;
    to.selectionNamespaces = from.selectionNamespaces;
    to.async = from.async;
    if (deep)
      for (xmlNodePtr c = n->children; c; c = c->next) {
        if (c->type == XML_DTD_NODE) continue;
        xmlNodePtr cc = xmlDocCopyNode(c, to.doc, 1);
        if (cc) linkChild(reinterpret_cast<xmlNodePtr>(to.doc), cc, nullptr);
      }
    return copy;
  }
  xmlNodePtr copy = nullptr;
  if (n->type == XML_ATTRIBUTE_NODE) {
    std::string local = toString(n->name);
    auto* a = n->ns ? newDetachedAttr(n->doc, local, toString(n->ns->href), toString(n->ns->prefix))
                    : xmlNewDocProp(n->doc, x(local), nullptr);
    if (a) setAttrValue(a, nodeContent(n));
    copy = reinterpret_cast<xmlNodePtr>(a);
  } else {
    copy = xmlDocCopyNode(n, n->doc, deep ? 1 : 2);
  }
  if (!copy) raise(kEFail, "The node could not be copied.");
  Node h = Access::wrap(copy);
  noteDetached(copy);
  return h;
}

NodeList Node::selectNodes(std::string_view query) const {
  return NodeList(Access::wrapAll(evaluate(N(*this), query, false)));
}

Node Node::selectSingleNode(std::string_view query) const {
  auto nodes = evaluate(N(*this), query, true);
  return nodes.empty() ? Node() : Access::wrap(nodes.front());
}

bool Node::selectPlainAttribute(std::string_view query, std::optional<std::string>& value) const {
  auto plain = plainAttribute(N(*this), query);
  if (!plain) return false;
  value = *plain ? std::optional<std::string>(nodeContent(reinterpret_cast<xmlNodePtr>(*plain))) : std::nullopt;
  return true;
}

namespace {
struct ResultDoc {
  xmlDocPtr doc;
  ~ResultDoc() { xmlFreeDoc(doc); }
};
}  // namespace

std::string Node::transformNode(const Node& stylesheet) const {
  Transform t = applyStylesheet(N(*this), N(stylesheet));
  ResultDoc guard{t.result};
  return resultToString(t);
}

void Node::transformNodeToObject(const Node& stylesheet, const Document& output) const {
  xmlNodePtr target = N(output);
  Transform t = applyStylesheet(N(*this), N(stylesheet));
  ResultDoc guard{t.result};
  clearChildren(target);
  if (xmlDtdPtr dtd = t.result->intSubset) {
    xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(dtd));
    t.result->intSubset = nullptr;
    xmlFreeDtd(dtd);
  }
  auto* targetDoc = reinterpret_cast<xmlDocPtr>(target);
  while (xmlNodePtr c = t.result->children) {
    xmlUnlinkNode(c);
    if (xmlDOMWrapAdoptNode(nullptr, t.result, c, targetDoc, nullptr, 0) != 0) {
      xmlFreeNode(c);
      raise(kEFail, "The transformation result could not be stored.");
    }
    linkChild(target, c, nullptr);
  }
}

// ---- Element operations ----

std::string Node::tagName() const { return qualifiedName(element(*this)); }

std::optional<std::string> Node::getAttribute(std::string_view name) const {
  xmlNodePtr e = element(*this);
  if (isDeclName(name)) {
    xmlNsPtr ns = findDecl(e, name);
    return ns ? std::optional<std::string>(toString(ns->href)) : std::nullopt;
  }
  xmlAttrPtr a = findAttr(e, name);
  return a ? std::optional<std::string>(nodeContent(reinterpret_cast<xmlNodePtr>(a))) : std::nullopt;
}

void Node::setAttribute(std::string_view name, std::string_view value) const {
  xmlNodePtr e = element(*this);
  checkName(name);
  std::string v(value);
  if (isDeclName(name)) {
    if (xmlNsPtr ns = findDecl(e, name)) {
      if (toString(ns->href) != v) raise(kEFail, "A namespace declaration cannot be changed once it is in use.");
      return;
    }
    std::string prefix = name == "xmlns" ? std::string() : std::string(name.substr(6));
    xmlNewNs(e, x(v), prefix.empty() ? nullptr : x(prefix));
    touchNamespaces(e);
    return;
  }
  if (xmlAttrPtr a = findAttr(e, name)) {
    setAttrValue(a, value);
    touch(e);
    return;
  }
  std::string qname(name);
  xmlAttrPtr a = nullptr;
  std::size_t colon = qname.find(':');
  if (colon != std::string::npos) {
    std::string prefix = qname.substr(0, colon);
    if (xmlNsPtr ns = xmlSearchNs(e->doc, e, x(prefix))) {
      std::string local = qname.substr(colon + 1);
      a = xmlNewDocProp(e->doc, x(local), nullptr);
      a->ns = ns;
    }
  }
  if (!a) a = xmlNewDocProp(e->doc, x(qname), nullptr);
  setAttrValue(a, value);
  linkAttribute(e, a);
}

void Node::removeAttribute(std::string_view name) const {
  xmlNodePtr e = element(*this);
  xmlAttrPtr a = findAttr(e, name);
  if (!a) return;
  auto* n = reinterpret_cast<xmlNodePtr>(a);
  unlinkNode(n);
  noteDetached(n);
}

Node Node::getAttributeNode(std::string_view name) const {
  xmlNodePtr e = element(*this);
  return Access::wrap(reinterpret_cast<xmlNodePtr>(findAttr(e, name)));
}

Node Node::setAttributeNode(const Node& attribute) const {
  xmlNodePtr e = element(*this);
  if (!attribute) raise(kEInvalidArg, std::string(kMsgInvalidArg));
  xmlNodePtr a = N(attribute);
  if (a->type != XML_ATTRIBUTE_NODE) raiseType(a);
  if (a->parent == e) return Node();
  if (a->parent) raise(kEFail, "The attribute already belongs to another element.");
  Node old;
  if (xmlAttrPtr existing = findAttr(e, qualifiedName(a))) {
    auto* en = reinterpret_cast<xmlNodePtr>(existing);
    old = Access::wrap(en);
    unlinkNode(en);
    noteDetached(en);
  }
  linkAttribute(e, reinterpret_cast<xmlAttrPtr>(a));
  return old;
}

Node Node::removeAttributeNode(const Node& attribute) const {
  xmlNodePtr e = element(*this);
  if (!attribute) raise(kEInvalidArg, std::string(kMsgInvalidArg));
  xmlNodePtr a = N(attribute);
  if (a->type != XML_ATTRIBUTE_NODE || a->parent != e) raise(kEInvalidArg, std::string(kMsgNotAChild));
  Node keep = attribute;
  unlinkNode(a);
  noteDetached(a);
  return keep;
}

NodeList Node::getElementsByTagName(std::string_view name) const {
  xmlNodePtr root = N(*this);
  if (root->type != XML_ELEMENT_NODE && root->type != XML_DOCUMENT_NODE && root->type != XML_DOCUMENT_FRAG_NODE)
    raiseNotSupported();
  std::vector<Node> out;
  std::vector<xmlNodePtr> stack;
  auto pushChildren = [&](xmlNodePtr n) {
    std::vector<xmlNodePtr> kids;
    for (xmlNodePtr c = n->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE) kids.push_back(c);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  };
  pushChildren(root);
  while (!stack.empty()) {
    xmlNodePtr n = stack.back();
    stack.pop_back();
    if (name == "*" || qualifiedName(n) == name) out.push_back(Access::wrap(n));
    pushChildren(n);
  }
  return NodeList(std::move(out));
}

// ---- NamedNodeMap ----

std::size_t NamedNodeMap::length() const {
  if (!owner_) return 0;
  std::size_t count = 0;
  for (xmlAttrPtr a = N(owner_)->properties; a; a = a->next) ++count;
  return count;
}

Node NamedNodeMap::item(std::size_t index) const {
  if (!owner_) return Node();
  xmlAttrPtr a = N(owner_)->properties;
  for (; a && index > 0; a = a->next) --index;
  return Access::wrap(reinterpret_cast<xmlNodePtr>(a));
}

Node NamedNodeMap::getNamedItem(std::string_view name) const {
  if (!owner_) return Node();
  return owner_.getAttributeNode(name);
}

Node NamedNodeMap::setNamedItem(const Node& attribute) const {
  Node owner = owner_;
  owner.setAttributeNode(attribute);
  return attribute;
}

Node NamedNodeMap::removeNamedItem(std::string_view name) const {
  Node owner = owner_;
  Node a = owner.getAttributeNode(name);
  if (a) owner.removeAttributeNode(a);
  return a;
}

std::string xpathLiteral(std::string_view text) {
  if (text.find('\'') == std::string_view::npos) return "'" + std::string(text) + "'";
  if (text.find('"') == std::string_view::npos) return "\"" + std::string(text) + "\"";
  std::string out = "concat(";
  std::size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    std::size_t q = text.find('\'', start);
    std::string_view part = text.substr(start, q == std::string_view::npos ? text.npos : q - start);
    if (!part.empty()) {
      if (!first) out += ", ";
      out += "'" + std::string(part) + "'";
      first = false;
    }
    if (q == std::string_view::npos) break;
    if (!first) out += ", ";
    out += "\"'\"";
    first = false;
    start = q + 1;
  }
  return out + ")";
}

}  // namespace platform::xml

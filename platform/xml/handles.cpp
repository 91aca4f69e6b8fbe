// Handle ownership and tree bookkeeping (see internal.h).
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/com/error.h"
#include "platform/xml/internal.h"
#include "platform/xml/messages.h"

namespace platform::xml::detail {

std::mutex& handleMutex() {
  static std::mutex m;
  return m;
}

[[noreturn]] void raise(int32_t number, std::string description) {
  throw com::ComError(number, std::string(kDomSource), std::move(description));
}
[[noreturn]] void raiseNotSupported() { throw com::ComError(com::vb::kNotSupported); }
[[noreturn]] void raiseObjectNotSet() { throw com::ComError(com::vb::kObjectNotSet); }

std::string toString(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }
const xmlChar* x(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

std::string fill(std::string_view pattern, std::string_view arg) {
  std::size_t at = pattern.find("%s");
  if (at == std::string_view::npos) return std::string(pattern);
  std::string out;
  out.reserve(pattern.size() + arg.size());
  out.append(pattern.substr(0, at));
  out.append(arg);
  out.append(pattern.substr(at + 2));
  return out;
}

void checkName(std::string_view name) {
  if (name.empty()) raise(kEFail, std::string(kMsgEmptyName));
  std::string n(name);
  if (xmlValidateName(x(n), 0) != 0) {
    // The character that makes the name wrong: the last one of the shortest beginning that is no name (a whole
    // UTF-8 sequence; a sequence that is not UTF-8 stands as its first byte).
    std::string bad(1, n[0]);
    for (size_t end = 0; end < n.size();) {
      size_t next = end + 1;
      while (next < n.size() && (static_cast<unsigned char>(n[next]) & 0xC0) == 0x80) ++next;
      if (xmlValidateName(x(n.substr(0, next)), 0) != 0) {
        bad = n.substr(end, next - end);
        break;
      }
      end = next;
    }
    raise(kEFail, fill(kMsgBadName, bad));
  }
}

std::string qualifiedName(xmlNodePtr node) {
  std::string name = toString(node->name);
  if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns && node->ns->prefix)
    return toString(node->ns->prefix) + ":" + name;
  return name;
}

namespace {

bool isDocNode(xmlNodePtr n) {
  return n->type == XML_DOCUMENT_NODE || n->type == XML_HTML_DOCUMENT_NODE;
}

DocImpl* implOf(xmlNodePtr n) {
  xmlDocPtr d = isDocNode(n) ? reinterpret_cast<xmlDocPtr>(n) : n->doc;
  return static_cast<DocImpl*>(d->_private);
}

void destroyDoc(DocImpl* d) {
  for (xmlNodePtr orphan : d->orphans) {
    if (orphan->type == XML_ATTRIBUTE_NODE)
      xmlFreeProp(reinterpret_cast<xmlAttrPtr>(orphan));
    else
      xmlFreeNode(orphan);
  }
  d->orphans.clear();
  if (d->style) xsltFreeStylesheet(d->style);
  d->doc->_private = nullptr;
  xmlFreeDoc(d->doc);
  delete d;
}

void docRelease(DocImpl* d) {
  if (--d->refs == 0) destroyDoc(d);
}

// True when a NodeRef sits on `n` or anywhere below it (attributes included).
bool referencedWithin(xmlNodePtr n) {
  if (n->_private) return true;
  if (n->type == XML_ELEMENT_NODE)
    for (xmlAttrPtr a = n->properties; a; a = a->next)
      if (referencedWithin(reinterpret_cast<xmlNodePtr>(a))) return true;
  if (n->type == XML_ENTITY_REF_NODE) return false;  // children belong to the entity
  for (xmlNodePtr c = n->children; c; c = c->next)
    if (referencedWithin(c)) return true;
  return false;
}

xmlNodePtr treeRoot(xmlNodePtr n) {
  while (n->parent) n = n->parent;
  return n;
}

void freeOrphanIfUnused(xmlNodePtr root) {
  if (isDocNode(root) || referencedWithin(root)) return;
  DocImpl* d = implOf(root);
  d->orphans.erase(root);
  if (root->type == XML_ATTRIBUTE_NODE)
    xmlFreeProp(reinterpret_cast<xmlAttrPtr>(root));
  else
    xmlFreeNode(root);
}

template <class F>
void forEachNode(xmlNodePtr n, F&& f) {
  f(n);
  if (n->type == XML_ELEMENT_NODE)
    for (xmlAttrPtr a = n->properties; a; a = a->next) forEachNode(reinterpret_cast<xmlNodePtr>(a), f);
  if (n->type == XML_ENTITY_REF_NODE) return;
  for (xmlNodePtr c = n->children; c; c = c->next) forEachNode(c, f);
}

}  // namespace

DocImpl* newDocImpl() {
  initLibrary();
  auto* d = new DocImpl;
  d->doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  d->doc->_private = d;
  return d;
}

void addRef(NodeRef* ref) {
  if (ref) ref->refs.fetch_add(1, std::memory_order_relaxed);
}

void release(NodeRef* ref) {
  if (!ref || ref->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  std::lock_guard lock(handleMutex());
  xmlNodePtr n = ref->node;
  DocImpl* d = ref->doc;
  if (isDocNode(n)) {
    if (d->self == ref) d->self = nullptr;
  } else if (n->_private == ref) {
    n->_private = nullptr;
    freeOrphanIfUnused(treeRoot(n));
  }
  delete ref;
  docRelease(d);
}

namespace {

// A counted reference to `node`, the one its slot holds or a new one. Under the handle mutex.
NodeRef* refLocked(xmlNodePtr node) {
  DocImpl* d = implOf(node);
  NodeRef*& slot = isDocNode(node) ? d->self : reinterpret_cast<NodeRef*&>(node->_private);
  NodeRef* r = slot;
  if (r) {
    long c = r->refs.load(std::memory_order_relaxed);
    while (c > 0 && !r->refs.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel)) {
    }
    if (c > 0) return r;
    // The old NodeRef is being released on another thread; it sees that the slot moved on.
  }
  r = new NodeRef{node, d};
  ++d->refs;
  slot = r;
  return r;
}

}  // namespace

Node Access::wrap(xmlNodePtr node) {
  if (!node) return Node();
  std::lock_guard lock(handleMutex());
  return Node(refLocked(node));
}

std::vector<Node> Access::wrapAll(const std::vector<xmlNodePtr>& nodes) {
  std::vector<Node> out;
  out.reserve(nodes.size());
  std::lock_guard lock(handleMutex());
  for (xmlNodePtr n : nodes) out.push_back(Node(refLocked(n)));
  return out;
}

Document Access::wrapDocument(xmlDocPtr doc) {
  Node n = wrap(reinterpret_cast<xmlNodePtr>(doc));
  NodeRef* r = n.ref_;
  n.ref_ = nullptr;
  return Document(r);
}

xmlNodePtr Access::get(const Node& n) {
  if (!n.ref_) raiseObjectNotSet();
  return n.ref_->node;
}

DocImpl& Access::impl(const Node& n) {
  if (!n.ref_) raiseObjectNotSet();
  return *n.ref_->doc;
}

void noteDetached(xmlNodePtr root) {
  std::lock_guard lock(handleMutex());
  DocImpl* d = implOf(root);
  if (referencedWithin(root)) {
    d->orphans.insert(root);
  } else {
    d->orphans.erase(root);
    if (root->type == XML_ATTRIBUTE_NODE)
      xmlFreeProp(reinterpret_cast<xmlAttrPtr>(root));
    else
      xmlFreeNode(root);
  }
}

void noteAttached(xmlNodePtr root) {
  std::lock_guard lock(handleMutex());
  implOf(root)->orphans.erase(root);
}

void retargetRefs(xmlNodePtr root, DocImpl* from) {
  std::lock_guard lock(handleMutex());
  DocImpl* to = implOf(root);
  if (to == from) return;
  from->orphans.erase(root);
  ++from->refs;  // keep `from` alive until the loop is done
  forEachNode(root, [&](xmlNodePtr n) {
    auto* r = static_cast<NodeRef*>(n->_private);
    if (!r) return;
    r->doc = to;
    ++to->refs;
    --from->refs;
  });
  docRelease(from);
}

void touch(xmlNodePtr node) {
  DocImpl* d = implOf(node);
  if (d) d->version.fetch_add(1, std::memory_order_relaxed);
}

void touchNamespaces(xmlNodePtr node) {
  DocImpl* d = implOf(node);
  if (!d) return;
  d->nsVersion.fetch_add(1, std::memory_order_relaxed);
  d->version.fetch_add(1, std::memory_order_relaxed);
}

namespace {
bool declaresNamespaces(xmlNodePtr root) {
  bool any = false;
  forEachNode(root, [&](xmlNodePtr n) { any = any || (n->type == XML_ELEMENT_NODE && n->nsDef); });
  return any;
}

// `root` was linked under a parent. When that puts its declarations into the document's tree, the document's
// prefix list (the first declaration of each prefix in document order) stays right as long as each of them binds
// a prefix the list holds to the same URI, and grows by the prefixes the tree did not declare before (the first
// inside `root` winning); a prefix bound to another URI may change which declaration comes first, so the list is
// read again then. Rows appended one by one, each declaring the same prefix, so keep the list.
void namespacesJoined(xmlNodePtr root) {
  DocImpl* d = implOf(root);
  if (!d) return;
  bool inTree = false;
  for (xmlNodePtr n = root->parent; n && !inTree; n = n->parent) inTree = n->type == XML_DOCUMENT_NODE;
  if (inTree) {
    std::lock_guard lock(d->cacheMutex);
    if (d->nsCacheVersion == d->nsVersion.load()) {
      std::vector<std::pair<std::string, std::string>> added;
      bool same = true;
      forEachNode(root, [&](xmlNodePtr n) {
        if (!same || n->type != XML_ELEMENT_NODE) return;
        for (xmlNsPtr ns = n->nsDef; ns && same; ns = ns->next) {
          if (!ns->prefix) continue;
          const char* prefix = reinterpret_cast<const char*>(ns->prefix);
          const char* href = ns->href ? reinterpret_cast<const char*>(ns->href) : "";
          auto known = [&](const auto& list) {
            return std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == prefix; });
          };
          if (auto it = known(d->nsCache); it != d->nsCache.end()) {
            same = it->second == href;
          } else if (known(added) == added.end()) {
            added.emplace_back(prefix, href);
          }
        }
      });
      if (same) {
        d->nsCache.insert(d->nsCache.end(), added.begin(), added.end());
        d->version.fetch_add(1, std::memory_order_relaxed);
        return;
      }
    }
  }
  touchNamespaces(root);
}
}  // namespace

// ---- Linking ----

namespace {

// Declares on `root` every namespace that nodes inside it use but that is declared outside it, so that the
// subtree stays correct wherever it goes and whatever happens to its old ancestors.
void makeSelfContained(xmlNodePtr root) {
  std::vector<xmlNsPtr> inside;
  forEachNode(root, [&](xmlNodePtr n) {
    if (n->type == XML_ELEMENT_NODE)
      for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next) inside.push_back(ns);
  });
  auto declaredInside = [&](xmlNsPtr ns) { return std::find(inside.begin(), inside.end(), ns) != inside.end(); };
  forEachNode(root, [&](xmlNodePtr n) {
    if ((n->type != XML_ELEMENT_NODE && n->type != XML_ATTRIBUTE_NODE) || !n->ns || declaredInside(n->ns)) return;
    if (n->ns->prefix && xmlStrEqual(n->ns->prefix, reinterpret_cast<const xmlChar*>("xml"))) return;
    for (xmlNsPtr ns = root->nsDef; ns; ns = ns->next)
      if (xmlStrEqual(ns->prefix, n->ns->prefix)) {
        if (xmlStrEqual(ns->href, n->ns->href)) n->ns = ns;
        return;
      }
    if (xmlNsPtr declared = xmlNewNs(root, n->ns->href, n->ns->prefix)) {
      inside.push_back(declared);
      n->ns = declared;
    }
  });
}

}  // namespace

void unlinkNode(xmlNodePtr child) {
  if (!child->parent) return;
  touch(child);
  if (child->type == XML_ELEMENT_NODE) {
    makeSelfContained(child);
    if (declaresNamespaces(child)) touchNamespaces(child);
    xmlUnlinkNode(child);
  } else if (xmlDOMWrapRemoveNode(nullptr, child->doc, child, 0) != 0) {
    // An attribute's namespace moves to a copy that the document keeps.
    xmlUnlinkNode(child);
  }
  child->parent = nullptr;
  child->next = child->prev = nullptr;
}

namespace {

// Makes the namespace references inside `root` point at declarations in scope at its new place: declarations
// already in scope with the same prefix and URI are reused (and duplicates on `root` dropped), missing ones are
// declared on `root` itself.
void reconcileNamespaces(xmlNodePtr root) {
  if (root->type != XML_ELEMENT_NODE && root->type != XML_ATTRIBUTE_NODE) return;
  xmlDocPtr doc = root->doc;
  xmlNodePtr parent = root->parent;
  xmlNodePtr holder = root->type == XML_ELEMENT_NODE ? root : parent;

  // Duplicates on root of what the parent's scope already declares.
  std::vector<std::pair<xmlNsPtr, xmlNsPtr>> redundant;
  if (root->type == XML_ELEMENT_NODE && parent && parent->type == XML_ELEMENT_NODE) {
    for (xmlNsPtr ns = root->nsDef; ns; ns = ns->next) {
      xmlNsPtr outer = xmlSearchNs(doc, parent, ns->prefix);
      if (outer && xmlStrEqual(outer->href, ns->href)) redundant.emplace_back(ns, outer);
    }
  }
  auto fix = [&](xmlNodePtr n) {
    if (!n->ns) return;
    for (auto& [dup, outer] : redundant)
      if (n->ns == dup) {
        n->ns = outer;
        return;
      }
    xmlNodePtr scope = n->type == XML_ATTRIBUTE_NODE ? n->parent : n;
    if (!scope) return;
    xmlNsPtr found = xmlSearchNs(doc, scope, n->ns->prefix);
    if (found == n->ns) return;
    if (found && xmlStrEqual(found->href, n->ns->href)) {
      n->ns = found;
      return;
    }
    if (!holder || holder->type != XML_ELEMENT_NODE) return;
    xmlNsPtr declared = xmlNewNs(holder, n->ns->href, n->ns->prefix);
    if (declared) n->ns = declared;
  };
  forEachNode(root, [&](xmlNodePtr n) {
    if (n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) fix(n);
  });
  // Drop the duplicates, now unused.
  for (auto& [dup, outer] : redundant) {
    xmlNsPtr* link = &root->nsDef;
    while (*link && *link != dup) link = &(*link)->next;
    if (*link) {
      *link = dup->next;
      dup->next = nullptr;
      xmlFreeNs(dup);
    }
  }
}

void adoptInto(xmlNodePtr node, xmlNodePtr parent) {
  xmlDocPtr from = node->doc;
  xmlDocPtr to = parent->type == XML_DOCUMENT_NODE ? reinterpret_cast<xmlDocPtr>(parent) : parent->doc;
  if (from == to) return;
  DocImpl* fromImpl = static_cast<DocImpl*>(from->_private);
  touch(node);
  if (node->type == XML_ELEMENT_NODE) makeSelfContained(node);
  if (xmlDOMWrapAdoptNode(nullptr, from, node, to, nullptr, 0) != 0)
    raise(kEFail, "The node could not be moved into the document.");
  retargetRefs(node, fromImpl);
}

}  // namespace

void linkChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before) {
  adoptInto(child, parent);
  child->parent = parent;
  if (!before) {
    child->prev = parent->last;
    child->next = nullptr;
    if (parent->last)
      parent->last->next = child;
    else
      parent->children = child;
    parent->last = child;
  } else {
    child->next = before;
    child->prev = before->prev;
    if (before->prev)
      before->prev->next = child;
    else
      parent->children = child;
    before->prev = child;
  }
  reconcileNamespaces(child);
  if (child->type == XML_ELEMENT_NODE && declaresNamespaces(child)) namespacesJoined(child);
  noteAttached(child);
  touch(parent);
}

void linkAttribute(xmlNodePtr element, xmlAttrPtr attr) {
  auto* node = reinterpret_cast<xmlNodePtr>(attr);
  adoptInto(node, element);
  attr->parent = element;
  attr->next = nullptr;
  attr->prev = nullptr;
  if (!element->properties) {
    element->properties = attr;
  } else {
    xmlAttrPtr last = element->properties;
    while (last->next) last = last->next;
    last->next = attr;
    attr->prev = last;
  }
  reconcileNamespaces(node);
  noteAttached(node);
  touch(element);
}

void clearChildren(xmlNodePtr node) {
  if (!node->children) return touch(node);
  // Children that no handle refers into are simply freed: they need no namespaces of their own, no orphan
  // bookkeeping. Without any node handle of the document (the common case of a reload) nothing needs a look.
  {
    std::lock_guard lock(handleMutex());
    DocImpl* d = implOf(node);
    bool unreferenced = d->refs == (d->self ? 1 : 0);
    for (xmlNodePtr c = node->children; c;) {
      xmlNodePtr next = c->next;
      if (unreferenced || !referencedWithin(c)) {
        xmlUnlinkNode(c);
        if (c->type == XML_ATTRIBUTE_NODE)
          xmlFreeProp(reinterpret_cast<xmlAttrPtr>(c));
        else
          xmlFreeNode(c);
      }
      c = next;
    }
  }
  touchNamespaces(node);
  while (xmlNodePtr c = node->children) {
    unlinkNode(c);
    noteDetached(c);
  }
  touch(node);
}

void adoptParsedChildren(xmlDocPtr from, xmlDocPtr to) {
  if (to->children) {
    // Not the fresh document a load fills: link each child in the general way.
    while (xmlNodePtr c = from->children) {
      xmlUnlinkNode(c);
      if (xmlDOMWrapAdoptNode(nullptr, from, c, to, nullptr, 0) != 0) {
        xmlFreeNode(c);
        continue;
      }
      linkChild(reinterpret_cast<xmlNodePtr>(to), c, nullptr);
    }
    return;
  }
  // A parsed tree declares every namespace it uses, except the xml namespace, which its document holds.
  xmlNsPtr xmlNamespace = nullptr;
  auto isParsedXmlNs = [&](xmlNsPtr ns) {
    for (xmlNsPtr o = from->oldNs; o; o = o->next)
      if (o == ns) return true;
    return false;
  };
  auto retarget = [&](auto& self, xmlNodePtr n) -> void {
    n->doc = to;
    if ((n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) && n->ns && from->oldNs && isParsedXmlNs(n->ns)) {
      if (!xmlNamespace)
        xmlNamespace = xmlSearchNs(to, reinterpret_cast<xmlNodePtr>(to), reinterpret_cast<const xmlChar*>("xml"));
      n->ns = xmlNamespace;
    }
    if (n->type == XML_ATTRIBUTE_NODE) {
      auto* a = reinterpret_cast<xmlAttrPtr>(n);
      if (a->atype == XML_ATTRIBUTE_ID) xmlRemoveID(from, a);
      a->atype = static_cast<xmlAttributeType>(0);
    }
    if (n->type == XML_ENTITY_REF_NODE) {
      // The children of a reference are its entity's declaration, which stays with the parsed document.
      n->children = n->last = reinterpret_cast<xmlNodePtr>(xmlGetDocEntity(to, n->name));
      return;
    }
    if (n->type == XML_ELEMENT_NODE)
      for (xmlAttrPtr a = n->properties; a; a = a->next) self(self, reinterpret_cast<xmlNodePtr>(a));
    for (xmlNodePtr c = n->children; c; c = c->next) self(self, c);
  };
  bool namespaces = false;
  for (xmlNodePtr c = from->children; c; c = c->next) {
    retarget(retarget, c);
    c->parent = reinterpret_cast<xmlNodePtr>(to);
    namespaces = namespaces || c->type == XML_ELEMENT_NODE;
  }
  to->children = from->children;
  to->last = from->last;
  from->children = from->last = nullptr;
  if (namespaces) touchNamespaces(reinterpret_cast<xmlNodePtr>(to));
  touch(reinterpret_cast<xmlNodePtr>(to));
}

xmlAttrPtr newDetachedAttr(xmlDocPtr doc, const std::string& local, const std::string& uri, const std::string& prefix) {
  if (uri.empty()) return xmlNewDocProp(doc, x(local), nullptr);
  // A detached attribute cannot hold a declaration: create it under a holder element, then take it out, which
  // moves its namespace into the document's own store.
  xmlNodePtr holder = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar*>("holder"), nullptr);
  xmlNsPtr ns = xmlNewNs(holder, x(uri), prefix.empty() ? nullptr : x(prefix));
  xmlAttrPtr a = xmlNewNsProp(holder, ns, x(local), nullptr);
  xmlDOMWrapRemoveNode(nullptr, doc, reinterpret_cast<xmlNodePtr>(a), 0);
  a->parent = nullptr;
  a->next = a->prev = nullptr;
  holder->properties = nullptr;
  xmlFreeNode(holder);
  return a;
}

void setAttrValue(xmlAttrPtr attr, std::string_view value) {
  auto* node = reinterpret_cast<xmlNodePtr>(attr);
  clearChildren(node);
  std::string v(value);
  xmlNodePtr t = xmlNewDocText(attr->doc, x(v));
  t->parent = node;
  node->children = node->last = t;
}

}  // namespace platform::xml::detail

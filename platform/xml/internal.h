// Inside the XML layer: how handles own libxml2 nodes, and the helpers the parts of the layer share.
//
// Ownership. Every libxml2 node that a handle refers to carries a NodeRef in its _private field; the NodeRef counts
// the handles and holds one reference on its document's DocImpl. A document's DocImpl (in the xmlDoc's _private
// field) lives while any NodeRef of it lives, and frees the xmlDoc with it. A subtree that is not attached to its
// document (created, removed or cloned) is an "orphan": it is freed as soon as no node inside it has a NodeRef, and
// at the latest with its document. Bookkeeping runs under one mutex; counting copies of handles is atomic.
#pragma once

#include <libxml/tree.h>
#include <libxslt/xsltInternals.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/xml/dom.h"

namespace platform::xml::detail {

struct DocImpl;

struct NodeRef {
  xmlNodePtr node;
  DocImpl* doc;
  std::atomic<long> refs{1};
};

struct DocImpl {
  xmlDocPtr doc = nullptr;
  long refs = 0;             // NodeRefs of this document (under the handle mutex)
  NodeRef* self = nullptr;   // the NodeRef of the document node, when one exists
  std::unordered_set<xmlNodePtr> orphans;

  bool freeThreaded = false;
  bool async = true;
  bool preserveWhiteSpace = false;
  bool validateOnParse = true;
  bool resolveExternals = false;
  bool xpathLanguage = false;  // SelectionLanguage "XPath" instead of "XSLPattern"
  std::string selectionNamespaces;
  std::string url;
  std::string hostPath;  // the file behind url (base for a stylesheet's imports)
  ParseError error;

  std::atomic<uint64_t> version{0};    // bumped by every change; keys the stylesheet cache
  std::atomic<uint64_t> nsVersion{0};  // bumped when namespace declarations join or leave the tree

  std::mutex cacheMutex;
  uint64_t nsCacheVersion = ~uint64_t{0};
  std::vector<std::pair<std::string, std::string>> nsCache;  // prefix, URI in document order, first wins
  uint64_t styleVersion = ~uint64_t{0};
  xsltStylesheetPtr style = nullptr;
};

std::mutex& handleMutex();

// Makes sure libxml2 and libxslt are set up (parser, loader, security, error silencing). Idempotent.
void initLibrary();

// A new document implementation with an empty xmlDoc.
DocImpl* newDocImpl();

struct Access {
  // A handle to `node` (Nothing for nullptr). Takes the handle mutex.
  static Node wrap(xmlNodePtr node);
  // Handles to all of `nodes` (none may be nullptr), taking the handle mutex once.
  static std::vector<Node> wrapAll(const std::vector<xmlNodePtr>& nodes);
  static Document wrapDocument(xmlDocPtr doc);
  static NodeRef* ref(const Node& n) { return n.ref_; }
  // The node of a handle; raises error 91 for Nothing.
  static xmlNodePtr get(const Node& n);
  static DocImpl& impl(const Node& n);
};

void addRef(NodeRef* ref);
void release(NodeRef* ref);

// Tree bookkeeping. Call these for every node that leaves or joins a tree.
// After `root` was unlinked (or created detached): frees it when nothing refers into it, else keeps it as an orphan.
void noteDetached(xmlNodePtr root);
// `root` was linked under a parent: it is no orphan any more.
void noteAttached(xmlNodePtr root);
// Points the NodeRefs inside `root` at the DocImpl of root->doc (after a move between documents).
void retargetRefs(xmlNodePtr root, DocImpl* from);
void touch(xmlNodePtr node);            // bumps the document's version
void touchNamespaces(xmlNodePtr node);  // bumps its namespace version (and its version)

// Unlinks `child` (which may be an attribute) from its parent, keeping its namespace references valid.
void unlinkNode(xmlNodePtr child);
// Links an unlinked `child` under `parent` before `before` (nullptr: last), moving it into parent's document
// first when it belongs to another, and reconciles its namespaces. No text nodes are merged.
void linkChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before);
void linkAttribute(xmlNodePtr element, xmlAttrPtr attr);
// Removes all children of `node`, leaving handles to them valid.
void clearChildren(xmlNodePtr node);
// Moves the children of `from`, a document just parsed that no handle refers into, under the document `to`.
void adoptParsedChildren(xmlDocPtr from, xmlDocPtr to);
// A new attribute outside any element, in the namespace `uri` (none when empty).
xmlAttrPtr newDetachedAttr(xmlDocPtr doc, const std::string& local, const std::string& uri, const std::string& prefix);
// Sets an attribute's value (replacing its children) without freeing nodes that handles may hold.
void setAttrValue(xmlAttrPtr attr, std::string_view value);

// Raises MSXML's error for a name that is empty or not an XML name.
void checkName(std::string_view name);

// The pattern with its "%s" replaced by `arg`.
std::string fill(std::string_view pattern, std::string_view arg);

// Names and values.
std::string toString(const xmlChar* s);
const xmlChar* x(const std::string& s);
std::string qualifiedName(xmlNodePtr node);

// Errors raised by the DOM: MSXML's numbers, source "msxml3.dll".
[[noreturn]] void raise(int32_t number, std::string description);
[[noreturn]] void raiseNotSupported();   // 438
[[noreturn]] void raiseObjectNotSet();   // 91

// Serialisation (serializer.cpp).
struct WriteOptions {
  bool forSave = false;  // keep the encoding in the XML declaration
  SaveFormat format = SaveFormat::AsIs;
};
std::string serialize(xmlNodePtr node, const WriteOptions& options);
// Appends an attribute value as the serialisation writes it between its double quotes.
void escapeAttr(std::string& out, std::string_view s);
// The encoding that the document's XML declaration names, or "" without one.
std::string declaredEncoding(xmlDocPtr doc);

// Parsing (parser.cpp): parses into a fresh xmlDoc shaped as MSXML's tree; nullptr and `error` filled on failure.
xmlDocPtr parseDocument(std::string_view bytes, bool fromText, bool preserveWhiteSpace, const std::string& url,
                        ParseError& error);

// Text (text.cpp).
std::string msxmlText(xmlNodePtr node, bool preserveWhiteSpace);
std::string nodeContent(xmlNodePtr node);

// Queries (query.cpp).
std::vector<xmlNodePtr> evaluate(xmlNodePtr context, std::string_view query, bool firstOnly);
std::optional<xmlAttrPtr> plainAttribute(xmlNodePtr context, std::string_view query);
// The SelectionNamespaces text as prefix and URI pairs; false when it is not a list of xmlns:p='uri'.
bool parseSelectionNamespaces(std::string_view text, std::vector<std::pair<std::string, std::string>>& out);
// The query with relational comparisons rewritten so that strings compare as text (exposed for tests).
std::string translateRelational(std::string_view query);

// Stylesheets (stylesheet.cpp).
struct Transform {
  xmlDocPtr result;  // owned by the caller
  xsltStylesheetPtr style;
};
Transform applyStylesheet(xmlNodePtr source, xmlNodePtr stylesheet);
std::string resultToString(const Transform& transform);

}  // namespace platform::xml::detail

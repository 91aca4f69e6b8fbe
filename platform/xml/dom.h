// XML documents in the shape of the MSXML 3.0 DOM, over libxml2 and libxslt.
//
// Handles (Node, Document) are cheap, copyable references. A handle keeps its document alive; a node taken out of
// its tree stays usable while any handle to it (or to a node inside it) exists and is freed with the last one.
// An empty handle stands for Visual Basic's Nothing: every operation on it raises error 91.
//
// Errors are platform::com::ComError. Errors of the DOM itself carry MSXML's numbers and the source "msxml3.dll";
// a failed load does not raise: load/loadXML return false and parseError() describes the failure.
// Text is UTF-8 throughout. See README.md for what is covered and how it differs from MSXML.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::xml {

namespace detail {
struct NodeRef;
struct Access;
}

enum class NodeType {
  Element = 1,
  Attribute = 2,
  Text = 3,
  CData = 4,
  EntityReference = 5,
  Entity = 6,
  ProcessingInstruction = 7,
  Comment = 8,
  Document = 9,
  DocumentType = 10,
  DocumentFragment = 11,
  Notation = 12,
};

class Document;
class NodeList;
class NamedNodeMap;

class Node {
 public:
  Node() = default;
  Node(const Node& other);
  Node(Node&& other) noexcept;
  Node& operator=(const Node& other);
  Node& operator=(Node&& other) noexcept;
  ~Node();

  // False for Nothing.
  explicit operator bool() const { return ref_ != nullptr; }
  // The same node (MSXML's object identity).
  friend bool operator==(const Node& a, const Node& b);

  NodeType nodeType() const;
  // "#document", "#text", "#cdata-section", "#comment", "#document-fragment"; the qualified name otherwise.
  std::string nodeName() const;
  std::string baseName() const;      // local name
  std::string prefix() const;        // "" without one
  std::string namespaceURI() const;  // "" without one
  // Null (nullopt) for elements, documents and fragments.
  std::optional<std::string> nodeValue() const;
  void setNodeValue(std::string_view value) const;
  // MSXML's text: the descendant text joined and white space normalised (see README.md).
  std::string text() const;
  void setText(std::string_view text) const;
  // MSXML's serialisation of the node and its descendants.
  std::string xml() const;

  NamedNodeMap attributes() const;  // empty map for nodes without attributes
  NodeList childNodes() const;      // a snapshot
  bool hasChildNodes() const;
  Node firstChild() const;
  Node lastChild() const;
  Node parentNode() const;  // Nothing for attributes, documents and detached roots
  Node nextSibling() const;
  Node previousSibling() const;
  // Nothing for a document node.
  Document ownerDocument() const;

  // Tree changes. A node from another document is moved into this one, its namespaces reconciled; a document
  // fragment inserts its children. Each returns the inserted (or removed, or replaced) node.
  Node appendChild(const Node& child) const;
  Node insertBefore(const Node& child, const Node& before) const;  // before Nothing: append
  Node removeChild(const Node& child) const;
  Node replaceChild(const Node& newChild, const Node& oldChild) const;
  Node cloneNode(bool deep) const;

  // Queries in the owner document's selection language ("XSLPattern" by default, see README.md).
  NodeList selectNodes(std::string_view query) const;
  Node selectSingleNode(std::string_view query) const;  // first in document order, or Nothing
  // For the plain queries "@name" and "../@name" on an element: true, with the selected attribute's value in
  // value (nullopt when there is none), read without making a node. False for any other query (ask
  // selectSingleNode).
  bool selectPlainAttribute(std::string_view query, std::optional<std::string>& value) const;

  // XSLT 1.0. The stylesheet is a document (or a node of one) holding the stylesheet.
  std::string transformNode(const Node& stylesheet) const;
  void transformNodeToObject(const Node& stylesheet, const Document& output) const;

  // Element operations (MSXML's IXMLDOMElement); on other nodes they raise error 438.
  std::string tagName() const;
  std::optional<std::string> getAttribute(std::string_view name) const;  // nullopt when absent
  void setAttribute(std::string_view name, std::string_view value) const;
  void removeAttribute(std::string_view name) const;
  Node getAttributeNode(std::string_view name) const;
  Node setAttributeNode(const Node& attribute) const;  // returns the replaced attribute, or Nothing
  Node removeAttributeNode(const Node& attribute) const;
  NodeList getElementsByTagName(std::string_view name) const;  // "*" for all; a snapshot in document order

 protected:
  explicit Node(detail::NodeRef* ref) : ref_(ref) {}
  detail::NodeRef* ref_ = nullptr;

  friend struct detail::Access;
};

// What a failed load left behind (IXMLDOMParseError). errorCode is 0 after a successful load.
struct ParseError {
  int32_t errorCode = 0;
  int32_t line = 0;
  int32_t linepos = 0;
  int32_t filepos = 0;
  std::string reason;  // MSXML's wording, ending in CR LF as MSXML's does
  std::string srcText;
  std::string url;
};

// Layout of a saved file. AsIs writes the document as it is; Flat puts each node of element-only content on a
// line of its own; Indented also indents them by two blanks a level.
enum class SaveFormat { AsIs, Flat, Indented };

class Document : public Node {
 public:
  // An empty handle; use create().
  Document() = default;
  // The document that a node handle refers to (as cloneNode of a document gives it); Nothing for any other node.
  explicit Document(const Node& node);
  // A new empty document (DOMDocument30). The free-threaded kind may be read from several threads at once.
  static Document create();
  static Document createFreeThreaded();

  // Loading replaces the content. On failure the document is left empty, false is returned and parseError()
  // tells why. No network, no DTD or external entity is ever loaded.
  bool load(std::string_view path) const;
  bool loadXML(std::string_view text) const;
  // Writes the document (with its XML declaration when it has one, in the encoding that declaration names,
  // UTF-8 otherwise). The file is replaced atomically.
  void save(std::string_view path, SaveFormat format = SaveFormat::AsIs) const;

  ParseError parseError() const;
  std::string url() const;  // the path of the last load, "" after loadXML

  Node documentElement() const;
  void setDocumentElement(const Node& element) const;

  Node createElement(std::string_view name) const;
  Node createAttribute(std::string_view name) const;
  Node createTextNode(std::string_view text) const;
  Node createCDATASection(std::string_view text) const;
  Node createComment(std::string_view text) const;
  Node createProcessingInstruction(std::string_view target, std::string_view data) const;
  Node createDocumentFragment() const;
  // Element, attribute, text, CDATA, comment, processing instruction or fragment; a prefixed name in a namespace
  // gets that namespace.
  Node createNode(NodeType type, std::string_view name, std::string_view namespaceURI) const;

  bool async() const;
  void setAsync(bool value) const;  // kept for callers; loading is always synchronous
  bool preserveWhiteSpace() const;
  void setPreserveWhiteSpace(bool value) const;
  bool validateOnParse() const;
  void setValidateOnParse(bool value) const;  // kept; no DTD is ever read
  bool resolveExternals() const;
  void setResolveExternals(bool value) const;  // kept; externals are never resolved
  bool freeThreaded() const;

  // "SelectionLanguage" ("XSLPattern" or "XPath") and "SelectionNamespaces" ("xmlns:p='uri' ..."). Other names
  // raise an error as MSXML 3 does.
  void setProperty(std::string_view name, std::string_view value) const;
  std::string getProperty(std::string_view name) const;

 private:
  explicit Document(detail::NodeRef* ref) : Node(ref) {}
  friend struct detail::Access;
};

class NodeList {
 public:
  NodeList() = default;
  explicit NodeList(std::vector<Node> nodes) : nodes_(std::move(nodes)) {}
  std::size_t length() const { return nodes_.size(); }
  std::size_t size() const { return nodes_.size(); }
  bool empty() const { return nodes_.empty(); }
  // Nothing outside 0 .. length - 1, as MSXML's item().
  Node item(std::size_t index) const { return index < nodes_.size() ? nodes_[index] : Node(); }
  std::vector<Node>::const_iterator begin() const { return nodes_.begin(); }
  std::vector<Node>::const_iterator end() const { return nodes_.end(); }

 private:
  std::vector<Node> nodes_;
};

// The attributes of one element, live (IXMLDOMNamedNodeMap).
class NamedNodeMap {
 public:
  NamedNodeMap() = default;
  explicit NamedNodeMap(Node owner) : owner_(std::move(owner)) {}
  std::size_t length() const;
  Node item(std::size_t index) const;
  Node getNamedItem(std::string_view name) const;
  Node setNamedItem(const Node& attribute) const;  // returns the attribute set
  Node removeNamedItem(std::string_view name) const;

 private:
  Node owner_;
};

// The text as an XPath string literal, for building queries from outside text safely: 'text', "text" when it
// holds an apostrophe, concat(...) when it holds both quote characters.
std::string xpathLiteral(std::string_view text);

}  // namespace platform::xml

// Documents of elements and attributes only, read without building a tree: for requests of many rows whose
// values are read once, where a tree costs more than the work done with it.
//
//   PlainElements plain;
//   if (plain.read(text))
//     for (const auto& e : plain.elements()) use(e.depth, plain.name(e), plain.attribute(e, "SSN"));
//   else
//     Document d = Document::create(); d.loadXML(text);  // everything else, parse errors included
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::xml {

class PlainElements {
 public:
  struct Element {
    int depth = 0;  // the document element is 0
    std::size_t name = 0, nameSize = 0;
    std::size_t firstAttribute = 0, attributeCount = 0;
  };

  // True when `text` is a well-formed document of elements and attributes only (no text, comments,
  // instructions, declaration, document type or namespaces) written exactly as Document::xml writes it, less
  // its final CR LF: what loading it into a document and saving it would give. False for anything else; the
  // caller then loads it into a document.
  bool read(std::string_view text);

  // In document order; valid after read gave true.
  const std::vector<Element>& elements() const { return elements_; }
  std::string_view name(const Element& e) const { return std::string_view(arena_).substr(e.name, e.nameSize); }
  // The value of the element's attribute of that name, nullopt when it has none.
  std::optional<std::string_view> attribute(const Element& e, std::string_view name) const;
  // The same, looking first at position `at` among the element's attributes and leaving there the position
  // where it was found: elements written alike find each name at once.
  std::optional<std::string_view> attribute(const Element& e, std::string_view name, std::size_t& at) const;

 private:
  struct Reader;
  // Places in the arena, which is never longer than the text read (at most INT_MAX bytes).
  struct Attribute {
    std::uint32_t name, nameSize, value, valueSize;
  };
  std::string arena_;  // names and decoded values
  std::vector<Element> elements_;
  std::vector<Attribute> attributes_;
};

}  // namespace platform::xml

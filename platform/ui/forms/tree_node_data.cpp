#include "platform/ui/forms/tree_node_data.h"

#include "platform/text/ansi_codepage.h"

namespace platform::ui::forms {
namespace {

constexpr std::size_t kFixedFields = 24;  // four indexes, the data word, the child count
constexpr int kMaxDepth = 256;

class Reader {
 public:
  explicit Reader(const std::vector<std::uint8_t>& data) : data_(data) {}
  std::int32_t int32(const char* what) {
    need(4, what);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | data_[pos_ + i];
    pos_ += 4;
    return static_cast<std::int32_t>(v);
  }
  std::vector<std::uint8_t> bytes(std::size_t n, const char* what) {
    need(n, what);
    std::vector<std::uint8_t> out(data_.begin() + pos_, data_.begin() + pos_ + n);
    pos_ += n;
    return out;
  }
  bool at_end() const { return pos_ == data_.size(); }

 private:
  void need(std::size_t n, const char* what) {
    if (data_.size() - pos_ < n) throw TreeNodeDataError(std::string("tree node data ends inside ") + what);
  }
  const std::vector<std::uint8_t>& data_;
  std::size_t pos_ = 0;
};

std::int32_t Field(const std::vector<std::uint8_t>& r, std::size_t at) {
  return static_cast<std::int32_t>(r[at] | r[at + 1] << 8 | r[at + 2] << 16 | static_cast<std::uint32_t>(r[at + 3]) << 24);
}

// The text is the record's tail: a length byte whose count (of bytes, or of UTF-16 units) ends the record.
std::string RecordText(const std::vector<std::uint8_t>& r) {
  for (std::size_t at = kFixedFields; at < r.size(); at += 4) {
    const std::size_t length = r[at], rest = r.size() - at - 1;
    if (rest == length) return std::string(r.begin() + at + 1, r.end());
    if (rest == 2 * length) {
      std::u16string wide;
      for (std::size_t i = at + 1; i + 1 < r.size(); i += 2) wide += static_cast<char16_t>(r[i] | r[i + 1] << 8);
      return platform::text::Utf16ToAnsi(wide);
    }
  }
  throw TreeNodeDataError("a tree node record holds no text");
}

DesignedTreeNode ReadNode(Reader& in, int depth) {
  if (depth > kMaxDepth) throw TreeNodeDataError("tree nodes nest too deep");
  const std::int32_t size = in.int32("a node's size");
  if (size < static_cast<std::int32_t>(kFixedFields + 1)) throw TreeNodeDataError("a tree node record is too short");
  const std::vector<std::uint8_t> record = in.bytes(static_cast<std::size_t>(size), "a node's record");
  DesignedTreeNode node;
  node.image_index = Field(record, 0);
  node.selected_index = Field(record, 4);
  node.state_index = Field(record, 8);
  node.overlay_index = Field(record, 12);
  const std::int32_t children = Field(record, 20);
  if (children < 0) throw TreeNodeDataError("a tree node has a negative child count");
  node.text = RecordText(record);
  for (std::int32_t i = 0; i < children; ++i) node.children.push_back(ReadNode(in, depth + 1));
  return node;
}

void Put32(std::vector<std::uint8_t>& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

void WriteNode(std::vector<std::uint8_t>& out, const DesignedTreeNode& node) {
  const std::size_t length = node.text.size() > 255 ? 255 : node.text.size();
  Put32(out, static_cast<std::int32_t>(kFixedFields + 1 + length));
  Put32(out, node.image_index);
  Put32(out, node.selected_index);
  Put32(out, node.state_index);
  Put32(out, node.overlay_index);
  Put32(out, 0);  // the data word: a run-time pointer, never meaningful in a file
  Put32(out, static_cast<std::int32_t>(node.children.size()));
  out.push_back(static_cast<std::uint8_t>(length));
  out.insert(out.end(), node.text.begin(), node.text.begin() + static_cast<std::ptrdiff_t>(length));
  for (const DesignedTreeNode& child : node.children) WriteNode(out, child);
}

}  // namespace

std::vector<DesignedTreeNode> DecodeTreeNodeData(const std::vector<std::uint8_t>& data) {
  std::vector<DesignedTreeNode> nodes;
  if (data.empty()) return nodes;
  Reader in(data);
  const std::int32_t roots = in.int32("the node count");
  if (roots < 0) throw TreeNodeDataError("tree node data has a negative node count");
  for (std::int32_t i = 0; i < roots; ++i) nodes.push_back(ReadNode(in, 0));
  if (!in.at_end()) throw TreeNodeDataError("tree node data has bytes after its last node");
  return nodes;
}

std::vector<std::uint8_t> EncodeTreeNodeData(const std::vector<DesignedTreeNode>& nodes) {
  std::vector<std::uint8_t> out;
  Put32(out, static_cast<std::int32_t>(nodes.size()));
  for (const DesignedTreeNode& node : nodes) WriteNode(out, node);
  return out;
}

}  // namespace platform::ui::forms

// The designed nodes of a tree view, as a form file stores them in its binary property Items.NodeData (or the
// older Items.Data): a 32-bit count of top-level nodes, then each node depth first as a 32-bit record size and
// the record: image, selected-image, state-image and overlay indexes, a 32-bit data word and the child count
// (32-bit each), and the text as a short string (a length byte and Windows-1252 bytes), its children after it.
// Later writers put further 32-bit fields before the text, and Unicode ones UTF-16 text; the record size tells
// where the text begins, so those read too. The writer writes the plain form.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::ui::forms {

struct DesignedTreeNode {
  std::string text;  // Windows-1252
  std::int32_t image_index = -1, selected_index = -1, state_index = -1, overlay_index = -1;
  std::vector<DesignedTreeNode> children;
  bool operator==(const DesignedTreeNode&) const = default;
};

class TreeNodeDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws TreeNodeDataError naming what is wrong (truncated data, a record that holds no text, nesting deeper
// than 256 levels, bytes left over).
std::vector<DesignedTreeNode> DecodeTreeNodeData(const std::vector<std::uint8_t>& data);
std::vector<std::uint8_t> EncodeTreeNodeData(const std::vector<DesignedTreeNode>& nodes);

}  // namespace platform::ui::forms

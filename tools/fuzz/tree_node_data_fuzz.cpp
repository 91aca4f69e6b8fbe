// The designed nodes of a tree view (a form file's Items.NodeData). Input: the property's bytes. Promise: the
// data is read or refused with TreeNodeDataError, and nodes that are read are written in a form that reads back
// as the same nodes.
#include "platform/ui/forms/tree_node_data.h"
#include "tools/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::ui::forms;
  std::vector<DesignedTreeNode> nodes;
  try {
    nodes = DecodeTreeNodeData(std::vector<uint8_t>(data, data + size));
  } catch (const TreeNodeDataError&) {
    return 0;
  }
  std::vector<DesignedTreeNode> again;
  try {
    again = DecodeTreeNodeData(EncodeTreeNodeData(nodes));
  } catch (const TreeNodeDataError& e) {
    qelfuzz::Broken("the written nodes read", e.what());
  }
  QEL_FUZZ_CHECK(again == nodes, "the written nodes read back otherwise");
  return 0;
}

#include "platform/ui/forms/tree_node_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::ui::forms {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& b, std::int32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}

// One node written by hand as a form file holds it: size, four indexes, data word, child count, then the
// text after `extra` further 32-bit fields, as bytes or (wide) as UTF-16 units.
Bytes Node(const std::string& text, std::int32_t children, int extra = 0, bool wide = false) {
  Bytes record;
  for (std::int32_t v : {3, 4, -1, -1, 0, children}) Put(record, v);
  for (int i = 0; i < extra; ++i) Put(record, 7);
  record.push_back(static_cast<std::uint8_t>(text.size()));
  for (char c : text) {
    record.push_back(static_cast<std::uint8_t>(c));
    if (wide) record.push_back(0);
  }
  Bytes out;
  Put(out, static_cast<std::int32_t>(record.size()));
  out.insert(out.end(), record.begin(), record.end());
  return out;
}

Bytes Data(std::int32_t roots, std::initializer_list<Bytes> nodes) {
  Bytes out;
  Put(out, roots);
  for (const Bytes& n : nodes) out.insert(out.end(), n.begin(), n.end());
  return out;
}

TEST(TreeNodeData, ReadsTheNodesOfEachWriterDepthFirst) {
  const Bytes plain = Data(2, {Node("Application", 1), Node("Help files", 0), Node("Readme", 0)});
  const std::vector<DesignedTreeNode> nodes = DecodeTreeNodeData(plain);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].text, "Application");
  EXPECT_EQ(nodes[0].image_index, 3);
  EXPECT_EQ(nodes[0].selected_index, 4);
  ASSERT_EQ(nodes[0].children.size(), 1u);
  EXPECT_EQ(nodes[0].children[0].text, "Help files");
  EXPECT_EQ(nodes[1].text, "Readme");
  EXPECT_EQ(EncodeTreeNodeData(nodes), plain);  // the writer writes the plain form back byte for byte

  // Writers that put further fields before the text, or write it as UTF-16.
  EXPECT_EQ(DecodeTreeNodeData(Data(1, {Node("Later", 0, 2)}))[0].text, "Later");
  EXPECT_EQ(DecodeTreeNodeData(Data(1, {Node("Wide", 0, 1, true)}))[0].text, "Wide");
  EXPECT_TRUE(DecodeTreeNodeData({}).empty());
}

TEST(TreeNodeData, MalformedDataIsRefusedWithItsReason) {
  const Bytes good = Data(1, {Node("A", 0)});
  const std::pair<Bytes, const char*> cases[] = {
      {Bytes(good.begin(), good.end() - 1), "ends inside"},
      {Data(1, {Node("A", 1)}), "ends inside"},  // a child is promised but missing
      {Data(-1, {}), "negative node count"},
      {Data(1, {Node("A", -2)}), "negative child count"},
      {Data(0, {Node("A", 0)}), "bytes after"},
      {Data(1, {Bytes{4, 0, 0, 0, 1, 2, 3, 4}}), "too short"},
  };
  for (const auto& [data, reason] : cases) {
    try {
      DecodeTreeNodeData(data);
      ADD_FAILURE() << reason;
    } catch (const TreeNodeDataError& e) {
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  }
  // A chain nested deeper than any design is refused rather than followed to the end of the stack.
  Bytes deep;
  Put(deep, 1);
  for (int i = 0; i < 300; ++i) {
    const Bytes n = Node("n", 1);
    deep.insert(deep.end(), n.begin(), n.end());
  }
  EXPECT_THROW(DecodeTreeNodeData(deep), TreeNodeDataError);
}

}  // namespace
}  // namespace platform::ui::forms

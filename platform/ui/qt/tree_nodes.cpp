#include "platform/ui/qt/tree_nodes.h"

namespace platform::ui::qt {

TreeNodes::~TreeNodes() { notify(Change::Gone, nullptr); }

TreeNode& TreeNodes::add(TreeNode* parent, std::string text, int state, std::int64_t data) {
  auto node = std::make_unique<TreeNode>();
  node->text = std::move(text);
  node->state = state;
  node->data = data;
  node->parent = parent;
  TreeNode& ref = *node;
  (parent ? parent->children : roots_).push_back(std::move(node));
  notify(Change::Structure, &ref);
  return ref;
}

void TreeNodes::clear() {
  roots_.clear();
  selected_ = nullptr;
  notify(Change::Structure, nullptr);
}

std::vector<TreeNode*> TreeNodes::all() const {
  std::vector<TreeNode*> out;
  std::function<void(const std::vector<std::unique_ptr<TreeNode>>&)> walk = [&](const auto& list) {
    for (const auto& n : list) {
      out.push_back(n.get());
      walk(n->children);
    }
  };
  walk(roots_);
  return out;
}

void TreeNodes::select(TreeNode* node) {
  if (node == selected_) return;
  selected_ = node;
  notify(Change::Selection, node);
}

void TreeNodes::set_state(TreeNode& node, int state) {
  if (node.state == state) return;
  node.state = state;
  notify(Change::Node, &node);
}

void TreeNodes::set_image(TreeNode& node, int image) {
  if (node.image == image) return;
  node.image = image;
  notify(Change::Node, &node);
}

void TreeNodes::set_text(TreeNode& node, std::string text) {
  if (node.text == text) return;
  node.text = std::move(text);
  notify(Change::Node, &node);
}

void TreeNodes::set_expanded(TreeNode& node, bool expanded) {
  if (node.expanded == expanded) return;
  node.expanded = expanded;
  notify(Change::Node, &node);
}

void TreeNodes::expand_all() {
  for (TreeNode* n : all()) set_expanded(*n, true);
}

std::string TreeNodes::path(const TreeNode& node) {
  std::string p = node.text;
  for (const TreeNode* n = node.parent; n; n = n->parent) p = n->text + "\\" + p;
  return p;
}

int TreeNodes::add_observer(Observer o) {
  int id = next_++;
  observers_[id] = std::move(o);
  return id;
}

void TreeNodes::remove_observer(int id) { observers_.erase(id); }

void TreeNodes::notify(Change change, TreeNode* node) {
  auto copy = observers_;
  for (auto& [id, o] : copy) o(change, node);
}

}  // namespace platform::ui::qt

// The nodes of a tree view (the feature tree): text, check state, image, the caller's data, expansion, and the
// selected node. The class library keeps them in the control; here the dialog engine owns them beside the
// control model and the tree peer shows them. No Qt here.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui::qt {

struct TreeNode {
  std::string text;  // Windows-1252
  // The state image index as a tree view with check boxes uses it: -1 no check box, 1 unchecked, 2 checked,
  // 3 partly checked (shown as a tri-state box).
  int state = -1;
  int image = -1;
  std::int64_t data = -1;  // the caller's (the feature tree: the component index)
  bool expanded = false;
  TreeNode* parent = nullptr;
  std::vector<std::unique_ptr<TreeNode>> children;
};

class TreeNodes {
 public:
  // Gone: the nodes are being destroyed; observers must forget them.
  enum class Change { Structure, Node, Selection, Gone };
  using Observer = std::function<void(Change, TreeNode*)>;

  TreeNodes() = default;
  ~TreeNodes();
  TreeNodes(const TreeNodes&) = delete;
  TreeNodes& operator=(const TreeNodes&) = delete;

  TreeNode& add(TreeNode* parent, std::string text, int state = -1, std::int64_t data = -1);
  void clear();
  const std::vector<std::unique_ptr<TreeNode>>& roots() const { return roots_; }
  // Every node, depth first in display order.
  std::vector<TreeNode*> all() const;

  TreeNode* selected() const { return selected_; }
  void select(TreeNode* node);
  void set_state(TreeNode& node, int state);
  void set_image(TreeNode& node, int image);
  void set_text(TreeNode& node, std::string text);
  void set_expanded(TreeNode& node, bool expanded);
  void expand_all();

  // The node's texts from the root down, joined by "\" (the feature path).
  static std::string path(const TreeNode& node);

  int add_observer(Observer o);
  void remove_observer(int id);

 private:
  void notify(Change change, TreeNode* node);
  std::vector<std::unique_ptr<TreeNode>> roots_;
  TreeNode* selected_ = nullptr;
  std::map<int, Observer> observers_;
  int next_ = 1;
};

}  // namespace platform::ui::qt

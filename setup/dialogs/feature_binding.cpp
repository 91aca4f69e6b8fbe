#include "setup/dialogs/feature_binding.h"

#include "platform/text/ansi_case.h"
#include "setup/dialogs/dialog_conditions.h"
#include "setup/dialogs/pool_template.h"

namespace setup {

namespace pt = platform::text;
using platform::ui::forms::Component;

namespace {

void Collect(const std::vector<std::unique_ptr<FeatureNode>>& nodes, std::vector<FeatureNode*>& out) {
  for (const auto& n : nodes) {
    out.push_back(n.get());
    Collect(n->children, out);
  }
}

}  // namespace

FeatureNode& FeatureTree::Add(FeatureNode* parent, std::string text) {
  auto node = std::make_unique<FeatureNode>();
  node->text = std::move(text);
  node->parent = parent;
  auto& siblings = parent ? parent->children : roots_;
  siblings.push_back(std::move(node));
  return *siblings.back();
}

void FeatureTree::Clear() {
  selected_ = nullptr;
  roots_.clear();
}

std::vector<FeatureNode*> FeatureTree::All() const {
  std::vector<FeatureNode*> out;
  Collect(roots_, out);
  return out;
}

std::string FeatureTree::Path(const FeatureNode& node) {
  std::string path = node.text;
  for (const FeatureNode* p = node.parent; p; p = p->parent) path = p->text + "\\" + path;
  return path;
}

FeatureBinding::FeatureBinding(ComponentList& list, std::function<std::string(std::string_view)> translate)
    : list_(list), translate_(std::move(translate)) {}

FeatureList FeatureBinding::Hooks() {
  FeatureList hooks;
  hooks.fill_check_list = [this](Component& c) { FillCheckList(c); };
  hooks.read_check_list = [this](Component& c) { ReadCheckList(c); };
  hooks.fill_tree = [this](TPoolTemplate& form, Component& tree) { FillTree(form, tree); };
  hooks.popup = [this](TPoolTemplate& form, Component& tree, const FeatureMenu* menu) { Popup(form, tree, menu); };
  hooks.nodes = [this](const Component& tree) { return TreeOf(tree); };
  hooks.apply = [this](TPoolTemplate& form, Component& tree, FeatureNode& node, FeatureCommand command) {
    return Apply(form, tree, node, command);
  };
  return hooks;
}

FeatureTree* FeatureBinding::TreeOf(const Component& tree) {
  auto it = trees_.find(&tree);
  return it == trees_.end() ? nullptr : &it->second;
}

void FeatureBinding::FillTree(TPoolTemplate&, Component& tree) {
  FeatureTree& nodes = trees_[&tree];
  nodes.Clear();
  for (std::size_t i = 0; i < list_.Count(); ++i) {
    const std::string name = list_.NameAt(i);
    if (name == kPredefinedComponent || list_.IsComponentDeleted(name) || list_.IsComponentHiddenPath(name)) continue;
    FeatureNode* current = nullptr;
    std::size_t start = 0;
    while (true) {
      const std::size_t cut = name.find('\\', start);
      const std::string part = name.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
      FeatureNode* found = nullptr;
      if (!current) {
        // The first part matches a node anywhere in the tree, as the tree's own search does.
        for (FeatureNode* n : nodes.All())
          if (pt::AnsiSameText(n->text, part)) {
            found = n;
            break;
          }
      } else {
        for (const auto& child : current->children)
          if (pt::AnsiSameText(child->text, part)) {
            found = child.get();
            break;
          }
      }
      current = found ? found : &nodes.Add(current, part);
      if (cut == std::string::npos) break;
      start = cut + 1;
    }
    current->image = list_.FlagAt(i) ? 1 : 0;
    current->data = static_cast<std::int64_t>(i) + 1;
  }
  if (!nodes.Roots().empty()) nodes.Select(nodes.Roots().front().get());
  nodes.NotifyChanged();
}

void FeatureBinding::FillCheckList(Component& check_list) {
  std::vector<std::string> items;
  std::vector<bool> ticks;
  for (std::size_t i = 0; i < list_.Count(); ++i) {
    const std::string name = list_.NameAt(i);
    if (name == kPredefinedComponent || list_.IsComponentDeleted(name) || list_.IsComponentHidden(name) ||
        name.find('\\') != std::string::npos)
      continue;
    items.push_back(name);
    ticks.push_back(list_.FlagAt(i));
  }
  check_list.set_strings("Items", items);
  for (std::size_t k = 0; k < ticks.size(); ++k) check_list.set_item_checked(k, ticks[k]);
}

void FeatureBinding::ReadCheckList(Component& check_list) {
  const std::vector<std::string> items = check_list.strings("Items");
  for (std::size_t k = 0; k < items.size(); ++k) {
    const bool state = check_list.item_checked(k);
    const std::string prefix = pt::AnsiUpperCase(items[k]);
    for (std::size_t i = 0; i < list_.Count(); ++i) {
      // The item's component and those below it; a longer name (Docset for Docs) is another component.
      const std::string name = pt::AnsiUpperCase(list_.NameAt(i));
      if (name.rfind(prefix, 0) != 0 || (name.size() > prefix.size() && name[prefix.size()] != '\\')) continue;
      if (!list_.IsComponentChoiceLockedPath(list_.NameAt(i))) list_.SetComponentSelectedAt(i, state);
      if (items[k].find('\\') == std::string::npos) check_list.set_item_checked(k, list_.FlagAt(i));
    }
  }
}

bool FeatureBinding::Locked(const FeatureNode& node) const {
  if (node.data <= 0 || static_cast<std::size_t>(node.data) > list_.Count()) return false;
  return list_.IsComponentChoiceLockedPath(list_.NameAt(static_cast<std::size_t>(node.data - 1)));
}

void FeatureBinding::SetFeatureNodeState(FeatureNode& node, bool recurse, bool install) {
  if (node.data > 0 && static_cast<std::size_t>(node.data) <= list_.Count()) {
    list_.SetComponentSelectedAt(static_cast<std::size_t>(node.data - 1), install);
    node.image = install ? 1 : 0;
  }
  if (!recurse) return;
  for (const auto& child : node.children)
    if (!Locked(*child)) SetFeatureNodeState(*child, true, install);
}

bool FeatureBinding::Apply(TPoolTemplate& form, Component& tree, FeatureNode& node, FeatureCommand command) {
  if (node.data <= 0 || Locked(node)) return false;
  switch (command) {
    case FeatureCommand::InstallOnly:
    case FeatureCommand::InstallEntire:
      SetFeatureNodeState(node, command == FeatureCommand::InstallEntire, true);
      // A feature is installed only with its parents.
      for (FeatureNode* p = node.parent; p; p = p->parent) SetFeatureNodeState(*p, false, true);
      break;
    case FeatureCommand::DoNotInstall: SetFeatureNodeState(node, true, false); break;
  }
  if (FeatureTree* nodes = TreeOf(tree)) nodes->NotifyChanged();
  UpdateDialogInfoTexts(form);
  return true;
}

void FeatureBinding::Popup(TPoolTemplate& form, Component& tree, const FeatureMenu* menu) {
  if (!menu || !*menu) menu = &menu_;
  FeatureTree* nodes = TreeOf(tree);
  FeatureNode* node = nodes ? nodes->Selected() : nullptr;
  if (node && node->data > 0 && !Locked(*node) && *menu)
    if (const auto command = (*menu)(MenuCaptions())) Apply(form, tree, *node, *command);
  UpdateDialogInfoTexts(form);
  ApplyDialogConditions(form);
}

std::vector<std::string> FeatureBinding::MenuCaptions() const {
  std::vector<std::string> captions;
  for (std::string_view c : kFeatureMenuCaptions) captions.push_back(translate_ ? translate_(c) : std::string(c));
  return captions;
}

}  // namespace setup

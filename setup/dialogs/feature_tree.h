// The nodes of a feature tree as the dialog engine keeps them beside a Tag 1 tree view: each node's text, the
// component it stands for and whether that component will be installed. The screen shows them; the host form's
// handlers and the feature menu change them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace setup {

struct FeatureNode {
  std::string text;
  std::int64_t data = 0;  // index of the component in the component list + 1; 0: no component of its own
  int image = -1;         // 1 "will be installed", 0 "not installed", -1 no component
  FeatureNode* parent = nullptr;
  std::vector<std::unique_ptr<FeatureNode>> children;
};

class FeatureTree {
 public:
  FeatureNode& Add(FeatureNode* parent, std::string text);
  void Clear();
  const std::vector<std::unique_ptr<FeatureNode>>& Roots() const { return roots_; }
  // Every node, depth first in display order.
  std::vector<FeatureNode*> All() const;
  FeatureNode* Selected() const { return selected_; }
  void Select(FeatureNode* node) { selected_ = node; }
  // The texts from the root down to the node, joined by "\".
  static std::string Path(const FeatureNode& node);

  // Called after a fill or a change of images (the screen repaints); may be empty.
  std::function<void()> Changed;
  void NotifyChanged() const {
    if (Changed) Changed();
  }

 private:
  std::vector<std::unique_ptr<FeatureNode>> roots_;
  FeatureNode* selected_ = nullptr;
};

// The commands of the feature menu, in menu order.
enum class FeatureCommand { InstallOnly, InstallEntire, DoNotInstall };

// The built-in captions of the feature menu, in command order (language messages 113 to 115 translate them).
inline constexpr std::string_view kFeatureMenuCaptions[3] = {"Will be &installed on local hard drive",
                                                             "&Entire feature will be installed on local hard drive",
                                                             "Entire feature will be &unavailable"};

// Shows the feature menu and returns the chosen command; nullopt when it was dismissed. `captions` are the
// three item captions in command order.
using FeatureMenu = std::function<std::optional<FeatureCommand>(const std::vector<std::string>& captions)>;

}  // namespace setup

// Where the wizard's host forms appear: the screen side of the dialog display. The control model stays the
// truth; a screen shows forms, waits for input and holds what the model does not (HTML pages, focus, scroll
// positions). HeadlessDialogScreen shows nothing; the Qt screen (setup/dialogs/screen) puts forms on a display.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/forms/component.h"
#include "setup/dialogs/feature_tree.h"
#include "setup/dialogs/flash_frame.h"

namespace setup {

class TPoolTemplate;

class DialogScreen {
 public:
  virtual ~DialogScreen() = default;

  // True when a user can answer a modal display. False: a modal display answers Next at once, as a silent
  // run does, but the dialog is bound and its handlers run.
  virtual bool Interactive() const = 0;
  // Shows the form's window (its peer made on first use), activates and focuses it; the model's
  // WindowVisible follows.
  virtual void ShowForm(TPoolTemplate& form) = 0;
  virtual void HideForm(TPoolTemplate& form) = 0;
  // Hides the window of a handle when a form of this screen has it (a plain window hide, no close events).
  virtual void HideWindow(std::intptr_t handle) = 0;
  // Brings a window back to the front: show, raise, (with `restore`) out of the minimised state, activate.
  virtual void BringToFront(std::intptr_t /*handle*/, bool /*restore*/) {}
  // Waits for one event (input, a timer, a worker's call) and handles it; the thread sleeps while it waits.
  virtual void ProcessOne() = 0;
  // Handles what is pending now without waiting.
  virtual void PumpAll() = 0;
  // The screen's size in pixels (default: the machine profile's screen).
  virtual std::pair<int, int> ScreenSize() const;
  // Where the window of a shown form stands now (the user may have moved it); nullopt: as the model says.
  virtual std::optional<std::pair<int, int>> WindowPosition(const TPoolTemplate&) const { return std::nullopt; }
  // The form is about to be freed (or every form): its peer goes first.
  virtual void Forget(const TPoolTemplate& form) = 0;
  virtual void ForgetAll() = 0;

  // What the control model does not hold. Each default does nothing and answers "unknown".
  // HTML viewer content: UTF-8 HTML whose links resolve against `base_folder` (a Windows path), or a file.
  virtual void SetHtml(TPoolTemplate&, platform::ui::forms::Component&, const std::string& /*html*/,
                       const std::string& /*base_folder*/) {}
  virtual bool LoadHtmlFile(TPoolTemplate&, platform::ui::forms::Component&, const std::string& /*path*/) {
    return false;
  }
  // The Windows path of the page a viewer shows (empty when set from text) and its title (Windows-1252).
  virtual std::string HtmlFile(TPoolTemplate&, const platform::ui::forms::Component&) { return {}; }
  virtual std::string HtmlTitle(TPoolTemplate&, const platform::ui::forms::Component&) { return {}; }
  virtual void SetFocus(TPoolTemplate&, platform::ui::forms::Component&) {}
  // Whether the end of a memo's text is in view; nullopt when the screen cannot tell.
  virtual std::optional<bool> EndInView(TPoolTemplate&, const platform::ui::forms::Component&) {
    return std::nullopt;
  }
  // Average character width and line height of a control's font in pixels; nullopt: estimated from the font.
  virtual std::optional<std::pair<double, double>> FontMetrics(TPoolTemplate&,
                                                              const platform::ui::forms::Component&) {
    return std::nullopt;
  }
  // The selected node of a tree view as (text, path from the root joined by "\"); nullopt when none.
  virtual std::optional<std::pair<std::string, std::string>> SelectedTreeNode(TPoolTemplate&,
                                                                             const platform::ui::forms::Component&) {
    return std::nullopt;
  }
  // The title bar of the form's window draws neither its caption text nor its icon from now on.
  virtual void HideCaptionTextAndIcon(TPoolTemplate&) {}
  // The entry selected in a shell list (Windows path); empty when none.
  virtual std::string ShellListSelection(TPoolTemplate&, const platform::ui::forms::Component&) { return {}; }
  // The input a tree's handlers are running for: whether the mouse release hit the picture of the selected
  // node, and the virtual key of the key release (0 when unknown).
  virtual bool MouseUpOnSelectedNodeImage(TPoolTemplate&, const platform::ui::forms::Component&) { return false; }
  virtual int KeyUpKey(TPoolTemplate&, const platform::ui::forms::Component&) { return 0; }
  // The feature menu as this screen shows it for a tree, at the mouse cursor or (`at_cursor` false) at the
  // bottom-right corner of the selected node's text; empty: the feature binding's own.
  virtual FeatureMenu FeatureMenuOf(TPoolTemplate&, const platform::ui::forms::Component&, bool /*at_cursor*/) {
    return {};
  }
  // The Flash player of a frame; throws FlashClassNotRegistered when the screen has none (default).
  virtual std::unique_ptr<FlashPlayer> CreateFlashPlayer(TPoolTemplate&, platform::ui::forms::Component& frame) {
    return MachineFlashPlayers()(frame);
  }
};

// No window at all. Forms are "shown" in the model only (WindowVisible). A modal wait runs `step` once per
// event, which a test uses to press buttons; without a step the screen is not interactive.
class HeadlessDialogScreen : public DialogScreen {
 public:
  explicit HeadlessDialogScreen(std::function<void()> step = {}) : step_(std::move(step)) {}
  void SetStep(std::function<void()> step) { step_ = std::move(step); }

  bool Interactive() const override { return static_cast<bool>(step_); }
  void ShowForm(TPoolTemplate& form) override;
  void HideForm(TPoolTemplate& form) override;
  void HideWindow(std::intptr_t) override {}
  void BringToFront(std::intptr_t handle, bool restore) override {
    fronted_.push_back(std::to_string(handle) + (restore ? " restored" : ""));
  }
  // Every window brought to the front, "<handle>" or "<handle> restored".
  const std::vector<std::string>& FrontLog() const { return fronted_; }
  void ProcessOne() override;
  void PumpAll() override {}
  void Forget(const TPoolTemplate&) override {}
  void ForgetAll() override {}

  void SetFocus(TPoolTemplate&, platform::ui::forms::Component& c) override { focused_.push_back(c.name()); }

  // What the tree handlers read of the input that runs them next: a release on the selected node's picture (or
  // elsewhere), the key released.
  void SetTreeInput(bool on_selected_image, int key) {
    on_image_ = on_selected_image;
    key_ = key;
  }
  bool MouseUpOnSelectedNodeImage(TPoolTemplate&, const platform::ui::forms::Component&) override { return on_image_; }
  void HideCaptionTextAndIcon(TPoolTemplate& form) override;
  // Every form whose title bar was told to hide its caption text and icon, by its Hint.
  const std::vector<std::string>& CaptionsHidden() const { return captions_hidden_; }
  int KeyUpKey(TPoolTemplate&, const platform::ui::forms::Component&) override { return key_; }

  // Every form shown, by its Hint (design file name), in order; every control given the focus, by Name.
  const std::vector<std::string>& ShowLog() const { return shown_; }
  const std::vector<std::string>& FocusLog() const { return focused_; }

 private:
  std::vector<std::string> focused_;
  std::function<void()> step_;
  std::vector<std::string> shown_;
  std::vector<std::string> fronted_;
  std::vector<std::string> captions_hidden_;
  bool on_image_ = false;
  int key_ = 0;
};

}  // namespace setup

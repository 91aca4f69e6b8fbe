// The dialog screen over the Qt peers: every host form gets a QtFormView the first time it is shown, whose
// close requests, links, meta refreshes and scroll-to-end events go to the host form's handlers. Modal waits
// run one event at a time through the Qt event loop that serves the dispatcher.
#pragma once

#include <map>
#include <memory>

#include "platform/ui/qt/event_loop.h"
#include "platform/ui/qt/form_view.h"
#include "setup/dialogs/dialog_screen.h"
#include "setup/dialogs/screen/feature_tree_peer.h"

class QWidget;

namespace setup {

class HostForm;

class QtDialogScreen : public DialogScreen {
 public:
  // Needs the process's QApplication. `loop` serves the dispatcher (may be null: Qt's own events only).
  QtDialogScreen(HostForm& host, platform::ui::qt::QtEventLoop* loop);
  // The same, owning the loop.
  QtDialogScreen(HostForm& host, std::unique_ptr<platform::ui::qt::QtEventLoop> loop);
  ~QtDialogScreen() override;

  bool Interactive() const override { return true; }
  void ShowForm(TPoolTemplate& form) override;
  void HideForm(TPoolTemplate& form) override;
  void HideWindow(std::intptr_t handle) override;
  void BringToFront(std::intptr_t handle, bool restore) override;
  void ProcessOne() override;
  void PumpAll() override;
  // Handles what is ready without waiting (Qt's events, then one dispatcher event); true when anything ran.
  bool PumpOne();
  // One step of a wait for a worker: Qt's events and the dispatcher's (silent: synchronized calls only). False
  // (nothing done) without a loop that serves the dispatcher.
  bool WaitForWorkerStep(const platform::ui::Worker* worker, bool silent);
  std::pair<int, int> ScreenSize() const override;
  std::optional<std::pair<int, int>> WindowPosition(const TPoolTemplate& form) const override;
  void Forget(const TPoolTemplate& form) override;
  void ForgetAll() override;

  void SetHtml(TPoolTemplate& form, platform::ui::forms::Component& viewer, const std::string& html,
               const std::string& base_folder) override;
  bool LoadHtmlFile(TPoolTemplate& form, platform::ui::forms::Component& viewer, const std::string& path) override;
  std::string HtmlFile(TPoolTemplate& form, const platform::ui::forms::Component& viewer) override;
  std::string HtmlTitle(TPoolTemplate& form, const platform::ui::forms::Component& viewer) override;
  void SetFocus(TPoolTemplate& form, platform::ui::forms::Component& c) override;
  std::optional<bool> EndInView(TPoolTemplate& form, const platform::ui::forms::Component& memo) override;
  std::optional<std::pair<double, double>> FontMetrics(TPoolTemplate& form,
                                                      const platform::ui::forms::Component& c) override;
  std::string ShellListSelection(TPoolTemplate& form, const platform::ui::forms::Component& list) override;
  void HideCaptionTextAndIcon(TPoolTemplate& form) override;
  bool MouseUpOnSelectedNodeImage(TPoolTemplate& form, const platform::ui::forms::Component& tree) override;
  int KeyUpKey(TPoolTemplate& form, const platform::ui::forms::Component& c) override;
  FeatureMenu FeatureMenuOf(TPoolTemplate& form, const platform::ui::forms::Component& tree, bool at_cursor) override;
  std::optional<std::pair<std::string, std::string>> SelectedTreeNode(
      TPoolTemplate& form, const platform::ui::forms::Component& tree) override;
  // The platform's Flash control in the frame's panel (qt_flash_player.cpp).
  std::unique_ptr<FlashPlayer> CreateFlashPlayer(TPoolTemplate& form, platform::ui::forms::Component& frame) override;

  // The view of a form (made when missing); its window, for owners of boxes and screenshots.
  platform::ui::qt::QtFormView& View(TPoolTemplate& form);
  // The screen side of a form's filled feature tree; null when the tree has none on screen.
  FeatureTreePeer* FeaturePeer(const platform::ui::forms::Component& tree);
  // The window of a form's handle, or null.
  QWidget* WindowOf(std::intptr_t handle) const;

 private:
  void RethrowHandlerErrors();
  void EnableFolderAutoComplete(TPoolTemplate& form, platform::ui::qt::QtFormView& view);
  void AttachFeatureTrees(TPoolTemplate& form, platform::ui::qt::QtFormView& view);

  HostForm& host_;
  std::unique_ptr<platform::ui::qt::QtEventLoop> owned_loop_;
  platform::ui::qt::QtEventLoop* loop_;
  std::map<const TPoolTemplate*, std::unique_ptr<platform::ui::qt::QtFormView>> views_;
  std::map<const platform::ui::forms::Component*, std::string> pages_;  // viewer -> Windows path of its page
  std::map<const platform::ui::forms::Component*, std::unique_ptr<FeatureTreePeer>> feature_peers_;  // by tree
};

}  // namespace setup

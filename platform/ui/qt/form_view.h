// The screen side of a loaded form: builds a Qt widget for every control of the control model, keeps widgets
// and model in step both ways, and shows the form modally or not.
//
// Model -> screen: every run-time property change of a component (its observers) updates its widget at once.
// Screen -> model: user input writes the property (Text, Checked, ItemIndex, Lines, Position, Path ...) and then
// fires the component's event (OnChange, OnClick, OnClickCheck ...), as the class library does for user input.
// Programmatic model changes never fire events: the caller fires them where the class library would.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/forms/component.h"
#include "platform/ui/qt/tree_nodes.h"

class QWidget;

namespace platform::ui::qt {

class QtEventLoop;

class QtFormView {
 public:
  // Builds the widgets of `form` (a TForm component and the controls it owns); needs a QApplication. The model
  // must outlive the view.
  explicit QtFormView(forms::Component& form, QWidget* parent = nullptr);
  ~QtFormView();
  QtFormView(const QtFormView&) = delete;
  QtFormView& operator=(const QtFormView&) = delete;

  forms::Component& form() const { return form_; }
  QWidget* window() const;
  // The widget of a component by Name (the form's own name gives the window); nullptr for non-visual components.
  QWidget* widget(std::string_view name) const;
  QWidget* widget(const forms::Component& c) const;
  forms::Component* component(const QWidget* w) const;
  // Creates widgets for components added to the form after the view was built (a separator shape the binding
  // adds, for instance); components that have one already are left alone.
  void addNewComponents();

  // Non-modal display: shows and activates the window and fires OnShow; hide() hides it (allowed always).
  void show();
  void hide();
  bool visible() const;
  // Modal display: the window is shown application-modal and `loop` is pumped one event at a time until `done`
  // answers true (no `done`: until a button with a ModalResult is clicked); then the window is hidden. Without a
  // loop, Qt's own event processing waits instead.
  void showModal(QtEventLoop* loop, const std::function<bool()>& done = {});
  // The ModalResult of the button that ended the last modal display (0: none).
  int modalResult() const;

  // The window as it looks now (rendered even when it is hidden); save as PNG. False when it cannot be written.
  QImage grab() const;
  bool saveScreenshot(const std::filesystem::path& png) const;

  void setFocus(const forms::Component& c);
  forms::Component* focused() const;

  // The dialog engine's hooks.
  // Asked when the user (or the window manager) asks to close the window; no hook: closing hides it.
  void setCloseQuery(std::function<bool()> can_close);
  // Which points of the client area (x, y in pixels) count as the caption: a left press there on the form or a
  // windowless control (label, image, shape, bevel) moves the window instead of reaching the control.
  void setCaptionHitTest(std::function<bool(int x, int y)> is_caption);
  // The user minimised the window (the title bar's button, the window manager's menu).
  void setMinimizeHandler(std::function<void()> minimized);
  // The title bar draws neither the caption text nor the icon (the window manager gets an empty title and a
  // blank icon); the form's Caption stays as it is.
  void hideCaptionTextAndIcon();
  bool captionTextAndIconHidden() const;
  // Whether the title bar offers the close box (and the design's BorderIcons allow it); a refused close also
  // brings the window back to the front.
  void setClosable(bool closable);
  // A link clicked in an HTML viewer; answer true when handled. Unhandled links to local HTML files load in
  // the viewer itself; nothing else is opened by the view.
  void setLinkHandler(std::function<bool(forms::Component& viewer, const std::string& link)> handler);
  // A page with <meta http-equiv="refresh" content="N; url=U"> was loaded.
  void setMetaRefreshHandler(std::function<void(forms::Component& viewer, int seconds, const std::string& url)> h);
  // The user scrolled a read-only memo or rich edit so that its end is in view.
  void setScrolledToEndHandler(std::function<void(forms::Component& memo)> handler);
  // Whether the end of a memo's or rich edit's text is in view now (true when it needs no scrolling).
  bool endInView(const forms::Component& memo) const;

  // HTML viewer content (the model holds none): UTF-8 HTML with links resolved against `base` (a folder).
  void setHtml(forms::Component& viewer, std::string_view html, const std::filesystem::path& base = {});
  bool loadHtmlFile(forms::Component& viewer, const std::filesystem::path& file);
  std::filesystem::path htmlFile(const forms::Component& viewer) const;  // empty when set from text
  std::string htmlTitle(const forms::Component& viewer) const;           // UTF-8

  // Tree view nodes (the engine owns them; nullptr detaches). User selection and check changes update the nodes
  // and fire OnChange (selection) and OnClick (check box).
  void setTreeNodes(forms::Component& tree, TreeNodes* nodes);
  // The pictures of a tree's image list: each node shows the image its `image` index names (none: no picture).
  void setTreeImages(forms::Component& tree, std::vector<QPixmap> images);
  // The node whose picture lies under a point of the tree (its viewport's coordinates), else nullptr.
  const TreeNode* treeNodeImageAt(const forms::Component& tree, QPoint at) const;
  // The bottom-right corner of the selected node's text on the screen; nullopt when none is selected.
  std::optional<QPoint> selectedTreeNodeCorner(const forms::Component& tree) const;
  // The last mouse release on a control (where, in the coordinates of the widget under the mouse: a scroll
  // area's viewport) and the virtual key of the last key release (VK_APPS 93 for the context-menu key, VK codes
  // for letters, digits, Enter, Escape, Space; 0 for other keys); nullopt / 0 before any.
  std::optional<QPoint> lastMouseUp(const forms::Component& c) const;
  int lastKeyUp(const forms::Component& c) const;
  // The entry selected in a shell list (Windows path), empty when none.
  // The selected node of a tree view as (text, path from the root joined by "\"): of the engine's nodes, else of
  // the design's own; nullopt when none is selected.
  std::optional<std::pair<std::string, std::string>> selectedTreeNode(const forms::Component& tree) const;
  std::string shellListSelection(const forms::Component& list) const;

  // An exception thrown by an event handler that user input ran is kept (Qt's event handlers must not
  // throw) and rethrown here, and by showModal; nothing happens when there is none.
  void rethrowHandlerError();

  struct Impl;

 private:
  forms::Component& form_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ui::qt

#include "setup/dialogs/screen/qt_dialog_screen.h"

#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>
#include <QFontMetricsF>
#include <QScreen>
#include <QWidget>

#include "platform/machine/windows_path.h"
#include "platform/ui/qt/qt_convert.h"
#include "platform/ui/qt/shell_folders.h"
#include "setup/dialogs/host_form.h"
#include "setup/dialogs/pool_template.h"

namespace setup {

namespace qt = platform::ui::qt;
using platform::ui::forms::Component;

QtDialogScreen::QtDialogScreen(HostForm& host, qt::QtEventLoop* loop) : host_(host), loop_(loop) {}

QtDialogScreen::QtDialogScreen(HostForm& host, std::unique_ptr<qt::QtEventLoop> loop)
    : host_(host), owned_loop_(std::move(loop)), loop_(owned_loop_.get()) {}

QtDialogScreen::~QtDialogScreen() { ForgetAll(); }

qt::QtFormView& QtDialogScreen::View(TPoolTemplate& form) {
  auto& view = views_[&form];
  if (!view) {
    view = std::make_unique<qt::QtFormView>(form.Form());
    TPoolTemplate* f = &form;
    view->setCloseQuery([this, f] { return host_.FormCloseQuery(*f); });
    view->setLinkHandler([this, f](Component& viewer, const std::string& link) {
      return host_.HotSpotClick(*f, viewer, link);  // the view gives Windows-1252 text
    });
    view->setMetaRefreshHandler([this, f](Component& viewer, int seconds, const std::string& url) {
      host_.MetaRefresh(*f, viewer, seconds, url);
    });
    view->setScrolledToEndHandler([this, f](Component& memo) { host_.ScrolledToEnd(*f, memo); });
    view->setCaptionHitTest([this, f](int x, int y) { return host_.IsGlassCaption(*f, x, y); });
    view->setMinimizeHandler([this, f] { host_.Minimized(*f); });
    EnableFolderAutoComplete(form, *view);
  }
  return *view;
}

// Target-folder edits (Tag 2), and live-bound edits (Tag 100) whose Hint names a component of the form, complete
// folder names of the machine as the user types.
void QtDialogScreen::EnableFolderAutoComplete(TPoolTemplate& form, qt::QtFormView& view) {
  for (Component* c : form.Components()) {
    if (!c->is("TEdit")) continue;
    const std::int64_t tag = c->tag();
    if (tag != 2 && !(tag == 100 && form.FindComponent(c->hint()))) continue;
    auto* edit = qobject_cast<QLineEdit*>(view.widget(*c));
    if (!edit) continue;
    auto* model = new QStringListModel(edit);
    auto* completer = new QCompleter(model, edit);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    edit->setCompleter(completer);
    QObject::connect(edit, &QLineEdit::textEdited, edit, [model](const QString& text) {
      const std::string typed = qt::ToAnsi(text);
      const std::size_t cut = typed.rfind('\\');
      if (cut == std::string::npos) return;
      const std::string folder = typed.substr(0, cut + 1);
      QStringList folders;
      for (const qt::ShellEntry& entry : qt::FolderEntries(folder))
        if (entry.folder) folders << qt::FromAnsi(folder + entry.name + "\\");
      if (folders != model->stringList()) model->setStringList(folders);
    });
    QObject::connect(completer, qOverload<const QString&>(&QCompleter::activated), edit,
                     [c](const QString& chosen) {
                       c->set("Text", qt::ToAnsi(chosen));
                       c->fire("OnChange");
                     });
  }
}

QWidget* QtDialogScreen::WindowOf(std::intptr_t handle) const {
  if (handle == 0) return nullptr;
  for (const auto& [form, view] : views_)
    if (const_cast<TPoolTemplate*>(form)->Handle() == handle) return view->window();
  return nullptr;
}

// Tag 1 tree views whose nodes the feature list filled get their screen side (once per tree).
void QtDialogScreen::AttachFeatureTrees(TPoolTemplate& form, qt::QtFormView& view) {
  const auto& nodes = host_.Options().features.nodes;
  if (!nodes) return;
  for (Component* c : form.Components()) {
    if (!c->is("TTreeView") || c->tag() != 1 || feature_peers_.count(c)) continue;
    if (FeatureTree* features = nodes(*c))
      feature_peers_[c] = std::make_unique<FeatureTreePeer>(host_, form, *c, *features, view);
  }
}

FeatureTreePeer* QtDialogScreen::FeaturePeer(const Component& tree) {
  auto it = feature_peers_.find(&tree);
  return it == feature_peers_.end() ? nullptr : it->second.get();
}

void QtDialogScreen::ShowForm(TPoolTemplate& form) {
  qt::QtFormView& view = View(form);
  AttachFeatureTrees(form, view);
  Component& f = form.Form();
  view.window()->move(static_cast<int>(f.integer("Left")), static_cast<int>(f.integer("Top")));
  view.setClosable(host_.FormCloseQuery(form));
  form.SetWindowVisible(true);
  view.show();
  RethrowHandlerErrors();
}

void QtDialogScreen::HideForm(TPoolTemplate& form) {
  form.SetWindowVisible(false);
  auto it = views_.find(&form);
  if (it != views_.end()) it->second->hide();
}

void QtDialogScreen::HideWindow(std::intptr_t handle) {
  if (QWidget* w = WindowOf(handle)) w->hide();
}

void QtDialogScreen::BringToFront(std::intptr_t handle, bool restore) {
  QWidget* w = WindowOf(handle);
  if (w == nullptr) return;
  w->show();
  w->raise();
  if (restore) w->showNormal();
  w->activateWindow();
}

void QtDialogScreen::RethrowHandlerErrors() {
  for (auto& [form, view] : views_) view->rethrowHandlerError();
}

void QtDialogScreen::ProcessOne() {
  if (loop_) loop_->processOne();
  else QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  RethrowHandlerErrors();
}

bool QtDialogScreen::PumpOne() {
  const bool ran = loop_ ? loop_->pumpOne() : (QApplication::processEvents(), false);
  RethrowHandlerErrors();
  return ran;
}

bool QtDialogScreen::WaitForWorkerStep(const platform::ui::Worker* worker, bool silent) {
  if (!loop_) return false;
  loop_->waitForWorkerStep(worker, silent);
  RethrowHandlerErrors();
  return true;
}

void QtDialogScreen::PumpAll() {
  // What is pending now, a bounded number of rounds so a busy timer cannot hold the caller.
  for (int i = 0; i < 64; ++i) {
    const bool more = loop_ ? loop_->pumpOne() : (QApplication::processEvents(), false);
    if (!more) break;
  }
  RethrowHandlerErrors();
}

std::pair<int, int> QtDialogScreen::ScreenSize() const {
  if (QScreen* s = QGuiApplication::primaryScreen()) return {s->size().width(), s->size().height()};
  return DialogScreen::ScreenSize();
}

std::optional<std::pair<int, int>> QtDialogScreen::WindowPosition(const TPoolTemplate& form) const {
  auto it = views_.find(&form);
  if (it == views_.end() || !it->second->visible()) return std::nullopt;
  const QPoint at = it->second->window()->pos();
  return std::make_pair(at.x(), at.y());
}

void QtDialogScreen::Forget(const TPoolTemplate& form) {
  auto it = views_.find(&form);
  if (it == views_.end()) return;
  for (auto p = pages_.begin(); p != pages_.end();) {
    if (p->first->owner() == &const_cast<TPoolTemplate&>(form).Form()) p = pages_.erase(p);
    else ++p;
  }
  for (auto p = feature_peers_.begin(); p != feature_peers_.end();) {
    if (p->first->owner() == &const_cast<TPoolTemplate&>(form).Form()) p = feature_peers_.erase(p);
    else ++p;
  }
  views_.erase(it);
}

void QtDialogScreen::ForgetAll() {
  pages_.clear();
  feature_peers_.clear();
  views_.clear();
}

void QtDialogScreen::SetHtml(TPoolTemplate& form, Component& viewer, const std::string& html,
                             const std::string& base_folder) {
  std::filesystem::path base;
  if (auto host = platform::machine::resolveWindowsPath(base_folder)) base = *host;
  View(form).setHtml(viewer, qt::FromAnsi(html).toStdString(), base);
  pages_.erase(&viewer);
}

bool QtDialogScreen::LoadHtmlFile(TPoolTemplate& form, Component& viewer, const std::string& path) {
  auto host = platform::machine::resolveWindowsPath(path);
  if (!host) return false;
  // The page's own events (a meta refresh) run while it loads and ask which page the viewer shows.
  auto before = pages_.find(&viewer);
  const std::optional<std::string> previous =
      before == pages_.end() ? std::nullopt : std::optional<std::string>(before->second);
  pages_[&viewer] = path;
  if (View(form).loadHtmlFile(viewer, *host)) return true;
  if (previous) pages_[&viewer] = *previous;  // the viewer still shows the page it showed
  else pages_.erase(&viewer);
  return false;
}

std::string QtDialogScreen::HtmlFile(TPoolTemplate& form, const Component& viewer) {
  // The page the viewer shows now: the one loaded through here in its own spelling, else the local page a link
  // took it to, as a Windows path.
  auto it = pages_.find(&viewer);
  auto view = views_.find(&form);
  const std::filesystem::path shown = view == views_.end() ? std::filesystem::path() : view->second->htmlFile(viewer);
  if (it != pages_.end()) {
    const auto host = platform::machine::resolveWindowsPath(it->second);
    if (shown.empty() || (host && *host == shown)) return it->second;
  }
  if (shown.empty()) return {};
  return platform::machine::currentFileNamespace()->windowsPathOf(shown).value_or(std::string());
}

std::string QtDialogScreen::HtmlTitle(TPoolTemplate& form, const Component& viewer) {
  return qt::ToAnsi(QString::fromStdString(View(form).htmlTitle(viewer)));
}

void QtDialogScreen::SetFocus(TPoolTemplate& form, Component& c) { View(form).setFocus(c); }

std::optional<bool> QtDialogScreen::EndInView(TPoolTemplate& form, const Component& memo) {
  auto it = views_.find(&form);
  if (it == views_.end() || !it->second->visible()) return std::nullopt;
  return it->second->endInView(memo);
}

std::optional<std::pair<double, double>> QtDialogScreen::FontMetrics(TPoolTemplate&, const Component& c) {
  static const QString sample = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  QFontMetricsF metrics(qt::ToQFont(c));
  return std::make_pair(metrics.horizontalAdvance(sample) / 62.0, metrics.height());
}

std::string QtDialogScreen::ShellListSelection(TPoolTemplate& form, const Component& list) {
  return View(form).shellListSelection(list);
}

void QtDialogScreen::HideCaptionTextAndIcon(TPoolTemplate& form) { View(form).hideCaptionTextAndIcon(); }

bool QtDialogScreen::MouseUpOnSelectedNodeImage(TPoolTemplate&, const Component& tree) {
  const FeatureTreePeer* peer = FeaturePeer(tree);
  return peer && peer->LastMouseUpOnSelectedImage();
}

int QtDialogScreen::KeyUpKey(TPoolTemplate& form, const Component& c) { return View(form).lastKeyUp(c); }

FeatureMenu QtDialogScreen::FeatureMenuOf(TPoolTemplate&, const Component& tree, bool at_cursor) {
  FeatureTreePeer* peer = FeaturePeer(tree);
  return peer ? peer->Menu(at_cursor) : FeatureMenu();
}

std::optional<std::pair<std::string, std::string>> QtDialogScreen::SelectedTreeNode(TPoolTemplate& form,
                                                                                  const Component& tree) {
  return View(form).selectedTreeNode(tree);
}

}  // namespace setup

// The HTML viewer on screen: pages, links and meta refresh.
#include "platform/ui/qt/form_view_impl.h"

namespace platform::ui::qt {

using forms::Component;

QWidget* QtFormView::Impl::createHtml([[maybe_unused]] Component& c, Kind k, [[maybe_unused]] Peer* raw,
                                      QWidget* parent) {
  QWidget* w = nullptr;
  switch (k) {
    case Kind::Html: {
      auto* b = new QTextBrowser(parent);
      b->setOpenLinks(false);
      b->setOpenExternalLinks(false);
      QObject::connect(b, &QTextBrowser::anchorClicked, b, [this, raw](const QUrl& url) { linkClicked(*raw, url); });
      w = b;
      break;
    }
    default: break;
  }
  return w;
}

void QtFormView::Impl::linkClicked(Peer& p, const QUrl& url) {
  std::string link = ToAnsi(url.toString());
  p.lastLink = link;
  bool handled = false;
  if (linkHandler) {
    try {
      handled = linkHandler(*p.c, link);
    } catch (...) {
      if (!error) error = std::current_exception();
      return;
    }
  }
  if (handled) return;
  fire(p, "OnHotSpotClick");
  // Left to the viewer: a local page (relative, or file:) is shown in the viewer itself.
  if (!url.scheme().isEmpty() && url.scheme() != QStringLiteral("file")) return;
  QString local = url.isLocalFile() ? url.toLocalFile() : url.path();
  if (local.isEmpty()) return;
  std::filesystem::path file(local.toStdString());
  if (file.is_relative() && !p.htmlFile.empty()) file = p.htmlFile.parent_path() / file;
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec)) loadHtml(p, file);
}

bool QtFormView::Impl::loadHtml(Peer& p, const std::filesystem::path& file) {
  QFile f(QString::fromStdString(file.string()));
  if (!f.open(QIODevice::ReadOnly)) return false;
  QByteArray bytes = f.readAll();
  QString html = QString::fromUtf8(bytes);
  if (html.contains(QChar::ReplacementCharacter)) html = FromAnsi(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  p.htmlFile = file;
  showHtml(p, html, file.parent_path());
  return true;
}

void QtFormView::Impl::showHtml(Peer& p, const QString& html, const std::filesystem::path& base) {
  auto* b = static_cast<QTextBrowser*>(p.w);
  if (!base.empty())
    b->document()->setBaseUrl(QUrl::fromLocalFile(QString::fromStdString((base / "").string())));
  b->setSearchPaths(base.empty() ? QStringList() : QStringList(QString::fromStdString(base.string())));
  b->setHtml(html);
  static const QRegularExpression kRefresh(
      QStringLiteral("<meta[^>]+http-equiv\\s*=\\s*[\"']?refresh[\"']?[^>]*content\\s*=\\s*[\"']\\s*(\\d+)\\s*(?:;\\s*url\\s*=\\s*([^\"']*))?"),
      QRegularExpression::CaseInsensitiveOption);
  auto m = kRefresh.match(html);
  if (m.hasMatch() && metaHandler) {
    try {
      metaHandler(*p.c, m.captured(1).toInt(), ToAnsi(m.captured(2).trimmed()));
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
}

void QtFormView::setHtml(Component& viewer, std::string_view html, const std::filesystem::path& base) {
  Peer& p = impl_->require(viewer, {Kind::Html});
  p.htmlFile.clear();
  impl_->showHtml(p, QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())), base);
}

bool QtFormView::loadHtmlFile(Component& viewer, const std::filesystem::path& file) {
  return impl_->loadHtml(impl_->require(viewer, {Kind::Html}), file);
}

std::filesystem::path QtFormView::htmlFile(const Component& viewer) const {
  return impl_->require(viewer, {Kind::Html}).htmlFile;
}

std::string QtFormView::htmlTitle(const Component& viewer) const {
  Peer& p = impl_->require(viewer, {Kind::Html});
  return static_cast<QTextBrowser*>(p.w)->documentTitle().toStdString();
}

}  // namespace platform::ui::qt

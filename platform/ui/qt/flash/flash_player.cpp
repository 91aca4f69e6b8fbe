// The Flash control: Ruffle, the Flash player compiled to WebAssembly, running in a web engine view. The view
// loads nothing from the network: its page, the player's files (installed by tools/install-deps) and the movie
// come from the "qelflash" scheme served here, and every other request is refused.
#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "platform/ui/qt/flash/movie_ending.h"
#include "platform/ui/qt/flash_control.h"

namespace platform::ui::qt::flash {

namespace {

constexpr char kScheme[] = "qelflash";
// How long a load may take: the first one starts the web engine and compiles the player, which can take more
// than twenty seconds on a slow or loaded machine. The limit only bounds a player that hangs.
constexpr std::chrono::seconds kLoadTimeout{60};

std::filesystem::path PlayerFolder() {
  const char* folder = std::getenv("QEL_RUFFLE_DIR");
  return folder && *folder ? std::filesystem::path(folder) : std::filesystem::path(QEL_RUFFLE_DIR);
}

// The host page: a fetch that reads our scheme (this engine's fetch knows only network schemes; its
// XMLHttpRequest reads ours), the player set up to play at once without its splash, overlays, menu or any
// network, and the title telling us the state: "loading", "loaded" or "failed: <why>".
constexpr char kPage[] = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>loading</title>
<style>html,body{margin:0;width:100%;height:100%;overflow:hidden;background:transparent}
ruffle-player{display:block;width:100%;height:100%}</style>
<script>
(function () {
  const network = window.fetch.bind(window);
  window.fetch = function (input, init) {
    const url = input instanceof Request ? input.url : String(input);
    if (!url.startsWith("qelflash:")) return network(input, init);
    return new Promise(function (resolve, reject) {
      const x = new XMLHttpRequest();
      x.open("GET", url);
      x.responseType = "arraybuffer";
      x.onload = function () {
        resolve(new Response(x.response, {status: x.status || 200,
          headers: {"Content-Type": x.getResponseHeader("Content-Type") || "application/octet-stream"}}));
      };
      x.onerror = function () { reject(new TypeError("cannot read " + url)); };
      x.send();
    });
  };
})();
window.RufflePlayer = {config: {
  publicPath: location.href.replace(/[^/]*$/, "") + "ruffle/", polyfills: false, autoplay: "on", unmuteOverlay: "hidden",
  splashScreen: false, letterbox: "off", contextMenu: "off", allowNetworking: "none", openUrlMode: "deny",
  upgradeToHttps: false, warnOnUnsupportedContent: false, showSwfDownload: false, logLevel: "error"}};
document.addEventListener("pointerdown", function (e) {
  console.log("left button down at " + e.clientX + "," + e.clientY + (e.buttons & 1 ? ", held" : ""));
}, true);
// A left-button-down at the player's 0,0 with the button held, to whatever the player has there.
function qelPress() {
  if (!qelPlayer) return;
  const root = qelPlayer.shadowRoot;
  const target = (root && root.elementFromPoint(0, 0)) || qelPlayer;
  const down = {bubbles: true, cancelable: true, composed: true, clientX: 0, clientY: 0, button: 0, buttons: 1,
                pointerId: 1, pointerType: "mouse", isPrimary: true};
  target.dispatchEvent(new PointerEvent("pointerdown", down));
  target.dispatchEvent(new MouseEvent("mousedown", down));
}
let qelPlayer = null;
let qelLoads = 0;
function qelLoad() {
  const load = ++qelLoads;
  if (qelPlayer) qelPlayer.remove();
  qelPlayer = window.RufflePlayer.newest().createPlayer();
  document.body.appendChild(qelPlayer);
  document.title = "loading";
  qelPlayer.addEventListener("loadeddata", function () { if (load === qelLoads) document.title = "loaded"; });
  const failed = function (why) { if (load === qelLoads) document.title = "failed: " + why; };
  qelPlayer.ruffle().load({url: location.href.replace(/[^/]*$/, "") + "movie.swf?" + load}).catch(failed);
  // A movie the player cannot run ends in its error panel.
  const watch = setInterval(function () {
    if (load !== qelLoads || document.title !== "loading") return clearInterval(watch);
    if (qelPlayer.shadowRoot && qelPlayer.shadowRoot.getElementById("panic")) failed("the player gave up");
  }, 50);
}
</script>
<script src="qelflash://player/ruffle/ruffle.js"></script>
</head><body></body></html>
)html";

// Serves the page, the player's files and each control's movie (by host: qelflash://<control>/movie.swf).
class SchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  void setMovie(const QString& host, QByteArray bytes) { movies_[host] = std::move(bytes); }
  void forget(const QString& host) { movies_.erase(host); }

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QUrl url = job->requestUrl();
    const QString path = url.path();
    QByteArray data;
    QByteArray type = "application/octet-stream";
    if (path == "/index.html") {
      data = kPage;
      type = "text/html";
    } else if (path == "/movie.swf") {
      const auto movie = movies_.find(url.host());
      if (movie == movies_.end()) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      data = movie->second;
      type = "application/x-shockwave-flash";
    } else if (path.startsWith("/ruffle/")) {
      // Only the player's own files: one plain name in its folder.
      const QString name = path.mid(8);
      if (name.isEmpty() || name.contains('/') || name.startsWith('.'))
        return job->fail(QWebEngineUrlRequestJob::UrlInvalid);
      QFile file(QString::fromStdString((PlayerFolder() / name.toStdString()).string()));
      if (!file.open(QIODevice::ReadOnly)) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      data = file.readAll();
      if (name.endsWith(".wasm")) type = "application/wasm";
      else if (name.endsWith(".js")) type = "text/javascript";
    } else {
      return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    job->reply(type, buffer);
  }

 private:
  std::map<QString, QByteArray> movies_;
};

// Nothing leaves the machine: only our scheme and the page's own data and blob addresses are served.
class LocalOnly : public QWebEngineUrlRequestInterceptor {
 public:
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QString scheme = info.requestUrl().scheme();
    if (scheme != kScheme && scheme != "data" && scheme != "blob") info.block(true);
  }
};

// The page's console goes to stderr when QEL_FLASH_LOG is set, for finding out why a movie does not play.
class Page : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                const QString& source) override {
    static const bool wanted = std::getenv("QEL_FLASH_LOG") != nullptr;
    if (wanted) std::fprintf(stderr, "flash: %s (%s:%d)\n", qPrintable(message), qPrintable(source), line);
  }
};

struct Engine {
  QWebEngineProfile* profile;
  SchemeHandler handler;
  LocalOnly interceptor;
};

// The process's one off-the-record profile, made with the first control.
Engine& TheEngine() {
  static Engine* engine = [] {
    // Chromium refuses to run as root inside its sandbox, and graphics drivers are not needed for a movie:
    // the player draws on a canvas. Both stay as set when the environment says otherwise.
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    auto* e = new Engine;
    e->profile = new QWebEngineProfile(QCoreApplication::instance());  // no storage name: nothing on disk
    e->profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    e->profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    e->profile->installUrlSchemeHandler(kScheme, &e->handler);
    e->profile->setUrlRequestInterceptor(&e->interceptor);
    return e;
  }();
  return *engine;
}

class RuffleControl : public FlashControl, public QObject {
 public:
  explicit RuffleControl(QWidget* parent) : parent_(parent), host_(QStringLiteral("c%1").arg(++made_)) {
    Engine& engine = TheEngine();
    view_ = new QWebEngineView(parent);
    auto* page = new Page(engine.profile, view_);
    QWebEngineSettings* s = page->settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    page->setBackgroundColor(Qt::transparent);
    view_->setPage(page);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    view_->setGeometry(0, 0, parent ? parent->width() : 100, parent ? parent->height() : 100);
    QObject::connect(page, &QWebEnginePage::titleChanged, this, [this](const QString& title) { state_ = title; });
    QObject::connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
      page_ready_ = ok;
      if (!ok) state_ = "failed: the page did not load";
      else if (pending_load_) Run("qelLoad()");
      pending_load_ = false;
    });
    page->load(QUrl(QStringLiteral("%1://%2/index.html").arg(kScheme, host_)));
    view_->show();
  }
  ~RuffleControl() override {
    if (parent_) parent_->removeEventFilter(this);
    delete view_;  // unless its parent took it with it
    TheEngine().handler.forget(host_);
  }

  QWidget* widget() override { return view_; }

  bool setMovie(const std::filesystem::path& movie) override {
    std::ifstream in(movie, std::ios::binary);
    if (!in) return false;
    original_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const bool movie_file = original_.size() >= 8 && original_[1] == 'W' && original_[2] == 'S' &&
                            (original_[0] == 'F' || original_[0] == 'C' || original_[0] == 'Z');
    if (in.bad() || !movie_file) {
      original_.clear();
      return false;
    }
    loop_ = true;
    Serve();
    return true;
  }

  int percentLoaded() override {
    if (original_.empty()) return 0;
    if (!state_.startsWith("loaded") && !state_.startsWith("failed")) {
      QEventLoop wait;
      QTimer poll;
      const auto deadline = std::chrono::steady_clock::now() + kLoadTimeout;
      QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
        if (state_ == "loaded" || state_.startsWith("failed") || std::chrono::steady_clock::now() > deadline)
          wait.quit();
      });
      poll.start(20);
      wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return state_ == "loaded" ? 100 : 0;
  }

  void setLoop(bool loop) override {
    if (loop == loop_ || original_.empty()) return;
    if (!loop && !StoppingAtTheLastFrame(original_)) return;  // a movie we cannot stop keeps going round
    loop_ = loop;
    Serve();
  }

  void place(bool fill, QSize size) override {
    fill_ = fill;
    if (parent_) parent_->removeEventFilter(this);
    if (fill && parent_) {
      parent_->installEventFilter(this);
      view_->setGeometry(parent_->rect());
    } else {
      view_->setGeometry(QRect(QPoint(0, 0), size.isEmpty() ? view_->size() : size));
    }
  }

  void pressLeftButton() override { Run("qelPress()"); }

  void play() override { Run("if (qelPlayer) qelPlayer.ruffle().resume()"); }
  void stop() override { Run("if (qelPlayer) qelPlayer.ruffle().suspend()"); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent_ && fill_ && event->type() == QEvent::Resize) view_->setGeometry(parent_->rect());
    return false;
  }

 private:
  // Hands the movie (as it should end) to the page, which loads it once it is there itself.
  void Serve() {
    const auto& bytes = loop_ ? original_ : *StoppingAtTheLastFrame(original_);
    TheEngine().handler.setMovie(host_, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<qsizetype>(bytes.size())));
    state_ = "loading";
    if (page_ready_) Run("qelLoad()");
    else pending_load_ = true;
  }
  void Run(const char* script) { view_->page()->runJavaScript(QString::fromLatin1(script)); }

  static inline int made_ = 0;
  QPointer<QWidget> parent_;
  QString host_;
  QPointer<QWebEngineView> view_;
  std::vector<std::uint8_t> original_;
  bool loop_ = true;
  bool fill_ = false;
  bool page_ready_ = false;
  bool pending_load_ = false;
  QString state_ = "loading";
};

}  // namespace

}  // namespace platform::ui::qt::flash

extern "C" __attribute__((visibility("default"))) platform::ui::qt::FlashControl* QelCreateFlashControl(
    QWidget* parent, std::string* why) {
  const auto folder = platform::ui::qt::flash::PlayerFolder();
  if (!std::filesystem::exists(folder / "ruffle.js")) {
    if (why) *why = "the Flash player's files are not in " + folder.string();
    return nullptr;
  }
  return new platform::ui::qt::flash::RuffleControl(parent);
}

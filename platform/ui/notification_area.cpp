#include "platform/ui/notification_area.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "platform/text/ansi_codepage.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/drawing.h"

namespace platform::ui {

std::intptr_t AllocateMessageWindow() {
  // Kept apart from the dialog engine's form handles, which count from small numbers.
  static std::atomic<std::intptr_t> next{0x7F0000};
  return next.fetch_add(0x10) + 0x10;
}

NotificationArea::~NotificationArea() = default;

void NotificationArea::setSink(std::intptr_t window, std::uint32_t identifier, NotifySink sink) {
  if (sink)
    sinks_[{window, identifier}] = std::move(sink);
  else
    sinks_.erase({window, identifier});
}

int NotificationArea::subscribeTaskbarCreated(std::function<void()> fn) {
  const int id = next_subscription_++;
  taskbar_created_[id] = std::move(fn);
  return id;
}

void NotificationArea::unsubscribeTaskbarCreated(int id) { taskbar_created_.erase(id); }

void NotificationArea::deliver(const NotifyCallback& callback) {
  auto run = [this, alive = std::weak_ptr<int>(alive_), callback] {
    if (alive.expired()) return;
    // Looked up when it runs: a component destroyed meanwhile has removed its sink.
    auto it = sinks_.find({callback.window, callback.identifier});
    if (it == sinks_.end()) return;
    NotifySink sink = it->second;  // the sink may remove itself
    sink(callback);
  };
  if (dispatcher_)
    dispatcher_->post(std::move(run));
  else
    run();
}

void NotificationArea::taskbarCreated() {
  auto run = [this, alive = std::weak_ptr<int>(alive_)] {
    if (alive.expired()) return;
    auto copy = taskbar_created_;  // a subscriber may unsubscribe
    for (auto& [id, fn] : copy)
      if (taskbar_created_.count(id)) fn();
  };
  if (dispatcher_)
    dispatcher_->post(std::move(run));
  else
    run();
}

namespace {

const char* CommandName(NotifyCommand c) {
  switch (c) {
    case NIM_ADD: return "add";
    case NIM_MODIFY: return "modify";
    case NIM_DELETE: return "delete";
  }
  return "?";
}

}  // namespace

void MergeNotifyIconData(NotifyIconData& to, const NotifyIconData& from) {
  to.cbSize = from.cbSize;
  to.hWnd = from.hWnd;
  to.uID = from.uID;
  if (from.uFlags & NIF_MESSAGE) to.uCallbackMessage = from.uCallbackMessage;
  if (from.uFlags & NIF_ICON) to.hIcon = from.hIcon;
  if (from.uFlags & NIF_TIP) std::copy(std::begin(from.szTip), std::end(from.szTip), std::begin(to.szTip));
  if (from.uFlags & NIF_STATE)
    to.dwState = (to.dwState & ~from.dwStateMask) | (from.dwState & from.dwStateMask);
  if (from.uFlags & NIF_INFO) {
    std::copy(std::begin(from.szInfo), std::end(from.szInfo), std::begin(to.szInfo));
    std::copy(std::begin(from.szInfoTitle), std::end(from.szInfoTitle), std::begin(to.szInfoTitle));
    to.uTimeout = from.uTimeout;
    to.dwInfoFlags = from.dwInfoFlags;
  }
  to.uFlags |= from.uFlags;
}

namespace {

std::string Quoted(const std::string& ansi) { return "\"" + text::AnsiToUtf8(ansi) + "\""; }

}  // namespace

void WriteTrayLog(const std::string& line) {
  const char* path = std::getenv("QEL_TRAY_LOG");
  if (path == nullptr || *path == '\0') return;
  std::ofstream log(path, std::ios::app);
  log << line << '\n';
}

std::string RecordingNotificationArea::Describe(const Call& call) {
  const NotifyIconData& d = call.data;
  char flags[16];
  std::snprintf(flags, sizeof flags, "0x%X", d.uFlags);
  std::string line = std::string(CommandName(call.command)) + " window=" + std::to_string(d.hWnd) +
                     " id=" + std::to_string(d.uID) + " flags=" + flags +
                     " message=" + std::to_string(d.uCallbackMessage) + " icon=" + std::to_string(d.hIcon) +
                     " tip=" + Quoted(d.tip()) + " info=" + Quoted(d.info()) + " title=" + Quoted(d.infoTitle()) +
                     " timeout=" + std::to_string(d.uTimeout) + " infoflags=" + std::to_string(d.dwInfoFlags);
  if (!call.accepted) line += " refused";
  return line;
}

std::vector<std::string> RecordingNotificationArea::lines() const {
  std::vector<std::string> out;
  out.reserve(calls_.size());
  for (const Call& c : calls_) out.push_back(Describe(c));
  return out;
}

bool RecordingNotificationArea::notify(NotifyCommand command, const NotifyIconData& data) {
  const auto key = std::make_pair(data.hWnd, data.uID);
  auto it = icons_.find(key);
  bool ok = !refusing_ && data.cbSize == NotifyIconData::kSize;
  if (ok) {
    switch (command) {
      case NIM_ADD:
        if (it != icons_.end()) {
          ok = false;
          break;
        }
        MergeNotifyIconData(icons_[key], data);
        break;
      case NIM_MODIFY:
        if (it == icons_.end()) {
          ok = false;
          break;
        }
        MergeNotifyIconData(it->second, data);
        break;
      case NIM_DELETE:
        if (it == icons_.end()) {
          ok = false;
          break;
        }
        icons_.erase(it);
        break;
      default:
        ok = false;
    }
  }
  calls_.push_back({command, data, ok});
  WriteTrayLog(Describe(calls_.back()));
  return ok;
}

const NotifyIconData* RecordingNotificationArea::icon(std::intptr_t window, std::uint32_t identifier) const {
  auto it = icons_.find({window, identifier});
  return it == icons_.end() ? nullptr : &it->second;
}

bool RecordingNotificationArea::iconRect(std::intptr_t window, std::uint32_t identifier, Rect& out) {
  auto it = rects_.find({window, identifier});
  if (it == rects_.end() || !icons_.count({window, identifier})) return false;
  out = it->second;
  return true;
}

bool RecordingNotificationArea::areaRect(Rect& out) {
  if (!has_area_) return false;
  out = area_;
  return true;
}

void RecordingNotificationArea::setIconRect(std::intptr_t window, std::uint32_t identifier, const Rect& rect) {
  rects_[{window, identifier}] = rect;
}

bool RecordingNotificationArea::inject(std::intptr_t window, std::uint32_t identifier, std::uint32_t event,
                                       Point cursor, unsigned keys) {
  const NotifyIconData* d = icon(window, identifier);
  if (d == nullptr || !(d->uFlags & NIF_MESSAGE)) return false;
  deliver({window, identifier, d->uCallbackMessage, event, cursor, keys});
  return true;
}

void RecordingNotificationArea::restartTaskbar() {
  icons_.clear();
  taskbarCreated();
}

namespace {

std::unique_ptr<NotificationArea>& Installed() {
  static auto* area = new std::unique_ptr<NotificationArea>(std::make_unique<RecordingNotificationArea>());
  return *area;
}

// A 16 x 16 picture of a setup box: a blue box with a white arrow pointing into it.
std::vector<std::uint8_t> ApplicationIconImage() {
  Canvas c(16, 16);
  c.FillRect({0x20, 0x70, 0xC0, 0xFF}, 1, 6, 15, 15);  // the box
  const Canvas::Color white{0xFF, 0xFF, 0xFF, 0xFF};
  c.FillRect(white, 7, 1, 9, 10);  // the arrow's shaft and head
  c.FillRect(white, 5, 7, 11, 8);
  c.FillRect(white, 6, 8, 10, 9);
  return EncodeAlphaBitmap(c);
}

struct IconTable {
  std::mutex mutex;
  std::map<IconHandle, std::vector<std::uint8_t>> images;
  IconHandle next = 0x10000;
  IconHandle application = 0;
};

IconTable& Icons() {
  static auto* table = [] {
    auto* t = new IconTable;
    t->application = t->next++;
    t->images[t->application] = ApplicationIconImage();
    return t;
  }();
  return *table;
}

}  // namespace

NotificationArea& notificationArea() { return *Installed(); }

std::unique_ptr<NotificationArea> setNotificationArea(std::unique_ptr<NotificationArea> area) {
  if (!area) area = std::make_unique<RecordingNotificationArea>();
  std::swap(Installed(), area);
  return area;
}

bool ShellNotifyIcon(NotifyCommand command, const NotifyIconData& data) {
  return notificationArea().notify(command, data);
}

bool IconRect(std::intptr_t window, std::uint32_t identifier, Rect& out) {
  return notificationArea().iconRect(window, identifier, out);
}

bool NotificationAreaRect(Rect& out) { return notificationArea().areaRect(out); }

IconHandle CreateIconFromImage(std::vector<std::uint8_t> image) {
  if (image.empty()) return 0;
  IconTable& t = Icons();
  std::lock_guard lock(t.mutex);
  const IconHandle h = t.next++;
  t.images[h] = std::move(image);
  return h;
}

void DestroyIcon(IconHandle icon) {
  IconTable& t = Icons();
  std::lock_guard lock(t.mutex);
  if (icon != t.application) t.images.erase(icon);
}

const std::vector<std::uint8_t>& IconImage(IconHandle icon) {
  static const std::vector<std::uint8_t> kNone;
  IconTable& t = Icons();
  std::lock_guard lock(t.mutex);
  auto it = t.images.find(icon);
  return it == t.images.end() ? kNone : it->second;  // map nodes stay put until DestroyIcon
}

IconHandle ApplicationIcon() { return Icons().application; }

}  // namespace platform::ui

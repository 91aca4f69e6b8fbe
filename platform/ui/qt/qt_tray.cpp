#include "platform/ui/qt/qt_tray.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/ui/qt/qt_convert.h"

namespace platform::ui::qt {

struct QtNotificationArea::Entry {
  NotifyIconData data;
  std::unique_ptr<QSystemTrayIcon> icon;
  std::unique_ptr<QTimer> balloon;  // runs while a balloon is up: its time-out
  std::unique_ptr<QTimer> docking;  // runs while a balloon waits for the tray to take the icon in
  int waited = 0;                   // milliseconds it has waited
  // An icon may be deleted by a handler of its own signal: the Qt objects go once that signal has returned.
  ~Entry() {
    if (icon) {
      icon->hide();
      icon.release()->deleteLater();
    }
    for (std::unique_ptr<QTimer>* timer : {&balloon, &docking})
      if (*timer) {
        (*timer)->stop();
        timer->release()->deleteLater();
      }
  }
};

namespace {

xcb_connection_t* XConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t TraySelection(xcb_connection_t* c) {
  static const char kName[] = "_NET_SYSTEM_TRAY_S0";
  auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

QIcon IconOf(IconHandle handle) {
  QPixmap pixmap;
  const auto& image = IconImage(handle);
  if (image.empty() || !pixmap.loadFromData(image.data(), static_cast<uint>(image.size()))) {
    const auto& own = IconImage(ApplicationIcon());
    pixmap.loadFromData(own.data(), static_cast<uint>(own.size()));
  }
  return QIcon(pixmap);
}

QSystemTrayIcon::MessageIcon BalloonIcon(std::uint32_t info_flags) {
  switch (info_flags & 0xF) {
    case NIIF_INFO: return QSystemTrayIcon::Information;
    case NIIF_WARNING: return QSystemTrayIcon::Warning;
    case NIIF_ERROR: return QSystemTrayIcon::Critical;
    default: return QSystemTrayIcon::NoIcon;
  }
}

// An XEmbed tray takes a new icon's window in (reparents it) a moment after the icon is added; until Qt has
// heard of that, the icon's geometry is the window's old place at the screen's top-left corner, and a balloon
// shown then does not point at the icon. True once the icon's window sits inside another window and Qt's
// geometry is where the display has it; also true where no such window exists (a tray of the desktop's own
// that Qt reaches over D-Bus, which places its notices itself, or no X display).
bool Docked(const QSystemTrayIcon& icon) {
  xcb_connection_t* c = XConnection();
  if (c == nullptr) return true;
  const QRect at = icon.geometry();
  bool any = false;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->inherits("QSystemTrayIconSys")) continue;
    any = true;
    if (QRect(window->mapToGlobal(QPoint(0, 0)), window->size()) != at) continue;
    const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr);
    if (!tree) continue;
    const xcb_window_t root = tree->root, parent = tree->parent;
    std::free(tree);
    if (parent == root) continue;
    auto* where = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr);
    if (!where) continue;
    const QPoint shown(where->dst_x, where->dst_y);
    std::free(where);
    if (shown == at.topLeft()) return true;
  }
  return !any;
}

// How long a balloon waits for the tray to take its icon in before it is shown anyway.
constexpr int kDockingWaitMs = 3000, kDockingLookMs = 50;

unsigned KeysDown() {
  const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
  return (m & Qt::ShiftModifier ? kShiftKey : 0u) | (m & Qt::ControlModifier ? kControlKey : 0u) |
         (m & Qt::AltModifier ? kAltKey : 0u);
}

}  // namespace

QtNotificationArea::QtNotificationArea() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    throw std::logic_error("the notification area needs the QApplication");
  watch_ = std::make_unique<QTimer>();
  QObject::connect(watch_.get(), &QTimer::timeout, [this] { checkTray(); });
  watch_->start(500);
  checkTray();
}

QtNotificationArea::~QtNotificationArea() {
  watch_.reset();
  entries_.clear();
}

std::uint32_t QtNotificationArea::trayOwner() const {
  xcb_connection_t* c = XConnection();
  if (c == nullptr) return 0;
  if (selection_ == XCB_ATOM_NONE) selection_ = TraySelection(c);  // asked once: one round trip less each look
  const xcb_atom_t selection = selection_;
  if (selection == XCB_ATOM_NONE) return 0;
  auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  if (!reply) return 0;
  const std::uint32_t owner = reply->owner;
  std::free(reply);
  return owner;
}

void QtNotificationArea::checkTray() {
  const std::uint32_t owner = trayOwner();
  // Without X (Wayland) the tray's owner is not known; Qt's own answer tells whether one is there.
  const bool available = XConnection() != nullptr ? owner != 0 : QSystemTrayIcon::isSystemTrayAvailable();
  const bool first = !checked_;
  const bool came_back = !first && available && (!available_ || owner != owner_);
  const bool went = !first && !available && available_;
  checked_ = true;
  available_ = available;
  owner_ = owner;
  if (went || came_back) entries_.clear();  // a new tray knows none of the icons
  if (went) WriteTrayLog("tray gone");
  if (came_back) {
    char line[48];
    std::snprintf(line, sizeof line, "taskbar created owner=0x%X", owner);
    WriteTrayLog(line);
    taskbarCreated();
  }
}

void QtNotificationArea::send(const Entry& entry, std::uint32_t event) {
  if (!(entry.data.uFlags & NIF_MESSAGE)) return;
  const QPoint at = QCursor::pos();
  deliver({entry.data.hWnd, entry.data.uID, entry.data.uCallbackMessage, event, {at.x(), at.y()}, KeysDown()});
}

bool QtNotificationArea::notify(NotifyCommand command, const NotifyIconData& data) {
  const bool ok = take(command, data);
  WriteTrayLog(RecordingNotificationArea::Describe({command, data, ok}));
  return ok;
}

bool QtNotificationArea::take(NotifyCommand command, const NotifyIconData& data) {
  if (data.cbSize != NotifyIconData::kSize) return false;
  const auto key = std::make_pair(data.hWnd, data.uID);
  auto it = entries_.find(key);
  switch (command) {
    case NIM_ADD: {
      if (it != entries_.end()) return false;
      auto entry = std::make_unique<Entry>();
      entry->icon = std::make_unique<QSystemTrayIcon>();
      Entry* e = entry.get();
      QObject::connect(e->icon.get(), &QSystemTrayIcon::activated, [this, e](QSystemTrayIcon::ActivationReason r) {
        switch (r) {
          case QSystemTrayIcon::Trigger:
            send(*e, WM_LBUTTONDOWN);
            send(*e, WM_LBUTTONUP);
            break;
          case QSystemTrayIcon::DoubleClick:
            send(*e, WM_LBUTTONDBLCLK);
            send(*e, WM_LBUTTONUP);
            break;
          case QSystemTrayIcon::Context:
            send(*e, WM_RBUTTONDOWN);
            send(*e, WM_RBUTTONUP);
            break;
          case QSystemTrayIcon::MiddleClick:
            send(*e, WM_MBUTTONDOWN);
            send(*e, WM_MBUTTONUP);
            break;
          default:
            break;
        }
      });
      QObject::connect(e->icon.get(), &QSystemTrayIcon::messageClicked, [this, e] {
        if (!e->balloon || !e->balloon->isActive()) return;
        e->balloon->stop();
        send(*e, NIN_BALLOONUSERCLICK);
      });
      entries_[key] = std::move(entry);
      apply(*e, data, true);
      return true;
    }
    case NIM_MODIFY:
      if (it == entries_.end()) return false;
      apply(*it->second, data, false);
      return true;
    case NIM_DELETE:
      if (it == entries_.end()) return false;
      entries_.erase(it);
      return true;
  }
  return false;
}

void QtNotificationArea::apply(Entry& e, const NotifyIconData& data, bool added) {
  MergeNotifyIconData(e.data, data);
  if (added || (data.uFlags & NIF_ICON)) e.icon->setIcon(IconOf(e.data.hIcon));
  if (data.uFlags & NIF_TIP) e.icon->setToolTip(FromAnsi(e.data.tip()));
  const bool hidden = (e.data.uFlags & NIF_STATE) && (e.data.dwState & NIS_HIDDEN);
  e.icon->setVisible(!hidden);
  if ((data.uFlags & NIF_INFO) && !e.data.info().empty() && !hidden) {
    if (e.balloon && e.balloon->isActive()) {
      e.balloon->stop();
      send(e, NIN_BALLOONHIDE);  // replaced by the new one
    }
    if (!e.balloon) {
      e.balloon = std::make_unique<QTimer>();
      e.balloon->setSingleShot(true);
      Entry* entry = &e;
      QObject::connect(e.balloon.get(), &QTimer::timeout, [this, entry] { send(*entry, NIN_BALLOONTIMEOUT); });
    }
    e.waited = 0;
    showBalloon(e);
  }
}

void QtNotificationArea::showBalloon(Entry& e) {
  // The balloon points at the icon: on an XEmbed tray it waits until the tray has taken the icon in.
  if (!e.icon->isVisible()) {  // hidden meanwhile: nothing to point at
    if (e.docking) e.docking->stop();
    return;
  }
  if (!Docked(*e.icon) && e.waited < kDockingWaitMs) {
    if (!e.docking) {
      e.docking = std::make_unique<QTimer>();
      e.docking->setSingleShot(true);
      Entry* entry = &e;
      QObject::connect(e.docking.get(), &QTimer::timeout, [this, entry] {
        entry->waited += kDockingLookMs;
        showBalloon(*entry);
      });
    }
    e.docking->start(kDockingLookMs);
    return;
  }
  if (e.docking) e.docking->stop();
  const int ms = static_cast<int>(e.data.uTimeout);
  e.icon->showMessage(FromAnsi(e.data.infoTitle()), FromAnsi(e.data.info()), BalloonIcon(e.data.dwInfoFlags), ms);
  e.balloon->start(ms);
  send(e, NIN_BALLOONSHOW);
}

bool QtNotificationArea::iconRect(std::intptr_t window, std::uint32_t identifier, Rect& out) {
  QSystemTrayIcon* icon = trayIcon(window, identifier);
  if (icon == nullptr || !icon->isVisible()) return false;
  const QRect g = icon->geometry();
  if (g.isEmpty()) return false;
  out = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  return true;
}

bool QtNotificationArea::areaRect(Rect& out) {
  xcb_connection_t* c = XConnection();
  const std::uint32_t owner = trayOwner();
  if (c == nullptr || owner == 0) return false;
  // A tray that shows its owner window (a panel's own tray) is that window; one that keeps it unmapped (trayer)
  // is where its icons sit.
  auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, owner), nullptr);
  const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(attributes);
  if (!viewable) {
    QRect all;
    for (const auto& [key, entry] : entries_)
      if (entry->icon->isVisible()) all = all.united(entry->icon->geometry());
    if (all.isEmpty()) return false;
    out = {all.left(), all.top(), all.left() + all.width(), all.top() + all.height()};
    return true;
  }
  auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, owner), nullptr);
  if (!geometry) return false;
  const xcb_window_t root = geometry->root;
  const int width = geometry->width, height = geometry->height;
  std::free(geometry);
  auto* where = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, owner, root, 0, 0), nullptr);
  if (!where) return false;
  out = {where->dst_x, where->dst_y, where->dst_x + width, where->dst_y + height};
  std::free(where);
  return !out.empty();
}

QSystemTrayIcon* QtNotificationArea::trayIcon(std::intptr_t window, std::uint32_t identifier) const {
  auto it = entries_.find({window, identifier});
  return it == entries_.end() ? nullptr : it->second->icon.get();
}

}  // namespace platform::ui::qt

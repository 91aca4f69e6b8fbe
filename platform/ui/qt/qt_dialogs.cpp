#include "platform/ui/qt/qt_dialogs.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>
#include <algorithm>
#include <map>

#include "platform/ui/qt/qt_convert.h"
#include "platform/ui/qt/shell_folders.h"
#include "platform/ui/qt/ui_services.h"
#include "platform/ui/qt/windows_look.h"
#include "platform/ui/window_handles.h"

namespace platform::ui::qt {

QString QtMessageBoxService::buttonText(int id) {
  switch (id) {
    case IDOK: return QStringLiteral("OK");
    case IDCANCEL: return QStringLiteral("Cancel");
    case IDABORT: return QStringLiteral("&Abort");
    case IDRETRY: return QStringLiteral("&Retry");
    case IDIGNORE: return QStringLiteral("&Ignore");
    case IDYES: return QStringLiteral("&Yes");
    case IDNO: return QStringLiteral("&No");
    case IDTRYAGAIN: return QStringLiteral("&Try Again");
    case IDCONTINUE: return QStringLiteral("&Continue");
    case IDNOTOALL: return QStringLiteral("N&o to All");
    case IDYESTOALL: return QStringLiteral("Yes to &All");
    default: return QStringLiteral("OK");
  }
}

namespace {
// A message box as Windows 7 shows it: its icon and text on white, the buttons on a grey strip below a line.
class WindowsMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QMessageBox::paintEvent(event);
    QPainter p(this);
    const auto* strip = findChild<QDialogButtonBox*>();
    const int top = strip ? strip->geometry().top() - 11 : height();
    p.fillRect(QRect(0, 0, width(), top), Qt::white);
    p.setPen(QColor(0xDF, 0xDF, 0xDF));
    p.drawLine(0, top, width(), top);
  }
};

// Qt's widgets live on the application's thread; a worker must synchronize with it first.
void RequireGuiThread(const char* what) {
  if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
    throw std::logic_error(std::string(what) + " is shown on the main thread only");
}
}  // namespace

namespace {
std::map<std::intptr_t, QWidget*>& HandledWindows() {
  static std::map<std::intptr_t, QWidget*> windows;
  return windows;
}
}  // namespace

std::intptr_t HandleOfWindow(QWidget& window) {
  auto& windows = HandledWindows();
  for (const auto& [handle, w] : windows)
    if (w == &window) return handle;
  const std::intptr_t handle = CreateWindowHandle();
  windows[handle] = &window;
  QObject::connect(&window, &QObject::destroyed, [handle] {
    HandledWindows().erase(handle);
    DestroyWindowHandle(handle);
  });
  return handle;
}

QWidget* WindowWithHandle(std::intptr_t handle) {
  const auto& windows = HandledWindows();
  const auto it = windows.find(handle);
  return it == windows.end() ? nullptr : it->second;
}

int QtMessageBoxService::show(std::string_view text, std::string_view caption, unsigned flags) {
  return showOver(owner_ ? owner_() : nullptr, text, caption, flags);
}

int QtMessageBoxService::showOwned(std::intptr_t owner, std::string_view text, std::string_view caption,
                                   unsigned flags) {
  if (owner == 0) return showOver(nullptr, text, caption, flags);
  if (!IsWindow(owner)) return 0;
  QWidget* parent = WindowWithHandle(owner);
  if (parent == nullptr) parent = windows_ ? windows_(owner) : (owner_ ? owner_() : nullptr);
  return showOver(parent, text, caption, flags);
}

int QtMessageBoxService::showOver(QWidget* parent, std::string_view text, std::string_view caption,
                                  unsigned flags) {
  RequireGuiThread("a message box");
  WindowsMessageBox box(parent);
  QPalette strip = box.palette();
  strip.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));  // clBtnFace
  box.setPalette(strip);
  box.setFont(WindowsFont());
  box.setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
  box.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  box.setTextFormat(Qt::PlainText);
  // The icons are our own drawings of Windows 7's.
  if (const QPixmap icon = MessageBoxIcon(flags); !icon.isNull()) box.setIconPixmap(icon);
  else box.setIcon(QMessageBox::NoIcon);
  if (flags & (MB_TOPMOST | MB_SYSTEMMODAL)) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  if (flags & MB_RIGHT) {
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
      label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  std::vector<int> ids = MessageBoxButtons(flags);
  int defaultId = MessageBoxDefaultAnswer(flags);
  std::vector<std::pair<QAbstractButton*, int>> buttons;
  for (int id : ids) {
    // Roles only order nothing here: the buttons are added in Windows' order with one role.
    QPushButton* b = new QPushButton(buttonText(id));
    b->setObjectName(QStringLiteral("id%1").arg(id));
    box.addButton(b, QMessageBox::ActionRole);
    buttons.emplace_back(b, id);
    if (id == defaultId) box.setDefaultButton(b);
  }
  auto has = [&](int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  int escapeId = has(IDCANCEL) ? IDCANCEL : (ids.size() == 1 && ids[0] == IDOK ? IDOK : 0);
  for (auto& [b, id] : buttons)
    if (id == escapeId) box.setEscapeButton(b);
  if (escapeId == 0) box.setWindowFlag(Qt::WindowCloseButtonHint, false);
  // QEL_SCREENSHOTS pictures the box once it is on screen, as it does every window.
  QTimer::singleShot(0, &box, [&box] { SaveScreenshotIfAsked(box, "MessageBox"); });
  while (true) {
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (auto& [b, id] : buttons)
      if (b == clicked) return id;
    if (escapeId) return escapeId;
    // Closed by the window manager without a way to cancel: ask again, as Windows never closes such a box.
  }
}

std::optional<std::string> QtFolderPicker::browse(std::string_view title, std::string_view start) {
  RequireGuiThread("the folder picker");
  QDialog dialog(owner_ ? owner_() : nullptr);
  dialog.setObjectName(QStringLiteral("BrowseForFolder"));
  dialog.setWindowTitle(QStringLiteral("Browse For Folder"));
  dialog.setFont(WindowsFont());
  auto* layout = new QVBoxLayout(&dialog);
  if (!title.empty()) {
    auto* label = new QLabel(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  // The shell's name space: the Desktop, Computer and its drives, the Desktop's folders.
  auto* tree = new ShellTree(&dialog, ShellTree::Roots::Desktop);
  tree->setObjectName(QStringLiteral("folders"));
  layout->addWidget(tree);
  auto* row = new QHBoxLayout;
  auto* make = new QPushButton(QStringLiteral("&Make New Folder"));
  make->setObjectName(QStringLiteral("makeNewFolder"));
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("cancel"));
  row->addWidget(make);
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  layout->addLayout(row);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  QObject::connect(make, &QPushButton::clicked, tree, [tree] { tree->makeNewFolder(); });
  // Only file-system folders can be chosen or get a new folder (not Computer).
  auto follow = [tree, ok, make] {
    const bool folder = !tree->selectedFolder().empty();
    ok->setEnabled(folder);
    make->setEnabled(folder);
  };
  QObject::connect(tree, &QTreeWidget::currentItemChanged, ok, follow);
  follow();
  if (!start.empty()) tree->selectFolder(start);
  dialog.resize(330, 400);
  QTimer::singleShot(0, &dialog, [&dialog] { SaveScreenshotIfAsked(dialog, "BrowseForFolder"); });
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::string folder = tree->selectedFolder();
  if (folder.empty()) return std::nullopt;
  return folder;
}

}  // namespace platform::ui::qt

// The pieces of QtFormView that its source files share: the kinds of peer, the helpers that read a
// component's properties, a peer (one control and its widget) and the view's implementation. Each peer
// family (buttons, texts, lists, trees, HTML, ranges, panels and pictures, glass) builds and syncs its
// widgets in a file of its own; form_view.cpp holds the common part and the dispatch.
#pragma once

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <exception>
#include <map>
#include <stdexcept>
#include "platform/machine/file_system.h"
#include "platform/machine/profile.h"
#include "platform/text/ansi_case.h"
#include "platform/ui/qt/event_loop.h"
#include "platform/ui/qt/peer_widgets.h"
#include "platform/ui/forms/glass_frame.h"
#include "platform/ui/forms/tree_node_data.h"
#include "platform/ui/qt/qt_convert.h"
#include "platform/ui/qt/ui_services.h"
#include "platform/ui/qt/rtf_text.h"
#include "platform/ui/qt/shell_folders.h"
#include "platform/ui/qt/form_view.h"

namespace platform::ui::qt {

using forms::Component;

enum class Kind {
  Form, Panel, GroupBox, Bevel, Shape, Label, Edit, Memo, RichEdit, Button, SpeedButton, PngButton, BmpButton,
  CheckBox, Radio, Combo, List, CheckList, Tree, Progress, Gauge, Track, UpDown, Image, PngImage, Html,
  ShellTree, ShellList, ShellCombo, Animate, PageControl, TabSheet, StatusBar, Generic, None
};

// The peer kind of a component (None: no widget).
Kind KindOf(const Component& c);
std::string Prop(const Component& c, const char* property);
int Int(const Component& c, const char* property);
bool Bool(const Component& c, const char* property);
QString Text(const Component& c, const char* property);
QString JoinLines(const std::vector<std::string>& lines);
std::vector<std::string> SplitLines(const QString& text);
Qt::Alignment Alignment(const std::string& a, Qt::Alignment vertical = Qt::AlignTop);
// The part of the family a property belongs to decides what a change of it updates.
bool IsCommon(const std::string& p);
// A control's place in its parent's tab order (TabOrder; one without its own, -1, after the numbered ones).
int TabPosition(const Component& c);

struct Peer {
  Component* c = nullptr;
  Kind kind = Kind::None;
  QWidget* w = nullptr;
  QWidget* container = nullptr;  // where child controls go
  int observer = 0;
  // Kind-specific state.
  TreeNodes* nodes = nullptr;  // the engine's nodes (the feature tree), when it set any
  int nodesObserver = 0;
  std::unique_ptr<TreeNodes> designed;  // otherwise the nodes the design gives
  std::map<QTreeWidgetItem*, TreeNode*> items;
  std::vector<QPixmap> images;  // tree: the image list's pictures
  std::optional<QPoint> lastMouseUp;
  int lastKeyUp = 0;
  std::filesystem::path htmlFile;
  bool endReported = false;
  std::string lastLink;
  std::vector<std::string> rowPaths;  // file controls: the full path of each row
  int writing = 0;
};

struct QtFormView::Impl {
  QtFormView* view = nullptr;
  Component* root = nullptr;
  FormWindow* window = nullptr;
  std::vector<std::unique_ptr<Peer>> peers;  // creation order; the form first
  std::map<const Component*, Peer*> byComponent;
  std::map<const QWidget*, Peer*> byWidget;
  EventRelay* relay = nullptr;
  int updating = 0;
  std::exception_ptr error;
  std::function<bool(Component&, const std::string&)> linkHandler;
  std::function<void(Component&, int, const std::string&)> metaHandler;
  std::function<void(Component&)> endHandler;
  bool shown = false;
  bool captionHidden = false;  // the title bar shows no caption text or icon
  QPointer<QWidget> captionPress;  // the widget whose press went to the caption: its moves and release too
  bool closable = true;  // the dialog engine's answer: false while closing is refused
  int modalResult = 0;
  std::size_t observed = 0;  // peers[0, observed) are synchronised and observed

  // Set while user input of one control writes its own component, so that its observer does not echo back;
  // changes the write causes elsewhere (other radio buttons) still reach their widgets.
  struct Writing {
    Peer& p;
    explicit Writing(Peer& peer) : p(peer) { ++p.writing; }
    ~Writing() { --p.writing; }
  };

  struct Updating {
    Impl& i;
    explicit Updating(Impl& impl) : i(impl) { ++i.updating; }
    ~Updating() { --i.updating; }
  };

  Peer* peer(const Component* c) const {
    auto it = byComponent.find(c);
    return it == byComponent.end() ? nullptr : it->second;
  }

  Peer* peerOfWidget(const QWidget* w) const {
    auto it = byWidget.find(w);
    return it == byWidget.end() ? nullptr : it->second;
  }

  // The peer of a control of one of `kinds`; std::invalid_argument otherwise.
  Peer& require(const Component& c, std::initializer_list<Kind> kinds) const;

  void fire(Peer& p, const char* event);
  void write(Peer& p, const char* property, const std::string& value);

  // ---- building (form_view.cpp) ----
  void build();
  void addNewComponents();
  void register_peer(std::unique_ptr<Peer> p);
  QWidget* parentWidget(const Component& c);
  void create(Component& c, Kind k);
  void sync(Peer& p, const std::string& property);
  bool effectiveShowHint(const Component& c);
  void syncCommon(Peer& p, const std::string& property);
  void syncFormGeometry(Peer& p);
  void syncWindowButtons(const Component& c);
  void syncKind(Peer& p, const std::string& property);
  void layoutChildren(Peer& parent);
  void applyTabOrder();
  bool filter(QObject* o, QEvent* e);
  // The control that takes the focus when the form is shown: ActiveControl, else the first control of the tab
  // order (a panel or group box handing on to its own first one) that is visible, enabled and a tab stop.
  QWidget* initialFocus();

  // ---- the peer families: each builds its widgets and shows its properties ----
  QWidget* createPanels(Component& c, Kind k, Peer* raw, QWidget* parent);
  void syncPanels(Peer& p, const std::string& property);
  QWidget* createText(Component& c, Kind k, Peer* raw, QWidget* parent);
  void syncText(Peer& p, const std::string& property);
  QWidget* createButtons(Component& c, Kind k, Peer* raw, QWidget* parent);
  void syncButtons(Peer& p, const std::string& property);
  QWidget* createLists(Component& c, Kind k, Peer* raw, QWidget* parent);
  void syncLists(Peer& p, const std::string& property);
  QWidget* createTree(Component& c, Kind k, Peer* raw, QWidget* parent);
  void syncTree(Peer& p, const std::string& property);
  QWidget* createRanges(Component& c, Kind k, Peer* raw, QWidget* parent);
  void syncRanges(Peer& p, const std::string& property);
  QWidget* createHtml(Component& c, Kind k, Peer* raw, QWidget* parent);

  // glass (form_view_glass.cpp)
  // The desktop's look from the profile: Windows Vista or later, visual themes, desktop composition.
  struct Look {
    bool vista, themes, composition;
  };
  static Look DesktopLook();
  void syncGlass(const Component& form);
  void syncAeroButton(Peer& p);
  void syncPngBackground(Peer& p);
  void syncGlow(Peer& p);

  // buttons (form_view_buttons.cpp)
  static void setIcon(QAbstractButton* b, const QPixmap& glyph, int numGlyphs);
  void pressCancel();

  // texts (form_view_text.cpp)
  void syncMemo(Peer& p, const std::string& property);
  void checkEnd(Peer& p);
  bool endInView(const Peer& p) const;

  // lists and the file and shell controls (form_view_lists.cpp)
  void fillFileControl(Peer& p);
  void fillShellList(Peer& p);

  // HTML viewer (form_view_html.cpp)
  void linkClicked(Peer& p, const QUrl& url);
  bool loadHtml(Peer& p, const std::filesystem::path& file);
  void showHtml(Peer& p, const QString& html, const std::filesystem::path& base);

  // tree view (form_view_tree.cpp)
  void showDesignedNodes(Peer& p);
  void fillTree(Peer& p);
  void showNode(QTreeWidgetItem* item, const TreeNode& n);
  void selectNode(Peer& p);
};

}  // namespace platform::ui::qt

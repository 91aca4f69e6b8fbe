#include "platform/ui/qt/form_view.h"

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

namespace platform::ui::qt {

using forms::Component;

namespace {

enum class Kind {
  Form, Panel, GroupBox, Bevel, Shape, Label, Edit, Memo, RichEdit, Button, SpeedButton, PngButton, BmpButton,
  CheckBox, Radio, Combo, List, CheckList, Tree, Progress, Gauge, Track, UpDown, Image, PngImage, Html,
  ShellTree, ShellList, ShellCombo, Animate, PageControl, TabSheet, StatusBar, Generic, None
};

Kind KindOf(const Component& c) {
  struct Entry {
    const char* cls;
    Kind kind;
  };
  // Most derived first: a TRzFormShape is a TImage, a TAeroBackButton a TAeroPngButton, a TBitBtn a TButton.
  static const Entry kTable[] = {
      {"TForm", Kind::Form},           {"TPanel", Kind::Panel},           {"TGroupBox", Kind::GroupBox},
      {"TBevel", Kind::Bevel},         {"TShape", Kind::Shape},           {"TLabel", Kind::Label},
      {"TCustomGlowLabel", Kind::Label}, {"TStaticText", Kind::Label},    {"TEdit", Kind::Edit},
      {"TMaskEdit", Kind::Edit},       {"TRichEdit", Kind::RichEdit},     {"TMemo", Kind::Memo},
      {"TAeroPngButton", Kind::PngButton}, {"TRzBmpButton", Kind::BmpButton}, {"TButton", Kind::Button},
      {"TSpeedButton", Kind::SpeedButton}, {"TCheckBox", Kind::CheckBox}, {"TRzCheckBox", Kind::CheckBox},
      {"TRadioButton", Kind::Radio},   {"TRzRadioButton", Kind::Radio},   {"TCheckListBox", Kind::CheckList},
      {"TListBox", Kind::List},        {"TFileListBox", Kind::List},      {"TDirectoryListBox", Kind::List},
      {"TComboBox", Kind::Combo},      {"TDriveComboBox", Kind::Combo},   {"TFilterComboBox", Kind::Combo},
      {"TTreeView", Kind::Tree},       {"TProgressBar", Kind::Progress},  {"TGauge", Kind::Gauge},
      {"TTrackBar", Kind::Track},      {"TUpDown", Kind::UpDown},         {"TImage", Kind::Image},
      {"TAeroPngImage", Kind::PngImage}, {"THTMLViewer", Kind::Html},     {"TPTShellTree", Kind::ShellTree},
      {"TPTShellList", Kind::ShellList}, {"TPTShellCombo", Kind::ShellCombo}, {"TAnimate", Kind::Animate},
      {"TPageControl", Kind::PageControl}, {"TTabSheet", Kind::TabSheet}, {"TStatusBar", Kind::StatusBar},
  };
  for (const auto& e : kTable)
    if (c.is(e.cls)) return e.kind;
  return c.class_info().is_control() ? Kind::Generic : Kind::None;
}

std::string Prop(const Component& c, const char* property) {
  auto v = c.get(property);
  return v ? *v : std::string();
}

int Int(const Component& c, const char* property) {
  auto v = c.get(property);
  if (!v) return 0;
  try {
    long long n = std::stoll(*v);
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return static_cast<int>(n);
  } catch (...) {
    return 0;
  }
}

bool Bool(const Component& c, const char* property) { return Prop(c, property) == "True"; }

QString Text(const Component& c, const char* property) { return FromAnsi(Prop(c, property)); }

QString JoinLines(const std::vector<std::string>& lines) {
  QStringList out;
  for (const auto& l : lines) out << FromAnsi(l);
  return out.join(u'\n');
}

std::vector<std::string> SplitLines(const QString& text) {
  std::vector<std::string> out;
  if (text.isEmpty()) return out;
  for (const QString& l : text.split(u'\n')) out.push_back(ToAnsi(l));
  return out;
}

Qt::Alignment Alignment(const std::string& a, Qt::Alignment vertical = Qt::AlignTop) {
  Qt::Alignment h = Qt::AlignLeft;
  if (a == "taCenter") h = Qt::AlignHCenter;
  else if (a == "taRightJustify") h = Qt::AlignRight;
  return h | vertical;
}

// The part of the family a property belongs to decides what a change of it updates.
bool IsCommon(const std::string& p) {
  static const char* kCommon[] = {"Left", "Top", "Width", "Height", "Align", "Visible", "Enabled", "Hint",
                                  "ShowHint", "ParentShowHint", "Color", "ParentColor", "ParentFont", "TabOrder"};
  for (const char* k : kCommon)
    if (platform::text::AnsiSameText(p, k)) return true;
  return p.rfind("Font.", 0) == 0;
}

}  // namespace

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

  // Runs a model event for user input; errors are kept for rethrowHandlerError.
  void fire(Peer& p, const char* event) {
    if (updating) return;
    if (!p.c->has_property(event)) return;
    try {
      p.c->fire(event);
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }

  // Writes a property for user input.
  void write(Peer& p, const char* property, const std::string& value) {
    Writing guard(p);
    try {
      p.c->set(property, value);
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }

  // ---- building ----

  void build() {
    auto form = std::make_unique<Peer>();
    form->c = root;
    form->kind = Kind::Form;
    window = new FormWindow();
    window->setObjectName(FromAnsi(root->name()));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    form->w = form->container = window;
    relay = new EventRelay([this](QObject* o, QEvent* e) { return filter(o, e); }, window);
    window->installEventFilter(relay);
    register_peer(std::move(form));
    addNewComponents();
    window->canClose = nullptr;
    window->onEscape = [this] { pressCancel(); };
    // A form that publishes WindowIsActive learns whether its window is the active one.
    window->onActivation = [this](bool active) {
      if (root->has_property("WindowIsActive") && Bool(*root, "WindowIsActive") != active)
        root->set_boolean("WindowIsActive", active);
    };
    window->onShow = [this] {
      if (!shown) return;
      if (auto* p = peer(root)) fire(*p, "OnShow");
    };
    // A sizeable window resized on screen: the model takes the new client size, then OnResize fires.
    window->onResize = [this] {
      const std::string border = Prop(*root, "BorderStyle");
      if (border != "bsSizeable" && border != "bsSizeToolWin") return;
      const int w = window->width(), h = window->height();
      if (w == Int(*root, "ClientWidth") && h == Int(*root, "ClientHeight")) return;
      root->set_integer("ClientWidth", w);
      root->set_integer("ClientHeight", h);
      if (auto* p = peer(root)) fire(*p, "OnResize");
    };
  }

  // Creates the widgets of components that have none yet (all of them the first time, the form included).
  void addNewComponents() {
    std::size_t first = observed;
    for (Component* c : root->components()) {
      Kind k = KindOf(*c);
      if (k == Kind::None || k == Kind::Form || peer(c)) continue;
      create(*c, k);
    }
    Updating guard(*this);
    for (std::size_t i = first; i < peers.size(); ++i) sync(*peers[i], "");
    for (auto& p : peers) layoutChildren(*p);
    applyTabOrder();
    for (; observed < peers.size(); ++observed) {
      Peer* raw = peers[observed].get();
      raw->observer = raw->c->add_observer([this, raw](Component&, const std::string& property) {
        if (raw->writing) return;  // the widget already shows what its user wrote
        Updating guard(*this);
        sync(*raw, property);
      });
    }
  }

  void register_peer(std::unique_ptr<Peer> p) {
    byComponent[p->c] = p.get();
    byWidget[p->w] = p.get();
    peers.push_back(std::move(p));
  }

  QWidget* parentWidget(const Component& c) {
    for (Component* parent = c.parent(); parent; parent = parent->parent())
      if (Peer* pp = peer(parent); pp && pp->container) return pp->container;
    return window;
  }

  void create(Component& c, Kind k) {
    auto p = std::make_unique<Peer>();
    p->c = &c;
    p->kind = k;
    QWidget* parent = parentWidget(c);
    Peer* raw = p.get();
    QWidget* w = nullptr;
    switch (k) {
      case Kind::Panel: {
        auto* panel = new CaptionPanel(parent);
        w = panel;
        break;
      }
      case Kind::GroupBox: w = new QGroupBox(parent); break;
      case Kind::Bevel: {
        auto* f = new QFrame(parent);
        w = f;
        break;
      }
      case Kind::Shape: w = new ShapeWidget(parent); break;
      case Kind::Label: {
        auto* l = new QLabel(parent);
        l->setTextFormat(Qt::PlainText);
        w = l;
        break;
      }
      case Kind::Edit: {
        auto* e = new QLineEdit(parent);
        QObject::connect(e, &QLineEdit::textEdited, e, [this, raw](const QString& t) {
          write(*raw, "Text", ToAnsi(t));
          fire(*raw, "OnChange");
        });
        w = e;
        break;
      }
      case Kind::Memo:
      case Kind::RichEdit: {
        QTextEdit* e = k == Kind::RichEdit ? new QTextEdit(parent) : nullptr;
        QPlainTextEdit* m = k == Kind::Memo ? new QPlainTextEdit(parent) : nullptr;
        QAbstractScrollArea* area = e ? static_cast<QAbstractScrollArea*>(e) : m;
        auto changed = [this, raw] {
          if (updating) return;
          QString t = raw->kind == Kind::RichEdit ? static_cast<QTextEdit*>(raw->w)->toPlainText()
                                                   : static_cast<QPlainTextEdit*>(raw->w)->toPlainText();
          {
            Writing guard(*raw);
            try {
              raw->c->set_strings("Lines", SplitLines(t));
            } catch (...) {
              if (!error) error = std::current_exception();
            }
          }
          fire(*raw, "OnChange");
        };
        if (e) QObject::connect(e, &QTextEdit::textChanged, e, changed);
        if (m) QObject::connect(m, &QPlainTextEdit::textChanged, m, changed);
        QScrollBar* bar = area->verticalScrollBar();
        auto check = [this, raw] { checkEnd(*raw); };
        QObject::connect(bar, &QScrollBar::valueChanged, area, check);
        QObject::connect(bar, &QScrollBar::rangeChanged, area, check);
        // A plain-text editor moved by the keyboard sets its scroll bar without a signal; it reports the move
        // as an update with a vertical delta once the text has moved.
        if (m)
          QObject::connect(m, &QPlainTextEdit::updateRequest, m, [check](const QRect&, int dy) {
            if (dy != 0) check();
          });
        w = area;
        break;
      }
      case Kind::Button:
      case Kind::BmpButton: {
        auto* b = c.is("TAeroButton") ? new AeroButtonWidget(parent) : new QPushButton(parent);
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, b, [this, raw] {
          // A button's ModalResult ends a modal display, as the class library's ShowModal does.
          if (int result = Int(*raw->c, "ModalResult"); result != 0 && raw->c->has_property("ModalResult"))
            modalResult = result;
          fire(*raw, "OnClick");
        });
        w = b;
        break;
      }
      case Kind::SpeedButton:
      case Kind::PngButton: {
        auto* b = k == Kind::PngButton ? new PngButtonWidget(parent) : new QToolButton(parent);
        b->setToolButtonStyle(k == Kind::PngButton ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        QObject::connect(b, &QToolButton::clicked, b, [this, raw](bool checked) {
          if (raw->kind == Kind::SpeedButton && Int(*raw->c, "GroupIndex") != 0) write(*raw, "Down", checked ? "True" : "False");
          fire(*raw, "OnClick");
        });
        w = b;
        break;
      }
      case Kind::CheckBox: {
        auto* b = new QCheckBox(parent);
        QObject::connect(b, &QCheckBox::clicked, b, [this, raw](bool checked) {
          write(*raw, "Checked", checked ? "True" : "False");
          if (raw->c->has_property("State")) write(*raw, "State", checked ? "cbChecked" : "cbUnchecked");
          fire(*raw, "OnClick");
        });
        w = b;
        break;
      }
      case Kind::Radio: {
        auto* b = new QRadioButton(parent);
        QObject::connect(b, &QRadioButton::clicked, b, [this, raw](bool) {
          // The model clears the other radio buttons of the parent; their widgets follow its notifications.
          {
            try {
              raw->c->set("Checked", "True");
            } catch (...) {
              if (!error) error = std::current_exception();
            }
          }
          fire(*raw, "OnClick");
        });
        w = b;
        break;
      }
      case Kind::Combo:
      case Kind::ShellCombo: {
        auto* b = new QComboBox(parent);
        QObject::connect(b, &QComboBox::activated, b, [this, raw, b](int index) {
          if (raw->kind == Kind::ShellCombo) {
            write(*raw, "Path", ToAnsi(b->itemData(index).toString()));
            fire(*raw, "OnChange");
            return;
          }
          write(*raw, "ItemIndex", std::to_string(index));
          write(*raw, "Text", ToAnsi(b->itemText(index)));
          if (raw->c->is("TDriveComboBox") && index >= 0 && static_cast<std::size_t>(index) < raw->rowPaths.size())
            write(*raw, "Drive", raw->rowPaths[static_cast<std::size_t>(index)].substr(0, 1));
          fire(*raw, "OnClick");
          fire(*raw, "OnSelect");
          fire(*raw, "OnChange");
        });
        w = b;
        break;
      }
      case Kind::List:
      case Kind::CheckList:
      case Kind::ShellList: {
        auto* l = new QListWidget(parent);
        QObject::connect(l, &QListWidget::itemSelectionChanged, l, [this, raw, l] {
          if (updating) return;
          if (raw->kind == Kind::ShellList) {
            fire(*raw, "OnChange");
            return;
          }
          write(*raw, "ItemIndex", std::to_string(l->currentRow()));
          {
            Writing guard(*raw);
            for (int i = 0; i < l->count(); ++i) {
              try {
                raw->c->set_item_selected(static_cast<std::size_t>(i), l->item(i)->isSelected());
              } catch (...) {
              }
            }
          }
          fire(*raw, "OnClick");
          if (raw->c->is("TFileListBox")) fire(*raw, "OnChange");
        });
        if (c.is("TDirectoryListBox")) {
          QObject::connect(l, &QListWidget::itemActivated, l, [this, raw, l](QListWidgetItem* item) {
            auto row = static_cast<std::size_t>(l->row(item));
            if (row >= raw->rowPaths.size()) return;
            write(*raw, "Directory", raw->rowPaths[row]);
            {
              Updating guard(*this);
              sync(*raw, "Directory");
            }
            fire(*raw, "OnChange");
          });
        }
        if (k == Kind::CheckList) {
          QObject::connect(l, &QListWidget::itemChanged, l, [this, raw, l](QListWidgetItem* item) {
            if (updating) return;
            int row = l->row(item);
            bool checked = item->checkState() != Qt::Unchecked;
            if (raw->c->item_checked(static_cast<std::size_t>(row)) == checked) return;
            {
              Writing guard(*raw);
              raw->c->set_item_checked(static_cast<std::size_t>(row), checked);
            }
            fire(*raw, "OnClickCheck");
          });
        }
        if (k == Kind::ShellList) {
          QObject::connect(l, &QListWidget::itemActivated, l, [this, raw](QListWidgetItem* item) {
            if (!item->data(Qt::UserRole + 2).toBool()) return;  // a file
            write(*raw, "Path", ToAnsi(item->data(Qt::UserRole + 1).toString()));
            { Updating guard(*this); fillShellList(*raw); }
            fire(*raw, "OnFolderChanged");
          });
        }
        w = l;
        break;
      }
      case Kind::Tree: {
        auto* t = new QTreeWidget(parent);
        t->setHeaderHidden(true);
        QObject::connect(t, &QTreeWidget::currentItemChanged, t, [this, raw](QTreeWidgetItem* item) {
          TreeNodes* nodes = raw->nodes ? raw->nodes : raw->designed.get();
          if (updating || !nodes) return;
          auto it = raw->items.find(item);
          {
            Writing guard(*raw);
            nodes->select(it == raw->items.end() ? nullptr : it->second);
          }
          fire(*raw, "OnChange");
        });
        QObject::connect(t, &QTreeWidget::itemChanged, t, [this, raw](QTreeWidgetItem* item, int) {
          if (updating || !raw->nodes) return;
          auto it = raw->items.find(item);
          if (it == raw->items.end() || it->second->state < 0) return;
          int state = item->checkState(0) == Qt::Checked ? 2 : item->checkState(0) == Qt::PartiallyChecked ? 3 : 1;
          if (state == it->second->state) return;
          {
            Writing guard(*raw);
            raw->nodes->set_state(*it->second, state);
          }
          fire(*raw, "OnClick");
        });
        w = t;
        break;
      }
      case Kind::Progress:
      case Kind::Gauge: {
        auto* b = new QProgressBar(parent);
        b->setTextVisible(k == Kind::Gauge);
        w = b;
        break;
      }
      case Kind::Track: {
        auto* s = new QSlider(Qt::Horizontal, parent);
        s->setTickPosition(QSlider::TicksBelow);
        QObject::connect(s, &QSlider::valueChanged, s, [this, raw](int v) {
          if (updating) return;
          write(*raw, "Position", std::to_string(v));
          fire(*raw, "OnChange");
        });
        w = s;
        break;
      }
      case Kind::UpDown: {
        auto* s = new QSpinBox(parent);
        s->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        QObject::connect(s, &QSpinBox::valueChanged, s, [this, raw](int v) {
          if (updating) return;
          write(*raw, "Position", std::to_string(v));
          fire(*raw, "OnClick");
        });
        w = s;
        break;
      }
      case Kind::Image:
      case Kind::PngImage: w = new ImageWidget(parent); break;
      case Kind::Html: {
        auto* b = new QTextBrowser(parent);
        b->setOpenLinks(false);
        b->setOpenExternalLinks(false);
        QObject::connect(b, &QTextBrowser::anchorClicked, b, [this, raw](const QUrl& url) { linkClicked(*raw, url); });
        w = b;
        break;
      }
      case Kind::ShellTree: {
        auto* t = new ShellTree(parent);
        QObject::connect(t, &QTreeWidget::currentItemChanged, t, [this, raw, t](QTreeWidgetItem*) {
          if (updating) return;
          write(*raw, "Path", t->selectedFolder());
          fire(*raw, "OnChange");
        });
        w = t;
        break;
      }
      case Kind::Animate: w = new AnimateWidget(parent); break;
      case Kind::PageControl: {
        auto* t = new QTabWidget(parent);
        QObject::connect(t, &QTabWidget::currentChanged, t, [this, raw, t](int index) {
          if (updating) return;
          if (Peer* page = byWidget.count(t->widget(index)) ? byWidget[t->widget(index)] : nullptr)
            write(*raw, "ActivePage", page->c->name());
          fire(*raw, "OnChange");
        });
        w = t;
        break;
      }
      case Kind::TabSheet: {
        auto* page = new QWidget();
        if (auto* tabs = qobject_cast<QTabWidget*>(parent)) tabs->addTab(page, QString());
        else page->setParent(parent);
        w = page;
        break;
      }
      case Kind::StatusBar: {
        auto* l = new QLabel(parent);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        w = l;
        break;
      }
      default: w = new QWidget(parent); break;
    }
    w->setObjectName(FromAnsi(c.name()));
    w->installEventFilter(relay);
    // A click belongs to the control under the mouse alone, never also to the panel or form behind it.
    w->setAttribute(Qt::WA_NoMousePropagation);
    p->w = w;
    p->container = (k == Kind::Panel || k == Kind::GroupBox || k == Kind::TabSheet || k == Kind::Generic ||
                    k == Kind::PageControl)
                       ? w
                       : nullptr;
    register_peer(std::move(p));
  }

  // ---- model -> widget ----

  void sync(Peer& p, const std::string& property) {
    bool all = property.empty();
    try {
      if (all || IsCommon(property)) syncCommon(p, property);
      syncKind(p, property);
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }

  bool effectiveShowHint(const Component& c) {
    for (const Component* x = &c; x; x = x->parent()) {
      if (x->has_property("ParentShowHint") && !Bool(*x, "ParentShowHint")) return Bool(*x, "ShowHint");
      if (!x->parent()) return x->has_property("ShowHint") && Bool(*x, "ShowHint");
    }
    return false;
  }

  void syncCommon(Peer& p, const std::string& property) {
    const Component& c = *p.c;
    QWidget* w = p.w;
    bool all = property.empty();
    if (p.kind == Kind::Form) {
      syncFormGeometry(p);
    } else if (p.kind != Kind::TabSheet) {
      if (Prop(c, "Align") == "alNone" || Prop(c, "Align").empty())
        w->setGeometry(Int(c, "Left"), Int(c, "Top"), std::max(0, Int(c, "Width")), std::max(0, Int(c, "Height")));
      else if (Peer* parent = peerOfWidget(w->parentWidget()))
        layoutChildren(*parent);
      if (all || property == "Visible") w->setVisible(Bool(c, "Visible"));
    }
    if (all || property == "Enabled") w->setEnabled(Bool(c, "Enabled"));
    if (all || property == "Hint" || property == "ShowHint" || property == "ParentShowHint") {
      // A dialog's Hint names its bound variable: it is a tool tip only where the design shows hints.
      w->setToolTip(effectiveShowHint(c) ? Text(c, "Hint") : QString());
    }
    if (all || property.rfind("Font.", 0) == 0 || property == "ParentFont") {
      bool own = p.kind == Kind::Form || !c.has_property("ParentFont") || !Bool(c, "ParentFont");
      if (own && c.has_property("Font.Name")) {
        w->setFont(ToQFont(c));
        QColor fc = ToQColor(c.color("Font.Color"));
        if (fc.isValid()) {
          // The design's colour is the enabled text; a disabled control draws its text in the system's grey,
          // as Windows does whatever colour the design chose.
          QPalette pal = w->palette();
          const QColor grey = ToQColor(kClGrayText);
          for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            pal.setColor(QPalette::Active, role, fc);
            pal.setColor(QPalette::Inactive, role, fc);
            pal.setColor(QPalette::Disabled, role, grey);
          }
          w->setPalette(pal);
        }
      }
    }
    if (all || property == "Color" || property == "ParentColor") {
      if (c.has_property("Color")) {
        bool own = p.kind == Kind::Form || !c.has_property("ParentColor") || !Bool(c, "ParentColor");
        QColor color = ToQColor(c.color("Color"));
        if (own && color.isValid()) {
          QPalette pal = w->palette();
          bool textArea = p.kind == Kind::Edit || p.kind == Kind::Memo || p.kind == Kind::RichEdit ||
                          p.kind == Kind::List || p.kind == Kind::CheckList || p.kind == Kind::Combo ||
                          p.kind == Kind::Tree || p.kind == Kind::Html || p.kind == Kind::ShellTree ||
                          p.kind == Kind::ShellList;
          pal.setColor(textArea ? QPalette::Base : QPalette::Window, color);
          if (p.kind == Kind::Button) pal.setColor(QPalette::Button, color);
          w->setPalette(pal);
          bool transparent = c.has_property("Transparent") && Bool(c, "Transparent");
          if (!textArea && !transparent) w->setAutoFillBackground(true);
        }
      }
    }
  }

  void syncFormGeometry(Peer& p) {
    const Component& c = *p.c;
    int cw = Int(c, "ClientWidth"), ch = Int(c, "ClientHeight");
    if (cw <= 0) cw = Int(c, "Width");
    if (ch <= 0) ch = Int(c, "Height");
    std::string border = Prop(c, "BorderStyle");
    window->setWindowFlag(Qt::FramelessWindowHint, border == "bsNone");
    if (border == "bsSizeable" || border == "bsSizeToolWin") {
      window->setMinimumSize(0, 0);
      window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      window->resize(cw, ch);
    } else {
      window->setFixedSize(cw, ch);
    }
    window->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  }

  // The title bar's buttons from the design's BorderIcons: no system menu means no buttons at all; the close box
  // is also off while closing is refused, so a window that cannot be closed does not offer it.
  void syncWindowButtons(const Component& c) {
    const std::string icons = platform::text::AnsiUpperCase(Prop(c, "BorderIcons"));
    auto has = [&](const char* icon) { return icons.find(icon) != std::string::npos; };
    const std::string border = Prop(c, "BorderStyle");
    const bool sizeable = border == "bsSizeable" || border == "bsSizeToolWin";
    const bool system = has("BISYSTEMMENU");
    Qt::WindowFlags flags = window->windowFlags();
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    flags.setFlag(Qt::WindowSystemMenuHint, system);
    flags.setFlag(Qt::WindowCloseButtonHint, system && closable);
    flags.setFlag(Qt::WindowMinimizeButtonHint, system && has("BIMINIMIZE"));
    flags.setFlag(Qt::WindowMaximizeButtonHint, system && sizeable && has("BIMAXIMIZE"));
    if (flags == window->windowFlags()) return;
    const bool visible = window->isVisible();
    window->setWindowFlags(flags);  // hides a shown window
    if (visible) window->show();
  }

  // The desktop's look from the profile: Windows Vista or later, visual themes, desktop composition.
  struct Look {
    bool vista, themes, composition;
  };
  static Look DesktopLook() {
    const platform::machine::Profile profile = platform::machine::currentProfile();
    const bool vista = profile.os.platformId == 2 && profile.os.major >= 6;
    return {vista, profile.themes, vista && profile.composition};
  }

  // With desktop composition on (the profile), an extended glass frame shows as a translucent band over the
  // form: the margins, or the whole client area as a sheet of glass. Without it the wizard's host form paints
  // the same band in the caption gradient colour of an active or inactive window, and so do the PNG buttons on
  // it.
  void syncGlass(const Component& form) {
    const Look look = DesktopLook();
    const std::optional<std::int64_t> painted =
        forms::PaintedGlassBandColour(form, look.vista, look.themes, look.composition);
    QRegion glass;
    if (painted || (look.themes && look.composition && forms::GlassFrameExtended(form))) {
      const QRect client(0, 0, Int(form, "ClientWidth"), Int(form, "ClientHeight"));
      if (Bool(form, "GlassFrame.SheetOfGlass")) {
        glass = client;
      } else {
        const auto [left, top, right, bottom] = forms::GlassInnerRect(form);
        glass = QRegion(client).subtracted(QRect(QPoint(static_cast<int>(left), static_cast<int>(top)),
                                                 QPoint(static_cast<int>(right) - 1, static_cast<int>(bottom) - 1)));
      }
    }
    window->glass = glass;
    window->glassFill = painted ? ToQColor(*painted) : QColor();
    window->update();
    for (auto& peer : peers) {
      if (peer->kind == Kind::PngButton) syncPngBackground(*peer);
      if (peer->kind == Kind::Button) syncAeroButton(*peer);
    }
  }

  // An Aero button draws itself: on glass or not, themed or classic, its caption wrapped or not.
  void syncAeroButton(Peer& p) {
    auto* aero = dynamic_cast<AeroButtonWidget*>(p.w);
    if (!aero) return;
    const Look look = DesktopLook();
    aero->themes = look.themes;
    aero->onGlass = forms::IsOnGlass(*p.c, look.themes, look.composition);
    aero->wordWrap = Bool(*p.c, "WordWrap");
    aero->update();
  }

  void syncPngBackground(Peer& p) {
    const Look look = DesktopLook();
    auto* png = static_cast<PngButtonWidget*>(p.w);
    const std::optional<std::int64_t> colour =
        forms::PngButtonBandColour(*p.c, look.vista, look.themes, look.composition);
    const QColor background = colour ? ToQColor(*colour) : QColor();
    if (background == png->background) return;
    png->background = background;
    png->update();
  }

  // A glowing label on glass draws its text over a halo of its glow size.
  void syncGlow(Peer& p) {
    const Component& c = *p.c;
    const Look look = DesktopLook();
    const int size = Int(c, "GlowSize");
    if (Bool(c, "Glow") && size > 0 && forms::IsOnGlass(c, look.themes, look.composition)) {
      p.w->setGraphicsEffect(new GlowEffect(size));  // the widget owns it
    } else {
      p.w->setGraphicsEffect(nullptr);
    }
  }

  Peer* peerOfWidget(const QWidget* w) const {
    auto it = byWidget.find(w);
    return it == byWidget.end() ? nullptr : it->second;
  }

  void syncKind(Peer& p, const std::string& property) {
    Component& c = *p.c;
    bool all = property.empty();
    auto is = [&](const char* name) { return all || platform::text::AnsiSameText(property, name); };
    switch (p.kind) {
      case Kind::Form:
        if (is("Caption")) window->setWindowTitle(Text(c, "Caption"));
        if (!all && (is("Left") || is("Top"))) window->move(Int(c, "Left"), Int(c, "Top"));
        if (is("ClientWidth") || is("ClientHeight") || is("BorderStyle")) syncFormGeometry(p);
        if (is("BorderIcons") || is("BorderStyle")) syncWindowButtons(c);
        if (all || property.rfind("GlassFrame.", 0) == 0 || is("ClientWidth") || is("ClientHeight") ||
            is("WindowIsActive"))
          syncGlass(c);
        break;
      case Kind::Panel: {
        auto* panel = static_cast<CaptionPanel*>(p.w);
        if (is("Caption") || is("ShowCaption") || is("Alignment") || is("VerticalAlignment")) {
          panel->caption = Bool(c, "ShowCaption") ? StripAccelerator(Text(c, "Caption")) : QString();
          panel->alignment = Alignment(Prop(c, "Alignment"), Qt::AlignVCenter);
          if (Prop(c, "Alignment") == "taCenter") panel->alignment = Qt::AlignCenter;
          panel->update();
        }
        if (is("BevelOuter") || is("BevelInner") || is("BorderStyle") || is("BevelWidth")) {
          std::string outer = Prop(c, "BevelOuter");
          if (outer == "bvNone" && Prop(c, "BorderStyle") != "bsSingle") {
            panel->setFrameStyle(QFrame::NoFrame);
          } else {
            panel->setFrameShape(QFrame::Panel);
            panel->setFrameShadow(outer == "bvLowered" ? QFrame::Sunken : QFrame::Raised);
            panel->setLineWidth(std::max(1, Int(c, "BevelWidth")));
          }
        }
        break;
      }
      case Kind::GroupBox:
        if (is("Caption")) static_cast<QGroupBox*>(p.w)->setTitle(Text(c, "Caption"));
        break;
      case Kind::Bevel: {
        auto* f = static_cast<QFrame*>(p.w);
        std::string shape = Prop(c, "Shape");
        if (shape == "bsTopLine" || shape == "bsBottomLine") f->setFrameShape(QFrame::HLine);
        else if (shape == "bsLeftLine" || shape == "bsRightLine") f->setFrameShape(QFrame::VLine);
        else if (shape == "bsSpacer") f->setFrameShape(QFrame::NoFrame);
        else f->setFrameShape(QFrame::Box);
        f->setFrameShadow(Prop(c, "Style") == "bsRaised" ? QFrame::Raised : QFrame::Sunken);
        break;
      }
      case Kind::Shape: {
        auto* s = static_cast<ShapeWidget*>(p.w);
        s->brush = ToQColor(c.color("Brush.Color"));
        s->pen = ToQColor(c.color("Pen.Color"));
        s->brushClear = Prop(c, "Brush.Style") == "bsClear";
        s->penClear = Prop(c, "Pen.Style") == "psClear";
        s->penWidth = std::max(1, Int(c, "Pen.Width"));
        s->shape = Text(c, "Shape");
        s->update();
        break;
      }
      case Kind::Label: {
        auto* l = static_cast<QLabel*>(p.w);
        if (is("Caption") || is("ShowAccelChar") || is("FocusControl")) {
          QString caption = Text(c, "Caption");
          bool accel = !c.has_property("ShowAccelChar") || Bool(c, "ShowAccelChar");
          // With a control to focus, Qt reads the & mark itself (Alt+letter moves the focus there).
          Peer* target = c.has_property("FocusControl") ? peer(c.reference("FocusControl")) : nullptr;
          l->setBuddy(accel && target ? target->w : nullptr);
          l->setText(accel && !target ? StripAccelerator(caption) : caption);
        }
        if (is("WordWrap")) l->setWordWrap(c.has_property("WordWrap") && Bool(c, "WordWrap"));
        if (is("Alignment") || is("Layout")) {
          std::string layout = Prop(c, "Layout");
          Qt::Alignment v = layout == "tlCenter" ? Qt::AlignVCenter : layout == "tlBottom" ? Qt::AlignBottom : Qt::AlignTop;
          l->setAlignment(Alignment(Prop(c, "Alignment"), v));
        }
        if (c.is("TCustomGlowLabel") && (is("Glow") || is("GlowSize") || is("Left") || is("Top"))) syncGlow(p);
        if (c.has_property("Cursor") && Prop(c, "Cursor") == "crHandPoint") l->setCursor(Qt::PointingHandCursor);
        if (is("BorderStyle") && c.is("TStaticText")) {
          std::string b = Prop(c, "BorderStyle");
          l->setFrameStyle(b == "sbsSunken" ? (QFrame::Panel | QFrame::Sunken)
                           : b == "sbsSingle" ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
        }
        break;
      }
      case Kind::Edit: {
        auto* e = static_cast<QLineEdit*>(p.w);
        if (is("Text")) {
          QString t = Text(c, "Text");
          if (e->maxLength() < t.size()) e->setMaxLength(static_cast<int>(t.size()));
          if (e->text() != t) e->setText(t);
        }
        if (is("ReadOnly")) e->setReadOnly(Bool(c, "ReadOnly"));
        if (is("MaxLength") || is("Text")) {
          // Qt cuts a longer text to the limit; the class library keeps it and only stops further typing.
          int limit = Int(c, "MaxLength") > 0 ? Int(c, "MaxLength") : 32767;
          e->setMaxLength(std::max(limit, static_cast<int>(e->text().size())));
        }
        if (is("PasswordChar")) {
          std::string pc = Prop(c, "PasswordChar");
          e->setEchoMode(pc.empty() || pc[0] == '\0' ? QLineEdit::Normal : QLineEdit::Password);
        }
        if (is("TextHint")) e->setPlaceholderText(Text(c, "TextHint"));
        break;
      }
      case Kind::Memo:
      case Kind::RichEdit: syncMemo(p, property); break;
      case Kind::Button:
      case Kind::BmpButton: {
        auto* b = static_cast<QPushButton*>(p.w);
        if (is("Caption")) b->setText(Text(c, "Caption"));
        if (is("Default")) {
          b->setDefault(c.has_property("Default") && Bool(c, "Default"));
          b->setAutoDefault(b->isDefault());
        }
        if (is("Glyph") && c.has_property("Glyph")) setIcon(b, ToPixmap(c.picture("Glyph")), Int(c, "NumGlyphs"));
        if (is("Bitmaps.Up") && p.kind == Kind::BmpButton) setIcon(b, ToPixmap(c.picture("Bitmaps.Up")), 1);
        if (is("Left") || is("Top") || is("Width") || is("Height") || is("Parent") || is("WordWrap")) syncAeroButton(p);
        break;
      }
      case Kind::SpeedButton:
      case Kind::PngButton: {
        auto* b = static_cast<QToolButton*>(p.w);
        if (p.kind == Kind::SpeedButton) {
          if (is("Caption")) b->setText(Text(c, "Caption"));
          if (is("Flat")) b->setAutoRaise(Bool(c, "Flat"));
          if (is("GroupIndex") || is("Down")) {
            b->setCheckable(Int(c, "GroupIndex") != 0);
            b->setChecked(Bool(c, "Down"));
          }
          if (is("Glyph")) setIcon(b, ToPixmap(c.picture("Glyph")), Int(c, "NumGlyphs"));
        } else {
          auto* png = static_cast<PngButtonWidget*>(b);
          if (is("PngImage")) png->normal = ToPixmap(c.picture("PngImage"));
          if (is("PngImageDisabled")) png->disabled = ToPixmap(c.picture("PngImageDisabled"));
          if (is("PngImageDown")) png->down = ToPixmap(c.picture("PngImageDown"));
          if (is("PngImageHot")) png->hot = ToPixmap(c.picture("PngImageHot"));
          if (is("Left") || is("Top") || is("Width") || is("Height") || is("Parent")) syncPngBackground(p);
          png->update();
        }
        break;
      }
      case Kind::CheckBox: {
        auto* b = static_cast<QCheckBox*>(p.w);
        if (is("Caption")) b->setText(Text(c, "Caption"));
        if (is("AllowGrayed") && c.has_property("AllowGrayed")) b->setTristate(Bool(c, "AllowGrayed"));
        if (is("Checked") || is("State")) {
          std::string state = c.has_property("State") ? Prop(c, "State") : "";
          if (property == "State" && state == "cbGrayed") b->setCheckState(Qt::PartiallyChecked);
          else b->setChecked(Bool(c, "Checked"));
        }
        break;
      }
      case Kind::Radio: {
        auto* b = static_cast<QRadioButton*>(p.w);
        if (is("Caption")) b->setText(Text(c, "Caption"));
        if (is("Checked")) {
          bool on = Bool(c, "Checked");
          if (b->isChecked() != on) {
            // Qt keeps one exclusive button checked; the model may clear them all.
            b->setAutoExclusive(false);
            b->setChecked(on);
            b->setAutoExclusive(true);
          }
        }
        break;
      }
      case Kind::Combo: {
        auto* b = static_cast<QComboBox*>(p.w);
        if (c.is("TDriveComboBox") && is("Drive")) {
          fillFileControl(p);
          all = true;
        }
        if (is("Style")) {
          std::string style = Prop(c, "Style");
          b->setEditable(!(style == "csDropDownList" || style == "csOwnerDrawFixed" || style == "csOwnerDrawVariable"));
        }
        if (is("Items")) {
          b->clear();
          for (const auto& item : c.strings("Items")) b->addItem(FromAnsi(item));
        }
        if (is("Items") || is("ItemIndex") || is("Text") || is("Style")) {
          int index = Int(c, "ItemIndex");
          QString text = Text(c, "Text");
          if (property == "Text" || (index < 0 && b->isEditable())) {
            int found = b->findText(text);
            b->setCurrentIndex(found);
            if (b->isEditable()) b->setEditText(text);
          } else {
            b->setCurrentIndex(index < b->count() ? index : -1);
          }
          if (b->isEditable() && all && index < 0) b->setEditText(text);
        }
        if (b->isEditable() && b->lineEdit() && !b->lineEdit()->property("qelHooked").toBool()) {
          b->lineEdit()->setProperty("qelHooked", true);
          Peer* raw = &p;
          QObject::connect(b->lineEdit(), &QLineEdit::textEdited, b, [this, raw](const QString& t) {
            write(*raw, "Text", ToAnsi(t));
            fire(*raw, "OnChange");
          });
        }
        break;
      }
      case Kind::ShellCombo: {
        auto* b = static_cast<QComboBox*>(p.w);
        if (is("Path")) {
          b->clear();
          std::string path = WithoutTrailingBackslash(Prop(c, "Path"));
          bool listed = false;
          for (const auto& root : MachineDriveRoots()) {
            b->addItem(FromAnsi(root), FromAnsi(root));
            if (platform::text::AnsiSameText(root, path)) listed = true;
          }
          if (!path.empty() && !listed) b->addItem(FromAnsi(path), FromAnsi(path));
          b->setCurrentIndex(b->findData(FromAnsi(path)));
        }
        break;
      }
      case Kind::List:
      case Kind::CheckList: {
        auto* l = static_cast<QListWidget*>(p.w);
        bool listed = (c.is("TDirectoryListBox") && is("Directory")) ||
                      (c.is("TFileListBox") && (is("Directory") || is("Mask")));
        if (listed) {
          fillFileControl(p);
          all = true;  // the items were replaced: show them all
        }
        if (is("MultiSelect") || is("ExtendedSelect")) {
          bool multi = c.has_property("MultiSelect") && Bool(c, "MultiSelect");
          l->setSelectionMode(!multi ? QAbstractItemView::SingleSelection
                                     : Bool(c, "ExtendedSelect") ? QAbstractItemView::ExtendedSelection
                                                                 : QAbstractItemView::MultiSelection);
        }
        if (is("Items") || is("Checked") || is("Selected") || is("ItemIndex")) {
          const auto& items = c.strings("Items");
          if (is("Items") || l->count() != static_cast<int>(items.size())) {
            l->clear();
            for (const auto& item : items) l->addItem(FromAnsi(item));
          }
          for (int i = 0; i < l->count(); ++i) {
            QListWidgetItem* item = l->item(i);
            if (p.kind == Kind::CheckList) {
              item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
              item->setCheckState(c.item_checked(static_cast<std::size_t>(i)) ? Qt::Checked : Qt::Unchecked);
            }
          }
          int index = Int(c, "ItemIndex");
          l->setCurrentRow(index >= 0 && index < l->count() ? index : -1);
          if (index < 0) l->clearSelection();
          if (c.has_property("MultiSelect") && Bool(c, "MultiSelect"))
            for (int i = 0; i < l->count(); ++i)
              l->item(i)->setSelected(c.item_selected(static_cast<std::size_t>(i)) || i == index);
        }
        break;
      }
      case Kind::ShellList:
        if (is("Path")) fillShellList(p);
        break;
      case Kind::Tree:
        if (is("Items.NodeData") || is("Items.Data")) showDesignedNodes(p);
        if (is("ReadOnly")) static_cast<QTreeWidget*>(p.w)->setEditTriggers(QAbstractItemView::NoEditTriggers);
        if (is("ShowLines") || is("ShowRoot")) static_cast<QTreeWidget*>(p.w)->setRootIsDecorated(Bool(c, "ShowRoot"));
        break;
      case Kind::Progress:
      case Kind::Gauge: {
        auto* b = static_cast<QProgressBar*>(p.w);
        bool gauge = p.kind == Kind::Gauge;
        int lo = Int(c, gauge ? "MinValue" : "Min"), hi = Int(c, gauge ? "MaxValue" : "Max");
        b->setRange(lo, std::max(lo, hi));
        b->setValue(std::clamp(Int(c, gauge ? "Progress" : "Position"), lo, std::max(lo, hi)));
        if (!gauge && Prop(c, "Style") == "pbstMarquee") b->setRange(0, 0);
        if (!gauge && Prop(c, "Orientation") == "pbVertical") b->setOrientation(Qt::Vertical);
        if (gauge && Prop(c, "Kind") == "gkVerticalBar") b->setOrientation(Qt::Vertical);
        break;
      }
      case Kind::Track: {
        auto* s = static_cast<QSlider*>(p.w);
        s->setOrientation(Prop(c, "Orientation") == "trVertical" ? Qt::Vertical : Qt::Horizontal);
        s->setRange(Int(c, "Min"), std::max(Int(c, "Min"), Int(c, "Max")));
        s->setTickInterval(std::max(1, Int(c, "Frequency")));
        s->setSingleStep(std::max(1, Int(c, "LineSize")));
        s->setPageStep(std::max(1, Int(c, "PageSize")));
        s->setValue(Int(c, "Position"));
        break;
      }
      case Kind::UpDown: {
        auto* s = static_cast<QSpinBox*>(p.w);
        s->setRange(Int(c, "Min"), std::max(Int(c, "Min"), Int(c, "Max")));
        s->setSingleStep(std::max(1, Int(c, "Increment")));
        s->setWrapping(Bool(c, "Wrap"));
        s->setValue(Int(c, "Position"));
        break;
      }
      case Kind::Image:
      case Kind::PngImage: {
        auto* img = static_cast<ImageWidget*>(p.w);
        img->pixmap = ToPixmap(c.picture(p.kind == Kind::Image ? "Picture" : "PngImage"));
        if (p.kind == Kind::Image) {
          img->stretch = Bool(c, "Stretch");
          img->center = Bool(c, "Center");
          img->proportional = Bool(c, "Proportional");
        }
        bool autoSize = Bool(c, "AutoSize");
        if (autoSize && !img->pixmap.isNull() && (all || is("Picture") || is("PngImage") || is("AutoSize")))
          img->resize(img->pixmap.size());
        img->setAttribute(Qt::WA_TranslucentBackground, p.kind == Kind::PngImage || Bool(c, "Transparent"));
        img->fadeWhenDisabled = p.kind == Kind::PngImage;
        img->update();
        break;
      }
      case Kind::ShellTree:
        if (is("Path")) {
          auto* t = static_cast<ShellTree*>(p.w);
          std::string path = Prop(c, "Path");
          if (path.empty()) t->setCurrentItem(nullptr);
          else t->selectFolder(path);
        }
        break;
      case Kind::Animate:
        if (is("Active")) static_cast<AnimateWidget*>(p.w)->setActive(Bool(c, "Active"));
        break;
      case Kind::PageControl:
        if (is("ActivePage"))
          if (Component* page = c.reference("ActivePage"))
            if (Peer* pp = peer(page)) static_cast<QTabWidget*>(p.w)->setCurrentWidget(pp->w);
        break;
      case Kind::TabSheet:
        if (is("Caption") || is("TabVisible"))
          if (auto* tabs = qobject_cast<QTabWidget*>(p.w->parentWidget() ? p.w->parentWidget()->parentWidget() : nullptr)) {
            int index = tabs->indexOf(p.w);
            if (index >= 0) {
              tabs->setTabText(index, Text(c, "Caption"));
              tabs->setTabVisible(index, Bool(c, "TabVisible"));
            }
          }
        break;
      case Kind::StatusBar:
        if (is("SimpleText")) static_cast<QLabel*>(p.w)->setText(Text(c, "SimpleText"));
        break;
      default: break;
    }
  }

  static void setIcon(QAbstractButton* b, const QPixmap& glyph, int numGlyphs) {
    if (glyph.isNull()) {
      b->setIcon(QIcon());
      return;
    }
    // A glyph strip holds the up, disabled, down and held images side by side; the first is the one shown.
    QPixmap first = numGlyphs > 1 ? glyph.copy(0, 0, glyph.width() / numGlyphs, glyph.height()) : glyph;
    b->setIcon(QIcon(first));
    b->setIconSize(first.size());
  }

  void syncMemo(Peer& p, const std::string& property) {
    Component& c = *p.c;
    bool all = property.empty();
    auto is = [&](const char* name) { return all || platform::text::AnsiSameText(property, name); };
    auto* area = static_cast<QAbstractScrollArea*>(p.w);
    if (is("Lines") || is("PlainText")) {
      p.endReported = false;
      const auto& lines = c.strings("Lines");
      if (p.kind == Kind::RichEdit) {
        auto* e = static_cast<QTextEdit*>(p.w);
        std::string joined;
        for (const auto& l : lines) joined += l + "\r\n";
        if (LooksLikeRtf(joined) && !Bool(c, "PlainText")) {
          e->setHtml(QString::fromStdString(ConvertRtf(joined).html));
        } else if (e->toPlainText() != JoinLines(lines)) {
          e->setPlainText(JoinLines(lines));
        }
      } else {
        auto* m = static_cast<QPlainTextEdit*>(p.w);
        if (m->toPlainText() != JoinLines(lines)) m->setPlainText(JoinLines(lines));
      }
    }
    if (is("ReadOnly")) {
      bool ro = Bool(c, "ReadOnly");
      // A read-only memo still scrolls and selects with the keyboard, as the class library's does.
      Qt::TextInteractionFlags flags =
          ro ? (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard) : Qt::TextEditorInteraction;
      if (p.kind == Kind::RichEdit) {
        static_cast<QTextEdit*>(p.w)->setReadOnly(ro);
        static_cast<QTextEdit*>(p.w)->setTextInteractionFlags(flags);
      } else {
        static_cast<QPlainTextEdit*>(p.w)->setReadOnly(ro);
        static_cast<QPlainTextEdit*>(p.w)->setTextInteractionFlags(flags);
      }
    }
    if (is("WordWrap")) {
      bool wrap = Bool(c, "WordWrap");
      if (p.kind == Kind::RichEdit)
        static_cast<QTextEdit*>(p.w)->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
      else
        static_cast<QPlainTextEdit*>(p.w)->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    }
    if (is("ScrollBars")) {
      std::string s = Prop(c, "ScrollBars");
      bool v = s == "ssVertical" || s == "ssBoth", h = s == "ssHorizontal" || s == "ssBoth";
      area->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
      area->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }
  }

  // The file controls list the machine's drives, folders and files into their own Items (the model then holds
  // what the user sees); rowPaths keeps each row's full path.
  void fillFileControl(Peer& p) {
    Component& c = *p.c;
    std::vector<std::string> items;
    p.rowPaths.clear();
    int index = -1;
    if (c.is("TDriveComboBox")) {
      std::string drive = platform::text::AnsiUpperCase(Prop(c, "Drive").substr(0, 1));
      for (const std::string& root : MachineDriveRoots()) {
        if (root.substr(0, 1) == drive) index = static_cast<int>(items.size());
        items.push_back(platform::text::AnsiLowerCase(root.substr(0, 2)));
        p.rowPaths.push_back(root);
      }
    } else if (c.is("TDirectoryListBox")) {
      std::string dir = WithoutTrailingBackslash(Prop(c, "Directory"));
      if (IsExistingFolder(dir)) {
        // Shown in the disk's spelling with an upper-case drive letter.
        std::string spelled = platform::machine::GetLongPathName(dir);
        if (!spelled.empty()) dir = WithoutTrailingBackslash(spelled);
        if (dir.size() >= 2 && dir[1] == ':') dir[0] = platform::text::AnsiUpperChar(dir[0]);
        // The folder's ancestors from the root down, the folder itself, then its sub-folders, indented by level.
        std::vector<std::string> chain;
        for (std::string d = dir;; d = d.substr(0, d.rfind('\\'))) {
          chain.insert(chain.begin(), WithoutTrailingBackslash(d));
          if (d.size() <= 3 || d.rfind('\\') == std::string::npos || d.rfind('\\') < 2) break;
        }
        for (std::size_t i = 0; i < chain.size(); ++i) {
          std::string name = i == 0 ? chain[i] : chain[i].substr(chain[i].rfind('\\') + 1);
          items.push_back(std::string(i * 2, ' ') + name);
          p.rowPaths.push_back(chain[i]);
        }
        index = static_cast<int>(items.size()) - 1;
        for (const ShellEntry& e : FolderEntries(dir))
          if (e.folder) {
            items.push_back(std::string(chain.size() * 2, ' ') + e.name);
            p.rowPaths.push_back(JoinWindowsPath(dir, e.name));
          }
      }
    } else {
      std::string dir = Prop(c, "Directory");
      std::string masks = Prop(c, "Mask");
      if (masks.empty()) masks = "*.*";
      if (IsExistingFolder(dir))
        for (const ShellEntry& e : FolderEntries(dir)) {
          if (e.folder) continue;
          bool match = false;
          for (std::size_t i = 0; i <= masks.size() && !match;) {
            std::size_t j = masks.find(';', i);
            if (j == std::string::npos) j = masks.size();
            std::string mask = masks.substr(i, j - i);
            if (!mask.empty() && platform::machine::matchesWindowsMask(e.name, mask)) match = true;
            i = j + 1;
          }
          if (!match) continue;
          items.push_back(e.name);
          p.rowPaths.push_back(JoinWindowsPath(dir, e.name));
        }
    }
    Writing guard(p);
    try {
      c.set_strings("Items", items);
      c.set_integer("ItemIndex", index);
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }

  void fillShellList(Peer& p) {
    auto* l = static_cast<QListWidget*>(p.w);
    l->clear();
    std::string folder = Prop(*p.c, "Path");
    if (folder.empty()) return;
    for (const ShellEntry& e : FolderEntries(folder)) {
      auto* item = new QListWidgetItem(FromAnsi(e.name), l);
      item->setData(Qt::UserRole + 1, FromAnsi(JoinWindowsPath(folder, e.name)));
      item->setData(Qt::UserRole + 2, e.folder);
    }
  }

  // Class library alignment: alTop, alBottom, alLeft, alRight take the free client area's edges in creation
  // order, then alClient fills what is left.
  void layoutChildren(Peer& parent) {
    QWidget* container = parent.container;
    if (!container) return;
    QRect free = container->contentsRect();
    if (auto* box = qobject_cast<QGroupBox*>(container)) free.adjust(0, box->fontMetrics().height(), 0, 0);
    std::vector<Peer*> clients;
    for (auto& up : peers) {
      Peer* p = up.get();
      if (p->kind == Kind::Form || p->kind == Kind::TabSheet || p->w->parentWidget() != container) continue;
      std::string align = Prop(*p->c, "Align");
      if (align.empty() || align == "alNone" || align == "alCustom") continue;
      if (!Bool(*p->c, "Visible")) continue;
      int w = Int(*p->c, "Width"), h = Int(*p->c, "Height");
      if (align == "alTop") {
        p->w->setGeometry(free.left(), free.top(), free.width(), h);
        free.setTop(free.top() + h);
      } else if (align == "alBottom") {
        p->w->setGeometry(free.left(), free.bottom() + 1 - h, free.width(), h);
        free.setBottom(free.bottom() - h);
      } else if (align == "alLeft") {
        p->w->setGeometry(free.left(), free.top(), w, free.height());
        free.setLeft(free.left() + w);
      } else if (align == "alRight") {
        p->w->setGeometry(free.right() + 1 - w, free.top(), w, free.height());
        free.setRight(free.right() - w);
      } else if (align == "alClient") {
        clients.push_back(p);
      }
    }
    for (Peer* p : clients) p->w->setGeometry(free);
  }

  void applyTabOrder() {
    std::map<QWidget*, std::vector<std::pair<int, QWidget*>>> byParent;
    for (auto& p : peers) {
      if (p->kind == Kind::Form || !p->c->has_property("TabOrder")) continue;
      byParent[p->w->parentWidget()].emplace_back(Int(*p->c, "TabOrder"), p->w);
    }
    for (auto& [parent, list] : byParent) {
      std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (std::size_t i = 1; i < list.size(); ++i) QWidget::setTabOrder(list[i - 1].second, list[i].second);
    }
  }

  // ---- screen -> model helpers ----

  bool filter(QObject* o, QEvent* e) {
    auto* w = qobject_cast<QWidget*>(o);
    Peer* p = w ? peerOfWidget(w) : nullptr;
    if (!p) return false;
    switch (e->type()) {
      case QEvent::MouseButtonPress:
        fire(*p, "OnMouseDown");
        break;
      case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        fire(*p, "OnMouseUp");
        bool clickFamily = p->kind == Kind::Label || p->kind == Kind::Image || p->kind == Kind::PngImage ||
                           p->kind == Kind::Shape || p->kind == Kind::Panel || p->kind == Kind::Bevel ||
                           p->kind == Kind::Generic;
        if (clickFamily && me->button() == Qt::LeftButton && w->rect().contains(me->position().toPoint()))
          fire(*p, "OnClick");
        break;
      }
      case QEvent::MouseButtonDblClick: fire(*p, "OnDblClick"); break;
      case QEvent::KeyRelease:
        if (!static_cast<QKeyEvent*>(e)->isAutoRepeat()) fire(*p, "OnKeyUp");
        break;
      case QEvent::KeyPress: fire(*p, "OnKeyDown"); break;
      case QEvent::FocusIn: fire(*p, "OnEnter"); break;
      case QEvent::FocusOut: fire(*p, "OnExit"); break;
      case QEvent::Resize:
        if (p->container) layoutChildren(*p);
        break;
      case QEvent::Move:
        // The form's Left and Top follow the window, so the engine reads where the user left it.
        if (p->kind == Kind::Form && !updating && w->isWindow()) {
          write(*p, "Left", std::to_string(w->x()));
          write(*p, "Top", std::to_string(w->y()));
        }
        break;
      default: break;
    }
    return false;
  }

  void pressCancel() {
    for (auto& p : peers)
      if (p->kind == Kind::Button && Bool(*p->c, "Cancel") && p->w->isVisible() && p->w->isEnabled()) {
        static_cast<QPushButton*>(p->w)->click();
        return;
      }
  }

  void checkEnd(Peer& p) {
    if (updating || p.endReported || !endHandler) return;
    if (!Bool(*p.c, "ReadOnly")) return;
    if (!endInView(p)) return;
    p.endReported = true;
    try {
      endHandler(*p.c);
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }

  // The end of the text is in view when its last line lies inside the viewport (or nothing needs scrolling).
  bool endInView(const Peer& p) const {
    auto* area = static_cast<QAbstractScrollArea*>(p.w);
    QScrollBar* bar = area->verticalScrollBar();
    if (bar->maximum() - bar->value() <= 0) return true;
    QRect end;
    if (p.kind == Kind::RichEdit) {
      auto* e = static_cast<QTextEdit*>(p.w);
      QTextCursor cursor(e->document());
      cursor.movePosition(QTextCursor::End);
      end = e->cursorRect(cursor);
    } else {
      auto* m = static_cast<QPlainTextEdit*>(p.w);
      QTextCursor cursor(m->document());
      cursor.movePosition(QTextCursor::End);
      end = m->cursorRect(cursor);
    }
    return end.bottom() <= area->viewport()->height();
  }

  void linkClicked(Peer& p, const QUrl& url) {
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

  bool loadHtml(Peer& p, const std::filesystem::path& file) {
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = f.readAll();
    QString html = QString::fromUtf8(bytes);
    if (html.contains(QChar::ReplacementCharacter)) html = FromAnsi(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    p.htmlFile = file;
    showHtml(p, html, file.parent_path());
    return true;
  }

  void showHtml(Peer& p, const QString& html, const std::filesystem::path& base) {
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

  // The design's own nodes, shown while the engine has set none; data that does not decode shows no nodes.
  void showDesignedNodes(Peer& p) {
    const Component& c = *p.c;
    const forms::FormValue* data = c.raw("Items.NodeData");
    if (!data) data = c.raw("Items.Data");
    p.designed.reset();
    if (data && data->kind == forms::FormValue::Kind::Binary) {
      try {
        auto designed = std::make_unique<TreeNodes>();
        std::function<void(TreeNode*, const std::vector<forms::DesignedTreeNode>&)> add =
            [&](TreeNode* parent, const std::vector<forms::DesignedTreeNode>& list) {
              for (const auto& n : list) add(&designed->add(parent, n.text), n.children);
            };
        add(nullptr, forms::DecodeTreeNodeData(data->bytes));
        p.designed = std::move(designed);
      } catch (const forms::TreeNodeDataError&) {
      }
    }
    if (!p.nodes) fillTree(p);
  }

  void fillTree(Peer& p) {
    auto* t = static_cast<QTreeWidget*>(p.w);
    Updating guard(*this);
    t->clear();
    p.items.clear();
    TreeNodes* nodes = p.nodes ? p.nodes : p.designed.get();
    if (!nodes) return;
    std::function<void(QTreeWidgetItem*, const std::vector<std::unique_ptr<TreeNode>>&)> add =
        [&](QTreeWidgetItem* parent, const auto& list) {
          for (const auto& n : list) {
            auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(t);
            p.items[item] = n.get();
            add(item, n->children);
          }
        };
    add(nullptr, nodes->roots());
    for (auto& [item, node] : p.items) showNode(item, *node);
    selectNode(p);
  }

  void showNode(QTreeWidgetItem* item, const TreeNode& n) {
    item->setText(0, FromAnsi(n.text));
    if (n.state >= 0) {
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(0, n.state == 2 ? Qt::Checked : n.state == 3 ? Qt::PartiallyChecked : Qt::Unchecked);
    }
    item->setExpanded(n.expanded);
  }

  void selectNode(Peer& p) {
    auto* t = static_cast<QTreeWidget*>(p.w);
    TreeNodes* nodes = p.nodes ? p.nodes : p.designed.get();
    QTreeWidgetItem* target = nullptr;
    for (auto& [item, node] : p.items)
      if (nodes && node == nodes->selected()) target = item;
    t->setCurrentItem(target);
  }
};

QtFormView::QtFormView(Component& form, QWidget* parent) : form_(form), impl_(std::make_unique<Impl>()) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw std::logic_error("QtFormView needs a QApplication");
  if (!form.is("TForm")) throw std::invalid_argument(form.name() + " is no form");
  impl_->view = this;
  impl_->root = &form;
  impl_->build();
  if (parent) impl_->window->setParent(parent, impl_->window->windowFlags());
}

QtFormView::~QtFormView() {
  for (auto& p : impl_->peers) {
    p->c->remove_observer(p->observer);
    if (p->nodes) p->nodes->remove_observer(p->nodesObserver);
  }
  delete impl_->window;
}

QWidget* QtFormView::window() const { return impl_->window; }

QWidget* QtFormView::widget(std::string_view name) const {
  if (platform::text::AnsiSameText(name, form_.name())) return impl_->window;
  Component* c = form_.find_component(name);
  return c ? widget(*c) : nullptr;
}

QWidget* QtFormView::widget(const Component& c) const {
  Peer* p = impl_->peer(&c);
  return p ? p->w : nullptr;
}

Component* QtFormView::component(const QWidget* w) const {
  Peer* p = impl_->peerOfWidget(w);
  return p ? p->c : nullptr;
}

void QtFormView::show() {
  FormWindow* w = impl_->window;
  std::string position = Prop(form_, "Position");
  QWidget* owner = w->parentWidget();
  if (owner && (position == "poMainFormCenter" || position == "poOwnerFormCenter")) {
    // Over the middle of the owner's window (its frame included).
    w->move(owner->frameGeometry().center() - QPoint(w->width() / 2, w->height() / 2));
  } else if (position == "poScreenCenter" || position == "poDesktopCenter" || position == "poMainFormCenter" ||
             position == "poOwnerFormCenter") {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect area = screen->availableGeometry();
      w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    }
  } else {
    w->move(Int(form_, "Left"), Int(form_, "Top"));
  }
  impl_->shown = true;
  w->show();
  w->raise();
  w->activateWindow();
  // Where the window really went (frame included), as the class library's Left and Top say after showing.
  if (Peer* p = impl_->peer(&form_)) {
    impl_->write(*p, "Left", std::to_string(w->x()));
    impl_->write(*p, "Top", std::to_string(w->y()));
  }
  SaveScreenshotIfAsked(*w, form_.name());
}

int QtFormView::modalResult() const { return impl_->modalResult; }

void QtFormView::addNewComponents() { impl_->addNewComponents(); }

void QtFormView::hide() {
  impl_->shown = false;
  impl_->window->hide();
}

bool QtFormView::visible() const { return impl_->window->isVisible(); }

void QtFormView::showModal(QtEventLoop* loop, const std::function<bool()>& done) {
  FormWindow* w = impl_->window;
  w->setWindowModality(Qt::ApplicationModal);
  impl_->modalResult = 0;
  show();
  while (done ? !done() : impl_->modalResult == 0) {
    if (impl_->error) break;
    if (loop) loop->processOne();
    else if (auto* events = QAbstractEventDispatcher::instance())
      events->processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  }
  hide();
  w->setWindowModality(Qt::NonModal);
  rethrowHandlerError();
}

QImage QtFormView::grab() const {
  FormWindow* w = impl_->window;
  if (!w->testAttribute(Qt::WA_WState_Polished)) w->ensurePolished();
  return w->grab().toImage();
}

bool QtFormView::saveScreenshot(const std::filesystem::path& png) const {
  QImage image = grab();
  if (image.isNull()) return false;
  return image.save(QString::fromStdString(png.string()), "PNG");
}

void QtFormView::setFocus(const Component& c) {
  if (QWidget* w = widget(c)) w->setFocus(Qt::OtherFocusReason);
}

Component* QtFormView::focused() const {
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    if (Component* c = component(w)) return c;
  return nullptr;
}

void QtFormView::setCloseQuery(std::function<bool()> can_close) { impl_->window->canClose = std::move(can_close); }

void QtFormView::setClosable(bool closable) {
  impl_->closable = closable;
  impl_->syncWindowButtons(*impl_->root);
}

void QtFormView::setLinkHandler(std::function<bool(Component&, const std::string&)> handler) {
  impl_->linkHandler = std::move(handler);
}

void QtFormView::setMetaRefreshHandler(std::function<void(Component&, int, const std::string&)> h) {
  impl_->metaHandler = std::move(h);
}

void QtFormView::setScrolledToEndHandler(std::function<void(Component&)> handler) {
  impl_->endHandler = std::move(handler);
}

namespace {
Peer& RequirePeer(const QtFormView::Impl& impl, const Component& c, std::initializer_list<Kind> kinds) {
  Peer* p = impl.peer(&c);
  if (p)
    for (Kind k : kinds)
      if (p->kind == k) return *p;
  throw std::invalid_argument(c.name() + " (" + c.class_name() + ") is not a control of this kind on the form");
}
}  // namespace

bool QtFormView::endInView(const Component& memo) const {
  return impl_->endInView(RequirePeer(*impl_, memo, {Kind::Memo, Kind::RichEdit}));
}

void QtFormView::setHtml(Component& viewer, std::string_view html, const std::filesystem::path& base) {
  Peer& p = RequirePeer(*impl_, viewer, {Kind::Html});
  p.htmlFile.clear();
  impl_->showHtml(p, QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())), base);
}

bool QtFormView::loadHtmlFile(Component& viewer, const std::filesystem::path& file) {
  return impl_->loadHtml(RequirePeer(*impl_, viewer, {Kind::Html}), file);
}

std::filesystem::path QtFormView::htmlFile(const Component& viewer) const {
  return RequirePeer(*impl_, viewer, {Kind::Html}).htmlFile;
}

std::string QtFormView::htmlTitle(const Component& viewer) const {
  Peer& p = RequirePeer(*impl_, viewer, {Kind::Html});
  return static_cast<QTextBrowser*>(p.w)->documentTitle().toStdString();
}

void QtFormView::setTreeNodes(Component& tree, TreeNodes* nodes) {
  Peer& p = RequirePeer(*impl_, tree, {Kind::Tree});
  if (p.nodes) p.nodes->remove_observer(p.nodesObserver);
  p.nodes = nodes;
  p.nodesObserver = 0;
  Impl* impl = impl_.get();
  Peer* raw = &p;
  if (nodes)
    p.nodesObserver = nodes->add_observer([impl, raw](TreeNodes::Change change, TreeNode* node) {
      if (change == TreeNodes::Change::Gone) {
        raw->nodes = nullptr;
        raw->nodesObserver = 0;
        impl->fillTree(*raw);
        return;
      }
      if (raw->writing) return;
      if (change == TreeNodes::Change::Structure) {
        impl->fillTree(*raw);
        return;
      }
      Impl::Updating guard(*impl);
      if (change == TreeNodes::Change::Selection) {
        impl->selectNode(*raw);
        return;
      }
      for (auto& [item, n] : raw->items)
        if (n == node) impl->showNode(item, *n);
    });
  impl_->fillTree(p);
}

std::optional<std::pair<std::string, std::string>> QtFormView::selectedTreeNode(const Component& tree) const {
  Peer& p = RequirePeer(*impl_, tree, {Kind::Tree});
  const TreeNodes* nodes = p.nodes ? p.nodes : p.designed.get();
  if (!nodes || !nodes->selected()) return std::nullopt;
  return std::make_pair(nodes->selected()->text, TreeNodes::path(*nodes->selected()));
}

std::string QtFormView::shellListSelection(const Component& list) const {
  Peer& p = RequirePeer(*impl_, list, {Kind::ShellList});
  auto* l = static_cast<QListWidget*>(p.w);
  QListWidgetItem* item = l->currentItem();
  return item ? ToAnsi(item->data(Qt::UserRole + 1).toString()) : std::string();
}

void QtFormView::rethrowHandlerError() {
  if (!impl_->error) return;
  std::exception_ptr e = impl_->error;
  impl_->error = nullptr;
  std::rethrow_exception(e);
}

}  // namespace platform::ui::qt

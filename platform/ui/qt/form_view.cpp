#include "platform/ui/qt/form_view_impl.h"

namespace platform::ui::qt {

using forms::Component;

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

Qt::Alignment Alignment(const std::string& a, Qt::Alignment vertical) {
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

int TabPosition(const Component& c) {
  // A control without a TabOrder of its own (-1) comes after the numbered ones, in creation order.
  const int tab = Int(c, "TabOrder");
  return tab < 0 ? INT32_MAX : tab;
}

Peer& QtFormView::Impl::require(const Component& c, std::initializer_list<Kind> kinds) const {
  Peer* p = peer(&c);
  if (p)
    for (Kind k : kinds)
      if (p->kind == k) return *p;
  throw std::invalid_argument(c.name() + " (" + c.class_name() + ") is not a control of this kind on the form");
}

// Runs a model event for user input; errors are kept for rethrowHandlerError.
void QtFormView::Impl::fire(Peer& p, const char* event) {
  if (updating) return;
  if (!p.c->has_property(event)) return;
  try {
    p.c->fire(event);
  } catch (...) {
    if (!error) error = std::current_exception();
  }
}

// Writes a property for user input.
void QtFormView::Impl::write(Peer& p, const char* property, const std::string& value) {
  Writing guard(p);
  try {
    p.c->set(property, value);
  } catch (...) {
    if (!error) error = std::current_exception();
  }
}

void QtFormView::Impl::build() {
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
void QtFormView::Impl::addNewComponents() {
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

void QtFormView::Impl::register_peer(std::unique_ptr<Peer> p) {
  byComponent[p->c] = p.get();
  byWidget[p->w] = p.get();
  peers.push_back(std::move(p));
}

QWidget* QtFormView::Impl::parentWidget(const Component& c) {
  for (Component* parent = c.parent(); parent; parent = parent->parent())
    if (Peer* pp = peer(parent); pp && pp->container) return pp->container;
  return window;
}

void QtFormView::Impl::create(Component& c, Kind k) {
  auto p = std::make_unique<Peer>();
  p->c = &c;
  p->kind = k;
  QWidget* parent = parentWidget(c);
  Peer* raw = p.get();
  QWidget* w = nullptr;
  switch (k) {
    case Kind::Panel: case Kind::GroupBox: case Kind::Bevel: case Kind::Shape: case Kind::Image:
    case Kind::PngImage: case Kind::Animate: case Kind::PageControl: case Kind::TabSheet:
      w = createPanels(c, k, raw, parent);
      break;
    case Kind::Label: case Kind::Edit: case Kind::Memo: case Kind::RichEdit: case Kind::StatusBar:
      w = createText(c, k, raw, parent);
      break;
    case Kind::Button: case Kind::BmpButton: case Kind::SpeedButton: case Kind::PngButton: case Kind::CheckBox:
    case Kind::Radio:
      w = createButtons(c, k, raw, parent);
      break;
    case Kind::Combo: case Kind::ShellCombo: case Kind::List: case Kind::CheckList: case Kind::ShellList:
    case Kind::ShellTree:
      w = createLists(c, k, raw, parent);
      break;
    case Kind::Tree: w = createTree(c, k, raw, parent); break;
    case Kind::Progress: case Kind::Gauge: case Kind::Track: case Kind::UpDown:
      w = createRanges(c, k, raw, parent);
      break;
    case Kind::Html: w = createHtml(c, k, raw, parent); break;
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

void QtFormView::Impl::sync(Peer& p, const std::string& property) {
  bool all = property.empty();
  try {
    if (all || IsCommon(property)) syncCommon(p, property);
    syncKind(p, property);
  } catch (...) {
    if (!error) error = std::current_exception();
  }
}

bool QtFormView::Impl::effectiveShowHint(const Component& c) {
  for (const Component* x = &c; x; x = x->parent()) {
    if (x->has_property("ParentShowHint") && !Bool(*x, "ParentShowHint")) return Bool(*x, "ShowHint");
    if (!x->parent()) return x->has_property("ShowHint") && Bool(*x, "ShowHint");
  }
  return false;
}

void QtFormView::Impl::syncCommon(Peer& p, const std::string& property) {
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

void QtFormView::Impl::syncFormGeometry(Peer& p) {
  const Component& c = *p.c;
  int cw = Int(c, "ClientWidth"), ch = Int(c, "ClientHeight");
  if (cw <= 0) cw = Int(c, "Width");
  if (ch <= 0) ch = Int(c, "Height");
  std::string border = Prop(c, "BorderStyle");
  window->setWindowFlag(Qt::FramelessWindowHint, border == "bsNone");
  // A form that answers the size requests itself (OnCanResize) keeps the size the model gives it.
  if ((border == "bsSizeable" || border == "bsSizeToolWin") && !c.has_handler("OnCanResize")) {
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
void QtFormView::Impl::syncWindowButtons(const Component& c) {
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

void QtFormView::Impl::syncKind(Peer& p, const std::string& property) {
  Component& c = *p.c;
  bool all = property.empty();
  auto is = [&](const char* name) { return all || platform::text::AnsiSameText(property, name); };
  switch (p.kind) {
    case Kind::Form:
      if (is("Caption")) window->setWindowTitle(captionHidden ? QString() : Text(c, "Caption"));
      if (!all && (is("Left") || is("Top"))) window->move(Int(c, "Left"), Int(c, "Top"));
      if (is("ClientWidth") || is("ClientHeight") || is("BorderStyle")) syncFormGeometry(p);
      if (is("BorderIcons") || is("BorderStyle")) syncWindowButtons(c);
      if (all || property.rfind("GlassFrame.", 0) == 0 || is("ClientWidth") || is("ClientHeight") ||
          is("WindowIsActive"))
        syncGlass(c);
      break;
    case Kind::Panel: case Kind::GroupBox: case Kind::Bevel: case Kind::Shape: case Kind::Image:
    case Kind::PngImage: case Kind::Animate: case Kind::PageControl: case Kind::TabSheet:
      syncPanels(p, property);
      break;
    case Kind::Label: case Kind::Edit: case Kind::Memo: case Kind::RichEdit: case Kind::StatusBar:
      syncText(p, property);
      break;
    case Kind::Button: case Kind::BmpButton: case Kind::SpeedButton: case Kind::PngButton: case Kind::CheckBox:
    case Kind::Radio:
      syncButtons(p, property);
      break;
    case Kind::Combo: case Kind::ShellCombo: case Kind::List: case Kind::CheckList: case Kind::ShellList:
    case Kind::ShellTree:
      syncLists(p, property);
      break;
    case Kind::Tree: syncTree(p, property); break;
    case Kind::Progress: case Kind::Gauge: case Kind::Track: case Kind::UpDown:
      syncRanges(p, property);
      break;
    default: break;
  }
}

// Class library alignment: alTop, alBottom, alLeft, alRight take the free client area's edges in creation
// order, then alClient fills what is left.
void QtFormView::Impl::layoutChildren(Peer& parent) {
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

void QtFormView::Impl::applyTabOrder() {
  std::map<QWidget*, std::vector<std::pair<int, QWidget*>>> byParent;
  for (auto& p : peers) {
    if (p->kind == Kind::Form || !p->c->has_property("TabOrder")) continue;
    byParent[p->w->parentWidget()].emplace_back(TabPosition(*p->c), p->w);
  }
  for (auto& [parent, list] : byParent) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < list.size(); ++i) QWidget::setTabOrder(list[i - 1].second, list[i].second);
  }
}

// The Windows virtual key of a released key, for the handlers that read which key it was.
static int VirtualKeyOf(const QKeyEvent& e) {
  const int key = e.key();
  if (key == Qt::Key_Menu) return 0x5D;  // VK_APPS
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return 0x0D;
  if (key == Qt::Key_Escape) return 0x1B;
  if (key == Qt::Key_Space) return 0x20;
  if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) return key;
  return 0;
}

bool QtFormView::Impl::filter(QObject* o, QEvent* e) {
  auto* w = qobject_cast<QWidget*>(o);
  Peer* p = w ? peerOfWidget(w) : nullptr;
  if (!p) return false;
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      // A press on the caption (the glass band, where the form says so) moves the window and reaches no
      // control: the form's own surface and the windowless controls lying on it.
      auto* me = static_cast<QMouseEvent*>(e);
      const bool windowless = p->kind == Kind::Form || p->kind == Kind::Label || p->kind == Kind::Image ||
                              p->kind == Kind::PngImage || p->kind == Kind::Shape || p->kind == Kind::Bevel;
      if (windowless && me->button() == Qt::LeftButton && window->isCaption && w->window() == window &&
          window->isCaption(w->mapTo(window, me->position().toPoint()))) {
        captionPress = w;
        if (p->kind == Kind::Form) return false;  // the window's own press handler moves it
        window->beginDrag(me->globalPosition().toPoint());
        return true;
      }
      fire(*p, "OnMouseDown");
      break;
    }
    case QEvent::MouseMove:
      if (captionPress == w && p->kind != Kind::Form) {
        window->dragTo(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
        return true;
      }
      break;
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(e);
      if (captionPress == w) {
        captionPress = nullptr;
        if (p->kind == Kind::Form) return false;
        window->endDrag();
        return true;
      }
      p->lastMouseUp = me->position().toPoint();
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
      if (!static_cast<QKeyEvent*>(e)->isAutoRepeat()) {
        p->lastKeyUp = VirtualKeyOf(*static_cast<QKeyEvent*>(e));
        fire(*p, "OnKeyUp");
      }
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

QWidget* QtFormView::Impl::initialFocus() {
  if (root->has_property("ActiveControl"))
    if (Peer* active = peer(root->reference("ActiveControl")); active && active->w->isVisible() && active->w->isEnabled())
      return active->w;
  // The controls of a parent by TabOrder; a container passes on to its own first control.
  std::function<QWidget*(QWidget*)> first = [&](QWidget* container) -> QWidget* {
    std::vector<std::pair<int, Peer*>> order;
    for (auto& p : peers)
      if (p->kind != Kind::Form && p->w->parentWidget() == container && p->c->has_property("TabOrder"))
        order.emplace_back(TabPosition(*p->c), p.get());
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [tab, p] : order) {
      if (!Bool(*p->c, "Visible") || !Bool(*p->c, "Enabled")) continue;
      if (p->container && p->kind != Kind::PageControl) {
        if (QWidget* inner = first(p->container)) return inner;
        continue;
      }
      if (p->c->has_property("TabStop") && !Bool(*p->c, "TabStop")) continue;
      if (p->w->focusPolicy() == Qt::NoFocus) continue;
      return p->w;
    }
    return nullptr;
  };
  return first(window);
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
  const bool already_on_screen = w->isVisible();
  w->show();
  w->raise();
  w->activateWindow();
  // The focus starts on the form's ActiveControl, else on the first control of its tab order.
  if (QWidget* first = impl_->initialFocus()) first->setFocus(Qt::ActiveWindowFocusReason);
  // Where the window really went (frame included), as the class library's Left and Top say after showing.
  if (Peer* p = impl_->peer(&form_)) {
    impl_->write(*p, "Left", std::to_string(w->x()));
    impl_->write(*p, "Top", std::to_string(w->y()));
  }
  if (!already_on_screen) SaveScreenshotIfAsked(*w, form_.name());  // one picture a showing, not a call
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

void QtFormView::setCaptionHitTest(std::function<bool(int, int)> is_caption) {
  if (!is_caption) {
    impl_->window->isCaption = nullptr;
    return;
  }
  impl_->window->isCaption = [is_caption = std::move(is_caption)](QPoint at) { return is_caption(at.x(), at.y()); };
}

void QtFormView::setMinimizeHandler(std::function<void()> minimized) {
  impl_->window->onMinimized = std::move(minimized);
}

void QtFormView::hideCaptionTextAndIcon() {
  impl_->captionHidden = true;
  impl_->window->setWindowTitle(QString());
  QPixmap blank(16, 16);
  blank.fill(Qt::transparent);
  impl_->window->setWindowIcon(QIcon(blank));
}

bool QtFormView::captionTextAndIconHidden() const { return impl_->captionHidden; }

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

void QtFormView::rethrowHandlerError() {
  if (!impl_->error) return;
  std::exception_ptr e = impl_->error;
  impl_->error = nullptr;
  std::rethrow_exception(e);
}

}  // namespace platform::ui::qt

// Panels, group boxes, bevels, shapes, pictures, animations and tab pages on screen.
#include "platform/ui/qt/form_view_impl.h"

namespace platform::ui::qt {

using forms::Component;

QWidget* QtFormView::Impl::createPanels([[maybe_unused]] Component& c, Kind k, [[maybe_unused]] Peer* raw,
                                        QWidget* parent) {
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
    case Kind::Image:
    case Kind::PngImage: w = new ImageWidget(parent); break;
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
    default: break;
  }
  return w;
}

void QtFormView::Impl::syncPanels(Peer& p, const std::string& property) {
  Component& c = *p.c;
  bool all = property.empty();
  [[maybe_unused]] auto is = [&](const char* name) { return all || platform::text::AnsiSameText(property, name); };
  switch (p.kind) {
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
    default: break;
  }
}

}  // namespace platform::ui::qt

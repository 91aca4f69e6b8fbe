// Push, speed, PNG and bitmap buttons, check boxes and radio buttons on screen.
#include "platform/ui/qt/form_view_impl.h"

namespace platform::ui::qt {

using forms::Component;

QWidget* QtFormView::Impl::createButtons([[maybe_unused]] Component& c, Kind k, [[maybe_unused]] Peer* raw,
                                         QWidget* parent) {
  QWidget* w = nullptr;
  switch (k) {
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
    default: break;
  }
  return w;
}

void QtFormView::Impl::syncButtons(Peer& p, const std::string& property) {
  Component& c = *p.c;
  bool all = property.empty();
  [[maybe_unused]] auto is = [&](const char* name) { return all || platform::text::AnsiSameText(property, name); };
  switch (p.kind) {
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
    default: break;
  }
}

void QtFormView::Impl::setIcon(QAbstractButton* b, const QPixmap& glyph, int numGlyphs) {
  if (glyph.isNull()) {
    b->setIcon(QIcon());
    return;
  }
  // A glyph strip holds the up, disabled, down and held images side by side; the first is the one shown.
  QPixmap first = numGlyphs > 1 ? glyph.copy(0, 0, glyph.width() / numGlyphs, glyph.height()) : glyph;
  b->setIcon(QIcon(first));
  b->setIconSize(first.size());
}

void QtFormView::Impl::pressCancel() {
  for (auto& p : peers)
    if (p->kind == Kind::Button && Bool(*p->c, "Cancel") && p->w->isVisible() && p->w->isEnabled()) {
      static_cast<QPushButton*>(p->w)->click();
      return;
    }
}

}  // namespace platform::ui::qt

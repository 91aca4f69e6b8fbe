// Progress bars, gauges, track bars and up-down controls on screen.
#include "platform/ui/qt/form_view_impl.h"

namespace platform::ui::qt {

using forms::Component;

QWidget* QtFormView::Impl::createRanges([[maybe_unused]] Component& c, Kind k, [[maybe_unused]] Peer* raw,
                                        QWidget* parent) {
  QWidget* w = nullptr;
  switch (k) {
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
    default: break;
  }
  return w;
}

void QtFormView::Impl::syncRanges(Peer& p, const std::string& property) {
  Component& c = *p.c;
  bool all = property.empty();
  [[maybe_unused]] auto is = [&](const char* name) { return all || platform::text::AnsiSameText(property, name); };
  switch (p.kind) {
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
    default: break;
  }
}

}  // namespace platform::ui::qt

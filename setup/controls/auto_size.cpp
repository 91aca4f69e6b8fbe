#include "setup/controls/auto_size.h"

#include <memory>
#include <string>

namespace setup::controls {

namespace {

bool SizesToCaption(const Component& c) {
  return c.is("TLabel") || c.is("TStaticText") || c.is("TRzCheckBox") || c.is("TRzRadioButton");
}

bool ChangesTheMeasure(const std::string& property) {
  return property == "Caption" || property == "AutoSize" || property == "WordWrap" || property == "ShowAccelChar" ||
         property == "BorderStyle" || property == "ParentFont" || property.rfind("Font.", 0) == 0;
}

}  // namespace

void AdjustToCaption(Component& control, const CaptionMeasure& measure) {
  if (!measure || !SizesToCaption(control) || !control.has_property("AutoSize") || !control.boolean("AutoSize"))
    return;
  if (control.has_property("Align")) {
    const std::string align = control.text("Align");
    if (!align.empty() && align != "alNone") return;
  }
  const std::int64_t width = control.integer("Width");
  const auto size = measure(control, static_cast<int>(width));
  if (!size) return;
  const auto [w, h] = *size;
  const bool rightToLeft = control.has_property("BiDiMode") && control.text("BiDiMode") == "bdRightToLeft";
  // (A check box's Alignment says on which side of the box its caption stands: it keeps its left edge.)
  const bool check = control.is("TRzCheckBox") || control.is("TRzRadioButton");
  const bool right = !check && control.text("Alignment") == "taRightJustify";
  if (right != rightToLeft && w != width) control.set_integer("Left", control.integer("Left") + width - w);
  if (w != width) control.set_integer("Width", w);
  if (h != control.integer("Height")) control.set_integer("Height", h);
}

void AttachAutoSize(Component& form, CaptionMeasure measure) {
  if (!measure) return;
  auto shared = std::make_shared<CaptionMeasure>(std::move(measure));
  for (Component* c : form.components()) {
    if (!SizesToCaption(*c)) continue;
    AdjustToCaption(*c, *shared);
    c->add_observer([shared](Component& control, const std::string& property) {
      if (ChangesTheMeasure(property)) AdjustToCaption(control, *shared);
    });
  }
}

}  // namespace setup::controls

#include "platform/ui/forms/glass_frame.h"

namespace platform::ui::forms {

const Component* OwningForm(const Component& control) {
  if (control.is("TForm")) return &control;
  const Component* form = control.owner();
  return form && form->is("TForm") ? form : nullptr;
}

bool GlassFrameExtended(const Component& form) {
  if (!form.boolean("GlassFrame.Enabled")) return false;
  if (form.boolean("GlassFrame.SheetOfGlass")) return true;
  for (const char* margin : {"GlassFrame.Left", "GlassFrame.Top", "GlassFrame.Right", "GlassFrame.Bottom"})
    if (form.integer(margin) != 0) return true;
  return false;
}

std::array<std::int64_t, 4> GlassInnerRect(const Component& form) {
  return {form.integer("GlassFrame.Left"), form.integer("GlassFrame.Top"),
          form.integer("ClientWidth") - form.integer("GlassFrame.Right"),
          form.integer("ClientHeight") - form.integer("GlassFrame.Bottom")};
}

bool TouchesGlassBand(const Component& control) {
  const Component* form = OwningForm(control);
  if (!form) return false;
  if (form->boolean("GlassFrame.SheetOfGlass") || form == &control) return true;
  std::int64_t left = control.integer("Left"), top = control.integer("Top");
  for (const Component* p = control.parent(); p && p != form; p = p->parent()) {
    left += p->integer("Left");
    top += p->integer("Top");
  }
  const std::int64_t right = left + control.integer("Width"), bottom = top + control.integer("Height");
  const auto [inner_left, inner_top, inner_right, inner_bottom] = GlassInnerRect(*form);
  auto inside = [&](std::int64_t x, std::int64_t y) {
    return x >= inner_left && x < inner_right && y >= inner_top && y < inner_bottom;
  };
  return !(inside(left, top) && inside(right - 1, bottom - 1));
}

bool IsOnGlass(const Component& control, bool themes, bool composition) {
  const Component* form = OwningForm(control);
  return themes && composition && form && GlassFrameExtended(*form) && TouchesGlassBand(control);
}

namespace {

std::int64_t CaptionGradient(const Component& form) {
  return form.boolean("WindowIsActive") ? kGradientActiveCaption : kGradientInactiveCaption;
}

}  // namespace

std::optional<std::int64_t> PaintedGlassBandColour(const Component& form, bool vista, bool themes, bool composition) {
  if (!vista || !themes || composition || !form.has_property("WindowIsActive")) return std::nullopt;
  if (!form.boolean("GlassFrame.Enabled")) return std::nullopt;
  return CaptionGradient(form);
}

std::optional<std::int64_t> PngButtonBandColour(const Component& button, bool vista, bool themes, bool composition) {
  const Component* form = OwningForm(button);
  if (!vista || !themes || composition || !form || button.parent() != form) return std::nullopt;
  if (!form->has_property("WindowIsActive") || !TouchesGlassBand(button)) return std::nullopt;
  return CaptionGradient(*form);
}

}  // namespace platform::ui::forms

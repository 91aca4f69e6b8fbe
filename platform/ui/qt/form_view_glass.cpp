// The glass band, the Aero and PNG buttons' backgrounds on it and glowing labels.
#include "platform/ui/qt/form_view_impl.h"

#include "platform/ui/top_windows.h"

namespace platform::ui::qt {

using forms::Component;

QtFormView::Impl::Look QtFormView::Impl::DesktopLook() {
  const platform::machine::Profile profile = platform::machine::currentProfile();
  const bool vista = profile.os.platformId == 2 && profile.os.major >= 6;
  return {vista, profile.themes, vista && profile.composition};
}

// With desktop composition on (the profile), an extended glass frame shows as a translucent band over the
// form: the margins, or the whole client area as a sheet of glass. Without it the wizard's host form paints
// the same band in the caption gradient colour of an active or inactive window, and so do the PNG buttons on
// it.
void QtFormView::Impl::syncGlass(const Component& form) {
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
  // Glass takes the desktop's glass colour; where a compositor runs, the window lets the desktop through it
  // (decided before the window first appears, as a window's visual is chosen when it is made).
  const std::uint32_t argb = platform::machine::currentProfile().glassColor;
  window->glassTint = QColor((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF);
  if (!painted && !glass.isEmpty() && !window->testAttribute(Qt::WA_WState_Created) && CompositorRunning()) {
    window->setAttribute(Qt::WA_TranslucentBackground, true);
    window->translucent = true;
  }
  window->update();
  for (auto& peer : peers) {
    if (peer->kind == Kind::PngButton) syncPngBackground(*peer);
    if (peer->kind == Kind::Button) syncAeroButton(*peer);
  }
}

// An Aero button draws itself: on glass or not, themed or classic, its caption wrapped or not.
void QtFormView::Impl::syncAeroButton(Peer& p) {
  auto* aero = dynamic_cast<AeroButtonWidget*>(p.w);
  if (!aero) return;
  const Look look = DesktopLook();
  aero->themes = look.themes;
  aero->onGlass = forms::IsOnGlass(*p.c, look.themes, look.composition);
  aero->wordWrap = Bool(*p.c, "WordWrap");
  aero->update();
}

void QtFormView::Impl::syncPngBackground(Peer& p) {
  const Look look = DesktopLook();
  auto* png = static_cast<PngButtonWidget*>(p.w);
  const std::optional<std::int64_t> colour =
      forms::PngButtonBandColour(*p.c, look.vista, look.themes, look.composition);
  const QColor background = colour ? ToQColor(*colour) : QColor();
  if (background == png->background) return;
  png->background = background;
  png->update();
}

// A glowing label on glass draws its text over a halo of its glow size. A glowing label's bounds carry its glow
// margin on every side; the text moves in by it: right for left alignment, left for right alignment, down for
// the top layout, up for the bottom one, not at all where it is centred.
void QtFormView::Impl::syncGlow(Peer& p) {
  const Component& c = *p.c;
  const Look look = DesktopLook();
  const int size = Int(c, "GlowSize");
  const int margin = Bool(c, "Glow") && size > 0 ? (size + 1) / 2 + 1 : 0;
  const std::string alignment = Prop(c, "Alignment"), layout = Prop(c, "Layout");
  const int left = alignment == "taCenter" || alignment == "taRightJustify" ? 0 : margin;
  const int right = alignment == "taRightJustify" ? margin : 0;
  const int top = layout == "tlCenter" || layout == "tlBottom" ? 0 : margin;
  const int bottom = layout == "tlBottom" ? margin : 0;
  p.w->setContentsMargins(left, top, right, bottom);
  if (Bool(c, "Glow") && size > 0 && forms::IsOnGlass(c, look.themes, look.composition)) {
    p.w->setGraphicsEffect(new GlowEffect(size));  // the widget owns it
  } else {
    p.w->setGraphicsEffect(nullptr);
  }
}

}  // namespace platform::ui::qt

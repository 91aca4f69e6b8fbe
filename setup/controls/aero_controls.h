// The Aero controls of wizard dialogs in the headless control model: the "on glass" rule, double buffering of
// the button classes, the PNG button's and PNG image's size from their picture, the PNG button's press, hot and
// tracking states, the back button's pictures by DPI, TVistaGlass over its form's glass frame, and the glow
// label's bounds. The rules hold without any screen; the Qt peers draw from the same properties.
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "platform/ui/forms/component.h"

namespace setup::controls {

using platform::ui::forms::Component;

// What the machine offers: visual themes and desktop composition (from the profile).
struct Desktop {
  bool themes = true;
  bool composition = false;
  int dpi = 96;
};
Desktop CurrentDesktop();

// The control lies on glass: themes and composition on, the form's glass frame extended, and the control
// touching its band (platform/ui/forms/glass_frame.h).
bool OnGlass(const Component& control, const Desktop& desktop);

// Width and height of a PNG picture (from its header); nullopt for no picture or another format.
std::optional<std::pair<int, int>> PngSize(const platform::ui::forms::Picture& picture);

// The glow margin of a glow size: ceil(size / 2) + 1 (10 gives 6); 0 when the label does not glow.
int GlowMargin(bool glow, int size);

// The press, hot and tracking states of a TAeroPngButton and the input rules that change them.
class PngButtonInput {
 public:
  explicit PngButtonInput(std::function<void()> click) : click_(std::move(click)) {}
  bool pressed() const { return pressed_; }
  bool hot() const { return hot_; }
  bool tracking() const { return tracking_; }

  void KeyDown(bool space, bool enter, bool enabled);  // Enter clicks; Space presses and tracks
  void KeyUp();                                        // ends a Space press with a click
  void MouseDown(bool enabled);                        // takes the focus, presses and tracks
  void MouseMove(bool inside);
  void MouseUp(bool inside);                           // clicks only when released inside
  void MouseEnter() { hot_ = true; }
  void MouseLeave() { hot_ = false; }

 private:
  std::function<void()> click_;
  bool pressed_ = false, hot_ = false, tracking_ = false;
};

// The size a label's caption takes in its font (tabs expanded, broken into lines of at most `width` pixels when
// the label wraps); nullopt when nothing can measure it (no display), and the label keeps its size.
using CaptionMeasure = std::function<std::optional<std::pair<int, int>>(const Component& label, int width)>;

// Makes the form's Aero controls follow their rules from now on (after the design is loaded): sizes from
// pictures, the back button's pictures for the desktop's DPI, double buffering of the button classes (again
// whenever one moves or changes its parent), the TVistaGlass margins and sheet read from the form and written
// to it when changed at run time, GlassEnabled applied (also its design value), and the glow labels' bounds,
// an AutoSize label measured through `measure`.
void AttachAeroControls(Component& form, const Desktop& desktop, CaptionMeasure measure = {});

// Setting GlassEnabled of a TVistaGlass: stored; on a form whose Tag is 1 nothing more; else the form's glass
// frame follows and the double buffering of the form's components of the listed classes (first match wins).
void SetGlassEnabled(Component& glass, bool enabled);

}  // namespace setup::controls

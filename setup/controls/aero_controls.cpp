#include "setup/controls/aero_controls.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine/profile.h"
#include "platform/ui/forms/glass_frame.h"
#include "setup/controls/back_images.h"

namespace setup::controls {

namespace {

using platform::ui::forms::Picture;

Component* FormOf(const Component& c) {
  Component* form = c.owner();
  return form && form->is("TForm") ? form : nullptr;
}

std::int64_t Int(const Component& c, const char* name) { return c.integer(name); }

// A change that can bring a control onto the glass band or off it: its bounds and its parent.
bool MovesOnOrOffGlass(const std::string& property) {
  return property == "Left" || property == "Top" || property == "Width" || property == "Height" ||
         property == "Parent";
}

void UpdateDoubleBuffered(Component& button, const Desktop& desktop) {
  if (button.has_property("DoubleBuffered")) button.set_boolean("DoubleBuffered", !OnGlass(button, desktop));
}

void SizeToPicture(Component& c, const char* picture, int extra) {
  if (const auto size = PngSize(c.picture(picture))) {
    c.set_integer("Width", size->first + extra);
    c.set_integer("Height", size->second + extra);
  }
}

void LoadBackImages(Component& button, int dpi) {
  const std::string scale = dpi >= 120 ? "125" : "100";
  const std::pair<const char*, const char*> states[] = {
      {"PngImage", ""}, {"PngImageDisabled", "_DISABLED"}, {"PngImageDown", "_DOWN"}, {"PngImageHot", "_HOT"}};
  for (const auto& [property, suffix] : states) {
    const std::string name = "AEROBUTTONS_BACK_" + scale + suffix;
    for (const BackImage& image : BackImages())
      if (image.name == name) button.set_picture(property, Picture{"TPngImage", image.png});
  }
}

// The margin a glow label carries in its bounds; kept per label while the behaviour is attached.
struct GlowState {
  int margin = 0;
};

void AdjustBounds(Component& label, GlowState& state, const CaptionMeasure& measure) {
  std::int64_t left = Int(label, "Left"), top = Int(label, "Top"), width = Int(label, "Width"),
               height = Int(label, "Height");
  // The previous margin comes off all four sides.
  left += state.margin;
  top += state.margin;
  width -= 2 * state.margin;
  height -= 2 * state.margin;
  if (label.boolean("AutoSize") && measure)
    if (const auto size = measure(label, static_cast<int>(width))) {
      const auto [w, h] = *size;
      // The right edge stays for right alignment (the left one when reading right to left).
      const bool rightToLeft = label.has_property("BiDiMode") && label.text("BiDiMode") == "bdRightToLeft";
      const bool right = label.text("Alignment") == "taRightJustify";
      if (right != rightToLeft) left += width - w;
      width = w;
      height = h;
    }
  const int margin = GlowMargin(label.boolean("Glow"), static_cast<int>(label.integer("GlowSize")));
  left -= margin;
  top -= margin;
  width += 2 * margin;
  height += 2 * margin;
  state.margin = margin;
  label.set_integer("Left", left);
  label.set_integer("Top", top);
  label.set_integer("Width", width);
  label.set_integer("Height", height);
}

}  // namespace

Desktop CurrentDesktop() {
  const platform::machine::Profile profile = platform::machine::currentProfile();
  return {profile.themes, profile.os.platformId == 2 && profile.os.major >= 6 && profile.composition,
          static_cast<int>(profile.dpi)};
}

bool OnGlass(const Component& control, const Desktop& desktop) {
  return platform::ui::forms::IsOnGlass(control, desktop.themes, desktop.composition);
}

std::optional<std::pair<int, int>> PngSize(const Picture& picture) {
  const auto& d = picture.data;
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (d.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), d.begin())) return std::nullopt;
  auto be32 = [&](std::size_t at) {
    return static_cast<int>(static_cast<std::uint32_t>(d[at]) << 24 | d[at + 1] << 16 | d[at + 2] << 8 | d[at + 3]);
  };
  const int w = be32(16), h = be32(20);
  if (w <= 0 || h <= 0) return std::nullopt;
  return std::make_pair(w, h);
}

int GlowMargin(bool glow, int size) { return glow && size > 0 ? (size + 1) / 2 + 1 : 0; }

void PngButtonInput::KeyDown(bool space, bool enter, bool enabled) {
  if (enter) {
    if (click_) click_();
    return;
  }
  if (space && enabled) {
    pressed_ = true;
    tracking_ = true;
  }
}

void PngButtonInput::KeyUp() {
  if (!tracking_) return;
  tracking_ = false;
  pressed_ = false;
  if (click_) click_();
}

void PngButtonInput::MouseDown(bool enabled) {
  if (!enabled) return;
  pressed_ = true;
  tracking_ = true;
}

void PngButtonInput::MouseMove(bool inside) {
  if (tracking_) pressed_ = inside;
}

void PngButtonInput::MouseUp(bool inside) {
  if (!tracking_) return;
  tracking_ = false;
  pressed_ = false;
  if (inside && click_) click_();
}

void SetGlassEnabled(Component& glass, bool enabled) {
  glass.set_boolean("GlassEnabled", enabled);
  Component* form = FormOf(glass);
  if (!form || form->integer("Tag") == 1) return;
  form->set_boolean("GlassFrame.Enabled", enabled);
  static const char* kBuffered[] = {
      "TEdit", "TMemo", "TButton", "TListBox", "TComboBox", "TGroupBox", "TPanel", "TBitBtn", "TRzBmpButton",
      "TMaskEdit", "TStaticText", "TPageControl", "TUpDown", "TAnimate", "TCheckListBox", "TTreeView",
      "THTMLViewer", "TFlashFrame", "TFileListBox", "TDirectoryListBox", "TDriveComboBox", "TFilterComboBox",
      "TPTShellTree", "TPTShellList", "TPTShellCombo"};
  for (Component* c : form->components()) {
    for (const char* cls : kBuffered) {
      if (!c->is(cls)) continue;
      // TButton matches, but an Aero button keeps its own double buffering.
      if (std::string(cls) == "TButton" && c->is("TAeroButton")) break;
      if (c->has_property("DoubleBuffered")) c->set_boolean("DoubleBuffered", enabled);
      break;
    }
  }
}

void AttachAeroControls(Component& form, const Desktop& desktop, CaptionMeasure measure) {
  for (Component* c : form.components()) {
    if (c->is("TAeroPngButton")) {
      if (c->is("TAeroBackButton")) LoadBackImages(*c, desktop.dpi);
      SizeToPicture(*c, "PngImage", 4);
      UpdateDoubleBuffered(*c, desktop);
      c->add_observer([desktop](Component& b, const std::string& property) {
        if (property == "PngImage") SizeToPicture(b, "PngImage", 4);
        if (MovesOnOrOffGlass(property)) UpdateDoubleBuffered(b, desktop);
      });
    } else if (c->is("TAeroButton")) {
      UpdateDoubleBuffered(*c, desktop);
      c->add_observer([desktop](Component& b, const std::string& property) {
        if (MovesOnOrOffGlass(property)) UpdateDoubleBuffered(b, desktop);
      });
    } else if (c->is("TAeroPngImage")) {
      SizeToPicture(*c, "PngImage", 0);
      c->add_observer([](Component& i, const std::string& property) {
        if (property == "PngImage") SizeToPicture(i, "PngImage", 0);
      });
    } else if (c->is("TGlowLabel")) {
      // A glowing label read from a design carries its margin in its stored bounds.
      auto state = std::make_shared<GlowState>();
      state->margin = GlowMargin(c->boolean("Glow"), static_cast<int>(c->integer("GlowSize")));
      AdjustBounds(*c, *state, measure);
      c->add_observer([state, measure](Component& label, const std::string& property) {
        const bool measured = property == "Caption" || property == "WordWrap" || property == "ParentFont" ||
                              property == "AutoSize" || property.rfind("Font.", 0) == 0;
        if (property == "Glow" || property == "GlowSize" || (measured && label.boolean("AutoSize")))
          AdjustBounds(label, *state, measure);
      });
    } else if (c->is("TVistaGlass")) {
      // The design's margins are not applied: the component shows the form's own glass frame.
      const std::pair<const char*, const char*> mirrored[] = {{"GlassLeft", "GlassFrame.Left"},
                                                             {"GlassTop", "GlassFrame.Top"},
                                                             {"GlassRight", "GlassFrame.Right"},
                                                             {"GlassBottom", "GlassFrame.Bottom"},
                                                             {"SheetofGlass", "GlassFrame.SheetOfGlass"}};
      for (const auto& [own, frame] : mirrored) c->set(own, *form.get(frame));
      SetGlassEnabled(*c, c->boolean("GlassEnabled"));
      Component* glass = c;
      c->add_observer([glass, &form](Component&, const std::string& property) {
        const std::pair<const char*, const char*> map[] = {{"GlassLeft", "GlassFrame.Left"},
                                                          {"GlassTop", "GlassFrame.Top"},
                                                          {"GlassRight", "GlassFrame.Right"},
                                                          {"GlassBottom", "GlassFrame.Bottom"},
                                                          {"SheetofGlass", "GlassFrame.SheetOfGlass"}};
        for (const auto& [own, frame] : map)
          if (property == own) form.set(frame, *glass->get(own));
      });
    }
  }
}

}  // namespace setup::controls

#include "setup/controls/aero_controls.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/forms/form_loader.h"
#include "platform/ui/forms/glass_frame.h"
#include "platform/ui/forms/text_form.h"
#include "setup/controls/back_images.h"

namespace setup::controls {
namespace {

namespace forms = platform::ui::forms;

forms::LoadedForm Load(const std::string& body, const std::string& form_properties = "") {
  return forms::load_form(forms::parse_text_form("object f: TForm\r\n  ClientWidth = 400\r\n  ClientHeight = 300\r\n" +
                                                 form_properties + body + "end\r\n"));
}

const forms::Picture& Back(const char* name) {
  for (const BackImage& image : BackImages())
    if (image.name == name) {
      static forms::Picture picture;
      picture = forms::Picture{"TPngImage", image.png};
      return picture;
    }
  throw std::logic_error(name);
}

TEST(AeroControls, OnGlassNeedsThemesCompositionAndTheGlassBand) {
  const std::string buttons =
      "  object Top1: TAeroButton\r\n    Left = 10\r\n    Top = 5\r\n    Width = 75\r\n    Height = 25\r\n  end\r\n"
      "  object Middle1: TAeroButton\r\n    Left = 100\r\n    Top = 100\r\n    Width = 75\r\n    Height = 25\r\n  end\r\n";
  const std::string band = "  GlassFrame.Enabled = True\r\n  GlassFrame.Top = 40\r\n";
  struct Case {
    const char* name;
    std::string form;
    Desktop desktop;
    bool top, middle;
  } cases[] = {
      {"a band at the top", band, {true, true, 96}, true, false},
      {"composition off", band, {true, false, 96}, false, false},
      {"themes off", band, {false, true, 96}, false, false},
      {"frame not enabled", "  GlassFrame.Top = 40\r\n", {true, true, 96}, false, false},
      {"sheet of glass", "  GlassFrame.Enabled = True\r\n  GlassFrame.SheetOfGlass = True\r\n", {true, true, 96}, true, true},
  };
  for (const Case& c : cases) {
    auto loaded = Load(buttons, c.form);
    EXPECT_EQ(OnGlass(*loaded.form->find_component("Top1"), c.desktop), c.top) << c.name;
    EXPECT_EQ(OnGlass(*loaded.form->find_component("Middle1"), c.desktop), c.middle) << c.name;
    AttachAeroControls(*loaded.form, c.desktop);
    EXPECT_EQ(loaded.form->find_component("Top1")->boolean("DoubleBuffered"), !c.top) << c.name;
  }
}

// Without composition the host form paints its band in the caption gradient colour of an active or inactive
// window, and a PNG button on the band (a child of the form) erases with the same colour.
TEST(AeroControls, WithoutCompositionTheBandTakesTheCaptionGradientByWindowIsActive) {
  auto host = [](bool active, const std::string& frame) {
    return forms::load_form(forms::parse_text_form(
        "object f: TPoolTemplate\r\n  ClientWidth = 400\r\n  ClientHeight = 300\r\n" + frame +
        "  WindowIsActive = " + (active ? "True" : "False") + "\r\n"
        "  object OnBand: TAeroPngButton\r\n    Left = 10\r\n    Top = 2\r\n  end\r\n"
        "  object Inside: TAeroPngButton\r\n    Left = 100\r\n    Top = 100\r\n  end\r\n"
        "  object Panel1: TPanel\r\n    Left = 0\r\n    Top = 0\r\n    Width = 100\r\n    Height = 30\r\n"
        "    object InPanel: TAeroPngButton\r\n      Left = 2\r\n      Top = 2\r\n    end\r\n  end\r\n"
        "end\r\n"));
  };
  const std::string band = "  GlassFrame.Enabled = True\r\n  GlassFrame.Top = 40\r\n";
  struct Case {
    const char* what;
    bool active, vista, themes, composition;
    std::string frame;
    std::optional<std::int64_t> form, onBand;
  } cases[] = {
      {"active", true, true, true, false, band, forms::kGradientActiveCaption, forms::kGradientActiveCaption},
      {"inactive", false, true, true, false, band, forms::kGradientInactiveCaption, forms::kGradientInactiveCaption},
      {"composition on: glass instead", true, true, true, true, band, std::nullopt, std::nullopt},
      {"themes off", true, true, false, false, band, std::nullopt, std::nullopt},
      {"before Vista", true, false, true, false, band, std::nullopt, std::nullopt},
      {"frame disabled: no band painted", true, true, true, false, "  GlassFrame.Top = 40\r\n", std::nullopt,
       forms::kGradientActiveCaption},
  };
  for (const Case& c : cases) {
    auto loaded = host(c.active, c.frame);
    const forms::Component& form = *loaded.form;
    EXPECT_EQ(forms::PaintedGlassBandColour(form, c.vista, c.themes, c.composition), c.form) << c.what;
    EXPECT_EQ(forms::PngButtonBandColour(*form.find_component("OnBand"), c.vista, c.themes, c.composition), c.onBand)
        << c.what;
    // Off the band, or on it but inside a panel: the default erase.
    EXPECT_EQ(forms::PngButtonBandColour(*form.find_component("Inside"), c.vista, c.themes, c.composition), std::nullopt)
        << c.what;
    EXPECT_EQ(forms::PngButtonBandColour(*form.find_component("InPanel"), c.vista, c.themes, c.composition),
              std::nullopt)
        << c.what;
  }
  // A plain form publishes no WindowIsActive: it paints no band and its buttons erase as usual.
  auto plain = Load("  object OnBand: TAeroPngButton\r\n    Left = 10\r\n    Top = 2\r\n  end\r\n", band);
  EXPECT_EQ(forms::PaintedGlassBandColour(*plain.form, true, true, false), std::nullopt);
  EXPECT_EQ(forms::PngButtonBandColour(*plain.form->find_component("OnBand"), true, true, false), std::nullopt);
}

TEST(AeroControls, PngButtonsAndImagesTakeTheirPicturesSize) {
  auto loaded = Load("  object Png1: TAeroPngButton\r\n  end\r\n  object Image1: TAeroPngImage\r\n  end\r\n"
                     "  object Back1: TAeroBackButton\r\n  end\r\n");
  AttachAeroControls(*loaded.form, {true, false, 120});
  forms::Component& png = *loaded.form->find_component("Png1");
  EXPECT_EQ(png.integer("Width"), 36);  // no picture: the class's size
  png.set_picture("PngImage", Back("AEROBUTTONS_BACK_100"));  // 28 x 28
  EXPECT_EQ(png.integer("Width"), 32);
  EXPECT_EQ(png.integer("Height"), 32);
  forms::Component& image = *loaded.form->find_component("Image1");
  image.set_picture("PngImage", Back("AEROBUTTONS_BACK_125"));  // 35 x 35
  EXPECT_EQ(image.integer("Width"), 35);
  // At 120 DPI the back button carries the "_125" pictures, and its size follows them.
  forms::Component& back = *loaded.form->find_component("Back1");
  EXPECT_EQ(back.picture("PngImage"), Back("AEROBUTTONS_BACK_125"));
  EXPECT_EQ(back.picture("PngImageDown"), Back("AEROBUTTONS_BACK_125_DOWN"));
  EXPECT_EQ(back.integer("Width"), 39);
  auto at96 = Load("  object Back1: TAeroBackButton\r\n  end\r\n");
  AttachAeroControls(*at96.form, {true, false, 96});
  EXPECT_EQ(at96.form->find_component("Back1")->picture("PngImageHot"), Back("AEROBUTTONS_BACK_100_HOT"));
}

TEST(AeroControls, PngButtonClicksOnlyWhenReleasedInside) {
  int clicks = 0;
  PngButtonInput input([&] { ++clicks; });
  input.KeyDown(true, false, true);  // Space press
  EXPECT_TRUE(input.pressed());
  input.KeyUp();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(input.pressed());
  input.KeyDown(false, true, true);  // Enter clicks at once
  EXPECT_EQ(clicks, 2);
  input.MouseDown(true);
  input.MouseMove(false);  // left the button: no longer pressed, still tracking
  EXPECT_FALSE(input.pressed());
  EXPECT_TRUE(input.tracking());
  input.MouseUp(false);
  EXPECT_EQ(clicks, 2);  // released outside: no click
  input.MouseDown(false);  // disabled
  EXPECT_FALSE(input.tracking());
  input.MouseEnter();
  EXPECT_TRUE(input.hot());
  input.MouseLeave();
  EXPECT_FALSE(input.hot());
}

TEST(AeroControls, GlowLabelsGrowByTheirMarginAndShrinkBack) {
  EXPECT_EQ(GlowMargin(true, 10), 6);
  EXPECT_EQ(GlowMargin(true, 9), 6);
  EXPECT_EQ(GlowMargin(true, 0), 0);
  EXPECT_EQ(GlowMargin(false, 10), 0);
  auto loaded = Load("  object Glow1: TGlowLabel\r\n    Left = 50\r\n    Top = 20\r\n    Width = 100\r\n"
                     "    Height = 30\r\n    AutoSize = False\r\n  end\r\n");
  AttachAeroControls(*loaded.form, {});
  forms::Component& label = *loaded.form->find_component("Glow1");
  label.set_boolean("Glow", true);  // GlowSize 10
  EXPECT_EQ(label.integer("Left"), 44);
  EXPECT_EQ(label.integer("Top"), 14);
  EXPECT_EQ(label.integer("Width"), 112);
  EXPECT_EQ(label.integer("Height"), 42);
  label.set_boolean("Glow", false);
  EXPECT_EQ(label.integer("Left"), 50);
  EXPECT_EQ(label.integer("Width"), 100);
  // A glowing label read from a design keeps the bounds it was saved with.
  auto saved = Load("  object Glow1: TGlowLabel\r\n    Left = 44\r\n    Top = 14\r\n    Width = 112\r\n"
                    "    Height = 42\r\n    AutoSize = False\r\n    Glow = True\r\n  end\r\n");
  AttachAeroControls(*saved.form, {});
  EXPECT_EQ(saved.form->find_component("Glow1")->integer("Width"), 112);
  EXPECT_EQ(saved.form->find_component("Glow1")->integer("Left"), 44);
}

// An AutoSize glow label takes its measured caption size inside its margin; a right-aligned one keeps its right
// edge; with nothing to measure it keeps its size.
TEST(AeroControls, AutoSizeGlowLabelsAreMeasured) {
  std::vector<int> widths;
  const CaptionMeasure measure = [&](const forms::Component& label, int width) -> std::optional<std::pair<int, int>> {
    widths.push_back(width);
    return std::make_pair(static_cast<int>(label.text("Caption").size()) * 6, 13);
  };
  auto loaded = Load(
      "  object Left1: TGlowLabel\r\n    Left = 50\r\n    Top = 20\r\n    Width = 100\r\n    Height = 30\r\n"
      "    Caption = 'Hello'\r\n  end\r\n"
      "  object Right1: TGlowLabel\r\n    Left = 200\r\n    Top = 20\r\n    Width = 100\r\n    Height = 30\r\n"
      "    Alignment = taRightJustify\r\n    Caption = 'Hello'\r\n  end\r\n");
  AttachAeroControls(*loaded.form, {}, measure);
  forms::Component& left = *loaded.form->find_component("Left1");
  forms::Component& right = *loaded.form->find_component("Right1");
  EXPECT_EQ(left.integer("Width"), 30);
  EXPECT_EQ(left.integer("Height"), 13);
  EXPECT_EQ(left.integer("Left"), 50);
  EXPECT_EQ(right.integer("Left"), 270);  // right edge 300 kept
  left.set_boolean("Glow", true);  // the margin of 6 around the measured size
  EXPECT_EQ(left.integer("Left"), 44);
  EXPECT_EQ(left.integer("Width"), 42);
  EXPECT_EQ(widths.back(), 30);  // measured at the width inside the margin
  left.set("Caption", "Hello again");
  EXPECT_EQ(left.integer("Width"), 66 + 12);
  EXPECT_EQ(left.integer("Left"), 44);
  // No display: the label keeps its bounds.
  auto unmeasured = Load("  object L: TGlowLabel\r\n    Width = 100\r\n    Height = 30\r\n    Caption = 'x'\r\n  end\r\n");
  AttachAeroControls(*unmeasured.form, {}, [](const forms::Component&, int) { return std::nullopt; });
  EXPECT_EQ(unmeasured.form->find_component("L")->integer("Width"), 100);
}

// A button moved into a panel on the band, or out of it, follows the on-glass rule again.
TEST(AeroControls, DoubleBufferingFollowsAParentChange) {
  auto loaded = Load(
      "  object Panel1: TPanel\r\n    Left = 0\r\n    Top = 100\r\n    Width = 200\r\n    Height = 100\r\n"
      "    object Aero1: TAeroButton\r\n      Left = 10\r\n      Top = 10\r\n    end\r\n  end\r\n"
      "  object Panel2: TPanel\r\n    Left = 0\r\n    Top = 0\r\n    Width = 200\r\n    Height = 40\r\n  end\r\n",
      "  GlassFrame.Enabled = True\r\n  GlassFrame.Top = 40\r\n");
  AttachAeroControls(*loaded.form, {true, true, 96});
  forms::Component& button = *loaded.form->find_component("Aero1");
  EXPECT_TRUE(button.boolean("DoubleBuffered"));  // at 10,110: below the band
  button.set_parent(loaded.form->find_component("Panel2"));
  EXPECT_FALSE(button.boolean("DoubleBuffered"));  // at 10,10: on it
  button.set_parent(loaded.form->find_component("Panel1"));
  EXPECT_TRUE(button.boolean("DoubleBuffered"));
}

TEST(AeroControls, VistaGlassMirrorsTheFormsFrameAndSwitchesItUnlessTheFormSaysNo) {
  const std::string body =
      "  object Glass1: TVistaGlass\r\n    GlassTop = 99\r\n    GlassEnabled = True\r\n  end\r\n"
      "  object Edit1: TEdit\r\n  end\r\n  object Aero1: TAeroButton\r\n  end\r\n";
  auto loaded = Load(body, "  GlassFrame.Top = 30\r\n");
  forms::Component& form = *loaded.form;
  AttachAeroControls(form, {});
  forms::Component& glass = *form.find_component("Glass1");
  EXPECT_EQ(glass.integer("GlassTop"), 30);  // the design's 99 is not applied: the form's frame shows
  EXPECT_EQ(form.integer("GlassFrame.Top"), 30);
  EXPECT_TRUE(form.boolean("GlassFrame.Enabled"));  // the design's GlassEnabled is
  EXPECT_TRUE(form.find_component("Edit1")->boolean("DoubleBuffered"));
  glass.set_integer("GlassBottom", 12);  // set at run time: the form's frame follows
  EXPECT_EQ(form.integer("GlassFrame.Bottom"), 12);
  SetGlassEnabled(glass, false);
  EXPECT_FALSE(form.boolean("GlassFrame.Enabled"));
  EXPECT_FALSE(form.find_component("Edit1")->boolean("DoubleBuffered"));

  auto tagged = Load(body, "  Tag = 1\r\n");
  AttachAeroControls(*tagged.form, {});
  EXPECT_TRUE(tagged.form->find_component("Glass1")->boolean("GlassEnabled"));
  EXPECT_FALSE(tagged.form->boolean("GlassFrame.Enabled"));  // Tag 1: nothing changes on the form
}

}  // namespace
}  // namespace setup::controls

#include "setup/controls/auto_size.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/forms/form_loader.h"
#include "platform/ui/forms/text_form.h"

namespace setup::controls {
namespace {

namespace forms = platform::ui::forms;

// Six pixels a character, 13 high a line; a wrapping control keeps its width and takes a line per 10 characters.
std::optional<std::pair<int, int>> SixPerCharacter(const forms::Component& c, int width) {
  const int length = static_cast<int>(c.text("Caption").size());
  const int extra = c.is("TRzCheckBox") ? 19 : 0;
  if (c.has_property("WordWrap") && c.boolean("WordWrap")) return std::make_pair(width, 13 * ((length + 9) / 10));
  return std::make_pair(length * 6 + extra, 13 + (extra ? 4 : 0) + (c.text("Font.Style") == "[fsBold]" ? 3 : 0));
}

TEST(AutoSize, CaptionedControlsFitTheirCaptionAsItChanges) {
  auto loaded = forms::load_form(forms::parse_text_form(
      "object f: TForm\r\n"
      "  object Plain1: TLabel\r\n    Left = 10\r\n    Width = 100\r\n    Height = 30\r\n    Caption = 'Skip or go on'\r\n  end\r\n"
      "  object Right1: TStaticText\r\n    Left = 200\r\n    Width = 100\r\n    Alignment = taRightJustify\r\n"
      "    Caption = 'Hello'\r\n  end\r\n"
      "  object Wrap1: TLabel\r\n    Left = 10\r\n    Width = 120\r\n    Height = 13\r\n    WordWrap = True\r\n"
      "    Caption = 'twenty-five characters ..'\r\n  end\r\n"
      "  object Box1: TRzCheckBox\r\n    Left = 10\r\n    Width = 40\r\n    Height = 17\r\n    Caption = 'I agree'\r\n  end\r\n"
      "  object Fixed1: TLabel\r\n    Left = 10\r\n    Width = 50\r\n    Height = 13\r\n    AutoSize = False\r\n"
      "    Caption = 'a caption longer than the label'\r\n  end\r\n"
      "  object Top1: TLabel\r\n    Align = alTop\r\n    Width = 50\r\n    Height = 13\r\n    Caption = 'aligned'\r\n  end\r\n"
      "end\r\n"));
  AttachAutoSize(*loaded.form, SixPerCharacter);
  auto bounds = [&](const char* name) {
    const forms::Component& c = *loaded.form->find_component(name);
    return std::vector<std::int64_t>{c.integer("Left"), c.integer("Width"), c.integer("Height")};
  };
  struct Case {
    const char* name;
    std::vector<std::int64_t> bounds;  // left, width, height
  } loaded_cases[] = {
      {"Plain1", {10, 78, 13}},   {"Right1", {270, 30, 13}},  // the right edge stays at 300
      {"Wrap1", {10, 120, 39}},   {"Box1", {10, 61, 17}},     // three lines; the box and its gap
      {"Fixed1", {10, 50, 13}},   {"Top1", {0, 50, 13}},      // AutoSize off, aligned: as designed
  };
  for (const auto& c : loaded_cases) EXPECT_EQ(bounds(c.name), c.bounds) << c.name;

  // A translation, an expansion, a font of its own: measured again.
  loaded.form->find_component("Plain1")->set("Caption", "Skip or go on?");
  EXPECT_EQ(bounds("Plain1"), (std::vector<std::int64_t>{10, 84, 13}));
  loaded.form->find_component("Right1")->set("Caption", "Hello world");
  EXPECT_EQ(bounds("Right1"), (std::vector<std::int64_t>{234, 66, 13}));
  loaded.form->find_component("Plain1")->set("Font.Style", "[fsBold]");
  EXPECT_EQ(bounds("Plain1"), (std::vector<std::int64_t>{10, 84, 16}));
  loaded.form->find_component("Fixed1")->set_boolean("AutoSize", true);
  EXPECT_EQ(bounds("Fixed1"), (std::vector<std::int64_t>{10, 186, 13}));

  // Nothing measures without a display: the bounds stay.
  auto headless = forms::load_form(forms::parse_text_form(
      "object f: TForm\r\n  object L1: TLabel\r\n    Width = 100\r\n    Caption = 'x'\r\n  end\r\nend\r\n"));
  AttachAutoSize(*headless.form, [](const forms::Component&, int) { return std::nullopt; });
  EXPECT_EQ(headless.form->find_component("L1")->integer("Width"), 100);
}

}  // namespace
}  // namespace setup::controls

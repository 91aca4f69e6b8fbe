#include "platform/ui/forms/design_check.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "platform/ui/forms/form_file.h"

namespace platform::ui::forms {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<std::string> Check(const std::string& body) {
  const std::string text = "object page: TForm\n  Caption = 'x'\n" + body + "end\n";
  return check_dialog_design(read_form_bytes(std::vector<std::uint8_t>(text.begin(), text.end())));
}

TEST(DesignCheck, NamesWhatTheDialogHostRefusesOrSkips) {
  EXPECT_TRUE(Check("  object C1: TRzCheckBox\n    Caption = 'y'\n    Hint = 'DOCS'\n  end\n").empty());
  EXPECT_THAT(Check("  object C1: TCheckBox\n  end\n"),
              ElementsAre(HasSubstr("the wizard has no class TCheckBox; use TRzCheckBox")));
  EXPECT_THAT(Check("  object R1: TRadioButton\n  end\n"), ElementsAre(HasSubstr("use TRzRadioButton")));
  EXPECT_THAT(Check("  object W1: TWebBrowser\n  end\n"),
              ElementsAre(HasSubstr("platform/ui/forms/README.md lists the classes")));
  EXPECT_THAT(Check("  Bogus = 3\n"), ElementsAre("page: unknown property Bogus of TForm skipped"));
  EXPECT_THAT(Check("  object L1: TLabel\n    Caption = 5\n  end\n"), ElementsAre(HasSubstr("L1: Caption expects")));
}

}  // namespace
}  // namespace platform::ui::forms

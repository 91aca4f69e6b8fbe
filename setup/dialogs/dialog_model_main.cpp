// dialog_model: loads a dialog design and its condition file into the headless control model and shows what
// the display conditions do as properties change. No display is involved.
//
//   dialog_model DESIGN [CONTROL.PROPERTY=VALUE ...]
//
// DESIGN is a host path of a form file (either layout); its conditions are read from DESIGN.qelf. The conditions
// are applied once after loading and again after each assignment; after every step each property that a
// condition line sets is printed as "Control.Property = text".
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text/comma_text.h"
#include "platform/text/usage.h"
#include "platform/ui/forms/design_check.h"
#include "platform/ui/forms/form_file.h"
#include "setup/dialogs/dialog_conditions.h"
#include "setup/dialogs/dialog_files.h"
#include "setup/dialogs/pool_template.h"

namespace {

struct Target {
  std::string control, property;
};

void Print(const setup::TPoolTemplate& dialog, const std::vector<Target>& targets, const std::string& step) {
  std::printf("%s\n", step.c_str());
  for (const Target& t : targets)
    std::printf("  %s.%s = %s\n", t.control.c_str(), t.property.c_str(),
                setup::GetControlProperty(dialog, t.control, t.property).c_str());
}

constexpr const char* kUsage = "usage: dialog_model DESIGN [CONTROL.PROPERTY=VALUE ...]\n";

int Run(int argc, char** argv) {
  if (platform::text::AsksForUsage(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 2 || argv[1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string design_path = argv[1];
  const auto design = platform::ui::forms::read_form_bytes(platform::ui::forms::read_file_bytes(design_path));
  if (const auto problems = platform::ui::forms::check_dialog_design(design); !problems.empty()) {
    for (const auto& p : problems) std::fprintf(stderr, "dialog_model: %s: %s\n", design_path.c_str(), p.c_str());
    return 1;
  }
  // The form's Hint is the design's file name, as for a dialog loaded from the support folder.
  auto dialog =
      setup::TPoolTemplate::CreateFromObject(design, std::filesystem::path(design_path).filename().string(), {});
  const auto lines = setup::SplitStringList(platform::ui::forms::read_file_bytes(design_path + ".qelf"));
  dialog->ConditionText = platform::text::ToCommaText(lines);

  std::vector<Target> targets;
  for (const std::string& line : lines) {
    const setup::DialogCondition c = setup::ParseDialogCondition(line);
    bool known = false;
    for (const Target& t : targets) known = known || (t.control == c.TargetControl && t.property == c.TargetProperty);
    if (!known && !c.TargetControl.empty()) targets.push_back({c.TargetControl, c.TargetProperty});
  }

  setup::ApplyDialogConditions(*dialog);
  Print(*dialog, targets,
        "loaded " + dialog->Form().hint() + " (" + std::to_string(lines.size()) + " condition lines)");
  for (int i = 2; i < argc; ++i) {
    const std::string assignment = argv[i];
    const auto dot = assignment.find('.');
    const auto eq = assignment.find('=');
    if (dot == std::string::npos || eq == std::string::npos || eq < dot) {
      std::fprintf(stderr, "dialog_model: %s is no CONTROL.PROPERTY=VALUE\n", assignment.c_str());
      return 2;
    }
    const std::string control = assignment.substr(0, dot);
    const std::string property = assignment.substr(dot + 1, eq - dot - 1);
    if (!setup::SetControlProperty(*dialog, control, property, assignment.substr(eq + 1))) {
      std::fprintf(stderr, "dialog_model: cannot set %s\n", assignment.c_str());
      return 1;
    }
    setup::ApplyDialogConditions(*dialog);
    Print(*dialog, targets, "after " + assignment);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dialog_model: %s\n", e.what());
    return 1;
  }
}

#include "setup/dialogs/progress_display.h"

#include <limits>

#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/profile.h"
#include "platform/text/ansi_case.h"
#include "platform/text/number_text.h"
#include "platform/ui/taskbar_list.h"
#include "setup/dialogs/dialog_binding.h"
#include "setup/dialogs/dialog_conditions.h"
#include "setup/dialogs/dialog_display.h"
#include "setup/dialogs/dialog_texts.h"

namespace setup {
namespace {

namespace pt = platform::text;
namespace pm = platform::machine;
namespace texts = dialog_texts;
using platform::ui::forms::Component;

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

bool Marquee() { return engine::ExpandScriptVariables("$PROGRESSMODE$") == "MARQUEE"; }

// Before Windows XP a marquee is a bar that steps by one on every tenth refresh (one counter for the process).
void StepPreXpMarquee(Component& bar) {
  static int calls = 0;
  calls = (calls + 1) % 10;
  if (calls != 0) return;
  const std::int64_t position = bar.integer("Position");
  bar.set_integer("Position", position + 1 > bar.integer("Max") ? bar.integer("Min") : position + 1);
}

void ShowTag1Bar(Component& bar, const engine::ProgressValues& v) {
  if (!Marquee()) {
    if (engine::IsWindowsXPOrLater() && bar.text("Style") == "pbstMarquee") bar.set("Style", "pbstNormal");
    const BarFigures f = ScaledBarFigures(v);
    bar.set_integer("Max", f.max);
    bar.set_integer("Min", f.min);
    bar.set_integer("Position", f.position);
  } else if (engine::IsWindowsXPOrLater()) {
    if (bar.text("Style") != "pbstMarquee") {
      bar.set("Style", "pbstMarquee");
      bar.set_integer("MarqueeInterval", 100);
    }
  } else {
    StepPreXpMarquee(bar);
  }
}

// Tag 100: 0 to 100, the position from the variable named by the Hint; any fault fills the bar.
void ShowTag100(Component& c, const char* max_name, const char* min_name, const char* position_name) {
  try {
    if (c.integer(max_name) != 100) c.set_integer(max_name, 100);
    if (c.integer(min_name) != 0) c.set_integer(min_name, 0);
    const std::int64_t position = pt::StrToInt(engine::GetScriptVariable(c.hint()));
    if (c.integer(position_name) != position) c.set_integer(position_name, position);
  } catch (const std::exception&) {
    if (c.integer(position_name) != c.integer(max_name)) c.set_integer(position_name, c.integer(max_name));
  }
}

}  // namespace

bool IsGlassAvailable(const Component& form, bool ignore_composition) {
  const pm::Profile p = pm::currentProfile();
  if (p.os.major < 6 || !form.boolean("GlassFrame.Enabled")) return false;
  if (ignore_composition) return p.themes;
  return p.composition;
}

BarFigures ScaledBarFigures(const engine::ProgressValues& v) {
  if (v.max > kInt32Max) return {v.max / 1024, v.min / 1024, v.position / 1024};
  return {v.max, v.min, v.position};
}

void ShowFormProgress(WizardDialogs& dialogs, TPoolTemplate& form, const engine::ProgressValues& values) {
  const std::string dialog = form.Form().hint();
  auto translate = [&](Component& c) { TranslateCaption(dialogs.TranslationTable, c, dialog); };
  auto attach = [&](Component& c, const char* method) { AttachHostHandler(dialogs.Host(), form, c, "OnClick", method); };
  for (Component* pc : form.Components()) {
    Component& c = *pc;
    if (pt::AnsiSameText(c.name(), texts::kSkipComponent)) continue;
    const std::int64_t tag = c.tag();
    try {
      if (c.is("TGlowLabel") || c.is("TStaticText")) {
        if (tag == 1) c.set("Caption", values.text);
        else translate(c);
      } else if (c.is("TLabel")) {
        attach(c, "Label1Click");
        translate(c);
      } else if (c.is("TPanel") || c.is("TTabSheet")) {
        translate(c);
      } else if (c.is("TAeroBackButton")) {
        attach(c, "AeroBackButton1Click");
        translate(c);
      } else if (c.is("TAeroPngButton")) {
        attach(c, "AeroPngButton1Click");
        translate(c);
      } else if (c.is("TAeroButton")) {
        attach(c, "AeroButton1Click");
        translate(c);
      } else if (c.is("TButton") || c.is("TRzBmpButton")) {
        attach(c, "Button1Click");
        translate(c);
      } else if (c.is("TProgressBar")) {
        if (tag == 1) ShowTag1Bar(c, values);
        if (tag == 100) ShowTag100(c, "Max", "Min", "Position");
      } else if (c.is("TGauge")) {
        if (tag == 1) {
          // Scaled like the bar: a byte count above 2^31-1 would not fit the gauge's 32-bit figures.
          const BarFigures f = ScaledBarFigures(values);
          c.set_integer("MaxValue", f.max);
          c.set_integer("MinValue", f.min);
          c.set_integer("Progress", static_cast<std::int32_t>(f.position));
        }
        if (tag == 100) ShowTag100(c, "MaxValue", "MinValue", "Progress");
      }
    } catch (const std::exception&) {
      // A control that refuses a value shows a full bar; other controls keep what they show.
      if (c.is("TProgressBar")) c.set_integer("Position", c.integer("Max"));
      if (c.is("TGauge")) c.set_integer("Progress", c.integer("MaxValue"));
    }
  }
  ApplyDialogConditions(form);
}

void ShowTaskbarProgress(std::intptr_t window, const engine::ProgressValues& v) {
  if (!engine::IsWindows7OrLater()) return;
  platform::ui::TaskbarList* list = engine::InitTaskbarList();
  if (list == nullptr) return;
  const std::string mode = engine::GetScriptVariable("PROGRESSMODE");
  auto clamp = [](std::int64_t n) { return n < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(n); };
  if (mode != "MARQUEE") {
    list->setProgressState(window, platform::ui::kTaskbarNormal);
    if (pt::AnsiSameText(engine::GetScriptVariable("CUSTOM_TASKBAR_PROGRESS_ENABLED"), "TRUE")) {
      const auto percent = pt::TryStrToInt(engine::GetScriptVariable("CUSTOM_TASKBAR_PROGRESS_PERCENT"));
      const auto max = pt::TryStrToInt(engine::GetScriptVariable("CUSTOM_TASKBAR_PROGRESS_MAX"));
      if (percent && max) list->setProgressValue(window, clamp(*percent), clamp(*max));
    } else {
      list->setProgressValue(window, clamp(v.position), clamp(v.max));
    }
  } else {
    list->setProgressState(window, platform::ui::kTaskbarIndeterminate);
  }
  if (mode == "ERROR") list->setProgressState(window, platform::ui::kTaskbarError);
  if (mode == "PAUSE") list->setProgressState(window, platform::ui::kTaskbarPaused);
}

}  // namespace setup

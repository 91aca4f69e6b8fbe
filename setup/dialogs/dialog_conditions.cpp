#include "setup/dialogs/dialog_conditions.h"

#include <algorithm>
#include <string_view>

#include "engine/variables/script_variables.h"
#include "platform/text/ansi_case.h"
#include "platform/text/comma_text.h"
#include "platform/ui/forms/component.h"
#include "platform/ui/forms/property_setter.h"
#include "setup/dialogs/control_conventions.h"
#include "setup/dialogs/dialog_texts.h"
#include "setup/dialogs/pool_template.h"

namespace setup {

namespace forms = platform::ui::forms;
namespace texts = dialog_texts;

namespace {

// Takes the piece up to the first `separator` from the front of `rest` and removes piece and separator. A
// missing separator gives an empty piece and removes as many characters as the separator has.
std::string TakePiece(std::string& rest, std::string_view separator) {
  const std::size_t at = rest.find(separator);
  if (at == std::string::npos) {
    rest.erase(0, std::min(separator.size(), rest.size()));
    return {};
  }
  std::string piece = rest.substr(0, at);
  rest.erase(0, at + separator.size());
  return piece;
}

// The published property of `c` named `name` (ignoring case), as the property interface lists them.
bool IsListedProperty(const forms::Component& c, const std::string& name) {
  return !name.empty() && name.find('.') == std::string::npos && c.has_property(name);
}

// Calls `fn` for every component of the dialog named `name` (ignoring case) that has the published property,
// in component order, until it answers true.
template <typename Fn>
void ForNamedProperty(const TPoolTemplate& dialog, const std::string& name, const std::string& property, Fn fn) {
  for (forms::Component* c : dialog.Components()) {
    if (!platform::text::SameText(c->name(), name) || !IsListedProperty(*c, property)) continue;
    if (fn(*c)) return;
  }
}

}  // namespace

DialogCondition ParseDialogCondition(const std::string& line) {
  DialogCondition c;
  std::string rest = line.size() > texts::kConditionPrefixLength ? line.substr(texts::kConditionPrefixLength) : "";
  c.IsNotEqual = rest.find(texts::kNotEqual) != std::string::npos;
  const std::string_view op = c.IsNotEqual ? texts::kNotEqual : texts::kEqual;
  c.TestControl = TakePiece(rest, texts::kDot);
  c.TestProperty = TakePiece(rest, op);
  c.TestValue = TakePiece(rest, texts::kThen);
  c.TargetControl = TakePiece(rest, texts::kDot);
  c.TargetProperty = TakePiece(rest, texts::kAssign);
  c.TargetValue = TakePiece(rest, texts::kEnd);
  return c;
}

std::string GetControlProperty(const TPoolTemplate& dialog, const std::string& control_name,
                               const std::string& property_name) {
  std::string value;
  ForNamedProperty(dialog, control_name, property_name, [&](forms::Component& c) {
    value = c.get(property_name).value_or("");
    return true;
  });
  return value;
}

bool SetControlProperty(TPoolTemplate& dialog, const std::string& control_name, const std::string& property_name,
                        const std::string& value) {
  bool done = false;
  ForNamedProperty(dialog, control_name, property_name, [&](forms::Component& c) {
    try {
      // As the property's own setter: a check box ticked this way clicks, an edit's new text changes it, so
      // the host's handlers write the bound variables.
      forms::SetAsSetter(c, property_name, value);
      done = true;
    } catch (const forms::PropertyError&) {
      // A text the property does not take (True for a colour, words for a number) sets nothing.
    }
    return true;
  });
  return done;
}

void ResolveControlReference(const TPoolTemplate& dialog, std::string& text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos) return;
  text = GetControlProperty(dialog, text.substr(0, dot), text.substr(dot + 1));
}

void ApplyDialogConditions(TPoolTemplate& dialog) {
  // A set property raises its control's events, whose handlers apply the conditions again. Designs whose lines
  // undo each other would do so without end; past this depth the inner runs change nothing more.
  constexpr int kMaxDepth = 16;
  if (dialog.ConditionDepth >= kMaxDepth) return;
  ++dialog.ConditionDepth;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{dialog.ConditionDepth};
  for (const std::string& line : platform::text::FromCommaText(dialog.ConditionText)) {
    DialogCondition c = ParseDialogCondition(line);
    ResolveControlReference(dialog, c.TestValue);
    const bool equal = GetControlProperty(dialog, c.TestControl, c.TestProperty) == c.TestValue;
    if (equal == c.IsNotEqual) continue;
    ResolveControlReference(dialog, c.TargetValue);
    SetControlProperty(dialog, c.TargetControl, c.TargetProperty, c.TargetValue);
  }
}

void UpdateDialogInfoTexts(TPoolTemplate& dialog) {
  ComponentTexts* list = dialog.Services().components;
  if (!list) return;
  for (forms::Component* c : dialog.Components()) {
    if (!IsInfoTextControl(*c)) continue;
    std::string text = texts::kVoidText;
    try {
      switch (static_cast<InfoTextTag>(c->tag())) {
        case InfoTextTag::FeatureDescription:
          text = engine::DecodeNewlineToken(list->GetComponentDescription(dialog.SelectedFeature));
          break;
        case InfoTextTag::FeatureSize: text = list->GetComponentSizeText(dialog.SelectedFeature); break;
        case InfoTextTag::RequiredSpace: text = list->GetRequiredDiskSpaceText(); break;
        case InfoTextTag::AvailableSpace: text = list->GetAvailableDiskSpaceText(); break;
        case InfoTextTag::RemainingSpace: text = list->GetRemainingDiskSpaceText(); break;
      }
    } catch (const std::exception&) {
      text.clear();
    }
    if (text != texts::kVoidText) c->set("Caption", text);
  }
}

}  // namespace setup

// Display conditions of a dialog and its information texts.
//
// A condition line reads   IF (C1.P1 OP V1)  THEN  C2.P2 := V2;   and sets property P2 of control C2 to V2
// when property P1 of control C1 equals V1 (OP " = ") or differs from it (OP " <> "). Controls and properties
// are found by name without regard to case; values compare exactly, in the control model's text form
// ("True", "2147483647", "clBtnFace"). A value holding "." is a reference to another control's property.
#pragma once

#include <string>

namespace setup {

class TPoolTemplate;

// The component list's texts that information texts show (feature description and size, disk space).
// Any method may throw; the information text is then empty.
class ComponentTexts {
 public:
  virtual ~ComponentTexts() = default;
  // Description of the component named by its node path (parts joined with "\"); empty when unknown.
  virtual std::string GetComponentDescription(const std::string& name) = 0;
  // Size of that component, formatted as disk space.
  virtual std::string GetComponentSizeText(const std::string& name) = 0;
  // Disk space the selection needs, the target drive has, and remains after installation, formatted.
  virtual std::string GetRequiredDiskSpaceText() = 0;
  virtual std::string GetAvailableDiskSpaceText() = 0;
  virtual std::string GetRemainingDiskSpaceText() = 0;
};

// The pieces of one condition line. Each piece runs from the front of the rest of the line to its closing
// separator; a missing separator gives an empty piece and still removes as many characters as the separator
// has. Pieces are not trimmed. The first four characters ("IF (") are skipped unread.
struct DialogCondition {
  bool IsNotEqual = false;
  std::string TestControl, TestProperty, TestValue;
  std::string TargetControl, TargetProperty, TargetValue;
};
DialogCondition ParseDialogCondition(const std::string& line);

// The text of a published property of the first component of the dialog named `control_name`; empty when no
// component or property has these names. Only the dialog's components are searched, not the form itself, and
// only properties the property interface lists (no sub-object paths such as Font.Size).
std::string GetControlProperty(const TPoolTemplate& dialog, const std::string& control_name,
                               const std::string& property_name);
// Sets that property from text as the control's own setter does, raising the events it raises (OnClick of a
// check box, OnChange of an edit: platform/ui/forms/property_setter.h); nothing happens when it does not exist
// or refuses the text (false then).
bool SetControlProperty(TPoolTemplate& dialog, const std::string& control_name, const std::string& property_name,
                        const std::string& value);
// A text holding "." becomes the property it names (control before the first ".", property after it).
void ResolveControlReference(const TPoolTemplate& dialog, std::string& text);

// Evaluates every line of the dialog's ConditionText in order; later lines see what earlier ones set. Runs
// nested inside the events of the properties set stop 16 levels deep.
void ApplyDialogConditions(TPoolTemplate& dialog);

// Sets the caption of every TStaticText and TGlowLabel whose Tag (2 to 6) names an information text; other
// Tags are left alone. The texts come from the dialog's component list (HostFormServices::components); without
// one nothing is computed.
void UpdateDialogInfoTexts(TPoolTemplate& dialog);

}  // namespace setup

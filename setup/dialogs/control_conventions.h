// What the Name, Hint and Tag of a control mean in a dialog design.
//
// Name: the component name; display conditions and translation keys address controls by it.
// Hint: the script variable bound to the control, in any case; handlers write it under the upper-cased Hint,
//       an empty Hint means not bound. The host form's own Hint is its design file name.
// Tag:  the control's role, read by kind (the constants below).
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/forms/component.h"

namespace setup {

// Tags of the click family (buttons, labels, images, shapes).
enum class ClickRole : std::int64_t {
  Next = 1,                // dialog result 6
  Back = 2,                // dialog result 7
  Cancel = 3,              // confirmation, then dialog result 2
  BrowseFolderEdits = 4,   // the chosen folder goes to every TEdit of Tag 2
  CustomEnd = 5,           // dialog result 8, the control's Name becomes the result
  BrowseCustomFolder = 6,  // the chosen folder goes to the variable named by the control's Name
};

// Tags of edits: the variable shown when the text is empty at binding (1 STARTMENU, 2 TARGETDIR, 3 USERNAME,
// 4 USERCOMPANY); Tag 2 edits also receive browsed folders.
inline constexpr std::int64_t kTargetFolderEditTag = 2;
// Edits, folder and file controls, percent bars: reloaded from their variable after every change.
inline constexpr std::int64_t kLiveBoundTag = 100;
// Memos and rich edits: 1 shows the readme, 2 the licence text.
inline constexpr std::int64_t kReadmeTag = 1;
inline constexpr std::int64_t kLicenseTag = 2;
// Static texts and glow labels: 1 progress text, 2 to 6 the information texts below.
inline constexpr std::int64_t kProgressTextTag = 1;
enum class InfoTextTag : std::int64_t {
  FeatureDescription = 2,
  FeatureSize = 3,
  RequiredSpace = 4,
  AvailableSpace = 5,
  RemainingSpace = 6,
};

// The variable a control writes: its Hint, upper-cased; empty when the control is not bound.
std::string BoundVariableName(const platform::ui::forms::Component& control);

// True for the classes whose Tag 2 to 6 selects an information text (TStaticText, TGlowLabel).
bool IsInfoTextControl(const platform::ui::forms::Component& control);

}  // namespace setup

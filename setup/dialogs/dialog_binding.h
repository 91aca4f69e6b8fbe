// Binding a preloaded dialog to the script variables before it is shown: every caption and item text translated
// and expanded, each bound control loaded from the variable its Hint names, folder controls pointed at the
// target folder, support files (readme, licence, HTML page, pictures) loaded, and the host form's handlers
// attached; unbinding detaches them again. Also the translation store that binding and the progress display
// share.
#pragma once

#include <string>
#include <vector>

#include "engine/variables/string_hash_table.h"
#include "platform/ui/forms/component.h"

namespace engine {
class EngineContext;
}

namespace setup {

class TPoolTemplate;
class WizardDialogs;
class HostForm;

// The setup language's translation lists: line i names a dialog (design file name) in `dialogs`, a control
// Name in `controls`, and gives that control's text in `texts`. `language` is empty when none is set.
struct LanguageLists {
  std::string language;
  std::vector<std::string> dialogs, controls, texts;
};

// Translation keys are dialog + "." + control Name, compared without regard to case.
// Stores Text under the key once; with a language set, its language text (when not empty) is stored instead.
void AddTranslation(engine::TStringHashTable& table, const LanguageLists& languages, const std::string& dialog,
                    const std::string& control, const std::string& text);
// The stored text of the key; empty when absent.
std::string LookupTranslation(const engine::TStringHashTable& table, const std::string& dialog,
                              const std::string& control);
// The language text of (dialog, control) from the first matching line of the lists, else the stored text.
std::string FindLanguageText(const engine::TStringHashTable& table, const LanguageLists& languages,
                             const std::string& dialog, const std::string& control);
// Caption := the expanded stored text of (dialog, control's Name) when it differs (no Caption: nothing).
void TranslateCaption(const engine::TStringHashTable& table, platform::ui::forms::Component& control,
                      const std::string& dialog);

// Attaches the host's published handler `method` to `event` of a control of `form`.
void AttachHostHandler(HostForm& host, TPoolTemplate& form, platform::ui::forms::Component& control,
                       const char* event, const char* method);

// Shows a tree view's designed nodes with their texts expanded (from the design's texts at every binding).
void ExpandDesignedTreeNodes(TPoolTemplate& form, platform::ui::forms::Component& tree);
// True for texts that read as a Windows path: a drive ("C:\...", "C:") or a network path ("\\server...").
bool LooksLikeWindowsPath(const std::string& text);
// The nearest existing folder of `folder`, walking up parent by parent; the text itself when it exists and
// the last text reached when no ancestor exists.
std::string NearestExistingFolder(std::string folder);

// Prepares the dialog of `key` for display; nothing in silent mode. Throws what a bound control's conversion
// throws (a track bar whose variable is no integer).
void BindDialog(WizardDialogs& dialogs, engine::EngineContext& context, const std::string& key);
// Detaches the handlers binding attached; nothing in silent mode.
void UnbindDialog(WizardDialogs& dialogs, engine::EngineContext& context, const std::string& key);

// The support-file fallback texts.
std::string MissingSupportFileText(const std::string& control_class, long long tag, const std::string& language);

}  // namespace setup

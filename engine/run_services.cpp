#include "engine/run_services.h"

#include <cstdio>

#include "engine/engine_context.h"
#include "engine/engine_errors.h"
#include "engine/interpreter_texts.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/profile.h"
#include "platform/machine/shell_folders.h"

namespace engine {
namespace {

std::string WithBackslash(std::string path) {
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path;
}

}  // namespace

int NoStructureCheck::ValidateScript(EngineContext&, const ScriptLists&, std::string& message) {
  message = "Script compiled successfully";
  return -1;
}

std::string MinimalBootstrap::GetDefaultTargetRoot(EngineContext& context) {
  std::string folder;
  if (IsAdministrator(context)) {
    platform::machine::SHGetFolderPath(platform::machine::kCsidlProgramFiles, &folder);
  } else {
    platform::machine::SHGetFolderPath(platform::machine::kCsidlProfile, &folder);
  }
  return WithBackslash(folder);
}

bool MinimalBootstrap::IsAdministrator(EngineContext&) {
  const auto profile = platform::machine::currentProfile();
  return profile.os.platformId == 2 && platform::machine::isElevatedAdmin(profile);
}

void MinimalBootstrap::Bootstrap(EngineContext& context) {
  SetScriptVariable("PRODUCTCODE", context.script.product_code, texts::kReasonInitialization);
  SetScriptVariable("REVISIONCODE", context.script.revision_code, texts::kReasonInitialization);
}

void MinimalBootstrap::LoadPatchedProductState(EngineContext&) {}
void MinimalBootstrap::RefreshCacheVariables(EngineContext&) {}
void MinimalBootstrap::SaveStateAtEnd(EngineContext&) {}

void EnglishLanguage::LoadLanguageFile(EngineContext&, const std::string&) {}

std::string EnglishLanguage::Message(std::string_view english) { return std::string(english); }

std::string EnglishLanguage::GetWizardCaption(EngineContext& context) {
  const std::string& title = context.WizardTitle;
  if (context.OwnLogo) return title;
  if (title.empty()) return std::string(texts::kWizardCaptionProduct) + texts::kWizardCaptionWizard;
  return title + " - " + texts::kWizardCaptionProduct + texts::kWizardCaptionWizard;
}

bool EnglishLanguage::ChooseLanguage(EngineContext& context) {
  context.CurrentLanguage.clear();
  return true;
}

void EnglishLanguage::SwitchLanguage(EngineContext&, const std::string& language) {
  throw EngineError("No translations are available for the language " + language);
}

void DialogList::InitDialogEngine(EngineContext&, const std::string& support_folder) {
  support_folder_ = support_folder;
  loaded_.clear();
}

void DialogList::LoadDialog(EngineContext&, const std::string& key, const std::string& design_file) {
  for (auto& entry : loaded_) {
    if (entry.first == key) {
      entry.second = design_file;
      return;
    }
  }
  loaded_.emplace_back(key, design_file);
}

void DialogList::FreeDialogs(EngineContext&) { loaded_.clear(); }

void NoPluginRunner::RunPluginCommand(ScriptRun&, const Statement& statement) {
  throw EngineError(texts::FormatText(texts::kPluginNotAvailable, statement.command));
}

}  // namespace engine

#include "engine/statement_handlers.h"

#include <algorithm>

namespace engine {
namespace {

// In the order the engine compares them (the first match wins; "Else If" appears in normal flow and again with
// the conditions, one handler serves both).
constexpr std::string_view kBuiltinNames[] = {
    "Web Media Block", "GoTo Label", "Create Group", "Create User", "Delete User", "Delete Group",
    "Create Media Center", "Delete Media Center", "Create Games Explorer", "Delete Games Explorer", "Create Share",
    "Set Access Control", "Delete Share", "Check Process", "System Restore", "Terminate Process", "Check Service",
    "Delete Registry", "Is MSI Setup Installed", "Write Registry", "Create File Type", "Advertised File Type",
    "Terminate Program", "Create Folder", "Create Shortcut", "Advertised Shortcut", "Copy/Move Local Files",
    "Delete Files", "Edit INI File", "Edit XML File", "Set Environment", "Delete Scheduled Task", "Schedule Task",
    "Install Files", "Install Assembly", "Control Service", "Create ODBC DSN", "Install ODBC Driver",
    "Install Service", "Generate Native Images", "Run .NET Installer Class", "Register Assembly",
    "Set 64 Bit Mode", "Transform Instance", "Save Feature Selections", "Load Feature Selections",
    "Apply Changes", "Apply Patch", "Comment", "Ignore", "Get Environment", "Get IIS Site List",
    "Get IIS Site Index", "Get File Version", "Get IIS Property", "Set IIS Property", "Get Temporary File",
    "Set Variable", "Localization Variable", "Does File/Folder Exist", "Run Program As", "Extract 7Zip Archive",
    "Run Light Mode Setup", "Run Program", "Convert Path", "Convert Case", "Replace String", "Check Disk Space",
    "Delete Files Recursive", "Find All Files", "Extract Path", "Get INI File Settings", "Get XML File Settings",
    "Create IIS Site", "Create Virtual Folder", "Delete IIS Site", "Delete Virtual Folder", "Control IIS Site",
    "Read Registry", "Check Registry", "Get OS or SP Level", "Get System Settings", "Check File Version",
    "Parse String", "Read from Text File", "Write to Text File", "Mathematics", "Get Folder Location", "End",
    "Else", "Else If", "Get Component Space", "Get Component State", "IIS Anonymous User",
    "Set Component State", "Set Component Space", "Set Component Choice", "Set Component Visibility",
    "Delete Component", "Define Component", "If", "While", "Until", "Wend", "Repeat", "Break", "Continue",
    "Wizard Loop", "Evaluate Expression", "Register Library", "System Tray", "MessageBox", "MessageBalloon",
    "Terminate Install", "Remove Assemblies", "Terminate with Exit Code", "Reboot Computer", "Reboot and Resume",
    "Reboot and Login", "Display Dialog", "Hide Dialog",
    // Known names without effect.
    "Label", "Code Folding Region"};

}  // namespace

void StatementRegistry::Register(std::string name, StatementHandler handler) {
  handlers_[std::move(name)] = std::move(handler);
}

const StatementHandler* StatementRegistry::Find(std::string_view name) const {
  auto it = handlers_.find(std::string(name));
  return it == handlers_.end() ? nullptr : &it->second;
}

std::span<const std::string_view> BuiltinCommandNames() {
  return kBuiltinNames;
}

bool IsBuiltinCommandName(std::string_view name) {
  if (name.empty()) return false;
  auto names = BuiltinCommandNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool IsNoEffectCommandName(std::string_view name) { return name == "Label" || name == "Code Folding Region"; }

}  // namespace engine

#include "engine/statement_handlers.h"

#include <algorithm>
#include <initializer_list>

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

// Parameter record lengths of the built-in commands, as the script compiler writes them.
struct ParameterCount {
  int count;
  std::initializer_list<std::string_view> names;
};
const ParameterCount kParameterCounts[] = {
    {0, {"Transform Instance", "End", "Else", "Wend", "Repeat", "Break", "Continue", "Wizard Loop",
         "Terminate Install", "Remove Assemblies", "Reboot Computer", "Reboot and Resume", "Reboot and Login",
         "Hide Dialog"}},
    {1, {"GoTo Label", "Delete Media Center", "Delete Games Explorer", "Delete Share", "Create Folder",
         "Generate Native Images", "Register Assembly", "Save Feature Selections", "Load Feature Selections",
         "Apply Patch", "Get IIS Site List", "Get Temporary File", "Delete Files Recursive", "Delete IIS Site",
         "IIS Anonymous User", "Delete Component", "Terminate with Exit Code", "Label"}},
    {2, {"Delete User", "Delete Group", "Create Games Explorer", "Check Process", "Terminate Process",
         "Is MSI Setup Installed", "Terminate Program", "Delete Scheduled Task",
         "Run .NET Installer Class", "Get Environment", "Get IIS Site Index", "Get File Version", "Set Variable",
         "Localization Variable", "Convert Path", "Convert Case", "Extract Path", "Delete Virtual Folder",
         "Control IIS Site", "Get OS or SP Level", "Get System Settings", "Get Component Space",
         "Get Component State", "Set Component State", "Set Component Space", "Set Component Choice",
         "Set Component Visibility", "Evaluate Expression", "Code Folding Region"}},
    {3, {"Web Media Block", "Create Group", "Create Share", "Check Service", "Set 64 Bit Mode",
         "Does File/Folder Exist", "Check Disk Space", "Read from Text File", "Write to Text File",
         "Get Folder Location", "Define Component", "Register Library"}},
    {4, {"Delete Registry", "Delete Files", "Control Service", "Create ODBC DSN", "Apply Changes",
         "Run Light Mode Setup", "Find All Files", "Get INI File Settings", "Get XML File Settings", "Read Registry",
         "Check Registry", "Mathematics", "Else If", "If", "While", "Until", "System Tray", "MessageBalloon"}},
    {5, {"Create Media Center", "Run Program", "Replace String", "Check File Version", "MessageBox"}},
    // Set Environment: the interpreter reads 1 and 2, the native engine also mode, position, undo and scope.
    {6, {"Copy/Move Local Files", "Edit INI File", "Install ODBC Driver", "Set Environment", "Get IIS Property", "Set IIS Property",
         "Extract 7Zip Archive", "Display Dialog"}},
    {7, {"System Restore", "Write Registry", "Create File Type", "Advertised File Type", "Parse String"}},
    {9, {"Create User", "Create Shortcut", "Advertised Shortcut"}},
    {10, {"Edit XML File", "Run Program As"}},
    {12, {"Install Files", "Install Assembly"}},
    {14, {"Schedule Task"}},
    {15, {"Install Service", "Create IIS Site"}},
    {16, {"Set Access Control"}},
    {18, {"Create Virtual Folder"}},
};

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

std::optional<int> BuiltinParameterCount(std::string_view name) {
  for (const ParameterCount& entry : kParameterCounts)
    if (std::find(entry.names.begin(), entry.names.end(), name) != entry.names.end()) return entry.count;
  return std::nullopt;
}

bool IsNoEffectCommandName(std::string_view name) { return name == "Label" || name == "Code Folding Region"; }

}  // namespace engine

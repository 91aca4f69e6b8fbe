// Windows Installer package edits and the property queue.
//
// In installer mode the install statements queue properties; the runner writes the queue into the package's
// Property table before it runs it. The same module renames shortcuts and ProgIds for a chosen language, turns
// the package into a new instance of the product, sets its platform (with the components' 64-bit bit) and its
// word count. Every statement passes its values as '?' parameters. Edits that cannot be made (no package, a
// read-only file, a row that is not there) change nothing and are not reported.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace actions::msi {

// Queue: name and value (the value with CR LF already written "$NEWLINE$"), in order; a name may repeat.
void QueueMsiProperty(std::string_view name, std::string_view encodedValue);
// The queued pairs (empty when the queue is absent).
std::vector<std::pair<std::string, std::string>> QueuedMsiProperties();
bool MsiPropertyQueueAbsent();

// What "Transform Instance" asked for, and the engine's values the instance change writes.
struct InstanceChange {
  bool requested = false;
  bool* componentIdsRegenerated = nullptr;  // the once-only flag, kept by the engine
  std::string productCode;                  // the engine's (new) product code
  std::string revisionCode;                 // the engine's (new) revision code: the package code
  std::string* transformedPackage = nullptr;  // receives the package path
  std::function<std::string()> newGuid;       // upper case, in braces
  std::function<std::string(std::string_view)> decodeNewlines;  // "$NEWLINE$" -> CR LF
};

// Writes the queue (and the instance change) into the package and empties the queue.
void ApplyMsiPropertyQueue(const std::string& packagePath, const InstanceChange& instance);
void RegenerateComponentIds(const std::string& packagePath, const std::function<std::string()>& newGuid);
// Triples (directory key, name, description).
void RenameMsiShortcuts(const std::string& packagePath, const std::vector<std::string>& triples);
// Triples (ProgId, new ProgId, description). The ProgId is the table's key: the row is replaced by one under
// the new key, and the rows that name the old ProgId (ProgId_Parent, Class.ProgId_Default, Extension.ProgId_)
// follow it.
void RenameMsiProgIds(const std::string& packagePath, const std::vector<std::string>& triples);
// "Win32" -> Intel, "x64" -> x64, "ia64" -> Intel64 in the template; the components' bit 256 follows unless
// marked with bit 512 (which the change removes).
void SetPackagePlatform(const std::string& packagePath, std::string_view platformMode);
void SetPackageWordCount(const std::string& packagePath);

}  // namespace actions::msi

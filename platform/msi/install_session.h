// One run of a package: its properties, directories, features and components, and the InstallExecuteSequence
// actions that change the machine. Used by installer.cpp; not a public interface.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/msi/change_journal.h"
#include "platform/msi/command_line.h"
#include "platform/msi/file_rules.h"
#include "platform/msi/package_database.h"
#include "platform/msi/registration.h"

namespace platform::msi {

struct SessionFeature {
  std::string name, parent, directory;
  int level = 1;
  int attributes = 0;
  int installed = -1;   // kInstallState*
  int request = -1;     // the state this run gives it; -1: no change
  bool reinstall = false;
};

struct SessionComponent {
  std::string name, id, directory, condition, keyPath;
  int attributes = 0;
  bool installed = false;   // registered for this product
  int action = -1;          // kInstallStateLocal / Absent / -1 (nothing)
  bool reinstall = false;
  bool shared = false;      // other products are clients too
  bool win64() const { return (attributes & 256) != 0; }
};

struct SessionFile {
  std::string key, component, name;
  std::string fileName;  // File.FileName as the package gives it (short|long)
  int64_t size = 0;
  int attributes = 0;
  int sequence = 0;
  std::string version;   // File.Version: a version, or the key of its companion file
  int language = -1;     // the first language of File.Language
};

// What the product placed at a target path: its size, MD5 and when it was placed (a FILETIME). Kept per
// component in the product's state so that later runs can tell the user's changes.
struct PlacedFile {
  int64_t size = 0;
  uint64_t placed = 0;
  std::array<uint32_t, 4> hash{};
};

class InstallSession {
 public:
  // `packagePath` is the Windows path of the package; `originalPath` the path the caller named (the cached
  // package of a removal is not the original).
  InstallSession(std::shared_ptr<PackageDatabase> db, std::string packagePath, const PropertyList& commandLine);
  // Runs the InstallExecuteSequence; a Win32 result (0, 3010, 1602, 1603 ...). Changes are committed on
  // success and rolled back otherwise.
  uint32_t run();

  std::string property(const std::string& name) const;
  void setProperty(const std::string& name, std::string value);

 private:
  // Setup.
  void addMachineProperties();
  void loadTables();
  // 0, or 1620 after an error message naming the first name of the File, Directory or Shortcut table that is
  // not a plain file name (a path, "..", a drive): such a name would place its file outside its folder.
  uint32_t checkNames();
  void resolveDirectories();
  void selectFeatures();
  void selectComponents();
  // The sequence.
  uint32_t runAction(const std::string& action);
  uint32_t runCustomAction(const Row& ca);
  uint32_t runExe(const std::string& program, const std::string& arguments, const std::string& folder, int type);
  uint32_t installFiles();
  // Copies the chosen files into place; the upper-cased targets that were placed go into `copied`.
  uint32_t placeFiles(const std::vector<const SessionFile*>& wanted, std::unordered_map<std::string, PlacedFile>* copied);
  uint32_t removeFiles();
  uint32_t registrySteps(const std::function<uint32_t()>& action);
  uint32_t writeRegistry();
  const std::vector<Row>& registryRows();
  std::optional<std::vector<Row>> registryRows_;
  uint32_t removeRegistry();
  uint32_t createFolders();
  uint32_t removeFolders();
  uint32_t createShortcuts();
  uint32_t removeShortcuts();
  uint32_t processComponents();
  uint32_t publishFeatures();
  uint32_t publishProduct();
  uint32_t registerProduct();
  uint32_t launchConditions();
  // Helpers.
  std::string format(const std::string& text) const;
  bool condition(const std::string& text) const;
  std::string directoryPath(const std::string& directory) const;
  std::string filePath(const SessionFile& f) const;
  std::string componentKeyPath(const SessionComponent& c) const;
  bool installing(const SessionComponent& c) const;
  bool removing(const SessionComponent& c) const;
  bool removingProduct() const;
  // After costing: no feature stays local or advertised, so the product goes.
  bool productGoes() const;
  void cost();
  bool costed_ = false;
  int64_t totalTicks_ = 0;
  bool package64_ = false;
  std::string packageCode_;
  std::string installedPackageCode_;  // packed, of the installed product before this run
  unsigned exeCount_ = 0;
  unsigned stagedEntries_ = 0;  // cabinet entries written into the work folder
  HKEY registryRoot(int root) const;
  uint32_t view(const SessionComponent& c) const;
  int message(uint32_t type, const std::string& text);
  // An error with retry / ignore / abort; returns 0 (retry), 1 (ignore) or the code to fail with.
  uint32_t askError(int number, const std::string& text);
  bool progress(int64_t ticks);
  void actionData(const std::string& text);

  std::shared_ptr<PackageDatabase> db_;
  std::string packagePath_;
  PropertyList commandLine_;
  std::map<std::string, std::string> props_;
  std::map<std::string, std::string> directories_;    // Directory -> full path with trailing backslash
  std::set<std::string> standardFolders_;             // directory keys whose paths came from outside
  std::map<std::string, SessionFeature> features_;
  std::vector<std::string> featureOrder_;
  std::map<std::string, SessionComponent> components_;
  std::vector<std::string> componentOrder_;
  std::multimap<std::string, std::string> featureComponents_;  // feature -> component
  std::vector<SessionFile> files_;
  std::map<std::string, size_t> fileIndex_;
  ChangeJournal journal_;
  ProductContext context_;
  std::string productCode_, packedProduct_;
  bool wasInstalled_ = false;
  bool cancelled_ = false;
  // The restart the package's ScheduleReboot or ForceReboot asked for.
  enum class Restart { None, AtEnd, Now };
  Restart restart_ = Restart::None;
  std::string reinstallMode_;
  ReinstallMode mode_;
  // MsiFileHash rows by File key.
  std::unordered_map<std::string, std::array<uint32_t, 4>> fileHashes_;
  // The placed-file records of this product's components (by component) and by upper-cased target path.
  std::string placedFilesKey() const;
  void loadPlacedFiles();
  std::unordered_map<std::string, PlacedFile> placed_;
  // Whether the file at `target` is to be copied, by the file rules.
  bool replaces(const SessionFile& f, const std::string& target);
  std::map<std::string, bool> foldersSeen_;  // upper-cased folder -> it exists (during InstallFiles)
  // Writes the records of a component's files after InstallFiles (`copied`: what was placed this run, by
  // upper-cased target).
  void recordPlacedFiles(const SessionComponent& c, const std::vector<const SessionFile*>& files,
                         const std::unordered_map<std::string, PlacedFile>& copied);
  // Registry rows of a component being reinstalled are rewritten by the m (machine) and u (user) letters.
  bool rewritesRegistry(int root) const;
  std::vector<std::string> createdFolders_;
};

}  // namespace platform::msi

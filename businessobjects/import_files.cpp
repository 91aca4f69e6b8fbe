#include "businessobjects/import_files.h"

#include <atomic>

#include "dataobjects/shared/registry_contract.h"
#include "platform/com/error.h"
#include "platform/com/transaction.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_codepage.h"

namespace businessobjects {

namespace {

namespace fs = std::filesystem;
using platform::com::ComError;

std::string importFolder() {
  std::string folder = dataobjects::contract::ReadApplicationValue(dataobjects::contract::kTessaly, kImportFolderValue);
  if (folder.empty()) folder = platform::text::AnsiToUtf8(platform::machine::GetTempPath());
  return folder;
}

std::optional<fs::path> hostOf(std::string_view windowsPath) {
  auto ansi = platform::text::TryUtf8ToAnsi(windowsPath);
  if (!ansi) return std::nullopt;
  return platform::machine::resolveWindowsPath(*ansi);
}

// Removes its files at commit.
class FileDeletion : public platform::com::TransactionResource {
 public:
  explicit FileDeletion(std::vector<fs::path> files) : files_(std::move(files)) {}
  void commit() override {
    for (const fs::path& f : files_) {
      std::error_code ec;
      fs::remove(f, ec);
    }
  }
  void rollback() override {}

 private:
  std::vector<fs::path> files_;
};

}  // namespace

fs::path CheckedImportFile(std::string_view sFileName) {
  const std::string folderName = importFolder();
  auto folder = hostOf(folderName);
  auto file = hostOf(sFileName);
  auto outside = [&] {
    return ComError(kImportError, "The file " + std::string(sFileName) + " is not inside the import folder " +
                                      folderName + ".");
  };
  if (!folder || !file) throw outside();
  const fs::path base = folder->lexically_normal();
  const fs::path relative = file->lexically_normal().lexically_relative(base);
  if (relative.empty() || *relative.begin() == ".." || relative == ".") throw outside();
  // No component below the folder may be a link, and an existing last one must be a plain file (a missing one is
  // reported by the reader).
  fs::path at = base;
  fs::file_type type = fs::file_type::directory;
  for (const fs::path& part : relative) {
    at /= part;
    std::error_code ec;
    type = fs::symlink_status(at, ec).type();
    if (type == fs::file_type::symlink) throw outside();
    if (type == fs::file_type::not_found || type == fs::file_type::none) return at;
  }
  if (type != fs::file_type::regular)
    throw ComError(kImportError, "The file " + std::string(sFileName) + " is not a file of the import folder " +
                                     folderName + ".");
  return at;
}

void DeleteOnCommit(std::vector<fs::path> files) {
  auto deletion = std::make_shared<FileDeletion>(std::move(files));
  platform::com::Transaction* tx = platform::com::currentTransaction();
  if (!tx) return deletion->commit();
  static std::atomic<uint64_t> serial{0};
  tx->enlist("Tessaly_BO.ImportFiles." + std::to_string(++serial), deletion);
}

}  // namespace businessobjects

#include "platform/machine/drives.h"

#include "platform/machine/root_file.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace platform::machine {
namespace {

constexpr std::pair<DriveType, std::string_view> kTypeNames[] = {
    {DriveType::Unknown, "unknown"}, {DriveType::NoRootDir, "none"}, {DriveType::Removable, "removable"},
    {DriveType::Fixed, "fixed"},     {DriveType::Remote, "network"}, {DriveType::CdRom, "cdrom"},
    {DriveType::RamDisk, "ramdisk"},
};

char upperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool folderStaysInside(const std::string& folder) {
  if (folder.empty()) return false;
  std::filesystem::path p(folder);
  if (p.is_absolute()) return false;
  for (const auto& part : p)
    if (part == "..") return false;
  return true;
}

// A mapped drive's folder: absolute and plain, so that the text names one folder and prefix tests hold.
bool plainAbsoluteFolder(const std::string& folder) {
  if (folder.size() < 2 || folder.front() != '/' || folder.back() == '/') return false;
  if (folder.find("//") != std::string::npos) return false;
  for (const auto& part : std::filesystem::path(folder))
    if (part == "." || part == "..") return false;
  return std::filesystem::path(folder).lexically_normal().string() == folder;
}

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

}  // namespace

std::string_view driveTypeName(DriveType type) {
  for (const auto& [t, name] : kTypeNames)
    if (t == type) return name;
  return "unknown";
}

std::optional<DriveType> parseDriveType(std::string_view name) {
  for (const auto& [t, n] : kTypeNames)
    if (n == name) return t;
  return std::nullopt;
}

DriveTable DriveTable::defaults() {
  DriveTable table;
  table.set({'C', DriveType::Fixed, "drives/C", "System", 0x1C2B3A49});
  table.set({'D', DriveType::CdRom, "drives/D", "CDROM", 0x0D0D0D0D});
  return table;
}

DriveTable DriveTable::load(const std::filesystem::path& root) {
  std::ifstream in(root / kFileName);
  if (!in) return defaults();
  DriveTable table;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    auto f = splitTabs(line);
    if (f.size() < 3 || f[0].size() != 1) continue;
    auto type = parseDriveType(f[1]);
    if (!type) continue;
    Drive d;
    d.letter = f[0][0];
    d.type = *type;
    d.folder = f[2];
    if (f.size() > 3) d.label = f[3];
    if (f.size() > 4) d.serial = static_cast<uint32_t>(std::strtoul(f[4].c_str(), nullptr, 16));
    table.set(d);
  }
  return table;
}

bool DriveTable::save(const std::filesystem::path& root) const {
  std::ostringstream out;
  out << "# Drive table of the emulated machine: letter, type, folder under the machine root (or an absolute host\n"
         "# folder for a mapped drive), label, serial.\n";
  for (const auto& d : drives_) {
    char serial[9];
    std::snprintf(serial, sizeof serial, "%08X", d.serial);
    out << d.letter << '\t' << driveTypeName(d.type) << '\t' << d.folder << '\t' << d.label << '\t' << serial
        << '\n';
  }
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  ReplaceOptions options;
  options.root = &root;
  return replaceFileContents(root / kFileName, out.str(), options) == 0;
}

const Drive* DriveTable::find(char letter) const {
  letter = upperLetter(letter);
  for (const auto& d : drives_)
    if (d.letter == letter) return &d;
  return nullptr;
}

bool DriveTable::set(Drive drive) {
  drive.letter = upperLetter(drive.letter);
  if (drive.letter < 'A' || drive.letter > 'Z') return false;
  if (drive.mapped() ? !plainAbsoluteFolder(drive.folder) : !folderStaysInside(drive.folder)) return false;
  remove(drive.letter);
  drives_.push_back(std::move(drive));
  std::sort(drives_.begin(), drives_.end(), [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
  return true;
}

bool DriveTable::remove(char letter) {
  letter = upperLetter(letter);
  auto it = std::find_if(drives_.begin(), drives_.end(), [&](const Drive& d) { return d.letter == letter; });
  if (it == drives_.end()) return false;
  drives_.erase(it);
  return true;
}

std::optional<std::filesystem::path> DriveTable::hostFolder(const std::filesystem::path& root, char letter) const {
  const Drive* d = find(letter);
  if (!d) return std::nullopt;
  return hostFolder(root, *d);
}

std::filesystem::path DriveTable::hostFolder(const std::filesystem::path& root, const Drive& drive) {
  return drive.mapped() ? std::filesystem::path(drive.folder) : root / drive.folder;
}

char DriveTable::freeLetter() const {
  for (char letter = 'D'; letter <= 'Z'; ++letter)
    if (!find(letter)) return letter;
  return '\0';
}

}  // namespace platform::machine

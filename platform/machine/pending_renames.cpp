#include "platform/machine/pending_renames.h"

#include "platform/machine/file_system.h"
#include "platform/machine/registry.h"
#include "platform/text/ansi_case.h"

namespace platform::machine {
namespace {

constexpr std::string_view kNtPrefix = "\\??\\";

std::string stripNtPrefix(std::string_view s) {
  if (s.starts_with(kNtPrefix)) s.remove_prefix(kNtPrefix.size());
  return std::string(s);
}

class SessionManagerKey {
 public:
  explicit SessionManagerKey(bool create) {
    uint32_t access = kKeyAllAccess | kKeyWow64_64Key;
    status_ = create ? RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, access, &key_)
                     : RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, access, &key_);
  }
  ~SessionManagerKey() {
    if (status_ == kErrorSuccess) RegCloseKey(key_);
  }
  long status() const { return status_; }
  HKEY key() const { return key_; }

  std::vector<uint8_t> read() const {
    std::vector<uint8_t> data;
    if (status_ != kErrorSuccess) return data;
    RegType type = RegType::None;
    uint32_t size = 0;
    if (RegQueryValueEx(key_, kPendingFileRenameValue, &type, nullptr, &size) != kErrorSuccess) return data;
    data.resize(size);
    if (RegQueryValueEx(key_, kPendingFileRenameValue, &type, data.data(), &size) != kErrorSuccess) data.clear();
    data.resize(std::min<size_t>(size, data.size()));
    return data;
  }

 private:
  HKEY key_ = 0;
  long status_;
};

}  // namespace

std::vector<uint8_t> encodePendingRenames(const std::vector<PendingRename>& ops) {
  std::string bytes;
  for (const auto& op : ops) {
    bytes += std::string(kNtPrefix) + op.source;
    bytes += '\0';
    if (!op.target.empty()) bytes += (op.replaceExisting ? "!" : "") + std::string(kNtPrefix) + op.target;
    bytes += '\0';
  }
  bytes += '\0';
  return {bytes.begin(), bytes.end()};
}

std::vector<PendingRename> decodePendingRenames(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> strings;
  std::string cur;
  for (uint8_t b : bytes) {
    if (b == 0) {
      strings.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(b);
    }
  }
  if (!cur.empty()) strings.push_back(cur);  // a value written without its terminators
  // The list ends with an empty string; an odd string left over has no partner and is dropped.
  std::vector<PendingRename> ops;
  for (size_t i = 0; i + 1 < strings.size(); i += 2) {
    if (strings[i].empty()) break;
    PendingRename op;
    op.source = stripNtPrefix(strings[i]);
    std::string_view target = strings[i + 1];
    if (target.starts_with("!")) {
      op.replaceExisting = true;
      target.remove_prefix(1);
    }
    op.target = stripNtPrefix(target);
    ops.push_back(std::move(op));
  }
  return ops;
}

long addPendingFileRename(std::string_view source, std::string_view target, bool replaceExisting) {
  if (source.empty()) return kErrorInvalidParameter;
  SessionManagerKey key(true);
  if (key.status() != kErrorSuccess) return key.status();
  auto ops = decodePendingRenames(key.read());
  ops.push_back({std::string(source), std::string(target), replaceExisting});
  auto bytes = encodePendingRenames(ops);
  return RegSetValueEx(key.key(), kPendingFileRenameValue, RegType::MultiSz, bytes.data(),
                       static_cast<uint32_t>(bytes.size()));
}

bool removePendingFileRename(std::string_view source, std::string_view target) {
  SessionManagerKey key(false);
  if (key.status() != kErrorSuccess) return false;
  auto ops = decodePendingRenames(key.read());
  for (size_t i = ops.size(); i-- > 0;) {
    if (!platform::text::AnsiSameText(ops[i].source, source) || !platform::text::AnsiSameText(ops[i].target, target)) continue;
    ops.erase(ops.begin() + static_cast<std::ptrdiff_t>(i));
    if (ops.empty()) return RegDeleteValue(key.key(), kPendingFileRenameValue) == kErrorSuccess;
    auto bytes = encodePendingRenames(ops);
    return RegSetValueEx(key.key(), kPendingFileRenameValue, RegType::MultiSz, bytes.data(),
                         static_cast<uint32_t>(bytes.size())) == kErrorSuccess;
  }
  return false;
}

std::vector<PendingRename> pendingFileRenames() {
  SessionManagerKey key(false);
  return decodePendingRenames(key.read());
}

int applyPendingFileRenames() {
  SessionManagerKey key(false);
  if (key.status() != kErrorSuccess) return 0;
  auto ops = decodePendingRenames(key.read());
  // The restart runs natively: no WOW64 redirection applies to the recorded paths.
  void* oldRedirection = nullptr;
  Wow64DisableWow64FsRedirection(&oldRedirection);
  int applied = 0;
  for (const auto& op : ops) {
    bool ok;
    if (op.target.empty()) {
      uint32_t attributes = GetFileAttributes(op.source);
      if (attributes == kInvalidFileAttributes) continue;
      SetFileAttributes(op.source, kFileAttributeNormal);
      ok = (attributes & kFileAttributeDirectory) ? RemoveDirectory(op.source) : DeleteFile(op.source);
      if (!ok) SetFileAttributes(op.source, attributes & ~kFileAttributeDirectory);
    } else {
      ok = MoveFileEx(op.source, op.target, op.replaceExisting ? kMoveFileReplaceExisting : 0);
    }
    if (ok) ++applied;
  }
  Wow64RevertWow64FsRedirection(oldRedirection);
  RegDeleteValue(key.key(), kPendingFileRenameValue);
  return applied;
}

}  // namespace platform::machine

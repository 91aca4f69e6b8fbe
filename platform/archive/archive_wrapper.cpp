#include "platform/archive/archive_wrapper.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/text/ansi_codepage.h"
#include "platform/text/date_time.h"

namespace platform::archive {
namespace {

// The wrapper's remembered password (UTF-8) and overwrite-all flag, shared by the default callbacks, which the
// library calls as plain functions.
struct WrapperState {
  std::mutex mutex;
  std::string password;
  bool overwriteAll = false;
};
WrapperState& State() {
  static WrapperState state;
  return state;
}

// Engine entry name (Windows-1252, '\') to the library's form (UTF-8, '/'), and back.
std::string ToLibraryName(std::string_view name) {
  std::string utf8 = text::AnsiToUtf8(name);
  std::replace(utf8.begin(), utf8.end(), '\\', '/');
  return utf8;
}
std::string ToEngineName(std::string_view name) {
  std::string ansi = text::Utf8ToAnsi(name);
  std::replace(ansi.begin(), ansi.end(), '/', '\\');
  return ansi;
}

}  // namespace

int32_t ArchivePasswordCallback(char* buffer) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  if (s.password.empty() || !buffer) return 0;
  const std::size_t n = std::min<std::size_t>(s.password.size(), QEL_PASSWORD_BUFFER_SIZE - 1);
  std::memcpy(buffer, s.password.data(), n);
  buffer[n] = '\0';
  s.password.clear();
  return 1;
}

int32_t ArchiveProgressCallback(const char*, int64_t, int64_t) { return 1; }

int32_t ArchiveQueryCallback(int32_t, int32_t) { return 1; }

int32_t ArchiveOverwriteCallback(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                 int32_t) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return s.overwriteAll ? 4 : 1;
}

void SetArchivePassword(std::string_view password) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.password = text::AnsiToUtf8(password);
}

void SetArchiveOverwriteAll(bool overwriteAll) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.overwriteAll = overwriteAll;
}

std::string ArchiveErrorCodeText(int32_t code) { return "#" + std::to_string(code); }

std::string_view ArchiveListErrorText(int32_t code) {
  switch (code) {
    case QEL_ERROR_NOT_FOUND:
      return kTextArchiveNotFound;
    case QEL_ERROR_ILLEGAL_PATH:
      return kTextIllegalWildcardPath;
    case QEL_ERROR_CANNOT_OPEN:
      return kTextCannotOpenArchive;
    default:
      return kTextGeneralFailure;
  }
}

double ArchiveEntryDateTime(std::uint64_t fileTime) {
  // FILETIME -> local time -> MS-DOS date and time -> TDateTime.
  constexpr std::uint64_t kUnixEpoch = 116444736000000000ull;  // 1970-01-01 as a FILETIME
  if (fileTime < kUnixEpoch) return 0;
  const std::time_t t = static_cast<std::time_t>((fileTime - kUnixEpoch) / 10000000ull);
  std::tm local{};
  if (!::localtime_r(&t, &local)) return 0;
  const int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) return 0;
  text::DateTimeParts p;
  p.year = year;
  p.month = local.tm_mon + 1;
  p.day = local.tm_mday;
  p.hour = local.tm_hour;
  p.minute = local.tm_min;
  p.second = (local.tm_sec / 2) * 2;  // MS-DOS times count in 2-second steps
  return text::EncodeDateTime(p).value_or(0);
}

bool ListArchiveFiles(const std::string& archive, const std::string& password, std::string& errorText,
                      std::vector<std::string>* names, std::vector<std::string>* attributes,
                      std::vector<std::string>* sizes, std::vector<std::string>* secondSizes,
                      std::vector<std::string>* dates, PasswordCallback passwordCallback) {
  errorText.clear();
  for (auto* list : {names, attributes, sizes, secondSizes, dates})
    if (list) list->clear();
  try {
    if (!passwordCallback) {
      SetArchivePassword(password);
      passwordCallback = ArchivePasswordCallback;
    }
    QelArchiveEntry* entries = nullptr;
    int32_t count = 0;
    const std::string pw = text::AnsiToUtf8(password);
    const intptr_t handle =
        OpenListArchive(archive.c_str(), 0, passwordCallback, 0, 0, 0, pw.c_str(), &entries, &count);
    if (!handle) {
      errorText = std::string(ArchiveListErrorText(GetLastArchiveError()));
      return false;
    }
    std::unique_ptr<void, void (*)(void*)> closer(reinterpret_cast<void*>(handle),
                                                  [](void* h) { CloseListArchive(reinterpret_cast<intptr_t>(h)); });
    for (int32_t i = 0; i < count; ++i) {
      const QelArchiveEntry& e = entries[i];
      if (names) names->push_back(ToEngineName(e.Name ? e.Name : ""));
      if (attributes) attributes->push_back(std::to_string(e.Attributes));
      if (sizes) sizes->push_back(std::to_string(e.Size));
      if (secondSizes) secondSizes->push_back(std::to_string(e.PackedSize));
      if (dates) dates->push_back(text::DateTimeToStr(ArchiveEntryDateTime(e.FileTime)));
    }
    return true;
  } catch (const std::exception& ex) {
    errorText = ex.what();
    return false;
  }
}

bool ExtractArchiveFiles(const std::string& archive, const std::string& password, const std::string& destFolder,
                         bool keepFolders, bool overwriteAll, std::string& errorText,
                         const std::vector<std::string>* fileList, ProgressCallback progress,
                         OverwriteCallback overwrite, QueryCallback query, PasswordCallback passwordCallback) {
  errorText.clear();
  try {
    // Without a list every entry is extracted and the library is handed no list at all (a list of names would go
    // through Windows-1252, which cannot hold every name, and would make the library list the archive once more).
    // The listing's error texts explain a failure: an archive that cannot be found or opened, or a wrong password,
    // fails the listing as it fails the extraction, and nothing reaches the target folder either way. The
    // listing is therefore asked only after an extraction failed; what it cannot explain keeps the code.
    const bool whole = fileList == nullptr;
    std::vector<std::string> names;
    if (!whole)
      for (const auto& n : *fileList) names.push_back(ToLibraryName(n));
    std::vector<char*> pointers;
    for (auto& n : names) pointers.push_back(n.data());
    TSZW_TARGETFILES targets{pointers.data(), static_cast<int32_t>(pointers.size())};

    const PasswordCallback givenPasswordCallback = passwordCallback;
    if (!passwordCallback) {
      SetArchivePassword(password);
      passwordCallback = ArchivePasswordCallback;
    }
    if (!overwrite) {
      SetArchiveOverwriteAll(overwriteAll);
      overwrite = ArchiveOverwriteCallback;
    }
    if (!query) query = ArchiveQueryCallback;
    if (!progress) progress = ArchiveProgressCallback;
    const std::string pw = text::AnsiToUtf8(password);
    if (ExtractArchive(archive.c_str(), 1, destFolder.c_str(), whole ? nullptr : &targets, keepFolders ? 0 : 1, pw.c_str(),
                       passwordCallback, progress, query, overwrite))
      return true;
    const int32_t code = GetLastArchiveError();
    if (whole && !ListArchiveFiles(archive, password, errorText, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   givenPasswordCallback))
      return false;
    errorText = ArchiveErrorCodeText(code);
    return false;
  } catch (const std::exception& ex) {
    errorText = ex.what();
    return false;
  }
}

}  // namespace platform::archive

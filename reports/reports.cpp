#include "reports/reports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include "platform/com/error.h"
#include "platform/machine/windows_path.h"
#include "platform/reportengine/render.h"
#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"
#include "reports/layouts.h"

namespace reports {

namespace {

using platform::com::ComError;
namespace fs = std::filesystem;

constexpr int32_t kUserError = static_cast<int32_t>(0x80040000);
constexpr int32_t kPermissionDenied = 70;
constexpr int32_t kPathNotFound = 76;
constexpr int32_t kFileAlreadyExists = 58;
constexpr int kMaximumDraws = 1000;

struct ReportEntry {
  const char* name;       // upper case, as compared
  const char* procedure;  // the report procedure's name in error sources
  std::unique_ptr<ReportLayout> (*create)();
};

template <class Layout>
std::unique_ptr<ReportLayout> make() {
  return std::make_unique<Layout>();
}

constexpr ReportEntry kReports[] = {
    {"NONMOSQ", "NonMOSQReport", &make<repNonMOSQ>},
    {"ACTIONPLANDETAIL", "ActionPlanDetailReport", &make<repActionPlanDetail>},
    {"ATRRSDETAIL", "ATRRSDetailReport", &make<repATRRSDetail>},
    {"MOS", "MOSReport", &make<repMOS>},
    {"NCOES", "NCOESReport", &make<repNCOES>},
};

const ReportEntry* findReport(std::string_view name) {
  const std::string upper = platform::text::UpperCase(name);
  for (const ReportEntry& r : kReports)
    if (upper == r.name) return &r;
  return nullptr;
}

std::optional<platform::machine::ResolvedPath> resolve(std::string_view windowsPath) {
  return platform::machine::currentFileNamespace()->resolve(platform::text::Utf8ToAnsi(windowsPath));
}

// Writes the PDF beside the reserved file and renames it into place; on failure nothing is left of the export.
void exportPdf(platform::reportengine::Report& report, const std::string& path) {
  auto target = resolve(path);
  if (!target) throw ComError(kPathNotFound, "Path not found: " + path);
  std::string partial = (target->host.parent_path() / ("." + target->host.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(partial.data());
  if (fd < 0) throw ComError(kPermissionDenied, "Permission denied: " + path);
  ::fchmod(fd, 0644);  // as the reserved file it replaces
  ::close(fd);
  try {
    platform::reportengine::writePdf(report, partial);
    std::error_code ec;
    fs::rename(partial, target->host, ec);
    if (ec) throw ComError(kPermissionDenied, "Cannot write " + path + ": " + ec.message());
  } catch (...) {
    ::unlink(partial.c_str());
    throw;
  }
}

// The report procedure of one layout: create, SetLogFile, SetXML, run, export. An error leaves it with the
// source "*Reports.<procedure> - <old source> <label>" and CR LF and the whole input XML after its description.
void runReport(const ReportEntry& entry, const std::string& sFileName, const std::string& sXMLIn,
               const std::string& sErrorLog) {
  int label = 100;
  try {
    std::unique_ptr<ReportLayout> layout = entry.create();
    label = 102;
    layout->SetLogFile(sErrorLog);
    label = 104;
    layout->SetXML(sXMLIn);
    label = 106;
    layout->Run();
    label = 108;
    exportPdf(layout->report(), sFileName);
  } catch (...) {
    ComError e = platform::com::currentError();
    e.setSource("*Reports." + std::string(entry.procedure) + " - " + e.source() + " " + std::to_string(label));
    e.setDescription(e.description() + "\r\n" + sXMLIn);
    throw e;
  }
}

}  // namespace

std::string TempFileName(std::string_view sReportName, std::string_view sExtension, std::string_view sTempDirectory) {
  std::random_device random;
  std::uniform_int_distribution<int> digits(0, 10'000'000);
  return TempFileName(sReportName, sExtension, sTempDirectory, [&] { return digits(random); });
}

std::string TempFileName(std::string_view sReportName, std::string_view sExtension, std::string_view sTempDirectory,
                         const std::function<int()>& draw) {
  int label = 100;
  return platform::com::withErrorSource("Reports.TempFileName", platform::com::kBlankSeparator, label, [&] {
    std::string folder(sTempDirectory);
    folder.erase(0, folder.find_first_not_of(' '));
    folder.erase(folder.find_last_not_of(' ') + 1);
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    label = 102;
    auto where = resolve(folder);
    if (!where || !where->exists || !where->isDirectory) throw ComError(kPathNotFound, "Path not found: " + folder);
    label = 104;
    // A folder that holds nearly every name of a report is refused after so many draws.
    for (int attempt = 0;; ++attempt) {
      if (attempt == kMaximumDraws) throw ComError(kFileAlreadyExists, "File already exists: " + folder);
      char number[16];
      std::snprintf(number, sizeof number, "%08d", draw());
      std::string path = folder + std::string(sReportName) + number + std::string(sExtension);
      auto file = resolve(path);
      if (!file) throw ComError(kPathNotFound, "Path not found: " + path);
      const int fd = ::open(file->host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        ::close(fd);
        return path;
      }
      if (errno != EEXIST) throw ComError(kPermissionDenied, "Permission denied: " + folder);
    }
  });
}

bool IsReportFileName(std::string_view sPath) {
  const size_t slash = sPath.find_last_of("\\/");
  std::string_view name = slash == std::string_view::npos ? sPath : sPath.substr(slash + 1);
  if (name.size() < 12) return false;
  const std::string extension = platform::text::UpperCase(name.substr(name.size() - 4));
  if (extension != ".PDF") return false;
  std::string_view digits = name.substr(name.size() - 12, 8);
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return findReport(name.substr(0, name.size() - 12)) != nullptr;
}

Reports::Reports() { setProject(kProjectName); }

std::string Reports::RunReport(const std::string& sReportName, const std::string& sTempDirectory,
                               const std::string& sXMLIn, const std::string& sErrorLog) {
  platform::com::MethodCall call(*this);
  int label = 100;
  return platform::com::withErrorSource("Reports.RunReport", platform::com::kBlankSeparator, label, [&] {
    const ReportEntry* entry = findReport(sReportName);
    if (!entry) throw ComError(kUserError, "Undefined report: " + sReportName);
    label = 102;
    std::string path = TempFileName(sReportName, ".pdf", sTempDirectory);
    label = 104;
    try {
      runReport(*entry, path, sXMLIn, sErrorLog);
    } catch (...) {
      // The reserved name goes with the failed export.
      if (auto file = resolve(path)) ::unlink(file->host.c_str());
      throw;
    }
    label = 106;
    return path;
  });
}

void Reports::KillTempReport(const std::string& sReportName) {
  platform::com::MethodCall call(*this);
  int label = 100;
  platform::com::withErrorSource("Reports.KillTempReport", platform::com::kBlankSeparator, label, [&] {
    if (!IsReportFileName(sReportName)) throw ComError(kUserError, "Not a report file: " + sReportName);
    label = 102;
    auto file = resolve(sReportName);
    if (!file || !file->exists || file->isDirectory) throw ComError(platform::com::vb::kFileNotFound);
    label = 104;
    if (::unlink(file->host.c_str()) != 0)
      throw ComError(errno == ENOENT ? platform::com::vb::kFileNotFound : kPermissionDenied);
  });
}

const platform::com::DispatchMap<Reports>& Reports::dispatchMap() {
  static const auto map = [] {
    using platform::com::argument;
    using platform::com::CStr;
    using platform::com::Variant;
    platform::com::DispatchMap<Reports> m;
    m.method("RunReport", [](Reports& self, std::vector<Variant>& args) {
      return Variant(self.RunReport(CStr(argument(args, 0)), CStr(argument(args, 1)), CStr(argument(args, 2)),
                                    CStr(argument(args, 3))));
    });
    m.method("KillTempReport", [](Reports& self, std::vector<Variant>& args) {
      self.KillTempReport(CStr(argument(args, 0)));
      return Variant();
    });
    return m;
  }();
  return map;
}

}  // namespace reports

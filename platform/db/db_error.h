// Errors of the data layer, shaped like ADO's: an HRESULT, a source and a description, plus the driver's SQLSTATE
// and native code where the provider has them. Descriptions never carry a password: every text that came from a
// driver passes through redactSecrets() first.
//
// A DbError is a platform::com::ComError, so the error handlers of the COM libraries catch it like any other
// error. Its ComError number is the one Visual Basic shows for the HRESULT: ADO's own errors (facility 0x800A)
// by their low word (3265 for "Item cannot be found"), all others as the HRESULT itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/error.h"

namespace platform::db {

// Numbers as ADO and OLE DB report them.
namespace error_number {
inline constexpr int32_t kFail = static_cast<int32_t>(0x80004005);             // unspecified provider error
inline constexpr int32_t kErrorsInCommand = static_cast<int32_t>(0x80040E14);  // SQL the provider rejected
inline constexpr int32_t kIntegrityViolation = static_cast<int32_t>(0x80040E2F);
inline constexpr int32_t kTimeout = static_cast<int32_t>(0x80040E31);          // query time-out expired
inline constexpr int32_t kNoSuchTable = static_cast<int32_t>(0x80040E37);
inline constexpr int32_t kDataOverflow = static_cast<int32_t>(0x80040E57);     // a value longer than its parameter
inline constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x800A0BB9);  // 3001
inline constexpr int32_t kNoCurrentRecord = static_cast<int32_t>(0x800A0BCD);  // 3021: BOF or EOF
inline constexpr int32_t kFeatureNotAvailable = static_cast<int32_t>(0x800A0CB3);  // 3251
inline constexpr int32_t kItemNotFound = static_cast<int32_t>(0x800A0CC1);     // 3265
inline constexpr int32_t kObjectClosed = static_cast<int32_t>(0x800A0E78);     // 3704
inline constexpr int32_t kObjectOpen = static_cast<int32_t>(0x800A0E79);       // 3705
inline constexpr int32_t kProviderNotFound = static_cast<int32_t>(0x800A0E7A); // 3706
inline constexpr int32_t kTypeMismatch = static_cast<int32_t>(0x800A000D);     // 13
inline constexpr int32_t kInvalidUseOfNull = static_cast<int32_t>(0x800A005E); // 94
}  // namespace error_number

// One entry of a connection's Errors collection.
struct ErrorInfo {
  int32_t number = error_number::kFail;
  std::string source;
  std::string description;
  std::string sqlState;  // five characters, empty when the provider has none
  int32_t nativeError = 0;
};

class DbError : public platform::com::ComError {
 public:
  explicit DbError(ErrorInfo info);
  DbError(int32_t hresult, std::string source, std::string description);
  // The HRESULT as ADO reports it (one of error_number); number() is the ComError number described above.
  int32_t hresult() const { return info_.number; }
  const std::string& sqlState() const { return info_.sqlState; }
  int32_t nativeError() const { return info_.nativeError; }
  const ErrorInfo& info() const { return info_; }
  // Every error the provider reported for the failing call, first the one this exception carries.
  std::vector<ErrorInfo> all;

 private:
  ErrorInfo info_;
};

// The number Visual Basic shows for an HRESULT (see above).
int32_t visibleErrorNumber(int32_t hresult);

// Replaces every occurrence of each secret (non-empty ones only) in text by "********".
std::string redactSecrets(std::string text, const std::vector<std::string>& secrets);

// The source texts the providers report.
inline constexpr const char* kSourceAdo = "ADODB";
inline constexpr const char* kSourceSqlite = "SQLite";
inline constexpr const char* kSourceOdbc = "ODBC";

}  // namespace platform::db

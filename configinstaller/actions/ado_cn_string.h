// ADOCNString: the one place where Plinth composes ADO connection strings and reads single values back out of
// them. Properties store what is set, unchecked; ConnectionString composes "key=value;" pairs in the fixed
// order of the connection kind. A value holding ";" or a quote (or beginning with "{") is written quoted as
// platform/db reads it, so that it cannot add or change pairs; every other value is written as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace configinstaller {

class ADOCNString {
 public:
  // Connection kinds.
  static constexpr int32_t kSqlServer = 0;
  static constexpr int32_t kJet351 = 1;
  static constexpr int32_t kJet40 = 2;
  static constexpr int32_t kOracle = 3;
  // AuthenticationType 1: integrated Windows authentication; any other value: login and password.
  static constexpr int32_t kIntegrated = 1;

  std::string ConnectionString() const;

  // The value of the first pair whose text contains sValueType (letter case ignored): everything after the
  // pair's first "=", or the whole pair when it has none; "" when no pair matches. A quoted value is read
  // whole and unquoted. sAppName takes no part.
  std::string ParseValueFromCNString(std::string_view sCNString, std::string_view sValueType,
                                     std::string_view sAppName = {}) const;

  std::string Server;
  std::string Database;
  std::string LoginID;
  std::string Password;
  int32_t ConnectionType = kSqlServer;
  int32_t AuthenticationType = 0;
  std::string DBFileName;
  std::string AccessSystemDB;
};

// The pairs of a connection string cut at every ";" that is not inside a quoted value; a text ending with ";"
// gives an empty last part, an empty text none. Parts are returned as they stand (quotes kept).
std::vector<std::string> SplitConnectionStringParts(std::string_view text);

// The value as written into a pair: quoted (as platform/db reads it) when it holds ";", a quote or begins
// with "{" (after any blanks), else unchanged.
std::string ConnectionStringValue(std::string_view value);

}  // namespace configinstaller

// Connection strings. Input: a connection string, then (after a NUL) a value typed into a login dialog.
// Promises: platform/db reads a string or refuses it with DbError, and what it writes reads back as the same
// pairs; a value that Plinth's builder puts into a string reads back unchanged through Plinth's parser, and
// through platform/db (which drops the outer blanks of a value that stands unquoted).
#include "configinstaller/actions/ado_cn_string.h"
#include "platform/db/connection_string.h"
#include "platform/db/db_error.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

using platform::db::ConnectionString;

std::string_view trimmed(std::string_view s) {
  const char* blanks = " \t\r\n";
  const size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = qelfuzz::SplitInput(data, size, 2);
  try {
    const ConnectionString parsed = ConnectionString::parse(parts[0]);
    const ConnectionString again = ConnectionString::parse(parsed.toString());
    QEL_FUZZ_CHECK(again.pairs() == parsed.pairs(), "written as " + parsed.toString());
  } catch (const platform::db::DbError&) {
  }

  const std::string& value = parts[1];
  configinstaller::ADOCNString cn;
  cn.Server = "srv";
  cn.LoginID = "app";
  cn.Password = value;
  const std::string text = cn.ConnectionString();
  QEL_FUZZ_CHECK(configinstaller::ADOCNString().ParseValueFromCNString(text, "Password") == value, text);
  QEL_FUZZ_CHECK(configinstaller::ADOCNString().ParseValueFromCNString(text, "User ID") == "app", text);
  const bool quoted = configinstaller::ConnectionStringValue(value) != value;
  try {
    const ConnectionString parsed = ConnectionString::parse(text);
    QEL_FUZZ_CHECK(parsed.pairs().size() == 6, text);
    QEL_FUZZ_CHECK(parsed.value("Password") == (quoted ? std::string_view(value) : trimmed(value)), text);
  } catch (const platform::db::DbError& e) {
    qelfuzz::Broken("platform/db reads what Plinth builds", text + ": " + e.description());
  }
  return 0;
}

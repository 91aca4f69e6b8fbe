#include "platform/msi/package_database.h"

#include <libmsi.h>

#include <cstdlib>
#include <mutex>

#include "platform/msi/msi_codes.h"
#include "platform/msi/package_probe.h"
#include "platform/text/ansi_codepage.h"

namespace platform::msi {
namespace {

struct GErrorHolder {
  GError* error = nullptr;
  ~GErrorHolder() {
    if (error) g_error_free(error);
  }
  GError** out() { return &error; }
};

uint32_t codeOf(const GError* error) {
  if (!error) return kErrorFunctionFailed;
  if (error->domain == LIBMSI_RESULT_ERROR) {
    switch (error->code) {
      case LIBMSI_RESULT_ACCESS_DENIED: return kErrorAccessDenied;
      case LIBMSI_RESULT_INVALID_HANDLE: return kErrorInvalidHandle;
      case LIBMSI_RESULT_INVALID_DATA: return kErrorInvalidData;
      case LIBMSI_RESULT_INVALID_PARAMETER: return kErrorInvalidParameter;
      case LIBMSI_RESULT_OPEN_FAILED: return kErrorOpenFailed;
      case LIBMSI_RESULT_NOT_FOUND: return kErrorFileNotFound;
      case LIBMSI_RESULT_BAD_QUERY_SYNTAX: return kErrorBadQuerySyntax;
      case LIBMSI_RESULT_INVALID_FIELD: return kErrorInvalidParameter;
      case LIBMSI_RESULT_INVALID_TABLE: return kErrorInvalidTable;
      case LIBMSI_RESULT_DATATYPE_MISMATCH: return kErrorDatatypeMismatch;
      default: break;
    }
  }
  return kErrorFunctionFailed;
}

// Column kinds of a query: 'i' integer, 's' string, 'v' stream.
std::string columnKinds(LibmsiQuery* query) {
  std::string kinds;
  GErrorHolder err;
  LibmsiRecord* types = libmsi_query_get_column_info(query, LIBMSI_COL_INFO_TYPES, err.out());
  if (!types) return kinds;
  guint n = libmsi_record_get_field_count(types);
  for (guint i = 1; i <= n; ++i) {
    gchar* t = libmsi_record_get_string(types, i);
    char c = t && *t ? static_cast<char>(g_ascii_tolower(t[0])) : 's';
    kinds.push_back(c == 'l' ? 's' : c);
    g_free(t);
  }
  g_object_unref(types);
  return kinds;
}

Row readTyped(LibmsiRecord* record, std::string_view kinds) {
  Row row;
  guint n = libmsi_record_get_field_count(record);
  row.reserve(n);
  for (guint i = 1; i <= n; ++i) {
    char kind = i - 1 < kinds.size() ? kinds[i - 1] : 's';
    if (kind == 'v' || libmsi_record_is_null(record, i)) {
      row.push_back(Field::null());
    } else if (kind == 'i') {
      row.push_back(Field::of(libmsi_record_get_int(record, i)));
    } else {
      gchar* s = libmsi_record_get_string(record, i);
      row.push_back(Field::of(platform::text::Utf8ToAnsi(s ? s : "")));
      g_free(s);
    }
  }
  return row;
}

}  // namespace

std::string Field::str() const {
  if (kind == Kind::Integer) return std::to_string(integer);
  return text;
}

int32_t Field::toInt() const {
  if (kind == Kind::Integer) return integer;
  if (kind == Kind::Null || text.empty()) return kMsiNullInteger;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || v < INT32_MIN || v > INT32_MAX) return kMsiNullInteger;
  return static_cast<int32_t>(v);
}

std::string quoteName(std::string_view name) {
  std::string out = "`";
  for (char c : name)
    if (c != '`') out.push_back(c);
  out.push_back('`');
  return out;
}

LibmsiRecord* makeRecord(const Row& row) {
  LibmsiRecord* rec = libmsi_record_new(static_cast<guint>(row.size()));
  for (size_t i = 0; i < row.size(); ++i) {
    const Field& f = row[i];
    guint idx = static_cast<guint>(i + 1);
    if (f.kind == Field::Kind::Integer) libmsi_record_set_int(rec, idx, f.integer);
    else if (f.kind == Field::Kind::String) libmsi_record_set_string(rec, idx, platform::text::AnsiToUtf8(f.text).c_str());
  }
  return rec;
}

Row readRecord(LibmsiRecord* record) { return readTyped(record, {}); }

std::unique_ptr<PackageDatabase> PackageDatabase::open(const std::filesystem::path& file, OpenMode mode,
                                                       uint32_t* error) {
  std::error_code ec;
  if (mode != OpenMode::Create && std::filesystem::is_regular_file(file, ec) &&
      ProbePackage(file) == ProbeVerdict::NotAPackage) {
    if (error) *error = kErrorInstallPackageInvalid;
    return nullptr;
  }
  return openUnprobed(file, mode, error);
}

std::unique_ptr<PackageDatabase> PackageDatabase::openUnprobed(const std::filesystem::path& file, OpenMode mode,
                                                               uint32_t* error) {
  // libmsi reports a query on a table the package lacks as a warning on standard error; to us that is an
  // ordinary empty answer.
  static std::once_flag quiet;
  std::call_once(quiet, [] {
    g_log_set_handler(nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                      [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  });
  guint flags = 0;
  switch (mode) {
    case OpenMode::ReadOnly: flags = LIBMSI_DB_FLAGS_READONLY; break;
    case OpenMode::Transact: flags = LIBMSI_DB_FLAGS_TRANSACT; break;
    case OpenMode::Direct: flags = 0; break;
    case OpenMode::Create: flags = LIBMSI_DB_FLAGS_CREATE; break;
  }
  std::error_code ec;
  if (mode != OpenMode::Create && !std::filesystem::is_regular_file(file, ec)) {
    if (error) *error = kErrorOpenFailed;
    return nullptr;
  }
  GErrorHolder err;
  LibmsiDatabase* db = libmsi_database_new(file.c_str(), flags, nullptr, err.out());
  if (!db) {
    // A file that exists but libmsi cannot read is no package.
    if (error) *error = mode == OpenMode::Create ? kErrorCreateFailed : kErrorInstallPackageInvalid;
    return nullptr;
  }
  if (error) *error = kErrorSuccess;
  return std::unique_ptr<PackageDatabase>(new PackageDatabase(db, mode));
}

PackageDatabase::~PackageDatabase() { g_object_unref(db_); }

uint32_t PackageDatabase::run(std::string_view sql, const Row& params, std::vector<Row>* rows) {
  GErrorHolder err;
  std::string text = platform::text::AnsiToUtf8(sql);
  LibmsiQuery* query = libmsi_query_new(db_, text.c_str(), err.out());
  if (!query) return err.error ? codeOf(err.error) : kErrorBadQuerySyntax;
  LibmsiRecord* rec = params.empty() ? nullptr : makeRecord(params);
  GErrorHolder execErr;
  bool ok = libmsi_query_execute(query, rec, execErr.out());
  if (rec) g_object_unref(rec);
  uint32_t code = ok ? kErrorSuccess : codeOf(execErr.error);
  if (ok && rows) {
    std::string kinds = columnKinds(query);
    for (;;) {
      GErrorHolder fetchErr;
      LibmsiRecord* r = libmsi_query_fetch(query, fetchErr.out());
      if (!r) break;
      rows->push_back(readTyped(r, kinds));
      g_object_unref(r);
    }
  }
  libmsi_query_close(query, nullptr);
  g_object_unref(query);
  return code;
}

std::vector<Row> PackageDatabase::select(std::string_view sql, const Row& params) {
  std::vector<Row> rows;
  if (run(sql, params, &rows) != kErrorSuccess) rows.clear();
  return rows;
}

bool PackageDatabase::hasTable(std::string_view table) {
  return !select("SELECT `Name` FROM `_Tables` WHERE `Name`=?", {Field::of(std::string(table))}).empty();
}

std::vector<std::string> PackageDatabase::primaryKeys(std::string_view table) {
  std::vector<std::string> keys;
  GErrorHolder err;
  LibmsiRecord* rec = libmsi_database_get_primary_keys(db_, std::string(table).c_str(), err.out());
  if (!rec) return keys;
  guint n = libmsi_record_get_field_count(rec);
  for (guint i = 1; i <= n; ++i) {
    gchar* s = libmsi_record_get_string(rec, i);
    keys.push_back(s ? s : "");
    g_free(s);
  }
  g_object_unref(rec);
  return keys;
}

std::vector<std::string> PackageDatabase::columns(std::string_view table) {
  std::vector<std::string> names;
  for (const Row& r : select("SELECT `Name`, `Number` FROM `_Columns` WHERE `Table`=?", {Field::of(std::string(table))})) {
    size_t n = static_cast<size_t>(r[1].toInt());
    if (n == 0 || n > 255) continue;
    if (names.size() < n) names.resize(n);
    names[n - 1] = r[0].str();
  }
  return names;
}

std::optional<std::string> PackageDatabase::readStream(std::string_view sql, const Row& params) {
  GErrorHolder err;
  std::string text = platform::text::AnsiToUtf8(sql);
  LibmsiQuery* query = libmsi_query_new(db_, text.c_str(), err.out());
  if (!query) return std::nullopt;
  LibmsiRecord* rec = params.empty() ? nullptr : makeRecord(params);
  std::optional<std::string> out;
  if (libmsi_query_execute(query, rec, nullptr)) {
    if (LibmsiRecord* r = libmsi_query_fetch(query, nullptr)) {
      if (GInputStream* in = libmsi_record_get_stream(r, 1)) {
        std::string data;
        char buffer[65536];
        for (;;) {
          gssize got = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
          if (got <= 0) break;
          data.append(buffer, static_cast<size_t>(got));
        }
        g_object_unref(in);
        out = std::move(data);
      }
      g_object_unref(r);
    }
  }
  if (rec) g_object_unref(rec);
  libmsi_query_close(query, nullptr);
  g_object_unref(query);
  return out;
}

std::string PackageDatabase::summaryString(int property) {
  GErrorHolder err;
  LibmsiSummaryInfo* si = libmsi_summary_info_new(db_, 0, err.out());
  if (!si) return {};
  std::string out;
  // Only a string property is read as text: the reader trusts the type, and a number read as text is a wild
  // pointer.
  const auto prop = static_cast<LibmsiProperty>(property);
  GErrorHolder typeErr, getErr;
  if (libmsi_summary_info_get_property_type(si, prop, typeErr.out()) == LIBMSI_PROPERTY_TYPE_STRING && !typeErr.error) {
    if (const gchar* s = libmsi_summary_info_get_string(si, prop, getErr.out())) out = platform::text::Utf8ToAnsi(s);
  }
  g_object_unref(si);
  return out;
}

void PackageDatabase::readThrough() {
  GErrorHolder err;
  if (LibmsiSummaryInfo* si = libmsi_summary_info_new(db_, 0, err.out())) {
    for (int p = LIBMSI_PROPERTY_DICTIONARY; p <= LIBMSI_PROPERTY_SECURITY; ++p) {
      const auto prop = static_cast<LibmsiProperty>(p);
      GErrorHolder e;
      switch (libmsi_summary_info_get_property_type(si, prop, e.out())) {
        case LIBMSI_PROPERTY_TYPE_INT: libmsi_summary_info_get_int(si, prop, nullptr); break;
        case LIBMSI_PROPERTY_TYPE_FILETIME: libmsi_summary_info_get_filetime(si, prop, nullptr); break;
        case LIBMSI_PROPERTY_TYPE_STRING: summaryString(p); break;
        default: break;
      }
    }
    g_object_unref(si);
  }
  // Every table, then the storage's streams and the column catalogue, each row to its end.
  std::vector<std::string> tables;
  for (const Row& r : select("SELECT `Name` FROM `_Tables`")) tables.push_back(quoteName(r[0].str()));
  tables.insert(tables.end(), {"`_Streams`", "`_Columns`"});
  for (const std::string& table : tables) {
    primaryKeys(table.substr(1, table.size() - 2));
    GErrorHolder qerr;
    const std::string sql = platform::text::AnsiToUtf8("SELECT * FROM " + table);
    LibmsiQuery* query = libmsi_query_new(db_, sql.c_str(), qerr.out());
    if (!query) continue;
    const bool ok = libmsi_query_execute(query, nullptr, nullptr);
    const std::string kinds = ok ? columnKinds(query) : std::string();
    while (ok) {
      LibmsiRecord* r = libmsi_query_fetch(query, nullptr);
      if (!r) break;
      readTyped(r, kinds);
      for (size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] != 'v' || libmsi_record_is_null(r, static_cast<guint>(i + 1))) continue;
        if (GInputStream* in = libmsi_record_get_stream(r, static_cast<guint>(i + 1))) {
          char buffer[65536];
          while (g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr) > 0) {
          }
          g_object_unref(in);
        }
      }
      g_object_unref(r);
    }
    libmsi_query_close(query, nullptr);
    g_object_unref(query);
  }
}

uint32_t PackageDatabase::commit() {
  if (mode_ == OpenMode::ReadOnly) return kErrorSuccess;
  GErrorHolder err;
  return libmsi_database_commit(db_, err.out()) ? kErrorSuccess : codeOf(err.error);
}

uint32_t PackageDatabase::merge(PackageDatabase& other) {
  GErrorHolder err;
  return libmsi_database_merge(db_, other.db_, nullptr, err.out()) ? kErrorSuccess : codeOf(err.error);
}

}  // namespace platform::msi

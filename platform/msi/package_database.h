// The package database: a Windows Installer database file (.msi, .msp) opened through libmsi.
//
// Text crosses this layer as Windows-1252 (the engine's strings) and is converted to UTF-8 for libmsi. SQL is
// libmsi's dialect of the installer's SQL; values travel as '?' parameters bound from a Row.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _LibmsiDatabase LibmsiDatabase;
typedef struct _LibmsiRecord LibmsiRecord;

namespace platform::msi {

// One field of a record: null, an integer or a string (a stream field reads as null).
struct Field {
  enum class Kind { Null, Integer, String } kind = Kind::Null;
  int32_t integer = 0;
  std::string text;  // Windows-1252

  static Field null() { return {}; }
  static Field of(int32_t v) { return {Kind::Integer, v, {}}; }
  static Field of(std::string v) { return {Kind::String, 0, std::move(v)}; }
  bool isNull() const { return kind == Kind::Null; }
  // The field as text: integers in decimal, null as "".
  std::string str() const;
  // The field as an integer: kMsiNullInteger for null or text that is no number.
  int32_t toInt() const;
};
using Row = std::vector<Field>;

enum class OpenMode { ReadOnly, Transact, Direct, Create };

class PackageDatabase {
 public:
  // Opens the file; nullptr with *error set (110 when it cannot be opened, 1620 when it is no package). An
  // existing file is first read through by the package probe (package_probe.h), so a damaged one is refused
  // with 1620 before libmsi touches it in this process.
  static std::unique_ptr<PackageDatabase> open(const std::filesystem::path& file, OpenMode mode, uint32_t* error);
  // The same without the probe: for the probe itself.
  static std::unique_ptr<PackageDatabase> openUnprobed(const std::filesystem::path& file, OpenMode mode,
                                                       uint32_t* error);
  ~PackageDatabase();
  PackageDatabase(const PackageDatabase&) = delete;
  PackageDatabase& operator=(const PackageDatabase&) = delete;

  // Runs a statement; the rows of a SELECT. Returns a Win32 code (1615 for bad SQL, 1627 when it fails).
  uint32_t run(std::string_view sql, const Row& params, std::vector<Row>* rows = nullptr);
  // SELECT returning the rows, empty on any failure (a missing table reads as empty).
  std::vector<Row> select(std::string_view sql, const Row& params = {});
  bool hasTable(std::string_view table);
  // The primary-key column names of a table (empty when the table does not exist).
  std::vector<std::string> primaryKeys(std::string_view table);
  // Column names of a table, in order.
  std::vector<std::string> columns(std::string_view table);
  // The bytes of a stream column of the row selected by `sql` (first column of the first row).
  std::optional<std::string> readStream(std::string_view sql, const Row& params);
  // A string property of the summary information (7 template, 9 package code), empty when absent or when the
  // package stores another type under it.
  std::string summaryString(int property);
  // Reads every row of every table (stream fields to their last byte), every stream of the storage and every
  // summary property by its type.
  void readThrough();
  // Writes pending changes to the file.
  uint32_t commit();
  // Merges another database's tables into this one (libmsi_database_merge).
  uint32_t merge(PackageDatabase& other);
  bool readOnly() const { return mode_ == OpenMode::ReadOnly; }
  OpenMode mode() const { return mode_; }
  LibmsiDatabase* raw() { return db_; }

 private:
  PackageDatabase(LibmsiDatabase* db, OpenMode mode) : db_(db), mode_(mode) {}
  LibmsiDatabase* db_;
  OpenMode mode_;
};

// Builds a libmsi record from fields / reads one back.
LibmsiRecord* makeRecord(const Row& row);
Row readRecord(LibmsiRecord* record);
// Quotes a name for SQL as the installer does: `name`.
std::string quoteName(std::string_view name);

}  // namespace platform::msi

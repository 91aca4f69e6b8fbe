#include "platform/msi/database_api.h"

#include <libmsi.h>

#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <variant>

#include "platform/machine/windows_path.h"
#include "platform/msi/package_database.h"
#include "platform/msi/package_sessions.h"
#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"
#include "platform/text/string_utils.h"

namespace platform::msi {
namespace {

struct DatabaseObject {
  std::shared_ptr<PackageDatabase> db;
};

struct ViewObject {
  std::shared_ptr<PackageDatabase> db;
  std::string sql;        // as given
  std::string table;      // the one table of a SELECT, else empty
  std::vector<std::string> names;  // the view's column names (SELECT on one table)
  std::vector<std::string> keys;   // primary keys of the table
  std::vector<int> keyInView;      // for each key: its index in the view's columns, or -1
  bool augmented = false;          // keys fetched ahead of the view's columns
  std::vector<Row> rows;
  std::vector<Row> keyValues;
  size_t next = 0;
  bool executed = false;
};

struct RecordObject {
  Row fields;
  MSIHANDLE view = 0;
  Row keyValues;  // where the record was fetched from
};

struct SummaryObject {
  std::shared_ptr<PackageDatabase> db;
  LibmsiSummaryInfo* info = nullptr;
  ~SummaryObject() {
    if (info) g_object_unref(info);
  }
};

using Object = std::variant<DatabaseObject, std::shared_ptr<ViewObject>, RecordObject, std::shared_ptr<SummaryObject>>;

struct HandleTable {
  std::mutex mutex;
  std::map<MSIHANDLE, Object> objects;
  MSIHANDLE next = 1;
  MSIHANDLE add(Object o) {
    MSIHANDLE h = next++;
    if (next == 0) next = 1;
    objects.emplace(h, std::move(o));
    return h;
  }
  template <class T>
  T* find(MSIHANDLE h) {
    auto it = objects.find(h);
    if (it == objects.end()) return nullptr;
    return std::get_if<T>(&it->second);
  }
};

HandleTable& table() {
  static HandleTable* t = new HandleTable;
  return *t;
}

std::string stripName(std::string s) {
  s = platform::text::Trim(s);
  if (s.size() >= 2 && s.front() == '`' && s.back() == '`') s = s.substr(1, s.size() - 2);
  return s;
}

// Fills the view's table, names and key positions for a SELECT on one table.
void analyse(ViewObject& v) {
  static const std::regex select(R"(^\s*SELECT\s+(DISTINCT\s+)?(.+?)\s+FROM\s+(`[^`]+`|[A-Za-z_][A-Za-z0-9_.]*)(.*)$)",
                                 std::regex::icase);
  std::smatch m;
  if (!std::regex_match(v.sql, m, select) || m[1].matched) return;
  std::string rest = m[4].str();
  static const std::regex otherTables(R"(^\s*,|\bJOIN\b)", std::regex::icase);
  if (std::regex_search(rest, otherTables)) return;
  std::string tableName = stripName(m[3].str());
  std::vector<std::string> keys = v.db->primaryKeys(tableName);
  if (keys.empty()) return;
  std::vector<std::string> names;
  std::string list = platform::text::Trim(m[2].str());
  if (list == "*") {
    names = v.db->columns(tableName);
  } else {
    size_t start = 0;
    for (;;) {
      size_t comma = list.find(',', start);
      names.push_back(stripName(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    for (const std::string& n : names)
      if (n.find_first_of(" ()'") != std::string::npos) return;  // expressions or literals: not a plain column list
  }
  v.table = tableName;
  v.names = names;
  v.keys = keys;
  bool allPresent = true;
  for (const std::string& k : keys) {
    int at = -1;
    for (size_t i = 0; i < names.size(); ++i)
      if (platform::text::SameText(names[i], k)) at = static_cast<int>(i);
    v.keyInView.push_back(at);
    if (at < 0) allPresent = false;
  }
  if (!allPresent) {
    std::string aug = "SELECT ";
    for (const std::string& k : keys) aug += quoteName(k) + ", ";
    aug += m[2].str() + " FROM " + m[3].str() + rest;
    v.sql = aug;
    v.augmented = true;
  }
}

uint32_t closeObject(MSIHANDLE h, HandleTable& t) {
  auto it = t.objects.find(h);
  if (it == t.objects.end()) return kErrorInvalidHandle;
  Object o = std::move(it->second);
  t.objects.erase(it);
  if (auto* d = std::get_if<DatabaseObject>(&o)) {
    if (d->db.use_count() == 1 && d->db->mode() == OpenMode::Direct) d->db->commit();
  }
  return kErrorSuccess;
}

}  // namespace

uint32_t MsiOpenDatabase(std::string_view packagePath, int persist, MSIHANDLE* database) {
  if (!database) return kErrorInvalidParameter;
  *database = 0;
  OpenMode mode;
  switch (persist) {
    case kDbOpenReadOnly: mode = OpenMode::ReadOnly; break;
    case kDbOpenTransact: mode = OpenMode::Transact; break;
    case kDbOpenDirect: mode = OpenMode::Direct; break;
    case kDbOpenCreate: case kDbOpenCreateDirect: mode = OpenMode::Create; break;
    default: return kErrorInvalidParameter;
  }
  auto host = platform::machine::resolveWindowsPath(packagePath);
  if (!host) return kErrorOpenFailed;
  uint32_t error = 0;
  std::shared_ptr<PackageDatabase> db = PackageDatabase::open(*host, mode, &error);
  if (!db) return error == kErrorInstallPackageInvalid ? kErrorOpenFailed : error;
  std::lock_guard lock(table().mutex);
  *database = table().add(DatabaseObject{std::move(db)});
  return kErrorSuccess;
}

uint32_t MsiDatabaseOpenView(MSIHANDLE database, std::string_view query, MSIHANDLE* view) {
  if (!view) return kErrorInvalidParameter;
  *view = 0;
  std::lock_guard lock(table().mutex);
  auto* d = table().find<DatabaseObject>(database);
  if (!d) return kErrorInvalidHandle;
  auto v = std::make_shared<ViewObject>();
  v->db = d->db;
  v->sql = std::string(query);
  // Check the syntax now, as the installer does.
  {
    GError* err = nullptr;
    std::string text = platform::text::AnsiToUtf8(query);
    LibmsiQuery* q = libmsi_query_new(v->db->raw(), text.c_str(), &err);
    if (!q) {
      if (err) g_error_free(err);
      return kErrorBadQuerySyntax;
    }
    g_object_unref(q);
  }
  analyse(*v);
  *view = table().add(v);
  return kErrorSuccess;
}

uint32_t MsiDatabaseCommit(MSIHANDLE database) {
  std::lock_guard lock(table().mutex);
  auto* d = table().find<DatabaseObject>(database);
  if (!d) return kErrorInvalidHandle;
  return d->db->commit();
}

uint32_t MsiDatabaseGetPrimaryKeys(MSIHANDLE database, std::string_view tableName, MSIHANDLE* record) {
  if (!record) return kErrorInvalidParameter;
  std::lock_guard lock(table().mutex);
  auto* d = table().find<DatabaseObject>(database);
  if (!d) return kErrorInvalidHandle;
  std::vector<std::string> keys = d->db->primaryKeys(tableName);
  if (keys.empty()) return kErrorInvalidTable;
  RecordObject r;
  for (const std::string& k : keys) r.fields.push_back(Field::of(platform::text::Utf8ToAnsi(k)));
  *record = table().add(std::move(r));
  return kErrorSuccess;
}

uint32_t MsiViewExecute(MSIHANDLE view, MSIHANDLE params) {
  std::shared_ptr<ViewObject> v;
  Row p;
  {
    std::lock_guard lock(table().mutex);
    auto* found = table().find<std::shared_ptr<ViewObject>>(view);
    if (!found) return kErrorInvalidHandle;
    v = *found;
    if (params) {
      auto* r = table().find<RecordObject>(params);
      if (!r) return kErrorInvalidHandle;
      p = r->fields;
    }
  }
  std::vector<Row> rows;
  // Only a SELECT has rows (libmsi cannot describe the columns of the other statements).
  std::string head = platform::text::AnsiUpperCase(platform::text::TrimLeft(v->sql).substr(0, 6));
  uint32_t code = v->db->run(v->sql, p, head == "SELECT" ? &rows : nullptr);
  if (code != kErrorSuccess) return code;
  std::lock_guard lock(table().mutex);
  v->rows.clear();
  v->keyValues.clear();
  for (Row& r : rows) {
    Row keys;
    if (v->augmented) {
      size_t k = std::min(v->keys.size(), r.size());
      keys.assign(r.begin(), r.begin() + static_cast<long>(k));
      r.erase(r.begin(), r.begin() + static_cast<long>(k));
    } else if (!v->table.empty()) {
      for (int at : v->keyInView) keys.push_back(at >= 0 && static_cast<size_t>(at) < r.size() ? r[at] : Field::null());
    }
    v->rows.push_back(std::move(r));
    v->keyValues.push_back(std::move(keys));
  }
  v->next = 0;
  v->executed = true;
  return kErrorSuccess;
}

uint32_t MsiViewFetch(MSIHANDLE view, MSIHANDLE* record) {
  if (!record) return kErrorInvalidParameter;
  *record = 0;
  std::lock_guard lock(table().mutex);
  auto* found = table().find<std::shared_ptr<ViewObject>>(view);
  if (!found) return kErrorInvalidHandle;
  ViewObject& v = **found;
  if (!v.executed) return kErrorFunctionFailed;
  if (v.next >= v.rows.size()) return kErrorNoMoreItems;
  RecordObject r;
  r.fields = v.rows[v.next];
  r.keyValues = v.keyValues[v.next];
  r.view = view;
  ++v.next;
  *record = table().add(std::move(r));
  return kErrorSuccess;
}

uint32_t MsiViewModify(MSIHANDLE view, int mode, MSIHANDLE record) {
  std::shared_ptr<ViewObject> v;
  RecordObject rec;
  {
    std::lock_guard lock(table().mutex);
    auto* found = table().find<std::shared_ptr<ViewObject>>(view);
    if (!found) return kErrorInvalidHandle;
    v = *found;
    auto* r = table().find<RecordObject>(record);
    if (!r) return kErrorInvalidHandle;
    rec = *r;
  }
  if (v->table.empty() || v->db->readOnly()) return kErrorFunctionFailed;
  if (rec.fields.size() != v->names.size()) return kErrorInvalidData;
  const std::string t = quoteName(v->table);
  if (mode == kModifyInsert || mode == kModifyAssign) {
    std::string sql = "INSERT INTO " + t + " (";
    std::string values;
    for (size_t i = 0; i < v->names.size(); ++i) {
      sql += (i ? ", " : "") + quoteName(v->names[i]);
      values += i ? ", ?" : "?";
    }
    sql += ") VALUES (" + values + ")";
    uint32_t code = v->db->run(sql, rec.fields);
    if (code == kErrorSuccess || mode == kModifyInsert) return code;
    // Assign: the row exists, so update it below by its keys.
    rec.keyValues.clear();
    for (int at : v->keyInView) {
      if (at < 0) return kErrorFunctionFailed;
      rec.keyValues.push_back(rec.fields[at]);
    }
    rec.view = view;
    mode = kModifyUpdate;
  }
  if (rec.view != view || rec.keyValues.size() != v->keys.size()) return kErrorFunctionFailed;
  std::string where;
  Row keyParams;
  for (size_t k = 0; k < v->keys.size(); ++k) {
    where += (k ? " AND " : "") + quoteName(v->keys[k]) + "=?";
    keyParams.push_back(rec.keyValues[k]);
  }
  if (mode == kModifyDelete) return v->db->run("DELETE FROM " + t + " WHERE " + where, keyParams);
  if (mode != kModifyUpdate) return kErrorInvalidParameter;
  // A primary key cannot change through an update, as the installer refuses it.
  for (size_t k = 0; k < v->keys.size(); ++k) {
    int at = v->keyInView[k];
    if (at >= 0 && rec.fields[at].str() != rec.keyValues[k].str()) return kErrorFunctionFailed;
  }
  std::string set;
  Row params;
  for (size_t i = 0; i < v->names.size(); ++i) {
    bool isKey = false;
    for (int at : v->keyInView) isKey = isKey || at == static_cast<int>(i);
    if (isKey) continue;
    set += (set.empty() ? "" : ", ") + quoteName(v->names[i]) + "=?";
    params.push_back(rec.fields[i]);
  }
  if (set.empty()) return kErrorSuccess;
  params.insert(params.end(), keyParams.begin(), keyParams.end());
  return v->db->run("UPDATE " + t + " SET " + set + " WHERE " + where, params);
}

uint32_t MsiViewClose(MSIHANDLE view) {
  std::lock_guard lock(table().mutex);
  auto* found = table().find<std::shared_ptr<ViewObject>>(view);
  if (!found) return kErrorInvalidHandle;
  (*found)->rows.clear();
  (*found)->keyValues.clear();
  (*found)->executed = false;
  return kErrorSuccess;
}

uint32_t MsiCloseHandle(MSIHANDLE handle) {
  if (handle == 0) return kErrorSuccess;
  if (closePackageSession(handle)) return kErrorSuccess;
  std::lock_guard lock(table().mutex);
  return closeObject(handle, table());
}

uint32_t MsiOpenHandleCount() {
  std::lock_guard lock(table().mutex);
  return static_cast<uint32_t>(table().objects.size());
}

MSIHANDLE MsiCreateRecord(uint32_t fields) {
  if (fields > 65536) return 0;
  RecordObject r;
  r.fields.resize(fields);
  std::lock_guard lock(table().mutex);
  return table().add(std::move(r));
}

uint32_t MsiRecordGetFieldCount(MSIHANDLE record) {
  std::lock_guard lock(table().mutex);
  auto* r = table().find<RecordObject>(record);
  return r ? static_cast<uint32_t>(r->fields.size()) : static_cast<uint32_t>(-1);
}

bool MsiRecordIsNull(MSIHANDLE record, uint32_t field) {
  std::lock_guard lock(table().mutex);
  auto* r = table().find<RecordObject>(record);
  if (!r || field == 0 || field > r->fields.size()) return true;
  const Field& f = r->fields[field - 1];
  return f.isNull() || (f.kind == Field::Kind::String && f.text.empty());
}

int32_t MsiRecordGetInteger(MSIHANDLE record, uint32_t field) {
  std::lock_guard lock(table().mutex);
  auto* r = table().find<RecordObject>(record);
  if (!r || field == 0 || field > r->fields.size()) return kMsiNullInteger;
  return r->fields[field - 1].toInt();
}

uint32_t MsiRecordSetInteger(MSIHANDLE record, uint32_t field, int32_t value) {
  std::lock_guard lock(table().mutex);
  auto* r = table().find<RecordObject>(record);
  if (!r) return kErrorInvalidHandle;
  if (field == 0 || field > r->fields.size()) return kErrorInvalidParameter;
  r->fields[field - 1] = value == kMsiNullInteger ? Field::null() : Field::of(value);
  return kErrorSuccess;
}

uint32_t MsiRecordSetString(MSIHANDLE record, uint32_t field, std::string_view value) {
  std::lock_guard lock(table().mutex);
  auto* r = table().find<RecordObject>(record);
  if (!r) return kErrorInvalidHandle;
  if (field == 0 || field > r->fields.size()) return kErrorInvalidParameter;
  r->fields[field - 1] = value.empty() ? Field::null() : Field::of(std::string(value));
  return kErrorSuccess;
}

uint32_t MsiRecordGetString(MSIHANDLE record, uint32_t field, std::string* value) {
  if (!value) return kErrorInvalidParameter;
  std::lock_guard lock(table().mutex);
  auto* r = table().find<RecordObject>(record);
  if (!r) return kErrorInvalidHandle;
  value->clear();
  if (field == 0 || field > r->fields.size()) return kErrorSuccess;  // a field past the end reads as empty
  *value = r->fields[field - 1].str();
  return kErrorSuccess;
}

uint32_t MsiGetSummaryInformation(MSIHANDLE database, uint32_t updateCount, MSIHANDLE* summary) {
  if (!summary) return kErrorInvalidParameter;
  *summary = 0;
  std::lock_guard lock(table().mutex);
  auto* d = table().find<DatabaseObject>(database);
  if (!d) return kErrorInvalidHandle;
  auto s = std::make_shared<SummaryObject>();
  s->db = d->db;
  GError* err = nullptr;
  s->info = libmsi_summary_info_new(d->db->raw(), d->db->readOnly() ? 0 : updateCount, &err);
  if (err) g_error_free(err);
  if (!s->info) return kErrorFunctionFailed;
  *summary = table().add(s);
  return kErrorSuccess;
}

uint32_t MsiSummaryInfoGetProperty(MSIHANDLE summary, uint32_t property, uint32_t* type, int32_t* integer,
                                   uint64_t* filetime, std::string* text, uint32_t* bufferChars) {
  std::lock_guard lock(table().mutex);
  auto* found = table().find<std::shared_ptr<SummaryObject>>(summary);
  if (!found) return kErrorInvalidHandle;
  LibmsiSummaryInfo* si = (*found)->info;
  if (property > LIBMSI_PROPERTY_SECURITY) return kErrorUnknownProperty;
  auto prop = static_cast<LibmsiProperty>(property);
  GError* err = nullptr;
  LibmsiPropertyType t = libmsi_summary_info_get_property_type(si, prop, &err);
  if (err) {
    g_error_free(err);
    return kErrorUnknownProperty;
  }
  uint32_t code = kErrorSuccess;
  uint32_t vt = kVtEmpty;
  switch (t) {
    case LIBMSI_PROPERTY_TYPE_INT: {
      vt = (property == LIBMSI_PROPERTY_CODEPAGE || property == LIBMSI_PROPERTY_SECURITY) ? kVtI2 : kVtI4;
      if (integer) *integer = libmsi_summary_info_get_int(si, prop, nullptr);
      break;
    }
    case LIBMSI_PROPERTY_TYPE_STRING: {
      vt = kVtLpstr;
      const gchar* s = libmsi_summary_info_get_string(si, prop, nullptr);
      std::string value = platform::text::Utf8ToAnsi(s ? s : "");
      if (bufferChars) {
        if (*bufferChars <= value.size()) {
          code = kErrorMoreData;
          value.resize(*bufferChars ? *bufferChars - 1 : 0);
        }
        *bufferChars = static_cast<uint32_t>(platform::text::Utf8ToAnsi(s ? s : "").size());
      }
      if (text) *text = value;
      break;
    }
    case LIBMSI_PROPERTY_TYPE_FILETIME:
      vt = kVtFiletime;
      if (filetime) *filetime = libmsi_summary_info_get_filetime(si, prop, nullptr);
      break;
    default: vt = kVtEmpty; break;
  }
  if (type) *type = vt;
  return code;
}

uint32_t MsiSummaryInfoSetProperty(MSIHANDLE summary, uint32_t property, uint32_t type, int32_t integer,
                                   uint64_t filetime, std::string_view text) {
  std::lock_guard lock(table().mutex);
  auto* found = table().find<std::shared_ptr<SummaryObject>>(summary);
  if (!found) return kErrorInvalidHandle;
  if ((*found)->db->readOnly()) return kErrorFunctionFailed;
  LibmsiSummaryInfo* si = (*found)->info;
  if (property > LIBMSI_PROPERTY_SECURITY) return kErrorUnknownProperty;
  auto prop = static_cast<LibmsiProperty>(property);
  GError* err = nullptr;
  bool ok = false;
  if (type == kVtLpstr) ok = libmsi_summary_info_set_string(si, prop, platform::text::AnsiToUtf8(text).c_str(), &err);
  else if (type == kVtI2 || type == kVtI4) ok = libmsi_summary_info_set_int(si, prop, integer, &err);
  else if (type == kVtFiletime) ok = libmsi_summary_info_set_filetime(si, prop, filetime, &err);
  else return kErrorDatatypeMismatch;
  if (err) g_error_free(err);
  return ok ? kErrorSuccess : kErrorDatatypeMismatch;
}

uint32_t MsiSummaryInfoPersist(MSIHANDLE summary) {
  std::lock_guard lock(table().mutex);
  auto* found = table().find<std::shared_ptr<SummaryObject>>(summary);
  if (!found) return kErrorInvalidHandle;
  GError* err = nullptr;
  bool ok = libmsi_summary_info_persist((*found)->info, &err);
  if (err) g_error_free(err);
  return ok ? kErrorSuccess : kErrorFunctionFailed;
}

}  // namespace platform::msi

#include "actions/msi/package_edits.h"

#include <mutex>
#include <optional>

#include "platform/msi/database_api.h"

namespace actions::msi {

namespace pm = platform::msi;

namespace {

struct Queue {
  std::mutex mutex;
  std::optional<std::vector<std::pair<std::string, std::string>>> entries;
};

Queue& queue() {
  static Queue* q = new Queue;
  return *q;
}

// An open package database, closed (after an optional commit) at the end of its scope.
class Package {
 public:
  explicit Package(const std::string& path) {
    if (pm::MsiOpenDatabase(path, pm::kDbOpenTransact, &db_) != pm::kErrorSuccess) db_ = 0;
  }
  ~Package() { pm::MsiCloseHandle(db_); }
  bool open() const { return db_ != 0; }
  pm::MSIHANDLE handle() const { return db_; }
  // Runs a statement with text parameters; the result is not looked at by the callers.
  uint32_t run(const std::string& sql, const std::vector<std::string>& params = {}) {
    if (!db_) return pm::kErrorInvalidHandle;
    pm::MSIHANDLE view = 0, record = 0;
    uint32_t rc = pm::MsiDatabaseOpenView(db_, sql, &view);
    if (rc == pm::kErrorSuccess) {
      if (!params.empty()) {
        record = pm::MsiCreateRecord(static_cast<uint32_t>(params.size()));
        for (size_t i = 0; i < params.size(); ++i) pm::MsiRecordSetString(record, static_cast<uint32_t>(i + 1), params[i]);
      }
      rc = pm::MsiViewExecute(view, record);
      pm::MsiViewClose(view);
    }
    pm::MsiCloseHandle(record);
    pm::MsiCloseHandle(view);
    return rc;
  }
  void commit() {
    if (db_) pm::MsiDatabaseCommit(db_);
  }
  // Calls `edit` for every row of the SELECT; a true answer updates the row.
  void updateRows(const std::string& sql, const std::function<bool(pm::MSIHANDLE)>& edit) {
    if (!db_) return;
    pm::MSIHANDLE view = 0;
    if (pm::MsiDatabaseOpenView(db_, sql, &view) != pm::kErrorSuccess) return;
    if (pm::MsiViewExecute(view, 0) == pm::kErrorSuccess) {
      pm::MSIHANDLE rec = 0;
      while (pm::MsiViewFetch(view, &rec) == pm::kErrorSuccess) {
        if (edit(rec)) pm::MsiViewModify(view, pm::kModifyUpdate, rec);
        pm::MsiCloseHandle(rec);
      }
    }
    pm::MsiViewClose(view);
    pm::MsiCloseHandle(view);
  }

 private:
  pm::MSIHANDLE db_ = 0;
};

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  size_t p = 0;
  while ((p = s.find(from, p)) != std::string::npos) {
    s.replace(p, from.size(), to);
    p += to.size();
  }
  return s;
}

}  // namespace

void QueueMsiProperty(std::string_view name, std::string_view encodedValue) {
  Queue& q = queue();
  std::lock_guard lock(q.mutex);
  if (!q.entries) q.entries.emplace();
  q.entries->emplace_back(std::string(name), std::string(encodedValue));
}

std::vector<std::pair<std::string, std::string>> QueuedMsiProperties() {
  Queue& q = queue();
  std::lock_guard lock(q.mutex);
  return q.entries ? *q.entries : std::vector<std::pair<std::string, std::string>>{};
}

bool MsiPropertyQueueAbsent() {
  Queue& q = queue();
  std::lock_guard lock(q.mutex);
  return !q.entries.has_value();
}

void ApplyMsiPropertyQueue(const std::string& packagePath, const InstanceChange& instance) {
  if (instance.requested && instance.componentIdsRegenerated && !*instance.componentIdsRegenerated) {
    *instance.componentIdsRegenerated = true;
    RegenerateComponentIds(packagePath, instance.newGuid);
  }
  std::vector<std::pair<std::string, std::string>> entries;
  {
    Queue& q = queue();
    std::lock_guard lock(q.mutex);
    if (!q.entries) return;
    entries = std::move(*q.entries);
    q.entries.reset();
  }
  Package db(packagePath);
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& [name, encoded] = entries[i];
    if (i + 1 == entries.size() && instance.requested && db.open()) {
      pm::MSIHANDLE si = 0;
      if (pm::MsiGetSummaryInformation(db.handle(), 1, &si) == pm::kErrorSuccess) {
        pm::MsiSummaryInfoSetProperty(si, 9, pm::kVtLpstr, 0, 0, instance.revisionCode);
        pm::MsiSummaryInfoPersist(si);
        pm::MsiCloseHandle(si);
      }
      db.run("UPDATE `Property` SET `Value`=? WHERE `Property`=?", {instance.productCode, "ProductCode"});
      if (instance.transformedPackage) *instance.transformedPackage = packagePath;
    }
    std::string value = instance.decodeNewlines ? instance.decodeNewlines(encoded) : encoded;
    value = replaceAll(value, "'", "$QUOTE$");
    db.run("INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)", {name, value});
    db.run("UPDATE `Property` SET `Value`=? WHERE `Property`=?", {value, name});
  }
  db.commit();
}

void RegenerateComponentIds(const std::string& packagePath, const std::function<std::string()>& newGuid) {
  Package db(packagePath);
  if (!db.open() || !newGuid) return;
  db.updateRows("SELECT `ComponentId` FROM `Component`", [&](pm::MSIHANDLE rec) {
    pm::MsiRecordSetString(rec, 1, newGuid());
    return true;
  });
  db.commit();
}

void RenameMsiShortcuts(const std::string& packagePath, const std::vector<std::string>& triples) {
  Package db(packagePath);
  if (!db.open()) return;
  for (size_t i = 0; i + 2 < triples.size(); i += 3) {  // a trailing partial triple is ignored
    db.run("UPDATE `Shortcut` SET `Name`=? WHERE `Directory_`=?", {triples[i + 1], triples[i]});
    db.run("UPDATE `Shortcut` SET `Description`=? WHERE `Directory_`=?", {triples[i + 2], triples[i]});
  }
  db.commit();
}

void RenameMsiProgIds(const std::string& packagePath, const std::vector<std::string>& triples) {
  Package db(packagePath);
  if (!db.open()) return;
  for (size_t i = 0; i + 2 < triples.size(); i += 3) {
    const std::string& oldId = triples[i];
    const std::string& newId = triples[i + 1];
    const std::string& description = triples[i + 2];
    db.run("UPDATE `ProgId` SET `Description`=? WHERE `ProgId`=?", {description, oldId});
    if (newId == oldId) continue;
    // The key changes: a new row under the new key, then the old one goes, and the references follow.
    pm::MSIHANDLE view = 0;
    std::vector<std::string> row;
    if (pm::MsiDatabaseOpenView(db.handle(), "SELECT `ProgId_Parent`, `Class_`, `Description`, `Icon_`, `IconIndex` "
                                              "FROM `ProgId` WHERE `ProgId`=?", &view) == pm::kErrorSuccess) {
      pm::MSIHANDLE params = pm::MsiCreateRecord(1), rec = 0;
      pm::MsiRecordSetString(params, 1, oldId);
      if (pm::MsiViewExecute(view, params) == pm::kErrorSuccess && pm::MsiViewFetch(view, &rec) == pm::kErrorSuccess) {
        for (uint32_t f = 1; f <= 5; ++f) {
          std::string s;
          pm::MsiRecordGetString(rec, f, &s);
          row.push_back(s);
        }
      }
      pm::MsiCloseHandle(rec);
      pm::MsiCloseHandle(params);
      pm::MsiCloseHandle(view);
    }
    if (row.empty()) continue;
    std::string sql = "INSERT INTO `ProgId` (`ProgId`, `ProgId_Parent`, `Class_`, `Description`, `Icon_`, `IconIndex`) VALUES (?, ?, ?, ?, ?, ?)";
    // Empty optional columns stay null; IconIndex is an integer column.
    pm::MSIHANDLE insert = 0;
    if (pm::MsiDatabaseOpenView(db.handle(), sql, &insert) == pm::kErrorSuccess) {
      pm::MSIHANDLE rec = pm::MsiCreateRecord(6);
      pm::MsiRecordSetString(rec, 1, newId);
      for (uint32_t f = 0; f < 4; ++f) pm::MsiRecordSetString(rec, f + 2, row[f]);
      if (!row[4].empty()) pm::MsiRecordSetInteger(rec, 6, std::atoi(row[4].c_str()));
      uint32_t rc = pm::MsiViewExecute(insert, rec);
      pm::MsiCloseHandle(rec);
      pm::MsiCloseHandle(insert);
      if (rc != pm::kErrorSuccess) continue;  // the new key exists already: nothing is renamed
    }
    db.run("DELETE FROM `ProgId` WHERE `ProgId`=?", {oldId});
    db.run("UPDATE `ProgId` SET `ProgId_Parent`=? WHERE `ProgId_Parent`=?", {newId, oldId});
    db.run("UPDATE `Class` SET `ProgId_Default`=? WHERE `ProgId_Default`=?", {newId, oldId});
    db.run("UPDATE `Extension` SET `ProgId_`=? WHERE `ProgId_`=?", {newId, oldId});
  }
  db.commit();
}

void SetPackagePlatform(const std::string& packagePath, std::string_view platformMode) {
  bool unchanged = false;
  {
    Package db(packagePath);
    if (!db.open()) return;
    pm::MSIHANDLE si = 0;
    if (pm::MsiGetSummaryInformation(db.handle(), 1, &si) != pm::kErrorSuccess) return;
    std::string templ;
    uint32_t type = 0, chars = 260;
    pm::MsiSummaryInfoGetProperty(si, 7, &type, nullptr, nullptr, &templ, &chars);
    // A patch keeps its target product codes where a package keeps its platform ("{...};{...}"): it is no
    // package whose platform could be set, and the edit would leave it without targets.
    if (!templ.empty() && templ.front() == '{') {
      pm::MsiCloseHandle(si);
      return;
    }
    size_t semi = templ.find(';');
    std::string platform = templ.substr(0, semi);
    std::string languages = semi == std::string::npos ? std::string() : templ.substr(semi + 1);
    std::string wanted = platformMode == "Win32" ? "Intel" : platformMode == "ia64" ? "Intel64" : platformMode == "x64" ? "x64" : "";
    if (wanted.empty()) {
      pm::MsiCloseHandle(si);
      return;
    }
    unchanged = platform == wanted;
    platform = wanted;
    pm::MsiSummaryInfoSetProperty(si, 7, pm::kVtLpstr, 0, 0, platform + ";" + languages);
    pm::MsiSummaryInfoPersist(si);
    pm::MsiCloseHandle(si);
    db.commit();
  }
  if (unchanged) return;
  Package db(packagePath);
  bool win32 = platformMode == "Win32";
  db.updateRows("SELECT `Attributes` FROM `Component`", [&](pm::MSIHANDLE rec) {
    int32_t a = pm::MsiRecordGetInteger(rec, 1);
    if (a == platform::msi::kMsiNullInteger) a = 0;
    bool marked = (a & 512) != 0;
    a &= ~512;
    if (marked || win32) a &= ~256;
    else a |= 256;
    pm::MsiRecordSetInteger(rec, 1, a);
    return true;
  });
  db.commit();
}

void SetPackageWordCount(const std::string& packagePath) {
  Package db(packagePath);
  if (!db.open()) return;
  pm::MSIHANDLE si = 0;
  if (pm::MsiGetSummaryInformation(db.handle(), 1, &si) != pm::kErrorSuccess) return;
  pm::MsiSummaryInfoSetProperty(si, 15, pm::kVtI4, 8, 0, "");
  pm::MsiSummaryInfoPersist(si);
  pm::MsiCloseHandle(si);
  db.commit();
}

}  // namespace actions::msi

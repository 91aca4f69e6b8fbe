#include "platform/machine/restore_points.h"

#include <ctime>

#include "platform/machine/machine_root.h"
#include "platform/machine/profile.h"
#include "platform/machine/sqlite_store.h"
#include "platform/text/ansi_codepage.h"

namespace platform::machine::restore {

namespace {

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS restore_point(
  sequence INTEGER PRIMARY KEY AUTOINCREMENT,
  description TEXT NOT NULL,
  type INTEGER NOT NULL,
  event_type INTEGER NOT NULL,
  nesting INTEGER NOT NULL,
  created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
)";

SqliteStore open() { return SqliteStore(machineRoot() / "restore.db", kSchema); }

uint32_t failure(SqliteStore& db) {
  auto q = db.prepare("SELECT value FROM meta WHERE key = 'fail'");
  return q.step() ? static_cast<uint32_t>(std::stoul(q.text(0))) : 0;
}

}  // namespace

bool available() {
  const Profile p = currentProfile();
  if (p.os.platformId == 1) return p.os.major == 4 && p.os.minor == 90;  // Windows ME
  const bool xpOrLater = p.os.major > 5 || (p.os.major == 5 && p.os.minor >= 1);
  return xpOrLater && p.os.productType == ProductType::Workstation;
}

bool SRSetRestorePoint(const RestorePointInfo& info, StateMgrStatus* status) {
  StateMgrStatus result;
  auto finish = [&](uint32_t code, int64_t sequence) {
    result.status = code;
    result.sequenceNumber = sequence;
    if (status) *status = result;
    return code == 0;
  };
  try {
    SqliteStore db = open();
    SqliteStore::Transaction t(db);
    if (uint32_t f = failure(db)) return finish(f, 0);
    const bool begin = info.eventType == kBeginSystemChange || info.eventType == kBeginNestedSystemChange;
    const bool end = info.eventType == kEndSystemChange || info.eventType == kEndNestedSystemChange;
    if (begin) {
      auto openPoint = db.prepare("SELECT sequence FROM restore_point WHERE nesting > 0 ORDER BY sequence DESC LIMIT 1");
      if (openPoint.step()) {
        const int64_t sequence = openPoint.integer(0);
        db.prepare("UPDATE restore_point SET nesting = nesting + 1 WHERE sequence = ?").bind(1, sequence).run();
        t.commit();
        return finish(0, sequence);
      }
      std::string description = info.description.substr(0, 64);
      db.prepare("INSERT INTO restore_point(description, type, event_type, nesting, created) VALUES(?, ?, ?, 1, ?)")
          .bind(1, text::AnsiToUtf8(description))
          .bind(2, static_cast<int64_t>(info.restorePointType))
          .bind(3, static_cast<int64_t>(info.eventType))
          .bind(4, static_cast<int64_t>(std::time(nullptr)))
          .run();
      const int64_t sequence = db.lastInsertId();
      t.commit();
      return finish(0, sequence);
    }
    if (!end) return finish(87, 0);
    auto q = db.prepare("SELECT nesting FROM restore_point WHERE sequence = ?");
    q.bind(1, info.sequenceNumber);
    if (!q.step() || q.integer(0) <= 0) return finish(kErrorInvalidData, info.sequenceNumber);
    const int64_t nesting = q.integer(0) - 1;
    if (nesting == 0 && info.restorePointType == kCancelledOperation)
      db.prepare("DELETE FROM restore_point WHERE sequence = ?").bind(1, info.sequenceNumber).run();
    else
      db.prepare("UPDATE restore_point SET nesting = ? WHERE sequence = ?").bind(1, nesting).bind(2, info.sequenceNumber).run();
    t.commit();
    return finish(0, info.sequenceNumber);
  } catch (const StoreError&) {
    return finish(1359, 0);  // ERROR_INTERNAL_ERROR
  }
}

uint32_t SRRemoveRestorePoint(uint32_t sequenceNumber) {
  try {
    SqliteStore db = open();
    db.prepare("DELETE FROM restore_point WHERE sequence = ?").bind(1, static_cast<int64_t>(sequenceNumber)).run();
    return db.changes() ? 0 : kErrorInvalidData;
  } catch (const StoreError&) {
    return 1359;
  }
}

std::vector<RestorePoint> list() {
  SqliteStore db = open();
  std::vector<RestorePoint> out;
  auto q = db.prepare("SELECT sequence, description, type, event_type, nesting, created FROM restore_point ORDER BY sequence");
  while (q.step()) {
    RestorePoint p;
    p.sequenceNumber = q.integer(0);
    p.description = text::Utf8ToAnsi(q.text(1));
    p.restorePointType = static_cast<uint32_t>(q.integer(2));
    p.eventType = static_cast<uint32_t>(q.integer(3));
    p.nesting = static_cast<int>(q.integer(4));
    p.open = p.nesting > 0;
    p.created = q.integer(5);
    out.push_back(std::move(p));
  }
  return out;
}

void setFailure(uint32_t status) {
  SqliteStore db = open();
  if (status == 0)
    db.exec("DELETE FROM meta WHERE key = 'fail'");
  else
    db.prepare("INSERT OR REPLACE INTO meta(key, value) VALUES('fail', ?)").bind(1, std::to_string(status)).run();
}

}  // namespace platform::machine::restore

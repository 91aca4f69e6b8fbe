#include "platform/db/recordset.h"

#include "platform/db/connection.h"
#include "platform/db/db_error.h"

namespace platform::db {

namespace {
[[noreturn]] void noCurrentRecord() {
  throw DbError(error_number::kNoCurrentRecord, kSourceAdo,
                "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a "
                "current record.");
}
[[noreturn]] void itemNotFound() {
  throw DbError(error_number::kItemNotFound, kSourceAdo,
                "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}
}  // namespace

Recordset::Recordset(std::vector<ResultTable> results) : results_(std::move(results)) {
  open_ = !results_.empty();
  row_ = 0;
}

void Recordset::Open(std::string_view source, Connection& connection, CursorTypeEnum cursorType,
                     LockTypeEnum lockType, CommandTypeEnum options) {
  if (open_) throw DbError(error_number::kObjectOpen, kSourceAdo, "Operation is not allowed when the object is open.");
  // The recordset does not own the connection; the command borrows it for the call.
  std::shared_ptr<Connection> borrowed(&connection, [](Connection*) {});
  Command command(borrowed, std::string(source), options == adCmdUnknown ? adCmdText : options);
  CursorType = cursorType;
  LockType = lockType;
  *this = Recordset(command.run(nullptr));
  CursorType = cursorType;
  LockType = lockType;
}

void Recordset::Open(Command& command) {
  if (open_) throw DbError(error_number::kObjectOpen, kSourceAdo, "Operation is not allowed when the object is open.");
  auto keepCursor = CursorType;
  auto keepLock = LockType;
  *this = Recordset(command.run(nullptr));
  CursorType = keepCursor;
  LockType = keepLock;
}

void Recordset::Close() {
  requireOpen();
  open_ = false;
  results_.clear();
}

void Recordset::requireOpen() const {
  if (!open_)
    throw DbError(error_number::kObjectClosed, kSourceAdo, "Operation is not allowed when the object is closed.");
}

const ResultTable& Recordset::CurrentResult() const {
  requireOpen();
  return results_[result_];
}

const std::vector<Column>& Recordset::Columns() const { return CurrentResult().columns; }

bool Recordset::Bof() const {
  const auto& r = CurrentResult();
  return row_ < 0 || r.rows.empty();
}

bool Recordset::Eof() const {
  const auto& r = CurrentResult();
  return row_ >= static_cast<int64_t>(r.rows.size());
}

int64_t Recordset::RecordCount() const { return static_cast<int64_t>(CurrentResult().rows.size()); }

int64_t Recordset::AbsolutePosition() const { return Bof() || Eof() ? 0 : row_ + 1; }

void Recordset::MoveFirst() {
  CurrentResult();
  row_ = 0;
}

void Recordset::MoveLast() { row_ = std::max<int64_t>(0, RecordCount() - 1); }

void Recordset::MoveNext() {
  if (Eof()) noCurrentRecord();
  ++row_;
}

void Recordset::MovePrevious() {
  if (row_ < 0 || RecordCount() == 0) noCurrentRecord();
  --row_;
}

int Recordset::FieldCount() const { return static_cast<int>(CurrentResult().columns.size()); }


const Value& Field::GetValue() const {
  if (!value_) noCurrentRecord();
  return *value_;
}

Field Recordset::Fields(int index) const {
  const auto& r = CurrentResult();
  if (index < 0 || index >= static_cast<int>(r.columns.size())) itemNotFound();
  bool onRow = row_ >= 0 && row_ < static_cast<int64_t>(r.rows.size());
  // A field read off the rows (at BOF or EOF) still answers Name, Type and DefinedSize; its value is refused.
  return Field(r.columns[index], onRow ? &r.rows[row_][index] : nullptr);
}

Field Recordset::Fields(std::string_view name) const {
  const auto& r = CurrentResult();
  for (size_t i = 0; i < r.columns.size(); ++i)
    if (equalsIgnoreCase(r.columns[i].name, name)) return Fields(static_cast<int>(i));
  itemNotFound();
}

bool Recordset::NextRecordset() {
  requireOpen();
  if (result_ + 1 >= results_.size()) {
    open_ = false;
    results_.clear();
    return false;
  }
  ++result_;
  row_ = 0;
  return true;
}

}  // namespace platform::db

// Client-side recordsets: every result of a command, fetched whole and held in memory, so the recordset stays
// usable after its connection is closed (ADO's disconnected recordset with adUseClient).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/ado_types.h"
#include "platform/db/value.h"

namespace platform::db {

struct Column {
  std::string name;
  DataTypeEnum type = adVarWChar;
  int64_t definedSize = 0;  // characters for text, bytes otherwise
  bool nullable = true;
};

// One result of a command.
struct ResultTable {
  std::vector<Column> columns;
  std::vector<std::vector<Value>> rows;
};

class Field {
 public:
  // value is nullptr when there is no current row (BOF or EOF).
  Field(const Column& column, const Value* value) : column_(&column), value_(value) {}
  const std::string& Name() const { return column_->name; }
  DataTypeEnum Type() const { return column_->type; }
  int64_t DefinedSize() const { return column_->definedSize; }
  // The value of the current row; kNoCurrentRecord at BOF or EOF.
  const Value& GetValue() const;
  bool IsNull() const { return GetValue().isNull(); }

 private:
  const Column* column_;
  const Value* value_;
};

class Connection;
class Command;

class Recordset {
 public:
  Recordset() = default;
  explicit Recordset(std::vector<ResultTable> results);

  // Runs source on the connection and opens on its first result. Cursor and lock types are accepted as ADO
  // takes them; every recordset here is client-side and static.
  void Open(std::string_view source, Connection& connection, CursorTypeEnum cursorType = adOpenStatic,
            LockTypeEnum lockType = adLockBatchOptimistic, CommandTypeEnum options = adCmdText);
  // Runs the command (with its parameters) and opens on its first result.
  void Open(Command& command);
  void Close();
  ObjectStateEnum State() const { return open_ ? adStateOpen : adStateClosed; }

  CursorLocationEnum CursorLocation = adUseClient;
  LockTypeEnum LockType = adLockBatchOptimistic;
  CursorTypeEnum CursorType = adOpenStatic;

  bool Bof() const;
  bool Eof() const;
  int64_t RecordCount() const;
  // 1-based position of the current row, as AbsolutePosition; 0 at BOF or EOF.
  int64_t AbsolutePosition() const;
  void MoveFirst();
  void MoveLast();
  void MoveNext();
  void MovePrevious();

  // Fields of the current row. By index (0-based) or by name (case-insensitive); a missing one throws
  // kItemNotFound, and reading a value at BOF or EOF throws kNoCurrentRecord.
  int FieldCount() const;
  Field Fields(int index) const;
  Field Fields(std::string_view name) const;
  const std::vector<Column>& Columns() const;

  // Moves to the command's next result; false (and the recordset closed) when there is none. ADO hands back a
  // new recordset here; this one moves in place, which is what every caller does with it.
  bool NextRecordset();

  // The current result as fetched (for writers of other formats, such as the rowset documents).
  const ResultTable& CurrentResult() const;

 private:
  void requireOpen() const;
  std::vector<ResultTable> results_;
  size_t result_ = 0;
  int64_t row_ = 0;  // -1 is BOF, rows.size() is EOF
  bool open_ = false;
};

}  // namespace platform::db

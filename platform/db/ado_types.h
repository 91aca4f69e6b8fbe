// ADO's enumerations, numbered as ADO numbers them, and the coercion of values to a parameter's data type.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/db/value.h"

namespace platform::db {

enum DataTypeEnum : int {
  adEmpty = 0,
  adSmallInt = 2,
  adInteger = 3,
  adSingle = 4,
  adDouble = 5,
  adCurrency = 6,
  adDate = 7,
  adBSTR = 8,
  adBoolean = 11,
  adVariant = 12,
  adDecimal = 14,
  adTinyInt = 16,
  adUnsignedTinyInt = 17,
  adBigInt = 20,
  adGUID = 72,
  adBinary = 128,
  adChar = 129,
  adWChar = 130,
  adNumeric = 131,
  adDBDate = 133,
  adDBTime = 134,
  adDBTimeStamp = 135,
  adVarChar = 200,
  adLongVarChar = 201,
  adVarWChar = 202,
  adLongVarWChar = 203,
  adVarBinary = 204,
  adLongVarBinary = 205,
};

enum ParameterDirectionEnum : int {
  adParamUnknown = 0,
  adParamInput = 1,
  adParamOutput = 2,
  adParamInputOutput = 3,
  adParamReturnValue = 4,
};

enum CommandTypeEnum : int {
  adCmdUnspecified = -1,
  adCmdText = 1,
  adCmdTable = 2,
  adCmdStoredProc = 4,
  adCmdUnknown = 8,
};

enum ObjectStateEnum : int { adStateClosed = 0, adStateOpen = 1 };
enum CursorLocationEnum : int { adUseServer = 2, adUseClient = 3 };
enum CursorTypeEnum : int { adOpenForwardOnly = 0, adOpenKeyset = 1, adOpenDynamic = 2, adOpenStatic = 3 };
enum LockTypeEnum : int { adLockReadOnly = 1, adLockPessimistic = 2, adLockOptimistic = 3, adLockBatchOptimistic = 4 };
enum ExecuteOptionEnum : int { adOptionUnspecified = -1, adExecuteNoRecords = 0x80 };

// The ADO name of a data type ("adInteger"), or "" for a number ADO does not define.
std::string_view dataTypeName(DataTypeEnum type);
bool isTextType(DataTypeEnum type);
bool isBinaryType(DataTypeEnum type);
bool isDateType(DataTypeEnum type);

// The value as a parameter of that type carries it: text parsed to numbers or dates, numbers to text, and so
// on. Null stays null; adEmpty and adVariant keep the value as it is. A GUID must read as 32 hexadecimal digits
// in the usual groups, with or without braces, and comes back as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
// Throws DbError (kTypeMismatch) when the value does not convert.
Value coerce(const Value& value, DataTypeEnum type);

}  // namespace platform::db

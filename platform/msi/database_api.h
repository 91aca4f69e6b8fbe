// The package-database functions of the installer, handle-based with Win32 result codes, over PackageDatabase.
//
// Handles are small numbers shared by the whole process (any thread); 0 is no handle. A view executes its
// query when MsiViewExecute is called and hands out its rows as record handles. MsiViewModify updates or
// deletes the table row a fetched record came from by the table's primary keys (fetched along with the view's
// own columns, even when the query does not select them); it needs a SELECT on one table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/msi/msi_codes.h"

namespace platform::msi {

// MsiOpenDatabase persist modes.
inline constexpr int kDbOpenReadOnly = 0;
inline constexpr int kDbOpenTransact = 1;
inline constexpr int kDbOpenDirect = 2;
inline constexpr int kDbOpenCreate = 3;
inline constexpr int kDbOpenCreateDirect = 4;

// MsiViewModify modes.
inline constexpr int kModifyInsert = 1;
inline constexpr int kModifyUpdate = 2;
inline constexpr int kModifyAssign = 3;
inline constexpr int kModifyDelete = 6;

// Summary property types (VT_*).
inline constexpr uint32_t kVtEmpty = 0;
inline constexpr uint32_t kVtI2 = 2;
inline constexpr uint32_t kVtI4 = 3;
inline constexpr uint32_t kVtLpstr = 30;
inline constexpr uint32_t kVtFiletime = 64;

// The package path is a Windows path of the machine. In direct mode changes are written when the handle closes.
uint32_t MsiOpenDatabase(std::string_view packagePath, int persist, MSIHANDLE* database);
uint32_t MsiDatabaseOpenView(MSIHANDLE database, std::string_view query, MSIHANDLE* view);
uint32_t MsiDatabaseCommit(MSIHANDLE database);
uint32_t MsiDatabaseGetPrimaryKeys(MSIHANDLE database, std::string_view table, MSIHANDLE* record);
// `params` is a record handle of '?' parameters, or 0.
uint32_t MsiViewExecute(MSIHANDLE view, MSIHANDLE params);
// 259 after the last row.
uint32_t MsiViewFetch(MSIHANDLE view, MSIHANDLE* record);
uint32_t MsiViewModify(MSIHANDLE view, int mode, MSIHANDLE record);
uint32_t MsiViewClose(MSIHANDLE view);
uint32_t MsiCloseHandle(MSIHANDLE handle);
// Handles still open in this process (for leak checks).
uint32_t MsiOpenHandleCount();

MSIHANDLE MsiCreateRecord(uint32_t fields);
uint32_t MsiRecordGetFieldCount(MSIHANDLE record);  // (uint32_t)-1 for a bad handle
bool MsiRecordIsNull(MSIHANDLE record, uint32_t field);
int32_t MsiRecordGetInteger(MSIHANDLE record, uint32_t field);  // kMsiNullInteger when null or not a number
uint32_t MsiRecordSetInteger(MSIHANDLE record, uint32_t field, int32_t value);
uint32_t MsiRecordSetString(MSIHANDLE record, uint32_t field, std::string_view value);
uint32_t MsiRecordGetString(MSIHANDLE record, uint32_t field, std::string* value);

uint32_t MsiGetSummaryInformation(MSIHANDLE database, uint32_t updateCount, MSIHANDLE* summary);
// Fills the member that fits the property's type; 234 with *bufferChars set when a string needs more than
// *bufferChars - 1 characters (the value is cut to fit, as the A function does).
uint32_t MsiSummaryInfoGetProperty(MSIHANDLE summary, uint32_t property, uint32_t* type, int32_t* integer,
                                   uint64_t* filetime, std::string* text, uint32_t* bufferChars = nullptr);
uint32_t MsiSummaryInfoSetProperty(MSIHANDLE summary, uint32_t property, uint32_t type, int32_t integer,
                                   uint64_t filetime, std::string_view text);
uint32_t MsiSummaryInfoPersist(MSIHANDLE summary);

}  // namespace platform::msi

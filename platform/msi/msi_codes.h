// Win32 result codes and handle type of the Windows Installer stand-in.
#pragma once

#include <cstdint>

namespace platform::msi {

using MSIHANDLE = uint32_t;

inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorInvalidData = 13;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorOpenFailed = 110;
inline constexpr uint32_t kErrorMoreData = 234;
inline constexpr uint32_t kErrorNoMoreItems = 259;
inline constexpr uint32_t kErrorInstallUserExit = 1602;
inline constexpr uint32_t kErrorInstallFailure = 1603;
inline constexpr uint32_t kErrorUnknownProduct = 1605;
inline constexpr uint32_t kErrorUnknownFeature = 1606;
inline constexpr uint32_t kErrorUnknownProperty = 1608;
inline constexpr uint32_t kErrorInvalidHandleState = 1609;
inline constexpr uint32_t kErrorBadConfiguration = 1610;
inline constexpr uint32_t kErrorInstallSourceAbsent = 1612;
inline constexpr uint32_t kErrorBadQuerySyntax = 1615;
inline constexpr uint32_t kErrorInstallAlreadyRunning = 1618;
inline constexpr uint32_t kErrorInstallPackageOpenFailed = 1619;
inline constexpr uint32_t kErrorInstallPackageInvalid = 1620;
inline constexpr uint32_t kErrorFunctionFailed = 1627;
inline constexpr uint32_t kErrorInvalidTable = 1628;
inline constexpr uint32_t kErrorDatatypeMismatch = 1629;
inline constexpr uint32_t kErrorCreateFailed = 1631;
inline constexpr uint32_t kErrorProductVersion = 1638;
inline constexpr uint32_t kErrorInvalidCommandLine = 1639;
inline constexpr uint32_t kErrorPatchTargetNotFound = 1642;
inline constexpr uint32_t kErrorSuccessRebootInitiated = 1641;
inline constexpr uint32_t kErrorNoSource = 1706;
inline constexpr uint32_t kErrorScriptCustomActionFailed = 1720;
inline constexpr uint32_t kErrorExeCustomActionFailed = 1722;
inline constexpr uint32_t kErrorDllCustomActionFailed = 1723;
inline constexpr uint32_t kErrorSuccessRebootRequired = 3010;

// The integer a record field answers when it is null or not a number.
inline constexpr int32_t kMsiNullInteger = static_cast<int32_t>(0x80000000);

}  // namespace platform::msi

// The install engine of the Windows Installer stand-in: products, their state and their registration.
//
// MsiInstallProduct runs a package's InstallExecuteSequence on the emulated machine: it installs, reinstalls,
// advertises or (REMOVE=ALL) removes the product, registering it as Windows does (Installer\Products, Features,
// UpgradeCodes, UserData, the cached LocalPackage in C:\Windows\Installer, SourceList, the Uninstall entry).
// Every change is journalled first (change_journal.h) and undone when the run fails, is aborted or cancelled.
// One installation runs at a time on a machine (1618 while another holds the installer lock). Text is
// Windows-1252; paths are Windows paths of the machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/msi/msi_codes.h"

namespace platform::msi {

// Install states.
inline constexpr int kInstallStateInvalidArg = -2;
inline constexpr int kInstallStateUnknown = -1;
inline constexpr int kInstallStateAdvertised = 1;
inline constexpr int kInstallStateAbsent = 2;
inline constexpr int kInstallStateLocal = 3;
inline constexpr int kInstallStateSource = 4;
inline constexpr int kInstallStateDefault = 5;

// Message kinds (the top byte of a message type); the filter of MsiSetExternalUI has bit (1 << kind).
inline constexpr uint32_t kMessageFatalExit = 0x00000000;
inline constexpr uint32_t kMessageError = 0x01000000;
inline constexpr uint32_t kMessageWarning = 0x02000000;
inline constexpr uint32_t kMessageUser = 0x03000000;
inline constexpr uint32_t kMessageInfo = 0x04000000;
inline constexpr uint32_t kMessageFilesInUse = 0x05000000;
inline constexpr uint32_t kMessageResolveSource = 0x06000000;
inline constexpr uint32_t kMessageOutOfDiskSpace = 0x07000000;
inline constexpr uint32_t kMessageActionStart = 0x08000000;
inline constexpr uint32_t kMessageActionData = 0x09000000;
inline constexpr uint32_t kMessageProgress = 0x0A000000;
inline constexpr uint32_t kMessageCommonData = 0x0B000000;
inline constexpr uint32_t kMessageInitialize = 0x0C000000;
inline constexpr uint32_t kMessageTerminate = 0x0D000000;
inline constexpr uint32_t kMessageShowDialog = 0x0E000000;

// Message-box answers the engine obeys.
inline constexpr int kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7;

// Log modes (MsiEnableLog): bit (1 << kind) per message kind, plus these.
inline constexpr uint32_t kLogModePropertyDump = 0x400;
inline constexpr uint32_t kLogModeVerbose = 0x1000;
inline constexpr uint32_t kLogModeExtraDebug = 0x2000;
inline constexpr uint32_t kLogAttributesAppend = 1;
inline constexpr uint32_t kLogAttributesFlushEachLine = 2;

// Interface levels (MsiSetInternalUI).
inline constexpr int kUiLevelNoChange = 0, kUiLevelDefault = 1, kUiLevelNone = 2, kUiLevelBasic = 3,
                     kUiLevelReduced = 4, kUiLevelFull = 5, kUiLevelSourceResOnly = 256;

// The external interface handler: answers a message as a message box would (0: not handled).
using ExternalUIHandler = int (*)(void* context, uint32_t messageType, const char* message);

ExternalUIHandler MsiSetExternalUI(ExternalUIHandler handler, uint32_t messageFilter, void* context);
int MsiSetInternalUI(int level, void* window);
// Appends the installer's log (UTF-16LE, CR LF lines) to `logFile`; an empty path switches it off. Properties
// whose names contain PASSWORD or are listed in MsiHiddenProperties are written masked.
uint32_t MsiEnableLog(uint32_t logMode, std::string_view logFile, uint32_t attributes);

uint32_t MsiInstallProduct(std::string_view packagePath, std::string_view commandLine);
// Changes an installed product through its cached package: kInstallStateAbsent removes it, Local / Default
// installs every feature.
uint32_t MsiConfigureProductEx(std::string_view productCode, int installLevel, int installState,
                               std::string_view commandLine);
// Repair: REINSTALL=ALL with the REINSTALLMODE letters of `mode` ("omus" when empty), from the product's
// registered source (1706 when none of its sources holds the package).
uint32_t MsiReinstallProduct(std::string_view productCode, std::string_view mode);

// Applies a patch of our form (README.md): a package database whose summary template names its target
// product codes (";"-separated) and whose rows replace or join the installed product's cached package; its
// files come from its own cabinets. Every installed target is reinstalled from the merged package, which then
// becomes the cached one. 1642 when no target is installed, 1620 when the patch is no database; 3010 (1641) when a
// target needs a restart (asked one of the machine).
uint32_t MsiApplyPatch(std::string_view patchPackage, std::string_view installPackage, int installType,
                       std::string_view commandLine);

// A package session (the way Windows 9x removes a product): properties set one by one, then an action. Only
// "INSTALL" runs (the whole InstallExecuteSequence under the installer lock); MsiGetMode answers the run
// modes reboot-at-end (6) and reboot-now (7) of the last action.
uint32_t MsiOpenPackage(std::string_view packagePath, MSIHANDLE* package);
uint32_t MsiSetProperty(MSIHANDLE package, std::string_view name, std::string_view value);
uint32_t MsiDoAction(MSIHANDLE package, std::string_view action);
bool MsiGetMode(MSIHANDLE package, int runMode);
inline constexpr int kRunModeRebootAtEnd = 6;
inline constexpr int kRunModeRebootNow = 7;

int MsiQueryProductState(std::string_view productCode);
// ProductName, VersionString, PackageCode, LocalPackage, InstallLocation, InstallSource, Publisher,
// InstallDate, Language, PackageName, LastUsedSource, AssignmentType ... ; 1605 unknown product, 1608 unknown
// property.
uint32_t MsiGetProductInfo(std::string_view productCode, std::string_view property, std::string* value);
// Product codes of the installed and advertised products, in registry order; 259 past the end.
uint32_t MsiEnumProducts(uint32_t index, std::string* productCode);
// Adds a network source folder to the product's source list (user name empty: the product's own context).
uint32_t MsiSourceListAddSource(std::string_view productCode, std::string_view userName, std::string_view source);

// The text of an installer result code, as the system's message table holds it (empty when it has none).
std::string installerErrorText(uint32_t code);

// {12345678-ABCD-...} -> the registry form Windows uses for product and component keys (each part reversed).
std::string packGuid(std::string_view guid);
std::string unpackGuid(std::string_view packed);

}  // namespace platform::msi

#include "platform/machine/system_error_text.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace platform::machine {

namespace {

// Windows' system message table for the codes this machine's layers raise and the product reports, in code
// order; English, as FormatMessage gives them (without the closing line break).
constexpr std::pair<uint32_t, const char*> kTexts[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough storage is available to process this command."},
    {11, "An attempt was made to load a program with an incorrect format."},
    {13, "The data is invalid."},
    {14, "Not enough storage is available to complete this operation."},
    {15, "The system cannot find the drive specified."},
    {17, "The system cannot move the file to a different disk drive."},
    {18, "There are no more files."},
    {21, "The device is not ready."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of the file."},
    {53, "The network path was not found."},
    {67, "The network name cannot be found."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {109, "The pipe has been ended."},
    {110, "The system cannot open the device or file specified."},
    {112, "There is not enough space on the disk."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {145, "The directory is not empty."},
    {161, "The specified path is invalid."},
    {183, "Cannot create a file when that file already exists."},
    {193, "%1 is not a valid Win32 application."},
    {206, "The filename or extension is too long."},
    {234, "More data is available."},
    {258, "The wait operation timed out."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {1016, "An I/O operation initiated by the registry failed unrecoverably. The registry could not read in, or "
           "write out, or flush, one of the files that contain the system's image of the registry."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1051, "A stop control has been sent to a service that other running services are dependent on."},
    {1052, "The requested control is not valid for this service."},
    {1053, "The service did not respond to the start or control request in a timely fashion."},
    {1054, "A thread could not be created for the service."},
    {1055, "The service database is locked."},
    {1056, "An instance of the service is already running."},
    {1057, "The account name is invalid or does not exist, or the password is invalid for the account name "
           "specified."},
    {1058, "The service cannot be started, either because it is disabled or because it has no enabled devices "
           "associated with it."},
    {1059, "Circular service dependency was specified."},
    {1060, "The specified service does not exist as an installed service."},
    {1061, "The service cannot accept control messages at this time."},
    {1062, "The service has not been started."},
    {1063, "The service process could not connect to the service controller."},
    {1064, "An exception occurred in the service when handling the control request."},
    {1065, "The database specified does not exist."},
    {1066, "The service has returned a service-specific error code."},
    {1067, "The process terminated unexpectedly."},
    {1068, "The dependency service or group failed to start."},
    {1069, "The service did not start due to a logon failure."},
    {1070, "After starting, the service hung in a start-pending state."},
    {1071, "The specified service database lock is invalid."},
    {1072, "The specified service has been marked for deletion."},
    {1073, "The specified service already exists."},
    {1074, "The system is currently running with the last-known-good configuration."},
    {1075, "The dependency service does not exist or has been marked for deletion."},
    {1223, "The operation was canceled by the user."},
    {1235, "The request was aborted."},
    {1314, "A required privilege is not held by the client."},
    {1326, "Logon failure: unknown user name or bad password."},
    {1332, "No mapping between account names and security IDs was done."},
    {1337, "The security ID structure is invalid."},
    {1371, "Cannot perform this operation on built-in accounts."},
    {1378, "The specified account name is already a member of the group."},
    {1379, "The specified local group already exists."},
    {1387, "A member could not be added to or removed from the local group because the member does not exist."},
    {1602, "User cancelled installation."},
    {1603, "Fatal error during installation."},
    {1605, "This action is only valid for products that are currently installed."},
    {1606, "Feature ID not registered."},
    {1608, "Unknown property."},
    {1609, "Handle is in an invalid state."},
    {1610, "The configuration data for this product is corrupt.  Contact your support personnel."},
    {1612, "The installation source for this product is not available.  Verify that the source exists and that "
           "you can access it."},
    {1615, "SQL query syntax invalid or unsupported."},
    {1618, "Another installation is already in progress.  Complete that installation before proceeding with this "
           "install."},
    {1619, "This installation package could not be opened.  Verify that the package exists and that you can "
           "access it, or contact the application vendor to verify that this is a valid Windows Installer "
           "package."},
    {1620, "This installation package could not be opened.  Contact the application vendor to verify that this "
           "is a valid Windows Installer package."},
    {1627, "Function failed during execution."},
    {1628, "Invalid or unknown table specified."},
    {1629, "Data supplied is of wrong type."},
    {1631, "The Windows Installer service failed to start.  Contact your support personnel."},
    {1638, "Another version of this product is already installed.  Installation of this version cannot "
           "continue.  To configure or remove the existing version of this product, use Add/Remove Programs on "
           "the Control Panel."},
    {1639, "Invalid command line argument.  Consult the Windows Installer SDK for detailed command line help."},
    {1641, "The requested operation completed successfully.  The system will be restarted so the changes can "
           "take effect."},
    {1642, "The upgrade cannot be installed by the Windows Installer service because the program to be upgraded "
           "may be missing, or the upgrade may update a different version of the program.  Verify that the "
           "program to be upgraded exists on your computer and that you have the correct upgrade."},
    {1700, "The string binding is invalid."},
    {1722, "The RPC server is unavailable."},
    {2116, "The device or directory does not exist."},
    {2118, "The share name entered is already in use on this server."},
    {2202, "The specified username is invalid."},
    {2220, "The group name could not be found."},
    {2221, "The user name could not be found."},
    {2223, "The group already exists."},
    {2224, "The account already exists."},
    {2310, "This shared resource does not exist."},
    {3010, "The requested operation is successful. Changes will not be effective until the system is rebooted."},
};

static_assert(std::is_sorted(std::begin(kTexts), std::end(kTexts),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));

}  // namespace

std::optional<std::string> SystemMessageText(uint32_t code) {
  const auto it = std::lower_bound(std::begin(kTexts), std::end(kTexts), code,
                                   [](const auto& entry, uint32_t c) { return entry.first < c; });
  if (it == std::end(kTexts) || it->first != code) return std::nullopt;
  return std::string(it->second);
}

std::string SysErrorMessage(uint32_t code) {
  if (auto text = SystemMessageText(code)) return *text;
  return "Error " + std::to_string(code) + ".";
}

}  // namespace platform::machine

#include "platform/machine/system_error_text.h"

#include <gtest/gtest.h>

#include "platform/machine/accounts.h"
#include "platform/machine/file_share.h"
#include "platform/machine/registry.h"
#include "platform/machine/security.h"
#include "platform/machine/services.h"
#include "platform/machine/shares.h"
#include "platform/machine/windows_path.h"

namespace platform::machine {
namespace {

// Every code the machine's layers answer has the system's text, so no prompt shows a bare number.
TEST(SystemErrorText, EveryCodeTheLayersRaiseHasItsText) {
  using namespace services;
  using namespace accounts;
  using namespace shares;
  using namespace security;
  const uint32_t codes[] = {
      kErrorSuccess, kErrorFileNotFound, kErrorPathNotFound, kErrorAccessDenied, kErrorInvalidHandle,
      kErrorInvalidDrive, kErrorNotSameDevice, kErrorNoMoreFiles, kErrorNotReady, kErrorSharingViolation,
      53, kErrorBadNetName, kErrorFileExists, kErrorInvalidParameter, kErrorDiskFull,
      kErrorInvalidName, kErrorDirNotEmpty, kErrorBadPathname, kErrorAlreadyExists, kErrorBadExeFormat,
      kErrorFilenameTooLong, kErrorMoreData, kErrorNoMoreItems, kErrorDirectory, kErrorRegistryIoFailed,
      kErrorKeyDeleted, kErrorDependentServicesRunning, kErrorInvalidServiceControl, kErrorServiceRequestTimeout,
      kErrorServiceAlreadyRunning, kErrorInvalidServiceAccount, kErrorServiceDisabled, kErrorServiceDoesNotExist,
      kErrorServiceCannotAcceptControl, kErrorServiceNotActive, kErrorServiceDependencyFail,
      kErrorServiceMarkedForDelete, kErrorServiceExists, kErrorServiceDependencyDeleted, kErrorRpcServerUnavailable,
      kErrorRequestAborted, kErrorNoneMapped, kErrorInvalidSid, kErrorSpecialAccount, kErrorMemberInAlias,
      kErrorAliasExists, kErrorNoSuchMember, kNerrBadUsername, kNerrGroupNotFound, kNerrUserNotFound,
      kNerrGroupExists, kNerrUserExists, kNerrUnknownDevDir, kNerrDuplicateShare, kNerrNetNameNotFound};
  for (uint32_t code : codes) EXPECT_TRUE(SystemMessageText(code)) << code;
  // Each service-manager error from 1051 to 1075.
  for (uint32_t code = 1051; code <= 1075; ++code) EXPECT_TRUE(SystemMessageText(code)) << code;
}

TEST(SystemErrorText, TextsAndTheFormOfAnUnknownCode) {
  EXPECT_EQ(SysErrorMessage(1060), "The specified service does not exist as an installed service.");
  EXPECT_EQ(SysErrorMessage(112), "There is not enough space on the disk.");
  EXPECT_EQ(SysErrorMessage(2221), "The user name could not be found.");
  EXPECT_FALSE(SystemMessageText(987654));
  EXPECT_EQ(SysErrorMessage(987654), "Error 987654.");
}

}  // namespace
}  // namespace platform::machine

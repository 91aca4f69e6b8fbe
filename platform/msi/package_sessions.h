// Package sessions (MsiOpenPackage) share the handle space of the database functions: MsiCloseHandle closes
// either kind. Internal to platform/msi.
#pragma once

#include "platform/msi/msi_codes.h"

namespace platform::msi {

// True when `handle` was a package session (now closed).
bool closePackageSession(MSIHANDLE handle);

}  // namespace platform::msi

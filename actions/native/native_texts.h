// Texts of the native engine: language-file texts by their English defaults, and the reasons it gives the
// variable store.
#pragma once

namespace actions::texts {

inline constexpr const char* kGeneralSetupFailure = "General setup failure";
inline constexpr const char* kTryAgain = "Would you like to try again?";
inline constexpr const char* kErrorCaption = "Error";
inline constexpr const char* kOverwriteQuestion = "Would you like to overwrite this file?";
inline constexpr const char* kOverwriteCaption = "Overwrite";
inline constexpr const char* kSetupCancelled = "Setup cancelled";

inline constexpr const char* kReasonErrorProcessor = "Native Error Processor";
inline constexpr const char* kReasonOverwriteProcessor = "Native Overwrite Processor";
inline constexpr const char* kReasonSpooler = "Native Spooler";
inline constexpr const char* kReasonCancelAtNative = "Cancel at Native Engine Time";

inline constexpr const char* kSharedDllsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";

}  // namespace actions::texts

// Exact texts of the interpreter and the start-up: log tags, messages, variable names and reasons.
#pragma once

#include <string>
#include <string_view>

namespace engine::texts {

// Engine log tags of the interpreter (leading blanks are part of the tags).
inline constexpr char kLogVariablesOpen[] = "    <Variables>";
inline constexpr char kLogVariablesClose[] = "    </Variables>";
inline constexpr char kLogCompileScriptOpen[] = "    <CompileScript>";
inline constexpr char kLogCompileScriptClose[] = "    </CompileScript>";
inline constexpr char kLogBootStrapOpen[] = "    <BootStrap>";
inline constexpr char kLogBootStrapClose[] = "    </BootStrap>";
inline constexpr char kLogVoskOpen[] = "    <vosk>";
inline constexpr char kLogVoskClose[] = "    </vosk>";
inline constexpr char kLogExitScriptOpen[] = "    <ExitScript>";
inline constexpr char kLogExitScriptClose[] = "    </ExitScript>";

// Engine log tags of the program body.
inline constexpr char kLogQuillonOpen[] = "<Quillon>";
inline constexpr char kLogQuillonClose[] = "</Quillon>";
inline constexpr char kLogSupportDirOpen[] = "    <SupportDir>";
inline constexpr char kLogSupportDirClose[] = "    </SupportDir>";
inline constexpr char kLogSetupSplashOpen[] = "  <SetupSplash>";
inline constexpr char kLogSetupSplashClose[] = "  </SetupSplash>";
inline constexpr char kLogStubSizeOpen[] = "    <StubSize>";
inline constexpr char kLogStubSizeClose[] = "    </StubSize>";
inline constexpr char kLogStubDataOpen[] = "    <StubData>";
inline constexpr char kLogStubDataClose[] = "    </StubData>";
inline constexpr char kLogGlobalListsOpen[] = "    <GlobalLists>";
inline constexpr char kLogGlobalListsClose[] = "    </GlobalLists>";
inline constexpr char kLogExtractArchiveOpen[] = "    <ExtractArchive>";
inline constexpr char kLogExtractArchiveClose[] = "    </ExtractArchive>";
inline constexpr char kLogResourcePathOpen[] = "    <ResourcePath>";
inline constexpr char kLogResourcePathClose[] = "    </ResourcePath>";
inline constexpr char kLogDialogsOpen[] = "    <Dialogs>";
inline constexpr char kLogDialogsClose[] = "    </Dialogs>";
inline constexpr char kLogRunScriptOpen[] = "  <RunScript>";
inline constexpr char kLogRunScriptClose[] = "  </RunScript>";
inline constexpr char kLogFreeOpen[] = "  <Free>";
inline constexpr char kLogFreeClose[] = "  </Free>";
inline constexpr char kLogCachedSupportDirOpen[] = "  <CachedSupportDir>";
inline constexpr char kLogCachedSupportDirClose[] = "  </CachedSupportDir>";
inline constexpr char kLogMediaEjectOpen[] = "  <RemovableMediaPrematureEject>";
inline constexpr char kLogMediaEjectClose[] = "  </RemovableMediaPrematureEject>";

// Messages (English defaults of the language file where they are translatable).
inline constexpr char kRuntimeErrorInScript[] = "Runtime error in setup script:";
inline constexpr char kRuntimeErrorInInstall[] = "Runtime error in install: ";
inline constexpr char kForInternalUseOnly[] = "For internal use only";
inline constexpr char kResourceNotFound[] = "Setup resource not found";
inline constexpr char kResourceDecompressionFailure[] = "Setup resource decompression failure";
inline constexpr char kSourceFile[] = "Source File: ";
inline constexpr char kLineNumber[] = "Line Number: ";
inline constexpr char kWizardCaptionProduct[] = "Quillon";
inline constexpr char kWizardCaptionWizard[] = " Wizard";
// Our own: a built-in statement whose handler this build does not have.
inline constexpr char kStatementNotAvailable[] = "The statement \"%s\" is not available in this build of the setup engine";
inline constexpr char kPluginNotAvailable[] = "The plug-in command \"%s\" cannot be run: plug-in libraries are not available in this build";
inline constexpr char kLabelUndefined[] = "LABEL undefined: ";
inline constexpr char kNoMatchingStatement[] = "No matching \"%s\" for the \"%s\" statement";
inline constexpr char kLoopStackEmpty[] = "\"%s\" outside of any loop";
inline constexpr char kSetupAlreadyRunning[] = "Setup is already running (lock file %s)";

// Reasons of variable writes.
inline constexpr char kReasonInitialization[] = "Initialization";
inline constexpr char kReasonPreInitialization[] = "Pre-Initialization";
inline constexpr char kReasonCancelState[] = "Cancel State";
inline constexpr char kReasonFailedCacheOverride[] = "Failed Cache Override";

// Names.
inline constexpr char kSingleInstanceVariable[] = "#SINGLEINSTANCE#";
inline constexpr char kCacheSourcesVariable[] = "#CACHESOURCES#";
inline constexpr char kLockFileExtension[] = ".qel";
inline constexpr char kPredefinedComponent[] = "VOSK-PREDEF-COMPONENT";

// `pattern` with its first "%s" replaced by `a` and its second by `b`.
inline std::string FormatText(std::string_view pattern, std::string_view a, std::string_view b = {}) {
  std::string text(pattern);
  auto at = text.find("%s");
  if (at == std::string::npos) return text;
  text.replace(at, 2, a);
  at = text.find("%s", at + a.size());
  if (at != std::string::npos) text.replace(at, 2, b);
  return text;
}

}  // namespace engine::texts

// The progress relay: workers report through SetThreadProgress, which only writes the reserved VOSK_th*
// variables and stamps the liveness tick; the main thread shows them with UpdateDialogProgress.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class EngineContext;

inline constexpr std::string_view kRelayFromVariables = "$VOSK$";  // text and numbers from the VOSK_th* variables
inline constexpr std::string_view kRelayKeepText = "$IGNORE$";     // keep the progress text
inline constexpr std::int64_t kRelayKeepNumbers = -1;              // position: keep the numbers

// What the progress display shows.
struct ProgressValues {
  std::string text;
  std::int64_t position = 0, max = 0, min = 0;
};

// The VOSK_th* variables as they stand; a value that is no number reads as 0.
ProgressValues ReadRelayValues();

// From any thread. Stamps VOSK_LastDelegateTick, then writes VOSK_thMax, VOSK_thMin and VOSK_thProgress
// (unless Position is -1) and VOSK_thProgressText (unless Text is "$IGNORE$"); "$VOSK$" rewrites what the
// variables hold. One hold of the store's lock per read or write.
void SetThreadProgress(std::string_view text, std::int64_t position, std::int64_t max, std::int64_t min);

// Main thread. Reads the cancel request (VOSK_IsCancelled) and, with `store_cancelled`, passes it on in
// VOSK_thCancelled; unless silent, shows the values ("$VOSK$": the relay's) on the dialog on screen through the
// dialog engine. Returns whether the user asked to cancel.
bool UpdateDialogProgress(EngineContext& context, std::string_view text, bool store_cancelled, std::int64_t position,
                          std::int64_t max, std::int64_t min);

}  // namespace engine

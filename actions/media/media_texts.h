// The texts of the media road: the engine's language texts by their English defaults (the host translates them
// through the language file), the reasons of its variable changes and the names of its watchdog timers.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace actions::media {

namespace texts {
inline constexpr char kDownloadTitle[] = "Downloading Web Media: ";
inline constexpr char kExtractTitle[] = "Extracting Web Media: ";
inline constexpr char kDownloadFailure[] = "Unable to download installation data from the web";
inline constexpr char kExtractFailure[] = "Unable to extract installation data downloaded from the web";
inline constexpr char kCopyFailure[] = "Unable to copy installation data to local folders";
inline constexpr char kPercentComplete[] = "% complete";
inline constexpr char kBytesReceived[] = "bytes received";
inline constexpr char kTransferringData[] = "Transferring data";
inline constexpr char kSetupCancelled[] = "Setup cancelled";

inline constexpr char kReasonExtractCancel[] = "GrabMediaEx Extract Failure Cancel Trickle";
inline constexpr char kReasonCancelAtExtract7Zip[] = "Cancel at Extract-7Zip Time";

// The archive wrapper's text for a wrong password (or an archive it cannot open).
inline constexpr char kBadPassword[] = "The archive cannot be opened: unsupported archive or incorrect password";
}  // namespace texts

// Watchdog timers of the hidden pool form that guard the media workers after a cancel.
namespace watchdogs {
inline constexpr char kDownload[] = "thyTimer";
inline constexpr char kExtract[] = "thxTimer";
inline constexpr char kCopy[] = "thzTimer";
inline constexpr char kDirectExtract[] = "tdemTimer";
}  // namespace watchdogs

// The English status texts of the URL download service's bind statuses 0 to 33 (status 0 has none).
std::string_view DownloadStatusText(unsigned status);

// The language text of an English default. Without a translator installed, the default itself.
std::string MediaText(std::string_view english);
void SetMediaTranslator(std::function<std::string(std::string_view)> translator);

}  // namespace actions::media

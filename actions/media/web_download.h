// DownloadUrl: one address into one file for the download worker. It prefers the light downloader (the machine's
// URL download service and its cache); on a machine without that service it falls back, for the rest of the
// run, to an HTTP client that resumes a partial file with a byte range.
//
// What counts as received: a resumed transfer only with a 206 answer whose Content-Range starts at the asked
// offset; a 200 answer to a Range request rewrites the file from its start; the transfer must end without a curl
// error and with every declared byte, and the file's size must be what the server declared. An address may end
// in "#sha256=<64 hex digits>" (a fragment, never sent): the file must then have that SHA-256, or it is deleted
// and the call fails.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "actions/media/web_form.h"

namespace actions::media {

// Called on the download worker's thread with the worker's form (web_form.h). TargetFile is a Windows path of
// the machine.
bool DownloadUrl(TqelWebForm& form, const std::string& url, const std::string& targetFile,
                 const std::string& proxyHost, const std::string& proxyPort, const std::string& proxyUser,
                 const std::string& proxyPassword, bool resume, const DownloadProgress& progress);
// The same with the form CreateWebForm made (a form of its own for the call when there is none).
bool DownloadUrl(const std::string& url, const std::string& targetFile, const std::string& proxyHost,
                 const std::string& proxyPort, const std::string& proxyUser, const std::string& proxyPassword,
                 bool resume, const DownloadProgress& progress);

// The light downloader is still in use (cleared for the rest of the run once the service was found missing).
bool LightDownloaderAvailable();
void SetLightDownloaderAvailable(bool available);  // the run's start and tests

// The decimal digits of Value with "," before every group of GroupSize digits counted from the right.
std::string FormatThousands(std::int64_t value, int groupSize);

// Splits a trailing "#sha256=<hex>" off an address: the expected digest (lower case), or empty.
std::string TakeExpectedSha256(std::string& url);

}  // namespace actions::media

// The media road of a web-media setup (media layout 2): a block's archive comes from beside the setup or from its
// mirrors, is extracted into the data folder and its files distributed where the setup data says; the offline
// media are copied at "Apply Changes"; a marker file per block (named by the revision code) makes a block be
// acquired once. Failures the user does not retry raise MediaError with the engine's text. Main thread only.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "actions/media/media_host.h"

namespace actions::media {

// The failure that ends the statement; what() is the language text.
class MediaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the last "Web Media Block" statement set.
struct WebMediaBlockParameters {
  std::vector<std::string> mirrors;
  std::string archivePath;
  std::string password;
};

// Run state that lives for the whole run: the previous data folder and the failed local archives.
struct MediaRunState {
  std::string previousDataFolder;
  std::vector<std::string> failedLocalArchives;  // upper-cased full paths
};
MediaRunState& mediaRunState();
void ResetMediaRunState();  // the start of a run

// Block is a statement's media folder text ("<block>\") or "OFFLINE\". `proxy` and `resume` are the
// interpreter's, kept between calls. True when the block is present (or was not needed).
bool PrepareWebMediaBlock(MediaHost& host, const std::string& block, const WebMediaBlockParameters& parameters,
                          ProxySettings& proxy, bool& resume);
bool AcquireWebMediaBlock(MediaHost& host, const std::string& block, const WebMediaBlockParameters& parameters,
                          ProxySettings& proxy, bool& resume);

// The stored value of a block in the setup data's pairs (block name, value), names compared ignoring case.
std::string LookupWebMediaValue(const std::vector<std::string>& webMediaList, const std::string& blockName);

// The stored value's form, shared by the engine and the script compiler: the password's bytes as pairs of
// upper-case hexadecimal digits, low digit first, then each character XOR-ed with the mask (7 * i + 3) & 15 of
// its 0-based position i. The result holds only the characters "0" to "O", so it never breaks a line.
std::string ScrambleMediaValue(const std::string& password);
// The inverse. An odd length or a pair that is not hexadecimal throws std::invalid_argument.
std::string DescrambleMediaValue(const std::string& stored);

}  // namespace actions::media

#include "actions/media/light_downloader.h"

#include <atomic>
#include <exception>
#include <optional>
#include <vector>

#include "platform/machine/registry.h"
#include "platform/net/url_download.h"

namespace actions::media {
namespace {

namespace pm = platform::machine;
namespace pn = platform::net;

constexpr char kInternetSettings[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr char kReceiveTimeout[] = "ReceiveTimeout";

std::atomic<int> gReceiveTimeout{10};

constexpr const char* kStatusNames[34] = {
    "NULL", "FINDINGRESOURCE", "CONNECTING", "REDIRECTING", "BEGINDOWNLOADDATA", "DOWNLOADINGDATA",
    "ENDDOWNLOADDATA", "BEGINDOWNLOADCOMPONENTS", "INSTALLINGCOMPONENTS", "ENDDOWNLOADCOMPONENTS",
    "USINGCACHEDCOPY", "SENDINGREQUEST", "CLASSIDAVAILABLE", "MIMETYPEAVAILABLE", "CACHEFILENAMEAVAILABLE",
    "BEGINSYNCOPERATION", "ENDSYNCOPERATION", "BEGINUPLOADDATA", "UPLOADINGDATA", "ENDUPLOADDATA",
    "PROTOCOLCLASSID", "ENCODING", "VERIFIEDMIMETYPEAVAILABLE", "CLASSINSTALLLOCATION", "DECODING",
    "LOADINGMIMEHANDLER", "CONTENTDISPOSITIONATTACH", "FILTERREPORTMIMETYPE", "CLSIDCANINSTANTIATE",
    "IUNKNOWNAVAILABLE", "DIRECTBIND", "RAWMIMETYPE", "PROXYDETECTING", "ACCEPTRANGES"};

// The old ReceiveTimeout of the current user, to be put back after the download.
struct SavedTimeout {
  bool saved = false;
  std::optional<std::vector<std::uint8_t>> value;  // nothing: the value was absent
  pm::RegType type = pm::RegType::Dword;
};

SavedTimeout SetTimeout(int seconds) {
  SavedTimeout saved;
  if (seconds == 0) return saved;
  pm::HKEY key = 0;
  if (pm::RegCreateKeyEx(pm::HKEY_CURRENT_USER, kInternetSettings, 0, pm::kKeyAllAccess, &key) != 0) return saved;
  std::uint32_t size = 0;
  pm::RegType type = pm::RegType::None;
  if (pm::RegQueryValueEx(key, kReceiveTimeout, &type, nullptr, &size) == 0) {
    std::vector<std::uint8_t> data(size);
    if (pm::RegQueryValueEx(key, kReceiveTimeout, &type, data.data(), &size) == 0) {
      data.resize(size);
      saved.value = std::move(data);
      saved.type = type;
    }
  }
  const std::uint32_t ms = static_cast<std::uint32_t>(seconds) * 1000u;
  if (pm::RegSetValueEx(key, kReceiveTimeout, pm::RegType::Dword, reinterpret_cast<const std::uint8_t*>(&ms),
                        sizeof ms) == 0)
    saved.saved = true;
  pm::RegCloseKey(key);
  return saved;
}

void RestoreTimeout(const SavedTimeout& saved) {
  if (!saved.saved) return;
  pm::HKEY key = 0;
  if (pm::RegCreateKeyEx(pm::HKEY_CURRENT_USER, kInternetSettings, 0, pm::kKeyAllAccess, &key) != 0) return;
  if (saved.value)
    pm::RegSetValueEx(key, kReceiveTimeout, saved.type, saved.value->data(),
                      static_cast<std::uint32_t>(saved.value->size()));
  else
    pm::RegDeleteValue(key, kReceiveTimeout);
  pm::RegCloseKey(key);
}

// TUrlCallBack: relays the service's notifications to the downloader's events; an exception of a handler is
// captured here and cancels the transfer instead of crossing into the service.
class TUrlCallBack : public pn::BindStatusCallback {
 public:
  explicit TUrlCallBack(TvremLiteWeightDownLoader& owner) : owner_(owner) {}

  pn::HResult OnStartBinding() override {
    return Guard([&] {
      if (owner_.OnBegin) owner_.OnBegin();
    }) ? pn::kSOk : pn::kEInvalidArg;
  }

  pn::HResult OnProgress(std::uint64_t progress, std::uint64_t max, std::uint32_t status,
                         const std::string& text) override {
    bool cancel = false;
    if (status == pn::kBindDownloadingData && !downloading_raised_) {
      downloading_raised_ = true;
      if (!Guard([&] {
            if (owner_.OnDownloading) owner_.OnDownloading(static_cast<std::int64_t>(max), cancel);
          }) || cancel)
        return pn::kEAbort;
    }
    if (status > 33) status = 0;
    if (!Guard([&] {
          if (owner_.OnProgress)
            owner_.OnProgress(static_cast<std::int64_t>(progress), static_cast<std::int64_t>(max), status,
                              kStatusNames[status], text, cancel);
        }))
      return pn::kEAbort;
    return cancel ? pn::kEAbort : pn::kSOk;
  }

  pn::HResult OnStopBinding(pn::HResult result, const std::string& error) override {
    last_result_ = result;
    Guard([&] {
      if (owner_.OnEnd) owner_.OnEnd(result == pn::kEAbort, result != pn::kSOk, result, error);
    });
    return pn::kSOk;
  }

  void RaiseCaptured() {
    if (captured_) std::rethrow_exception(captured_);
  }

 private:
  template <typename F>
  bool Guard(F&& f) {
    try {
      f();
      return true;
    } catch (...) {
      if (!captured_) captured_ = std::current_exception();
      return false;
    }
  }

  TvremLiteWeightDownLoader& owner_;
  bool downloading_raised_ = false;
  pn::HResult last_result_ = pn::kSOk;
  std::exception_ptr captured_;
};

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

int ReceiveTimeoutSeconds() { return gReceiveTimeout.load(); }
void SetReceiveTimeoutSeconds(int seconds) { gReceiveTimeout.store(seconds); }

void SplitUrlCredentials(std::string& url, std::string& user, std::string& password) {
  user.clear();
  password.clear();
  if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) return;
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return;
  const std::string prefix = url.substr(0, scheme + 3);
  const std::string rest = url.substr(scheme + 3);
  const auto at = rest.find('@'), colon = rest.find(':'), slash = rest.find('/');
  if (at == std::string::npos || colon == std::string::npos || slash == std::string::npos) return;
  if (!(colon < at && at < slash)) return;
  const std::string credentials = rest.substr(0, at);
  const auto split = credentials.find(':');
  user = credentials.substr(0, split);
  password = credentials.substr(split + 1);
  url = prefix + rest.substr(at + 1);
}

bool TvremLiteWeightDownLoader::Download(bool useCache, bool& available) {
  const SavedTimeout timeout = SetTimeout(ReceiveTimeoutSeconds());
  available = true;
  struct Cleanup {
    const SavedTimeout& timeout;
    bool clearOptions = false;
    ~Cleanup() {
      if (clearOptions) {
        pn::InternetSetOption(pn::kInternetOptionUsername, nullptr);
        pn::InternetSetOption(pn::kInternetOptionPassword, nullptr);
      }
      RestoreTimeout(timeout);
    }
  } cleanup{timeout};
  if (!pn::UrlDownloadServiceInstalled()) {
    available = false;
    return false;
  }
  TUrlCallBack callback(*this);
  std::string url = Url, user, password;
  SplitUrlCredentials(url, user, password);
  if (!user.empty()) {
    pn::InternetSetOption(pn::kInternetOptionUsername, &user);
    pn::InternetSetOption(pn::kInternetOptionPassword, &password);
    cleanup.clearOptions = true;
  }
  pn::HResult result;
  if (useCache) {
    std::string cacheFile;
    result = pn::URLDownloadToCacheFile(url, &cacheFile, &callback);
    FilePath = cacheFile;
  } else {
    std::string target = FilePath;
    if (target.empty()) {
      target = DestinationFolder;
      if (!target.empty() && target.back() != '\\') target += '\\';
      const std::string path = url.substr(0, url.find_first_of("?#"));
      target += path.substr(path.rfind('/') + 1);
    }
    result = pn::URLDownloadToFile(url, target, &callback);
  }
  if (result == pn::kEOutOfMemory) throw std::bad_alloc();
  callback.RaiseCaptured();
  return result == pn::kSOk;
}

}  // namespace actions::media

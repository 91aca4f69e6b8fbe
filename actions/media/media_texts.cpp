#include "actions/media/media_texts.h"

#include <array>
#include <mutex>

namespace actions::media {
namespace {

constexpr std::array<std::string_view, 34> kStatusTexts = {
    "", "Locating resource", "Connecting to", "Redirecting to", "Beginning data transfer", "Transferring data",
    "Finishing data transfer", "Beginning component download", "Installing components",
    "Finishing component download", "Resuming broken download", "Requesting data", "CLASSID available",
    "Download data recognized", "Saving download information", "Beginning synchronous operation",
    "Finishing synchronous operation", "Beginning data upload", "Uploading data", "Finishing data upload",
    "Protocol CLASSID", "Encoding", "Download data recognized and verified", "Class install location", "Decoding",
    "Loading data handler", "Content disposition attach", "Download data filtered", "CLSID can instantiate",
    "COM services unavailable", "Direct bind", "Unrecognized download data", "Detecting proxy information",
    "Accept ranges"};

std::mutex& TranslatorMutex() {
  static std::mutex m;
  return m;
}
std::function<std::string(std::string_view)>& Translator() {
  static auto* t = new std::function<std::string(std::string_view)>;  // an abandoned worker may outlive statics
  return *t;
}

}  // namespace

std::string_view DownloadStatusText(unsigned status) {
  return status < kStatusTexts.size() ? kStatusTexts[status] : std::string_view();
}

std::string MediaText(std::string_view english) {
  std::function<std::string(std::string_view)> t;
  {
    std::lock_guard<std::mutex> lock(TranslatorMutex());
    t = Translator();
  }
  return t ? t(english) : std::string(english);
}

void SetMediaTranslator(std::function<std::string(std::string_view)> translator) {
  std::lock_guard<std::mutex> lock(TranslatorMutex());
  Translator() = std::move(translator);
}

}  // namespace actions::media

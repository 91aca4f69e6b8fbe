#include "dataobjects/shared/mod_mts_app.h"

#include <dlfcn.h>

#include <filesystem>

#include "dataobjects/shared/connection_scrambler.h"
#include "dataobjects/shared/mod_xml.h"
#include "dataobjects/shared/registry_class.h"
#include "dataobjects/shared/registry_contract.h"
#include "platform/com/activation.h"
#include "platform/com/error.h"
#include "platform/com/object.h"

namespace dataobjects::modMTSApp {

namespace {

using platform::com::ComError;
using platform::com::ComPtr;
using platform::com::IUnknown;
using platform::com::kBlankSeparator;
using platform::com::kLineSeparator;
using platform::com::withErrorSource;
using platform::xml::Document;

enum class Caching { Unread, On, Off };
thread_local Caching t_caching = Caching::Unread;

// A parsed document held as an object.
class IDocumentHolder : public IUnknown {
 public:
  static constexpr platform::com::Guid iid = platform::com::Guid::literal("{8C1D2E3F-4A5B-4C6D-9E0F-A1B2C3D4E5F6}");
  virtual Document document() const = 0;

 protected:
  ~IDocumentHolder() = default;
};

class DocumentHolder : public platform::com::ComObject<IDocumentHolder> {
 public:
  explicit DocumentHolder(Document d) : d_(std::move(d)) {}
  Document document() const override { return d_; }

 private:
  Document d_;
};

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

[[noreturn]] void invalidArgument() { throw ComError(platform::com::vb::kInvalidProcedureCall); }

// An application name selects one registry key and one file: it may not reach further.
void checkApplicationName(std::string_view name) {
  if (name.find_first_of("\\/") != std::string_view::npos || name == "." || name == "..") invalidArgument();
}

void checkFileName(std::string_view name) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") invalidArgument();
    start = end + 1;
  }
}

// A string literal for a query: quoted with apostrophes, or with quotation marks when the text holds an
// apostrophe; nullopt when it holds both (no literal can spell it, so nothing can match it).
std::optional<std::string> queryLiteral(std::string_view text) {
  if (text.find('\'') == std::string_view::npos) return "'" + std::string(text) + "'";
  if (text.find('"') == std::string_view::npos) return "\"" + std::string(text) + "\"";
  return std::nullopt;
}

// Loads a file into a new free-threaded document; a failure raises the parse error with the default source.
Document loadDocument(const std::string& path, int& label, int createLabel) {
  label = createLabel;
  Document doc = Document::createFreeThreaded();
  label = 112;
  doc.setAsync(false);
  label = 114;
  if (!doc.load(path)) {
    label = 116;
    throw ComError(doc.parseError().errorCode, modXML::FormatXMLParseError(doc));
  }
  return doc;
}

Document sharedDocument(std::string_view group, std::string_view property) {
  return DocumentOf(GetSharedPropertyObj(group, property));
}

// Step labels of cachedDocument.
struct CacheLabels {
  int lookup, check, locate, create;
};

// The document cached in group/property while caching is on; else a new load of the file that `path` names,
// stored there while caching is on. `label` follows the steps; loading failures raise (nothing is stored).
template <class Path>
Document cachedDocument(std::string_view group, std::string_view property, int& label, CacheLabels l, Path&& path) {
  Document doc;
  const bool caching = CACHING_ON();
  if (caching) {
    label = l.lookup;
    doc = sharedDocument(group, property);
  }
  label = l.check;
  if (!doc) {
    label = l.locate;
    const std::string file = path();
    doc = loadDocument(file, label, l.create);
    label = 118;
    if (caching) {
      label = 120;
      SetSharedPropertyObj(group, property, DocumentObject(doc));
    }
  }
  return doc;
}

}  // namespace

bool CACHING_ON() {
  int label = 100;
  return withErrorSource("modMTSApp.CACHING_ON", kBlankSeparator, label, [&] {
    if (t_caching == Caching::Unread) {
      label = 102;
      t_caching = Caching::On;
      label = 104;
      Registry registry;
      label = 106;
      if (registry.KeyExists(HKEY_LOCAL_MACHINE, contract::kCachingKey)) {
        label = 108;
        if (upper(registry.QueryValue(HKEY_LOCAL_MACHINE, contract::kCachingKey, contract::kCachingValue)) ==
            contract::kCachingOff) {
          label = 110;
          t_caching = Caching::Off;
        }
      }
    }
    label = 112;
    return t_caching == Caching::On;
  });
}

std::string GetApplicationRegistryEntry(std::string_view sApplication, std::string_view sValueName,
                                        std::string_view sDefault) {
  int label = 100;
  return withErrorSource("modMTSApp.GetApplicationRegistryEntry", kLineSeparator, label, [&] {
    checkApplicationName(sApplication);
    std::string text;
    Registry registry;
    label = 104;
    const std::string key = contract::ApplicationKey(sApplication);
    if (registry.KeyExists(HKEY_LOCAL_MACHINE, key)) {
      label = 106;
      text = registry.QueryValue(HKEY_LOCAL_MACHINE, key, sValueName);
      label = 108;
      if (sValueName == contract::kCnString) {
        label = 110;
        text = DecryptionFunction(text);
      }
    }
    label = 112;
    if (text.empty()) {
      label = 114;
      text = std::string(sDefault);
    }
    label = 116;
    return text;
  });
}

platform::xml::Node GetApplicationNodeFromFile(std::string_view sApplication) {
  int label = 100;
  return withErrorSource("modMTSApp.GetApplicationNodeFromFile", kLineSeparator, label, [&] {
    label = 102;
    Document doc = cachedDocument(sApplication, kApplicationFileDoc, label, {104, 106, 108, 110}, [&] {
      checkApplicationName(sApplication);
      const std::string fallback =
          (std::filesystem::path(LibraryFolder()) / (std::string(sApplication) + ".xml")).string();
      return GetApplicationRegistryEntry(sApplication, contract::kApplication, fallback);
    });
    label = 122;
    label = 124;
    std::optional<std::string> literal = queryLiteral(sApplication);
    if (!literal) return platform::xml::Node();
    return doc.selectSingleNode("Applications/Application[@Name=" + *literal + "]");
  });
}

ComPtr<platform::com::ISharedPropertyGroupManager> GetSharedPropertyManager() {
  int label = 100;
  return withErrorSource("modMTSApp.GetSharedPropertyManager", kBlankSeparator, label, [&] {
    ComPtr<platform::com::ISharedPropertyGroupManager> spm =
        platform::com::query<platform::com::ISharedPropertyGroupManager>(
            platform::com::CreateObject(platform::com::kSharedPropertyManagerProgId));
    label = 102;
    if (!spm) {
      label = 104;
      throw ComError(kSharedPropertyManagerError, std::string(kCouldNotCreateManager));
    }
    label = 106;
    return spm;
  });
}

ComPtr<IUnknown> GetSharedPropertyObj(std::string_view sGroup, std::string_view sProperty) {
  int label = 104;
  return withErrorSource("modMTSApp.GetSharedPropertyObj", kBlankSeparator, label, [&]() -> ComPtr<IUnknown> {
    auto isolation = platform::com::LockMode::SetGet;
    label = 106;
    auto release = platform::com::ReleaseMode::Process;
    label = 110;
    auto spm = GetSharedPropertyManager();
    label = 112;
    bool groupExisted = false;
    auto group = spm->CreatePropertyGroup(sGroup, &isolation, &release, &groupExisted);
    label = 114;
    if (!groupExisted) return nullptr;
    label = 116;
    bool propertyExisted = false;
    auto property = group->CreateProperty(sProperty, &propertyExisted);
    label = 118;
    if (!propertyExisted) return nullptr;
    label = 120;
    platform::com::Variant value = property->Value();
    if (!value.isObject()) return nullptr;
    label = 122;
    return value.object();
  });
}

void SetSharedPropertyObj(std::string_view sGroup, std::string_view sProperty, const ComPtr<IUnknown>& oObject) {
  int label = 100;
  withErrorSource("modMTSApp.SetSharedPropertyObj", kBlankSeparator, label, [&] {
    auto isolation = platform::com::LockMode::SetGet;
    label = 102;
    auto release = platform::com::ReleaseMode::Process;
    label = 106;
    auto spm = GetSharedPropertyManager();
    label = 108;
    if (!spm) {
      label = 110;
      throw ComError(kSharedPropertyManagerError, std::string(kManagerFailed));
    }
    label = 112;
    bool existed = false;
    auto group = spm->CreatePropertyGroup(sGroup, &isolation, &release, &existed);
    label = 114;
    auto property = group->CreateProperty(sProperty, &existed);
    label = 116;
    property->SetValue(platform::com::Variant(oObject));
  });
}

Document GetStylesheet(std::string_view sFileName, std::string_view sApplication) {
  int label = 100;
  return withErrorSource("modMTSApp.GetStylesheet", kBlankSeparator, label, [&] {
    Document doc = cachedDocument(kStylesheetsGroup, sFileName, label, {102, 104, 106, 108}, [&] {
      checkFileName(sFileName);
      return GetApplicationRegistryEntry(sApplication, contract::kPath, "") + std::string(sFileName);
    });
    label = 122;
    return doc;
  });
}

ComPtr<IUnknown> DocumentObject(const Document& document) {
  return platform::com::query<IUnknown>(platform::com::makeObject<DocumentHolder>(document));
}

Document DocumentOf(const ComPtr<IUnknown>& object) {
  ComPtr<IDocumentHolder> holder = platform::com::query<IDocumentHolder>(object);
  return holder ? holder->document() : Document();
}

std::string LibraryFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&LibraryFolder), &info) || !info.dli_fname) return ".";
  return std::filesystem::absolute(info.dli_fname).parent_path().lexically_normal().string();
}

}  // namespace dataobjects::modMTSApp

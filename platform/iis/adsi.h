// ADSI-shaped objects over the metabase: bind by path ("IIS://LocalHost/W3SVC/1/ROOT"), Get/Put through a
// property cache that only SetInfo writes (one transaction), GetInfo, Create/Delete of children, enumeration,
// AppCreate/AppCreate2/AppDelete, Start/Stop/Pause/Continue of a site, and the web service's
// EnableWebServiceExtension/EnableExtensionFile. Failures raise platform::com::ComError with ADSI's HRESULTs.
// `bindObject` gives the same objects late-bound (IDispatch), as scripts and the configuration installer use them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/variant.h"
#include "platform/iis/metabase.h"

namespace platform::iis {

class AdsObject {
 public:
  // "IIS://<host>/<path>" (host LocalHost, ".", "localhost" or the computer name) or a metabase path.
  static std::shared_ptr<AdsObject> bind(std::string_view path);

  const std::string& metabasePath() const { return path_; }  // "/LM/W3SVC/1/Root"
  std::string adsPath() const;                                 // "IIS://LocalHost/W3SVC/1/Root"
  const std::string& className() const { return class_; }
  std::string name() const;
  bool saved() const { return saved_; }

  // The value as the key sees it (own, inherited, or the pending Put). Unknown names raise
  // kPropertyNotSupported, names without a value kPropertyNotFound.
  Value get(std::string_view name);
  // The value converted to the property's type, kept in the cache until SetInfo; a value that does not
  // convert raises kCantConvert and changes nothing.
  void put(std::string_view name, const platform::com::Variant& value);
  void putValue(std::string_view name, const Value& value);
  void getInfo();  // reloads the cache from the store, dropping pending Puts
  void setInfo();  // writes the pending Puts (and the key itself when it was created) in one transaction

  // A new child, written by its SetInfo. kAlreadyExists when it exists, kSchemaViolation when the class
  // cannot stand here, kBadPathName for a bad name.
  std::shared_ptr<AdsObject> create(std::string_view className, std::string_view name);
  // Deletes the child (and everything below it) at once; kPathNotFound when there is none of that class.
  void remove(std::string_view className, std::string_view name);
  std::vector<std::shared_ptr<AdsObject>> children();

  // Applications: AppRoot, AppIsolated (0 in process, 1 out of process, 2 pooled) written at once.
  void appCreate(bool inProcess) { appCreate2(inProcess ? 0 : 1); }
  void appCreate2(int mode);
  void appDelete();

  // Sites: ServerState 2 started, 4 stopped, 6 paused.
  int status();
  void start();
  void stop();
  void pause();
  void resume();  // Continue

  // The web service: allow an extension group ("ASP") or a file ("*.exe") in WebSvcExtRestrictionList.
  void enableWebServiceExtension(std::string_view group);
  void enableExtensionFile(std::string_view file);

 private:
  AdsObject(std::string path, std::string className, bool saved) : path_(std::move(path)), class_(std::move(className)), saved_(saved) {}
  void require(std::string_view className, std::string_view what) const;
  void setState(int state);
  Value current(const PropertySchema& schema);
  void updateList(std::string_view entry_key, bool by_group);

  std::string path_, class_;
  bool saved_;
  bool loaded_ = false;
  std::map<std::string, Value> cache_, pending_;
};

// The object late-bound: the ADSI members by name (Get, Put, GetInfo, SetInfo, Create, Delete, AppCreate,
// AppCreate2, AppDelete, Start, Stop, Pause, Continue, Status, EnableWebServiceExtension,
// EnableExtensionFile, Class, Name, ADsPath, Parent, _NewEnum) and every schema property as a property.
platform::com::ComPtr<platform::com::IDispatch> dispatchOf(std::shared_ptr<AdsObject> object);
// GetObject("IIS://..."): binds and wraps.
platform::com::ComPtr<platform::com::IDispatch> bindObject(std::string_view path);
// Registers the "MimeMap" class (Extension, MimeType) with the COM runtime's CreateObject.
void registerAdsiClasses();

}  // namespace platform::iis

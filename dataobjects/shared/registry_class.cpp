#include "dataobjects/shared/registry_class.h"

#include "platform/com/error.h"
#include "platform/text/ansi_codepage.h"

namespace dataobjects {

namespace {

using platform::com::ComError;
using platform::com::Variant;
namespace m = platform::machine;

m::HKEY rootOf(int32_t eHKEY) { return static_cast<m::HKEY>(static_cast<uint32_t>(eHKEY)); }
std::string ansi(std::string_view utf8) { return platform::text::Utf8ToAnsi(utf8); }

// An open key, closed when the method leaves (also when it raises).
class OpenKey {
 public:
  ~OpenKey() {
    if (h_) m::RegCloseKey(h_);
  }
  m::HKEY* out() { return &h_; }
  m::HKEY get() const { return h_; }
  void close() {
    if (h_) m::RegCloseKey(h_);
    h_ = 0;
  }

 private:
  m::HKEY h_ = 0;
};

// The handler every public method has: keeps number and description; a source that does not begin with "*"
// becomes "*Registry.<method> Line #: <label>".
template <class Body>
auto handled(std::string_view method, const int& label, Body&& body) {
  try {
    return body();
  } catch (...) {
    ComError e = platform::com::currentError();
    if (e.source().empty() || e.source().front() != '*')
      e.setSource("*Registry." + std::string(method) + std::string(platform::com::kLineSeparator) +
                  std::to_string(label));
    throw e;
  }
}

[[noreturn]] void raiseStatus(long status, std::string source);

// Steps of the methods that open a key for writing and do one thing with it.
struct WriteSteps {
  int openCheck, openFail, act, actCheck, actFail, close;
};

// Opens `key` under `root` for writing, runs act(handle) -> status, and closes the key; a failing open or act
// raises its status with source "*Registry.<method> - RegOpenKeyEx" or "... - <actName>".
template <class Act>
void openForWrite(m::HKEY root, std::string_view key, std::string_view method, std::string_view actName,
                  const WriteSteps& steps, int& label, Act&& act) {
  OpenKey k;
  long status = m::RegOpenKeyEx(root, ansi(key), 0, kRegistryWriteAccess, k.out());
  label = steps.openCheck;
  if (status != 0) {
    label = steps.openFail;
    raiseStatus(status, "*Registry." + std::string(method) + " - RegOpenKeyEx");
  }
  label = steps.act;
  status = act(k.get());
  label = steps.actCheck;
  if (status != 0) {
    label = steps.actFail;
    raiseStatus(status, "*Registry." + std::string(method) + " - " + std::string(actName));
  }
  label = steps.close;
  k.close();
}

}  // namespace

std::string_view RegistryErrorText(long status) {
  switch (status) {
    case 1: return "I_ERROR_BADDB";
    case 2: return "I_ERROR_BADKEY";
    case 3: return "I_ERROR_CANTOPEN";
    case 4: return "I_ERROR_CANTREAD";
    case 5: return "I_ERROR_CANTWRITE";
    case 6: return "I_ERROR_OUTOFMEMORY";
    case 7: return "I_ERROR_INVALID_PARAMETER";
    case 8: return "I_ERROR_ACCESS_DENIED";
    case 87: return "I_ERROR_INVALID_PARAMETERS";
    case 259: return "I_ERROR_NO_MORE_ITEMS";
    default: return "Unknown.";
  }
}

namespace {
void raiseStatus(long status, std::string source) {
  throw ComError(static_cast<int32_t>(status), std::move(source), std::string(RegistryErrorText(status)));
}
}  // namespace

void Registry::RaiseRegistryError(long status, std::string source) { raiseStatus(status, std::move(source)); }

long Registry::SetValueEx(m::HKEY key, std::string_view sValueName, int32_t lType, const Variant& vValue) {
  int label = 110;
  return handled("SetValueEx", label, [&]() -> long {
    if (lType == REG_SZ) {
      label = 116;
      std::string text = ansi(platform::com::CStr(vValue));
      text.push_back('\0');
      label = 118;
      return m::RegSetValueEx(key, ansi(sValueName), m::RegType::Sz, reinterpret_cast<const uint8_t*>(text.data()),
                              static_cast<uint32_t>(text.size()));
    }
    if (lType == REG_DWORD) {
      label = 124;
      const auto v = static_cast<uint32_t>(platform::com::CLng(vValue));
      const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                                static_cast<uint8_t>(v >> 24)};
      label = 126;
      return m::RegSetValueEx(key, ansi(sValueName), m::RegType::Dword, bytes, 4);
    }
    return 0;
  });
}

long Registry::QueryValueEx(m::HKEY key, std::string_view sValueName, std::string& vValue) {
  // Never raises: every failure, its own included, ends with the status reached so far.
  long status = 0;
  try {
    const std::string name = ansi(sValueName);
    m::RegType type = m::RegType::None;
    uint32_t size = 0;
    status = m::RegQueryValueEx(key, name, &type, nullptr, &size);  // [120]
    if (status != 0) RaiseRegistryError(status, "*Registry.QueryValueEx - RegQueryValueExNULL");  // [122, 124]
    if (type == m::RegType::Sz) {  // [130]
      std::string buffer(size, '\0');  // [136]
      status = m::RegQueryValueEx(key, name, &type, reinterpret_cast<uint8_t*>(buffer.data()), &size);  // [138]
      if (status == 0) {  // [140]
        buffer.resize(size);
        if (!buffer.empty()) buffer.pop_back();  // [142] the terminating NUL (or, without one, the last character)
        vValue = platform::text::AnsiToUtf8(buffer);
      } else {
        vValue.clear();  // [146]
      }
    } else if (type == m::RegType::Dword) {
      uint8_t bytes[4] = {};
      uint32_t four = 4;
      status = m::RegQueryValueEx(key, name, &type, bytes, &four);  // [156]
      if (status == 0) {  // [158]
        const uint32_t u = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                           uint32_t{bytes[3]} << 24;
        vValue = std::to_string(static_cast<int32_t>(u));
      }
    } else {
      status = -1;  // [166]
    }
  } catch (...) {
    // [182]
  }
  return status;  // [174]
}

void Registry::SetKeyValue(int32_t eHKEY, std::string_view sKeyName, std::string_view sValueName,
                           const Variant& vValueSetting, int32_t lValueType) {
  int label = 100;
  handled("SetKeyValue", label, [&] {
    openForWrite(rootOf(eHKEY), sKeyName, "SetKeyValue", "SetValueEx", {102, 104, 106, 108, 110, 112}, label,
                 [&](m::HKEY key) { return SetValueEx(key, sValueName, lValueType, vValueSetting); });
  });
}

void Registry::SetUserKeyValue(std::string_view sKeyName, std::string_view sValueName, const Variant& vValueSetting,
                               int32_t lValueType) {
  int label = 110;
  handled("SetUserKeyValue", label, [&] {
    openForWrite(m::HKEY_CURRENT_USER, sKeyName, "SetUserKeyValue", "SetValueEx", {112, 114, 120, 122, 124, 130},
                 label, [&](m::HKEY key) { return SetValueEx(key, sValueName, lValueType, vValueSetting); });
  });
}

std::string Registry::QueryValue(int32_t eHKEY, std::string_view sKeyName, std::string_view sValueName) {
  int label = 112;
  return handled("QueryValue", label, [&]() -> std::string {
    OpenKey key;
    long status = m::RegOpenKeyEx(rootOf(eHKEY), ansi(sKeyName), 0, kRegistryReadAccess, key.out());
    label = 114;
    if (status != 0) {
      label = 116;
      RaiseRegistryError(status, "*Registry.QueryValue - RegOpenKeyEx");
    }
    label = 122;
    std::string value;
    status = QueryValueEx(key.get(), sValueName, value);
    label = 124;
    key.close();
    label = 128;
    if (status == 0) return value;  // [134]
    if (status == 2) return {};     // [140]
    label = 146;
    RaiseRegistryError(status, "*Registry.QueryValue - QueryValueEx");
  });
}

void Registry::CreateNewKey(int32_t lPredefinedKey, std::string_view sNewKeyName) {
  int label = 110;
  handled("CreateNewKey", label, [&] {
    OpenKey key;
    long status = m::RegCreateKeyEx(rootOf(lPredefinedKey), ansi(sNewKeyName), 0, kRegistryWriteAccess, key.out());
    label = 112;
    if (status != 0) {
      label = 114;
      RaiseRegistryError(status, "*Registry.CreateNewKey - RegCreateKeyEx");
    }
    label = 120;
    key.close();
  });
}

void Registry::DeleteValue(int32_t eHKEY, std::string_view lPredefinedKey, std::string_view sValueName) {
  int label = 110;
  handled("DeleteValue", label, [&] {
    openForWrite(rootOf(eHKEY), lPredefinedKey, "DeleteValue", "RegDeleteValue", {112, 114, 120, 122, 124, 130},
                 label, [&](m::HKEY key) { return m::RegDeleteValue(key, ansi(sValueName)); });
  });
}

void Registry::DeleteKey(int32_t eHKEY, std::string_view lPredefinedKey, std::string_view sKeyName) {
  int label = 110;
  try {
    openForWrite(rootOf(eHKEY), lPredefinedKey, "DeleteKey", "RegDeleteKey", {112, 114, 120, 122, 124, 130}, label,
                 [&](m::HKEY key) { return m::RegDeleteKeyEx(key, ansi(sKeyName), 0); });
  } catch (...) {
    // This method's handler names no step.
    ComError e = platform::com::currentError();
    if (e.source().empty() || e.source().front() != '*') e.setSource("*Registry.DeleteKey");
    throw e;
  }
}

bool Registry::KeyExists(int32_t eHKEY, std::string_view sKeyName) {
  int label = 112;
  try {
    OpenKey key;
    long status = m::RegOpenKeyEx(rootOf(eHKEY), ansi(sKeyName), 0, kRegistryReadAccess, key.out());
    label = 114;
    key.close();
    label = 116;
    if (status == 0) return true;    // [120]
    if (status == 2) return false;   // [124]
    label = 128;
    RaiseRegistryError(status, "Registry.KeyExists - RegOpenKeyEx (" + std::string(sKeyName) + ")");
  } catch (...) {
    // The registry error above has no "*" either, so it too leaves with this source.
    ComError e = platform::com::currentError();
    if (e.source().empty() || e.source().front() != '*')
      e.setSource("*Registry.KeyExists" + std::string(platform::com::kLineSeparator) + std::to_string(label) +
                  "\r\n" + std::string(sKeyName));
    throw e;
  }
}

}  // namespace dataobjects

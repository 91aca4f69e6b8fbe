#include "actions/native/native_host.h"

#include <atomic>
#include <stdexcept>

namespace actions {
namespace {

std::atomic<NativeHost*> gHost{nullptr};

}  // namespace

NativeHost& nativeHost() {
  NativeHost* host = gHost.load();
  if (!host) throw std::logic_error("The native install engine has no host: the program did not install one");
  return *host;
}

void setNativeHost(NativeHost* host) { gHost.store(host); }

}  // namespace actions

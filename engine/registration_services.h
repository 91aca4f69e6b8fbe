// What the .NET and Game Explorer statements need of the installation services: the global-assembly-cache tools
// and the Game Explorer library that the program carries, written into the support folder. The engine holds the
// interface only; the program installs the adapter over actions/services. The default carries nothing.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace engine {

class RegistrationServices {
 public:
  virtual ~RegistrationServices() = default;
  // Writes the 4.0 cache tool (mgacy.exe, its .config and gacutlrc.dll) or the 2.0 one (mgac.exe and its
  // .config) into the support folder, replacing what is there, and answers the tool's full path. Throws when the
  // program carries no such tool or the files cannot be written.
  virtual std::string ExtractGacUtil40(const std::string& support_folder) = 0;
  virtual std::string ExtractGacUtil20(const std::string& support_folder) = 0;
  // Game Explorer: the library written once per run; the calls' results (0x7FFFFFFF: no library).
  virtual bool ExtractGameUXHelper(const std::string& folder) = 0;
  virtual int32_t GameExplorerInstall(const std::string& gdf_binary, const std::string& install_folder,
                                      int32_t scope) = 0;
  virtual int32_t GameExplorerUninstall(const std::string& gdf_binary) = 0;
};

class NoRegistrationServices : public RegistrationServices {
 public:
  std::string ExtractGacUtil40(const std::string&) override { throw std::runtime_error("resource MGACY not found"); }
  std::string ExtractGacUtil20(const std::string&) override { throw std::runtime_error("resource MGAC not found"); }
  bool ExtractGameUXHelper(const std::string&) override { return false; }
  int32_t GameExplorerInstall(const std::string&, const std::string&, int32_t) override { return 0x7FFFFFFF; }
  int32_t GameExplorerUninstall(const std::string&) override { return 0x7FFFFFFF; }
};

}  // namespace engine

// Test support for the business tier (header only, for test programs): the data tier of DataTierTest, the web
// platform's databases in the same server folder with the fixture directory, the four server libraries
// registered, sessions of the fixture users, and a root COM+ transaction to call the objects in.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "dataobjects/shared/connection_scrambler.h"
#include "dataobjects/shared/registry_contract.h"
#include "dataobjects/testing/data_tier_test.h"
#include "platform/com/class_registry.h"
#include "platform/com/object_context.h"
#include "platform/machine/windows_path.h"
#include "platform/webplatform/user_store.h"

namespace businessobjects::testing {

class BusinessTierTest : public dataobjects::testing::DataTierTest {
 protected:
  void SetUp() override {
    DataTierTest::SetUp();
    const std::string cs = "Provider=SQLOLEDB;Data Source=" + servers_.string() + ";Initial Catalog=vessik;";
    platform::webplatform::UserStore::createDatabases(cs);
    dataobjects::contract::WriteApplicationValue("UserServices", "CNString", dataobjects::EncryptionFunction(cs));
    store_ = std::make_unique<platform::webplatform::UserStore>(cs);
    platform::webplatform::addFixtureDirectory(*store_);
    for (const char* library : {"Tessaly_DO.so", "Tessaly_BO.so", "UserServicesBO.so", "VessikWebServicesBO.so"})
      ASSERT_EQ(platform::com::registerServerLibrary(std::string(QEL_BIN_DIR) + "/" + library), 0) << library;
    importFolder_ = *platform::machine::resolveWindowsPath("C:\\Imports");
    std::filesystem::create_directories(importFolder_);
    dataobjects::contract::WriteApplicationValue("Tessaly", "ImportFolder", "C:\\Imports");
  }

  std::string session(const std::string& login) { return store_->newSession(store_->findUser(login)->id); }

  // Writes an import file (bytes as given) and returns its Windows path.
  std::string importFile(const std::string& name, const std::string& bytes) {
    std::ofstream(importFolder_ / name, std::ios::binary) << bytes;
    return "C:\\Imports\\" + name;
  }

  // Runs fn inside a root object context that requires a transaction; the root votes complete when fn returns,
  // abort when it raises (the error is rethrown after the transaction ended).
  template <class Fn>
  void inTransaction(Fn&& fn) {
    auto root = platform::com::ObjectContext::create(nullptr, platform::com::TransactionAttribute::Required);
    std::exception_ptr failure;
    {
      platform::com::ContextCall scope(root);
      try {
        fn(*root);
        root->SetComplete();
      } catch (...) {
        failure = std::current_exception();
        root->SetAbort();
      }
    }
    if (failure) std::rethrow_exception(failure);
  }

  std::unique_ptr<platform::webplatform::UserStore> store_;
  std::filesystem::path importFolder_;
};

}  // namespace businessobjects::testing

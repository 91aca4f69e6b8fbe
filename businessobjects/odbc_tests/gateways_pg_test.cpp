// The gateways against the web platform with its databases vessik and vessikwebservices on PostgreSQL.
#include <gtest/gtest.h>

#include "businessobjects/gateways.h"
#include "dataobjects/odbc_tests/pg_server.h"
#include "dataobjects/shared/connection_scrambler.h"
#include "dataobjects/shared/registry_contract.h"
#include "platform/com/class_registry.h"
#include "platform/com/error.h"
#include "platform/db/connection.h"
#include "platform/machine/test_support.h"
#include "platform/webplatform/user_store.h"

namespace businessobjects {
namespace {

namespace wp = platform::webplatform;
using platform::com::ComError;

class PostgresGateways : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string server = dataobjects::testing::postgresServer();
    ASSERT_FALSE(server.empty()) << "the PostgreSQL fixture is not running";
    const std::string cs = wp::withDatabase(server, wp::kUserDatabase);
    wp::UserStore::createDatabases(cs);
    for (auto [database, tables] : {std::pair{wp::kUserDatabase, "rudo_session, rudo_user_role, rudo_user, rudo_organization"},
                                    std::pair{wp::kConfigurationDatabase, "configuration_value"}}) {
      platform::db::Connection cn;
      cn.Open(wp::withDatabase(server, database));
      cn.Execute("truncate " + std::string(tables));
    }
    dataobjects::contract::WriteApplicationValue("UserServices", "CNString", dataobjects::EncryptionFunction(cs));
    store_ = std::make_unique<wp::UserStore>();
    wp::addFixtureDirectory(*store_);
    for (const char* library : {"UserServicesBO.so", "VessikWebServicesBO.so"})
      ASSERT_EQ(platform::com::registerServerLibrary(std::string(QEL_BIN_DIR) + "/" + library), 0) << library;
  }
  std::string session(const std::string& login) { return store_->newSession(store_->findUser(login)->id); }

  platform::machine::TestMachine machine_;
  std::unique_ptr<wp::UserStore> store_;
};

TEST_F(PostgresGateways, RolesTreesAndConfigurationComeFromTheServer) {
  const std::string clerk = session("clerk1"), viewer = session("viewer");
  EXPECT_NO_THROW(modMTSUserServices::CheckUserRoles(nullptr, clerk, "Pellamy", "Admin,Unit Clerk"));
  EXPECT_NO_THROW(modMTSUserServices::CheckUserHasAccessToApplication(nullptr, viewer, "Pellamy"));
  try {
    modMTSUserServices::CheckUserRole(nullptr, viewer, "Pellamy", "Admin");
    ADD_FAILURE() << "no error";
  } catch (const ComError& e) {
    EXPECT_EQ(e.number(), kAccessDenied);
  }
  EXPECT_EQ(modMTSUserServices::Login(clerk), "clerk1");
  platform::xml::Node tree = modVessikWebServicesApps::GetUserOrganizationNode(viewer, "W1AAA0");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree.xml(),
            "<Organization><UPC>W1AAA0</UPC><Name>1st Battalion</Name><Organization><UPC>W1AAA1</UPC>"
            "<Name>Alpha Company, 1st Battalion</Name></Organization></Organization>");
  EXPECT_FALSE(modVessikWebServicesApps::GetUserOrganizationNode(viewer, "W1AA00"));
  EXPECT_EQ(modVessikWebServicesApps::GetConfigurationValue(clerk, "TRAINING_MOS_Remarks", "default"), "default");
  modVessikWebServicesApps::SetConfigurationValue(clerk, "TRAINING_MOS_Remarks", "<b>&'\"");
  EXPECT_EQ(modVessikWebServicesApps::GetConfigurationValue(viewer, "TRAINING_MOS_Remarks", "default"), "<b>&'\"");
  store_->endSession(clerk);
  try {
    modMTSUserServices::Login(clerk);
    ADD_FAILURE() << "no error";
  } catch (const ComError& e) {
    EXPECT_EQ(e.number(), wp::kSessionInvalid);
  }
}

}  // namespace
}  // namespace businessobjects

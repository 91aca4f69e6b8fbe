// Test support for the data tier (header only, for test programs): a private machine root with the fixture
// database and both applications ("Tessaly", "TessalySIDPERS") configured, and helpers to read rows back
// through a connection of their own, to catch errors and to count rows.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "dataobjects/fixture_database.h"
#include "dataobjects/mod_mts_app_do.h"
#include "dataobjects/shared/mod_xml.h"
#include "platform/com/error.h"
#include "platform/db/connection.h"
#include "platform/machine/test_support.h"
#include "platform/xml/dom.h"

namespace dataobjects::testing {

class DataTierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    servers_ = machine_.root() / "sqlservers" / "local";
    fixture::CreateDatabase(servers_);
    fixture::ConfigureApplications(servers_, machine_.root() / "app");
  }

  // A number read through a connection of its own (outside any transaction).
  int64_t count(const std::string& sql) {
    platform::db::Connection cn;
    cn.Open(modMTSAppDO::ConnectionString("Tessaly"));
    return cn.Execute(sql)->Fields(0).GetValue().toInteger();
  }

  struct Caught {
    int32_t number = 0;
    std::string source;
    std::string description;
    bool raised = false;
  };
  static Caught caught(const std::function<void()>& f) {
    try {
      f();
    } catch (const platform::com::ComError& e) {
      return {e.number(), e.source(), e.description(), true};
    }
    return {};
  }

  static size_t rows(const platform::xml::Node& node, std::string_view path = "xml/rs:data/z:row") {
    return node.selectNodes(path).length();
  }
  static platform::xml::Document parse(const std::string& text) { return modXML::CreateXMLDoc(text); }

  platform::machine::TestMachine machine_;
  std::filesystem::path servers_;
};

}  // namespace dataobjects::testing

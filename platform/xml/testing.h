// What the tests of the XML layer share.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/xml/dom.h"

namespace platform::xml::testing {

// A document parsed from text; the test fails when the text does not parse.
inline Document parsed(std::string_view text) {
  Document d = Document::create();
  EXPECT_TRUE(d.loadXML(text)) << d.parseError().reason << " in " << text;
  return d;
}

// A folder of this library's own below the test scratch folder.
inline std::filesystem::path scratchFolder() {
  const char* base = std::getenv("QEL_TEST_TMP");
  std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp") / "platform_xml";
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace platform::xml::testing

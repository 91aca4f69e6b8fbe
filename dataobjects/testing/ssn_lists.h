// A list of SSNs longer than the nine pieces of one command call, asked of TessalyDO on the fixture rows of any
// dialect: the answer must be that of the list's soldiers asked one by one, in list order, each soldier's rows once.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/server/tessaly_do.h"
#include "dataobjects/shared/mod_xml.h"

namespace dataobjects::testing {

inline void ExpectLongSSNListsJoinTheCallsInOrder(TessalyDO& object) {
  // 7502 SSNs of 9 digits: 400 to a piece, 3600 to a call, so three calls. One soldier in each call: the second
  // call's in its seventh piece, which the third call (one piece) leaves unset; the first call's soldier again at
  // the end, where it must bring nothing twice.
  int filler = 0;
  auto fillers = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "8" + std::to_string(10000000 + filler++) + ",";
    return text;
  };
  const std::string list = "900000004," + fillers(5999) + "900000002," + fillers(1499) + "900000001,900000004";
  auto rowsOf = [](const std::string& answer) {
    std::vector<std::string> out;
    for (const platform::xml::Node& row : modXML::CreateXMLDoc(answer).selectNodes("xml/rs:data/z:row"))
      out.push_back(row.xml());
    return out;
  };
  for (auto method : {&TessalyDO::MOSPARSForSoldiers, &TessalyDO::MOSOrdersForSoldiers}) {
    std::vector<std::string> expected;
    for (const char* ssn : {"900000004", "900000002", "900000001"})
      for (std::string& row : rowsOf((object.*method)(ssn))) expected.push_back(std::move(row));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(rowsOf((object.*method)(list)), expected);
  }
}

}  // namespace dataobjects::testing

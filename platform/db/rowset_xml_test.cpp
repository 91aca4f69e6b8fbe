#include "platform/db/rowset_xml.h"

#include <gtest/gtest.h>

namespace platform::db {
namespace {

TEST(RowsetXml, WritesSchemaRowsAndLeavesNullsOut) {
  ResultTable r;
  r.columns = {{"SSN", adVarWChar, 9, false}, {"Born", adDBTimeStamp, 16, true}, {"Active", adBoolean, 2, true},
               {"Pay", adNumeric, 19, true}, {"Photo", adLongVarBinary, 10, true}};
  r.rows.push_back({Value("1<2 & 'x'"), Value(DateTime{2024, 3, 4, 5, 6, 7, 0}), Value(true), Value(Decimal{"1.50"}),
                    Value(Binary{0xAB, 0x01})});
  r.rows.push_back({Value("2"), Value(), Value(false), Value(), Value()});
  std::string xml = toRowsetXml(r);
  EXPECT_NE(xml.find("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'"), std::string::npos);
  EXPECT_NE(xml.find("xmlns:z='#RowsetSchema'>"), std::string::npos);
  EXPECT_NE(xml.find("<s:AttributeType name='SSN' rs:number='1' rs:writeunknown='true'>"), std::string::npos);
  EXPECT_NE(xml.find("<s:datatype dt:type='dateTime' rs:dbtype='timestamp' dt:maxLength='16'"), std::string::npos);
  EXPECT_NE(xml.find("<z:row SSN='1&lt;2 &amp; &apos;x&apos;' Born='2024-03-04T05:06:07' Active='True' Pay='1.50' "
                     "Photo='ab01'/>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<z:row SSN='2' Active='False'/>"), std::string::npos) << xml;
  EXPECT_EQ(xml.substr(xml.size() - 17), "</rs:data>\n</xml>");
}

TEST(RowsetXml, DocumentStyleIsTheSerialisedForm) {
  ResultTable r;
  r.columns = {{"SSN", adVarWChar, 9, false}, {"Note", adVarWChar, 20, true}};
  r.rows.push_back({Value("1<2 & 'x' > \"y\""), Value("a\tb\r\nc")});
  r.rows.push_back({Value(), Value()});
  std::string xml = toRowsetXml(r, RowsetXmlStyle::Document);
  EXPECT_EQ(xml.rfind("<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" xmlns:dt=", 0), 0u) << xml;
  EXPECT_NE(xml.find("<s:AttributeType name=\"SSN\" rs:number=\"1\" rs:writeunknown=\"true\"><s:datatype "
                     "dt:type=\"string\" dt:maxLength=\"9\" rs:maybenull=\"false\"/></s:AttributeType>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<rs:data><z:row SSN=\"1&lt;2 &amp; 'x' > &quot;y&quot;\" Note=\"a&#x9;b&#xD;&#xA;c\"/>"
                     "<z:row/></rs:data></xml>\r\n"),
            std::string::npos)
      << xml;
  EXPECT_EQ(xml.find_first_of("\t\n"), xml.size() - 1);  // no layout: the only line break is the last
  r.rows.clear();
  xml = toRowsetXml(r, RowsetXmlStyle::Document);
  EXPECT_EQ(xml.substr(xml.size() - 29), "</s:Schema><rs:data/></xml>\r\n");
}

TEST(RowsetXml, EmptyResultKeepsTheSchemaAndOddNamesGetOrdinals) {
  ResultTable r;
  r.columns = {{"Unit Name", adVarWChar, 20, true}, {"unit name", adVarWChar, 20, true}, {"", adInteger, 4, true},
               {"xmlThing", adInteger, 4, true}};
  std::string xml = toRowsetXml(r);
  EXPECT_NE(xml.find("name='c0' rs:name='Unit Name'"), std::string::npos) << xml;
  EXPECT_NE(xml.find("name='c1' rs:name='unit name'"), std::string::npos) << xml;
  EXPECT_NE(xml.find("name='c2' rs:name=''"), std::string::npos) << xml;
  EXPECT_NE(xml.find("name='c3' rs:name='xmlThing'"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<rs:data>\n</rs:data>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("z:row"), std::string::npos);
  r.rows.push_back({Value("a"), Value("b"), Value(int64_t{1}), Value()});
  EXPECT_NE(toRowsetXml(r).find("<z:row c0='a' c1='b' c2='1'/>"), std::string::npos);
}

}  // namespace
}  // namespace platform::db

#include "platform/xml/dom.h"

#include <gtest/gtest.h>

using namespace platform::xml;

TEST(Dom, Smoke) {
  Document d = Document::create();
  ASSERT_TRUE(d.loadXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a x='1'> <b>t</b> </a>"));
  EXPECT_EQ(d.xml(), "<?xml version=\"1.0\"?>\r\n<a x=\"1\"><b>t</b></a>\r\n");
}

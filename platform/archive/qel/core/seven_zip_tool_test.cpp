#include "platform/archive/qel/core/seven_zip_tool.h"

#include <gtest/gtest.h>

namespace platform::archive {
namespace {

TEST(SevenZipListing, ParsesEntryBlocks) {
  const std::string text =
      "Path = sub\nSize = 0\nPacked Size = 0\nModified = 2026-12-27 11:43:12.8928291\n"
      "Attributes = D drwxr-xr-x\nCRC = \nEncrypted = -\nMethod = \nBlock = \n\n"
      "Path = sub/a = b.txt\nSize = 6\nPacked Size = 32\nModified = 1601-01-01 00:00:00\n"
      "Attributes = A -rw-r--r--\nCRC = 363A3020\nEncrypted = +\nMethod = LZMA2:12 7zAES:19\nBlock = 0\n\n"
      "Path = up\nSize = 8\nPacked Size = \nAttributes = A lrwxrwxrwx\nEncrypted = -\n\n";
  const auto entries = ParseTechnicalListing(text);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].name, "sub");
  EXPECT_TRUE((*entries)[0].folder);
  EXPECT_EQ((*entries)[1].name, "sub/a = b.txt");
  EXPECT_EQ((*entries)[1].size, 6);
  EXPECT_EQ((*entries)[1].packedSize, 32);
  EXPECT_EQ((*entries)[1].fileTime, 0u);
  EXPECT_TRUE((*entries)[1].encrypted);
  EXPECT_EQ((*entries)[1].attributes, 0x20u | 0x8000u | (0100644u << 16));
  EXPECT_EQ((*entries)[2].packedSize, 0);
  EXPECT_TRUE((*entries)[2].link);
  EXPECT_FALSE((*entries)[2].folder);
}

TEST(SevenZipListing, RejectsMalformedText) {
  const char* bad[] = {
      "Path = a\nSize = 1\nAttributes = A\nname continues\n\n",           // a name with a line break
      "Path = a\nSize = 1\nSize = 2\nAttributes = A\n\n",                  // a field twice
      "Size = 1\nAttributes = A\n\n",                                      // no path
      "Path = a\n\nPath = b\nSize = 1\nAttributes = A\n\n",                // a block without its fields
  };
  for (const char* text : bad) EXPECT_FALSE(ParseTechnicalListing(text)) << text;
  EXPECT_EQ(ParseTechnicalListing("")->size(), 0u);
}

TEST(SevenZipListing, TimesAndAttributes) {
  EXPECT_EQ(ParseListingTime("1601-01-01 00:00:00"), 0u);
  EXPECT_EQ(ParseListingTime("1970-01-01 00:00:00"), 116444736000000000ull);
  EXPECT_EQ(ParseListingTime("1970-01-01 00:00:01.5"), 116444736000000000ull + 15000000);
  EXPECT_EQ(ParseListingTime("2000-02-29 12:00:00.0000001"), 116444736000000000ull + 951825600ull * 10000000 + 1);
  EXPECT_EQ(ParseListingTime(""), 0u);
  EXPECT_EQ(ParseListingTime("2000-13-01 00:00:00"), 0u);
  EXPECT_EQ(ParseListingAttributes("RHA"), 0x23u);
  EXPECT_EQ(ParseListingAttributes("D"), 0x10u);
  EXPECT_EQ(ParseListingAttributes("D drwxr-xr-x"), 0x10u | 0x8000u | (040755u << 16));
  EXPECT_EQ(ParseListingAttributes("A -rwsr-xr-t"), 0x20u | 0x8000u | (0105755u << 16));
}

}  // namespace
}  // namespace platform::archive

#include "dataobjects/shared/connection_scrambler.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/com/error.h"
#include "platform/text/ansi_codepage.h"

namespace dataobjects {
namespace {

using platform::com::ComError;
using platform::text::AnsiToUtf8;
using platform::text::Utf8ToAnsi;

TEST(ScramblerTest, EveryByteValueComesBackAsTheRotationDefines) {
  // All 256 codes between two markers, so that trimming cannot touch them.
  std::string plain = "<";
  for (int c = 0; c < 256; ++c) plain.push_back(static_cast<char>(c));
  plain.push_back('>');
  const std::string scrambled = EncryptionFunction(AnsiToUtf8(plain));
  const std::string stored = Utf8ToAnsi(scrambled);
  ASSERT_EQ(stored.size(), plain.size());
  for (unsigned char c : stored) EXPECT_TRUE(c >= 1 && c <= 128) << int(c);
  EXPECT_NE(stored, plain);

  const std::string back = Utf8ToAnsi(DecryptionFunction(scrambled));
  ASSERT_EQ(back.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    const int c = static_cast<unsigned char>(plain[i]);
    const int expected = c == 0 ? 128 : c > 128 ? c - 128 : c;
    EXPECT_EQ(static_cast<unsigned char>(back[i]), expected) << "code " << c;
  }
}

TEST(ScramblerTest, ConnectionStringRoundTripAndTrimming) {
  const std::string cn = "Provider=SQLOLEDB;OLE DB Services = -2;Data Source=srv;Initial Catalog=T;"
                         "User ID=sa;Password=p a\ts;";
  EXPECT_EQ(DecryptionFunction(EncryptionFunction(cn)), cn);
  EXPECT_EQ(DecryptionFunction(EncryptionFunction("  Data Source=x;  ")), "Data Source=x;");
  EXPECT_EQ(DecryptionFunction(EncryptionFunction("\tx\n")), "\tx\n");  // only blanks are trimmed
  EXPECT_EQ(DecryptionFunction(""), "");
  EXPECT_EQ(DecryptionFunction(EncryptionFunction("   ")), "");
  // A plain (unscrambled) string is still unscrambled, and so comes back changed.
  EXPECT_NE(DecryptionFunction("Provider=MSDAORA;"), "Provider=MSDAORA;");
}

TEST(ScramblerTest, LengthLimitAndOverflow) {
  platform::com::ErrorSourceScope project("Tessaly_DO");
  EXPECT_EQ(DecryptionFunction(std::string(32767, 'a')).size(), 32767u);
  try {
    DecryptionFunction(std::string(32768, 'a'));
    FAIL();
  } catch (const ComError& e) {
    EXPECT_EQ(e.number(), 6);
    EXPECT_EQ(e.source(), "*modMTSApp.DecryptionFunction - Tessaly_DO 102");
  }
  EXPECT_EQ(CeasarCodes(32766, 1), ((32766 + 1 - 1) & 127) + 1);
  EXPECT_EQ(CeasarCodes(-5, -47), ((-53) & 127) + 1);
  for (auto [code, shift] : {std::pair<int16_t, int16_t>{32767, 1}, {-32768, 0}, {-32768, -1}}) {
    try {
      CeasarCodes(code, shift);
      FAIL() << code << " " << shift;
    } catch (const ComError& e) {
      EXPECT_EQ(e.number(), 6);
      EXPECT_EQ(e.description(), "Overflow");
      EXPECT_EQ(e.source(), "*modMTSApp.CeasarCodes - Tessaly_DO 100");
    }
  }
}

}  // namespace
}  // namespace dataobjects

// The real qelstub with the structure check, the language file and the installer state in place.
#include <gtest/gtest.h>

#include "engine/variables/language_test_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/system/system_helpers.h"
#include "platform/machine/registry.h"
#include "tests/scenario_support.h"
#include "tools/qelc/language_source.h"

namespace scenarios {
namespace {

using LanguageAndState = SetupScenario;

using ChildLocale = engine::testing::LocaleScope;

// The engine's structure failure; the program is started through Process, which receives the full code.
constexpr int kStructureFailureStatus = 314;

TEST_F(LanguageAndState, AMalformedScriptEndsWith314AndShowsNothing) {
  const char* scripts[] = {
      "[setup]\ntitle = Broken\n[script]\nIf(TITLE, 0, x, FALSE)\nComment(\"no End\")\n",
      "[setup]\ntitle = Broken\n[script]\nEnd\n",  // a surplus End is a structure fault, not a crash
      "[setup]\ntitle = Broken\n[script]\nConvert Path(LATER, TRUE)\nSet Variable(LATER, x)\n",
      "[setup]\ntitle = Broken\n[script]\nEvaluate Expression(\"\"\"a\"\" =\", RESULT)\n",
  };
  BuildResources({{"readme.txt", "hello"}});
  for (const char* script : scripts) {
    BuildSetup(script);
    const RunResult result = Run({"/l=C:\\Setup\\setup.log"});  // not silent: still no box
    EXPECT_EQ(result.exit_code, kStructureFailureStatus) << script;
    EXPECT_EQ(result.stderr_text, "") << script;
    const auto log = ReadLog("C:\\Setup\\setup.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "    <CompileScript>") << script;
  }
}

TEST_F(LanguageAndState, TheUsersLanguageBlockSuppliesMessagesAndCaption) {
  const std::string language = qelc::CompileLanguageSource(
      "[German]\n20 = Laufzeitfehler im Setup-Skript:\n23 = Quillon-Assistent\n"
      "[French]\n20 = Erreur dans le script d'installation :\n23 = Assistant Quillon\n",
      "lang.qll");
  setup::WriteProgramWithPayload(std::string(QEL_BIN_DIR) + "/qel.lib", language,
                                 (setup_dir_ / "qel.lib").string());
  BuildSetup("[setup]\ntitle = Acme\n[script]\nSet Variable(P, x)\nExtract Path(P, code)\n");
  BuildResources({{"readme.txt", "hello"}});
  struct Case {
    const char* lang;
    std::string box;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", "[Acme - Quillon-Assistent] Laufzeitfehler im Setup-Skript:"},
      {"de_AT.UTF-8", "[Acme - Quillon-Assistent] Laufzeitfehler im Setup-Skript:"},
      {"fr_FR.UTF-8", "[Acme - Assistant Quillon] Erreur dans le script d'installation :"},
      {"ja_JP.UTF-8", "[Acme - Assistant Quillon] Erreur dans le script d'installation :"},  // the last record
  };
  for (const auto& c : cases) {
    ChildLocale locale(c.lang);
    const RunResult result = Run({});
    EXPECT_EQ(result.exit_code, 11) << c.lang;
    EXPECT_NE(result.stderr_text.find(c.box), std::string::npos) << c.lang << ": " << result.stderr_text;
    EXPECT_NE(result.stderr_text.find("'code' is not a valid integer value"), std::string::npos);
  }
}

// The demo's own language file: an English user, and a user whose language it lacks, read English texts.
TEST_F(LanguageAndState, TheDemoLanguageFileSpeaksEnglishToAnEnglishUser) {
  std::ifstream in(std::string(QEL_SOURCE_DIR) + "/tests/demo/languages.qll", std::ios::binary);
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(source.empty());
  setup::WriteProgramWithPayload(std::string(QEL_BIN_DIR) + "/qel.lib",
                                 qelc::CompileLanguageSource(source, "languages.qll"),
                                 (setup_dir_ / "qel.lib").string());
  BuildSetup("[setup]\ntitle = Acme\n[script]\nSet Variable(P, x)\nExtract Path(P, code)\n");
  BuildResources({{"readme.txt", "hello"}});
  const std::pair<const char*, const char*> cases[] = {
      {"en_US.UTF-8", "[Acme - Quillon Wizard] Runtime error in setup script:"},
      {"ja_JP.UTF-8", "[Acme - Quillon Wizard] Runtime error in setup script:"},
      {"de_DE.UTF-8", "[Acme - Quillon-Assistent] Laufzeitfehler im Setup-Skript:"},
  };
  for (const auto& [lang, box] : cases) {
    ChildLocale locale(lang);
    const RunResult result = Run({});
    EXPECT_NE(result.stderr_text.find(box), std::string::npos) << lang << ": " << result.stderr_text;
  }
}

TEST_F(LanguageAndState, ASecondRunFindsTheFirstRunsState) {
  constexpr char kProduct[] = "{5E0C9D1A-7B3F-4A2E-9C8D-112233445566}";
  constexpr char kRevision[] = "{A1B2C3D4-E5F6-4789-ABCD-0123456789AB}";
  BuildSetup(std::string("[setup]\ntitle = Keeper\nproduct-code = ") + kProduct + "\nrevision-code = " + kRevision +
             "\n[script]\n"
             "If(MAINTENANCE, 0, TRUE, FALSE)\n"
             "  Set Variable(SEEN$VOSK$VOSK$TRUE, \"maintenance of $TARGETDIR$, color $COLOR$\")\n"
             "Else\n"
             "  Set Variable(TARGETDIR, \"C:\\Keeper\\\")\n"
             "  Set Variable(COLOR$VOSK$VOSK$TRUE, blue)\n"
             "  Set Variable(SEEN$VOSK$VOSK$TRUE, \"first run\")\n"
             "  Save Feature Selections(\"$ENGINECACHE$setup.dat\")\n"
             "End\n");
  BuildResources({{"readme.txt", "hello"}});
  const std::string state_file = std::string("C:\\ProgramData\\") + kRevision + "\\setup.dat";

  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  std::ifstream first(Host(state_file), std::ios::binary);
  std::stringstream first_text;
  first_text << first.rdbuf();
  EXPECT_NE(first_text.str().find("\r\nCOLOR\r\nblue\r\nSEEN\r\nfirst run\r\n"), std::string::npos);

  // What the installer package of the first run registers (as Windows Installer keeps it, in the 64-bit view):
  // the product with this build's package code, and its installed properties.
  pm::HKEY key = 0;
  ASSERT_EQ(pm::RegCreateKeyEx(pm::HKEY_LOCAL_MACHINE,
                               std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\"
                                           "Products\\") + engine::PackGuid(kProduct) + "\\InstallProperties",
                               0, 0xF003F | 0x100, &key, nullptr),
            0);
  pm::RegCloseKey(key);
  ASSERT_EQ(pm::RegCreateKeyEx(pm::HKEY_LOCAL_MACHINE,
                               std::string("SOFTWARE\\Classes\\Installer\\Products\\") + engine::PackGuid(kProduct), 0,
                               0xF003F | 0x100, &key, nullptr),
            0);
  const std::string package = engine::PackGuid(kRevision);
  pm::RegSetValueEx(key, "PackageCode", pm::RegType::Sz, reinterpret_cast<const std::uint8_t*>(package.c_str()),
                    static_cast<std::uint32_t>(package.size() + 1));
  pm::RegCloseKey(key);

  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  std::ifstream second(Host(state_file), std::ios::binary);
  std::stringstream second_text;
  second_text << second.rdbuf();
  // The end of the maintenance run refreshed the variables of the file it had restored.
  EXPECT_NE(second_text.str().find("\r\nC:\\Keeper\\\r\n"), std::string::npos) << second_text.str();
  EXPECT_NE(second_text.str().find("\r\nCOLOR\r\nblue\r\nSEEN\r\nmaintenance of C:\\Keeper\\, color blue\r\n"),
            std::string::npos)
      << second_text.str();
}

// A product that the native engine installed: its Ident.Cache registration names this revision's cache, which
// holds the four native logs; the Windows Installer knows nothing of it. That is maintenance, not an upgrade.
TEST_F(LanguageAndState, ANativelyInstalledProductRunsMaintenance) {
  constexpr char kProduct[] = "{0C1D2E3F-4A5B-4C6D-8E9F-A0B1C2D3E4F5}";
  constexpr char kRevision[] = "{11223344-5566-4778-899A-ABBCCDDEEFF0}";
  BuildSetup(std::string("[setup]\ntitle = Native\nproduct-code = ") + kProduct + "\nrevision-code = " + kRevision +
             "\n[script]\n"
             "Set Variable(SEEN$VOSK$VOSK$TRUE, \"$MAINTENANCE$ $NEEDSUPGRADE$\")\n"
             "Save Feature Selections(\"$EXEDIR$seen.dat\")\n");
  BuildResources({{"readme.txt", "hello"}});
  const std::string cache = std::string("C:\\ProgramData\\") + kRevision + "\\";
  fs::create_directories(Host(cache));
  for (const char* suffix : {".native.elements.log", ".native.data.log", ".native.weight.log", ".native.bitness.log"})
    std::ofstream(Host(cache + kProduct + suffix));
  pm::HKEY key = 0;
  ASSERT_EQ(pm::RegCreateKeyEx(pm::HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Rostvale\\Quillon\\Ident.Cache\\") + kProduct,
                               0, 0xF003F | pm::kKeyWow64_32Key, &key, nullptr),
            0);
  pm::RegSetValueEx(key, "", pm::RegType::Sz, reinterpret_cast<const std::uint8_t*>(cache.c_str()),
                    static_cast<std::uint32_t>(cache.size() + 1));
  pm::RegCloseKey(key);

  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  EXPECT_EQ(StateVariable(setup_dir_ / "seen.dat", "SEEN"), "TRUE FALSE");
}

}  // namespace
}  // namespace scenarios

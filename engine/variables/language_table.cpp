#include "engine/variables/language_table.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/engine_context.h"
#include "engine/engine_errors.h"
#include "engine/state/bootstrap.h"
#include "engine/system/file_utils.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/profile.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"

namespace engine {
namespace {

namespace pt = platform::text;

// Block line -> English default. Lines 91 to 111 carry no message.
constexpr std::string_view kDefaults[kLanguageBlockLines] = {
    "Please install the common controls update from Microsoft before attempting to install this product.",
    "Setup resource not found",
    "Setup resource decompression failure",
    "Setup database not found",
    "Runtime error in install: ",
    "bytes",
    "KB",
    "MB",
    "Attempting to get value of undefined variable ",
    "Attempting to set value of undefined variable ",
    "Copying: ",
    "Unable to copy installation data to local folders",
    "Downloading Web Media: ",
    "Unable to download installation data from the web",
    "Extracting Web Media: ",
    "Unable to extract installation data downloaded from the web",
    "Please locate your original setup sources to continue operation",
    "Original setup sources required to complete operation, sources not found",
    "General setup failure",
    "Runtime error in setup script:",
    "% complete",
    "bytes received",
    "Quillon Wizard",
    "Quillon is preparing the Quillon Wizard which will install this application. Please wait.",
    "Retry Download?",
    "Downloading of installation data from the web has failed. Would you like to try again?",
    " Proxy Information (optional) ",
    "Proxy &Server:",
    "Proxy &Port:",
    "If you choose No, setup will exit. However, you will be able to resume your download from where it left off "
    "when you re-run setup.",
    "&Yes",
    "&No",
    "Retry Extraction?",
    "Extraction of installation data downloaded from the web has failed. What would you like to do?",
    "&Download a fresh copy of the installation data.",
    "Try to &extract the existing download data again.",
    "If you choose Cancel, setup will exit. Your existing download data will be preserved.",
    "&OK",
    "&Cancel",
    "Are you sure you want to cancel?",
    "Proxy &User:",
    "Proxy Pass&word:",
    "Fatal Error",
    "Error",
    "Warning",
    "Message",
    "Files in Use",
    "Out of Disk Space",
    "Downloading of installation data from the web has failed. Please make sure you are connected to the Internet.",
    "Would you like to:",
    "Try to &resume the broken download?",
    "Download a &new copy of the data instead?",
    "If you choose Cancel, setup will exit. However, you will be able to resume your download from where it left "
    "off when you re-run setup.",
    "",
    "Locating resource",
    "Connecting to",
    "Redirecting to",
    "Beginning data transfer",
    "Transferring data",
    "Finishing data transfer",
    "Beginning component download",
    "Installing components",
    "Finishing component download",
    "Resuming broken download",
    "Requesting data",
    "CLASSID available",
    "Download data recognized",
    "Saving download information",
    "Beginning synchronous operation",
    "Finishing synchronous operation",
    "Beginning data upload",
    "Uploading data",
    "Finishing data upload",
    "Protocol CLASSID",
    "Encoding",
    "Download data recognized and verified",
    "Class install location",
    "Decoding",
    "Loading data handler",
    "Content disposition attach",
    "Download data filtered",
    "CLSID can instantiate",
    "COM services unavailable",
    "Direct bind",
    "Unrecognized download data",
    "Detecting proxy information",
    "Accept ranges",
    "A previously executed setup still has pending operations on the system. Please restart your computer before "
    "attempting to install this product.",
    "Select Setup Language",
    "Please select the language to use during the installation:",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",  // 91 to 111
    "Unable to play Flash movie",
    "Will be &installed on local hard drive",
    "&Entire feature will be installed on local hard drive",
    "Entire feature will be &unavailable",
    "Setup cancelled",
    "Would you like to try again?",
    "Unable to create shortcut",
    "Old file date: ",
    "Old file version: ",
    "New file date: ",
    "New file version: ",
    "Overwrite",
    "Would you like to overwrite this file?",
    "<unknown date>",
    "<no version information>",
};

constexpr std::size_t kFirstUnusedLine = 91;
constexpr char kProductWizard[] = "Quillon Wizard";
constexpr std::size_t kLastUnusedLine = 111;

bool IsUnusedLine(std::size_t line) { return line >= kFirstUnusedLine && line <= kLastUnusedLine; }

// The language table: upper-case name, display name, LCID.
struct LanguageEntry {
  std::string_view upper, display;
  std::int32_t lcid;
};
constexpr LanguageEntry kLanguages[] = {
    {"ARABIC", "Arabic", 1025},
    {"CATALAN", "Catalan", 1027},
    {"CHINESE (TAIWAN)", "Chinese (Taiwan)", 1028},
    {"CHINESE (PRC)", "Chinese (PRC)", 2052},
    {"CZECH", "Czech", 1029},
    {"DANISH", "Danish", 1030},
    {"GERMAN", "German", 1031},
    {"GREEK", "Greek", 1032},
    {"ENGLISH", "English", 1033},
    {"SPANISH", "Spanish", 3082},
    {"ESTONIAN", "Estonian", 1061},
    {"FINNISH", "Finnish", 1035},
    {"FRENCH", "French", 1036},
    {"HEBREW", "Hebrew", 1037},
    {"HUNGARIAN", "Hungarian", 1038},
    {"ITALIAN", "Italian", 1040},
    {"JAPANESE", "Japanese", 1041},
    {"KOREAN", "Korean", 1042},
    {"LITHUANIAN", "Lithuanian", 1063},
    {"LATVIAN", "Latvian", 1062},
    {"DUTCH", "Dutch", 1043},
    {"NORWEGIAN", "Norwegian", 1044},
    {"POLISH", "Polish", 1045},
    {"PORTUGESE (BRAZIL)", "Portugese (Brazil)", 1046},
    {"PORTUGESE (PORTUGAL)", "Portugese (Portugal)", 2070},
    {"ROMANIAN", "Romanian", 1048},
    {"RUSSIAN", "Russian", 1049},
    {"CROATIAN", "Croatian", 1050},
    {"SLOVAK", "Slovak", 1051},
    {"SWEDISH", "Swedish", 1053},
    {"THAI", "Thai", 1054},
    {"TURKISH", "Turkish", 1055},
    {"SLOVENIAN", "Slovenian", 1060},
    {"VIETNAMESE", "Vietnamese", 1066},
    {"BASQUE", "Basque", 1069},
};

// The system's languages: ISO 639 code, primary language id, English language name (LOCALE_SENGLANGUAGE).
struct SystemLanguage {
  std::string_view code;
  std::int32_t primary;
  std::string_view english;
};
constexpr SystemLanguage kSystemLanguages[] = {
    {"ar", 0x01, "Arabic"},     {"bg", 0x02, "Bulgarian"},  {"ca", 0x03, "Catalan"},   {"zh", 0x04, "Chinese"},
    {"cs", 0x05, "Czech"},      {"da", 0x06, "Danish"},     {"de", 0x07, "German"},    {"el", 0x08, "Greek"},
    {"en", 0x09, "English"},    {"es", 0x0A, "Spanish"},    {"fi", 0x0B, "Finnish"},   {"fr", 0x0C, "French"},
    {"he", 0x0D, "Hebrew"},     {"hu", 0x0E, "Hungarian"},  {"is", 0x0F, "Icelandic"}, {"it", 0x10, "Italian"},
    {"ja", 0x11, "Japanese"},   {"ko", 0x12, "Korean"},     {"nl", 0x13, "Dutch"},     {"nb", 0x14, "Norwegian"},
    {"no", 0x14, "Norwegian"},  {"nn", 0x14, "Norwegian"},  {"pl", 0x15, "Polish"},    {"pt", 0x16, "Portuguese"},
    {"ro", 0x18, "Romanian"},   {"ru", 0x19, "Russian"},    {"hr", 0x1A, "Croatian"},  {"sk", 0x1B, "Slovak"},
    {"sq", 0x1C, "Albanian"},   {"sv", 0x1D, "Swedish"},    {"th", 0x1E, "Thai"},      {"tr", 0x1F, "Turkish"},
    {"ur", 0x20, "Urdu"},       {"id", 0x21, "Indonesian"}, {"uk", 0x22, "Ukrainian"}, {"be", 0x23, "Belarusian"},
    {"sl", 0x24, "Slovenian"},  {"et", 0x25, "Estonian"},   {"lv", 0x26, "Latvian"},   {"lt", 0x27, "Lithuanian"},
    {"fa", 0x29, "Persian"},    {"vi", 0x2A, "Vietnamese"}, {"hy", 0x2B, "Armenian"},  {"eu", 0x2D, "Basque"},
    {"mk", 0x2F, "Macedonian"}, {"af", 0x36, "Afrikaans"},  {"ka", 0x37, "Georgian"},  {"hi", 0x39, "Hindi"},
    {"ms", 0x3E, "Malay"},      {"kk", 0x3F, "Kazakh"},     {"sw", 0x41, "Swahili"},   {"gl", 0x56, "Galician"},
};

// Locales whose Windows sub-language is not the default one (1): language code, country, LCID.
struct RegionalLocale {
  std::string_view code, country;
  std::int32_t lcid;
};
constexpr RegionalLocale kRegionalLocales[] = {
    {"zh", "TW", 1028}, {"zh", "CN", 2052}, {"zh", "HK", 3076}, {"zh", "SG", 4100}, {"zh", "MO", 5124},
    {"de", "CH", 2055}, {"de", "AT", 3079}, {"de", "LU", 4103}, {"de", "LI", 5127}, {"en", "GB", 2057},
    {"en", "AU", 3081}, {"en", "CA", 4105}, {"en", "NZ", 5129}, {"en", "IE", 6153}, {"en", "ZA", 7177},
    {"en", "IN", 16393}, {"es", "ES", 3082}, {"es", "MX", 2058}, {"es", "AR", 11274}, {"es", "CO", 9226},
    {"es", "CL", 13322}, {"es", "US", 21514}, {"fr", "BE", 2060}, {"fr", "CA", 3084}, {"fr", "CH", 4108},
    {"fr", "LU", 5132}, {"it", "CH", 2064}, {"nl", "BE", 2067}, {"nn", "NO", 2068}, {"pt", "PT", 2070},
    {"pt", "BR", 1046}, {"sv", "FI", 2077}, {"ar", "EG", 3073}, {"ar", "SA", 1025}, {"ro", "MD", 2072},
    {"ru", "MD", 2073}, {"sr", "RS", 9242}, {"ms", "BN", 2110},
};

const SystemLanguage* SystemLanguageOfPrimary(std::int32_t primary) {
  for (const auto& l : kSystemLanguages)
    if (l.primary == primary) return &l;
  return nullptr;
}

// Splits "ll_CC.codeset@modifier" into "ll" and "CC" (lower- and upper-cased).
void SplitLocale(std::string_view locale, std::string& language, std::string& country) {
  const auto cut = locale.find_first_of(".@");
  if (cut != std::string_view::npos) locale = locale.substr(0, cut);
  const auto sep = locale.find_first_of("_-");
  language = pt::LowerCase(locale.substr(0, sep));
  country = sep == std::string_view::npos ? std::string() : pt::UpperCase(locale.substr(sep + 1));
}

// The first of LC_ALL, LC_MESSAGES, LANG that is set and not empty.
std::string UserLocaleName() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

std::int32_t MachineLanguageId() {
  try {
    return platform::machine::currentProfile().languageId;
  } catch (const std::exception&) {
    return 0;
  }
}

// Lines of a text, CR LF or LF ended; a final line without an end counts.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

bool ReadMachineFile(const std::string& file_name, std::string& data) {
  const auto host = platform::machine::resolveWindowsPath(file_name);
  if (!host) return false;
  std::ifstream in(*host, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The lines of a machine file; throws when it cannot be read (TStringList.LoadFromFile).
std::vector<std::string> LoadStringList(const std::string& file_name) {
  std::string data;
  if (!FileExistsAnsi(file_name) || !ReadMachineFile(file_name, data))
    throw EngineError("Cannot open file \"" + file_name + "\"");
  return SplitLines(data);
}

}  // namespace

std::string_view DefaultMessage(std::size_t line) {
  if (line < 1 || line > kLanguageBlockLines) return {};
  return kDefaults[line - 1];
}

std::size_t MessageLineOf(std::string_view english) {
  if (english.empty()) return 0;
  for (std::size_t i = 0; i < kLanguageBlockLines; ++i)
    if (kDefaults[i] == english) return i + 1;
  return 0;
}

MessageTable::MessageTable() { ResetToDefaults(); }

const std::string& MessageTable::Line(std::size_t line) const {
  static const std::string empty;
  if (line < 1 || line > kLanguageBlockLines) return empty;
  return lines_[line - 1];
}

std::string MessageTable::Message(std::string_view english) const {
  const std::size_t line = MessageLineOf(english);
  return line == 0 ? std::string(english) : lines_[line - 1];
}

void MessageTable::SetLine(std::size_t line, std::string text) {
  if (line >= 1 && line <= kLanguageBlockLines && !IsUnusedLine(line)) lines_[line - 1] = std::move(text);
}

void MessageTable::ResetToDefaults() {
  for (std::size_t i = 0; i < kLanguageBlockLines; ++i) lines_[i] = std::string(kDefaults[i]);
}

void MessageTable::Clear() {
  for (auto& line : lines_) line.clear();
}

void LoadLanguageText(MessageTable& table, std::string_view text, std::string_view language_name) {
  const std::vector<std::string> lines = SplitLines(text);
  std::size_t next = 0;
  auto read_line = [&]() -> std::string { return next < lines.size() ? lines[next++] : std::string(); };
  auto read_block = [&]() {
    for (std::size_t line = 1; line <= kLanguageBlockLines; ++line) table.SetLine(line, read_line());
  };
  read_block();
  const std::string wanted = pt::AnsiUpperCase(language_name);
  while (next < lines.size()) {
    const std::string name = read_line();
    read_block();
    if (pt::AnsiUpperCase(name) == wanted) break;
  }
}

void LoadLanguageFile(MessageTable& table, const std::string& file_name, std::string_view language_name) {
  std::string data;
  if (!ReadMachineFile(file_name, data)) {
    table.Clear();
    return;
  }
  LoadLanguageText(table, data, language_name);
}

std::string UserLanguageName() { return LCIDToLanguageName(GetDefaultLanguageID(true, false)); }

std::string LanguageNameToLCID(std::string_view name) {
  const std::string upper = pt::AnsiUpperCase(name);
  for (const auto& l : kLanguages)
    if (l.upper == upper) return std::to_string(l.lcid);
  return "1033";
}

std::string EnglishLanguageNameOf(std::int32_t lcid) {
  const SystemLanguage* language = SystemLanguageOfPrimary(lcid & 0x3FF);
  return language ? std::string(language->english) : std::string();
}

std::string LCIDToLanguageName(std::int32_t lcid) {
  for (const auto& l : kLanguages)
    if (l.lcid == lcid) return std::string(l.display);
  const std::string english = EnglishLanguageNameOf(lcid);
  const std::string mapped = LanguageNameToLCID(english);
  if (mapped != "1033") {
    const std::int32_t id = std::stoi(mapped);
    for (const auto& l : kLanguages)
      if (l.lcid == id) return std::string(l.display);
  }
  return "English";
}

std::int32_t LocaleNameToLCID(std::string_view locale) {
  std::string language, country;
  SplitLocale(locale, language, country);
  if (language.empty() || language == "c" || language == "posix") return 0;
  for (const auto& r : kRegionalLocales)
    if (r.code == language && r.country == country) return r.lcid;
  for (const auto& l : kSystemLanguages)
    if (l.code == language) return l.primary | (1 << 10);
  return 0;
}

std::int32_t GetDefaultLanguageID(bool user, bool default_language) {
  std::int32_t lcid = 0;
  if (user) lcid = LocaleNameToLCID(UserLocaleName());
  if (lcid == 0) lcid = MachineLanguageId();
  if (lcid == 0) return 0;
  if (default_language) return (lcid & 0x3FF) | (1 << 10);
  return lcid;
}

std::string WizardCaption(std::string_view title, bool own_logo, std::string_view product_wizard) {
  if (own_logo) return std::string(title);
  if (title.empty()) return std::string(product_wizard);
  return std::string(title) + " - " + std::string(product_wizard);
}

std::string GetWizardCaptionSuffix(std::string_view product_wizard) {
  return " - " + std::string(product_wizard);
}

std::string WriteLanguageText(const LanguageBlock& first, const std::vector<LanguageRecord>& records) {
  std::string out;
  auto write_block = [&out](const LanguageBlock& block) {
    std::array<std::string, kLanguageBlockLines> lines;
    for (std::size_t i = 0; i < kLanguageBlockLines; ++i) lines[i] = std::string(kDefaults[i]);
    for (const auto& [line, text] : block.lines)
      if (line >= 1 && line <= kLanguageBlockLines && !IsUnusedLine(line)) lines[line - 1] = text;
    for (const auto& line : lines) out += line + "\r\n";
  };
  write_block(first);
  for (const auto& record : records) {
    out += record.name + "\r\n";
    write_block(record.block);
  }
  return out;
}

void FileLanguageService::LoadLanguageFile(EngineContext&, const std::string& file_name) {
  engine::LoadLanguageFile(table_, file_name, UserLanguageName());
}

std::string FileLanguageService::Message(std::string_view english) { return table_.Message(english); }

std::string FileLanguageService::GetWizardCaption(EngineContext& context) {
  std::string product_wizard = table_.Message(kProductWizard);
  if (product_wizard.empty()) product_wizard = kProductWizard;
  return WizardCaption(context.WizardTitle, context.OwnLogo, product_wizard);
}

bool FileLanguageService::ChooseLanguage(EngineContext& context) {
  context.CurrentLanguage.clear();
  const std::string& support = context.startup.support_folder;
  if (support.empty() || !FileExistsAnsi(support + context.script.title + ".mtx")) return true;
  const ScriptInfo& script = context.script;
  std::vector<std::string> languages;
  for (const std::string& path : ListFilesByMask(support + "translations.*", false)) {
    if (pt::AnsiSameText(path, support + "translations.Map") ||
        pt::AnsiSameText(path, support + "translations.Original") || path.find("shared") != std::string::npos)
      continue;
    if (pt::AnsiSameText(path, support + "translations." + script.build_language))
      context.CurrentLanguage = script.build_language;
    languages.push_back(path.substr(path.rfind('.') + 1));
  }
  if (languages.empty()) return true;
  const bool maintenance = ScriptTextToBool(GetScriptVariable("MAINTENANCE"));
  const std::string msp = context.MsiPath.size() > 4 ? context.MsiPath.substr(0, context.MsiPath.size() - 4) + ".msp"
                                                     : std::string();
  const bool patch = !msp.empty() && FileExistsAnsi(msp);
  if (script.language_choice && !maintenance && !patch) {
    // The preselection (what a silent run takes): the user's language, else the build language, else the first.
    const std::string user = UserLanguageName();
    std::size_t chosen = 0;
    bool build_seen = false;
    for (std::size_t i = 0; i < languages.size(); ++i) {
      if (!build_seen && pt::AnsiSameText(languages[i], script.build_language)) {
        chosen = i;
        build_seen = true;
      }
      if (pt::AnsiSameText(languages[i], user)) {
        chosen = i;
        break;
      }
    }
    if (form_ && !IsSilentMode() && !form_(context, languages, chosen)) return false;
    context.CurrentLanguage = languages[chosen < languages.size() ? chosen : 0];
  }
  if (maintenance || patch) {
    const std::string saved = SavedLanguage(context);
    if (!saved.empty()) context.CurrentLanguage = saved;
  }
  return true;
}

void FileLanguageService::SwitchLanguage(EngineContext& context, const std::string& language) {
  const std::string& support = context.startup.support_folder;
  TranslationTables tables;
  tables.map = LoadStringList(support + "translations.Map");
  tables.translated = LoadStringList(support + "translations." + language);
  tables.original = LoadStringList(support + "translations.Original");
  tables.keys = HashedStringList(LoadStringList(support + context.script.title + ".mtx"));
  context.model.SetTranslations(std::move(tables));
  const std::string shared = support + "shared.translations." + language;
  if (FileExistsAnsi(shared)) engine::LoadLanguageFile(table_, shared, UserLanguageName());
}

}  // namespace engine

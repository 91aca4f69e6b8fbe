#include "engine/state/installer_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/component_model.h"
#include "engine/engine_errors.h"
#include "engine/engine_texts.h"
#include "engine/state/state_texts.h"
#include "engine/system/file_utils.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/file_system.h"
#include "platform/machine/root_file.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/text/number_text.h"

namespace engine {
namespace {

namespace pm = platform::machine;
namespace pt = platform::text;
namespace fs = std::filesystem;

constexpr int kComponentSections = 6;

bool ContainsText(const std::vector<std::string>& list, std::string_view text) {
  for (const auto& item : list)
    if (pt::AnsiSameText(item, text)) return true;
  return false;
}

fs::path HostPathOf(const std::string& path) {
  const auto host = pm::resolveWindowsPath(path);
  if (!host) throw EngineError("Cannot open file \"" + path + "\"");
  return *host;
}

}  // namespace

void InstallerState::MarkPersisted(std::string_view name) {
  if (!IsPersisted(name)) persisted.emplace_back(name);
}

bool InstallerState::IsPersisted(std::string_view name) const { return ContainsText(persisted, name); }

std::vector<std::string> ReadStateLines(const std::string& path) {
  const auto host = pm::resolveWindowsPath(path);
  std::error_code ec;
  if (!host || !fs::is_regular_file(*host, ec)) return {};
  std::ifstream in(*host, std::ios::binary);
  if (!in) throw EngineError("Cannot open file \"" + path + "\"");
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EngineError("Cannot read file \"" + path + "\"");
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < data.size()) {
    auto end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    std::string_view line(data.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

void WriteStateLines(const std::string& path, const std::vector<std::string>& lines) {
  const fs::path target = HostPathOf(path);
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  const fs::path root = pm::currentFileNamespace()->containingRoot(target);
  pm::ReplaceOptions options;
  options.mode = 0600;
  options.root = &root;
  if (pm::replaceFileContents(target, text, options) != 0) throw EngineError("Cannot create file \"" + path + "\"");
}

void LoadInstallerState(InstallerState& state, ComponentModel& c, std::string& platform_text,
                        const std::string& path, bool merge_selection, bool skip_sizes,
                        std::vector<std::string>* skipped) {
  const auto host = pm::resolveWindowsPath(path);
  std::error_code ec;
  if (!host || !fs::exists(*host, ec)) return;
  const std::vector<std::string> lines = ReadStateLines(path);
  std::size_t next = 0;
  const auto more = [&] { return next < lines.size(); };
  const auto read = [&]() -> std::string { return more() ? lines[next++] : std::string(); };

  std::vector<std::string> sections[kComponentSections];
  for (int s = 0; s < kComponentSections; ++s) {
    while (more()) {
      std::string line = read();
      if (line == "$") break;
      sections[s].push_back(std::move(line));
    }
  }
  if (!merge_selection) {
    auto append = [](std::vector<std::string>& to, const std::vector<std::string>& from) {
      to.insert(to.end(), from.begin(), from.end());
    };
    append(c.ComponentNames, sections[0]);
    append(c.ComponentSelections, sections[1]);
    c.ComponentSelections.resize(c.ComponentNames.size());
    append(c.DeletedComponents, sections[2]);
    append(c.HiddenComponents, sections[3]);
    append(c.LockedComponents, sections[4]);
    if (!skip_sizes) append(c.ComponentSizes, sections[5]);
  }
  // Where the engine keeps (and on removal deletes) its cache and its native logs: never from a selections file.
  const auto refused = [&](const std::string& name) {
    if (!merge_selection || (!pt::SameText(name, "OVERRIDECACHE") && !pt::SameText(name, "NATIVE_LOGGING")))
      return false;
    if (skipped) skipped->push_back(name);
    return true;
  };

  SetScriptVariable("TARGETDIR", read(), texts::kReasonLoadComponents);
  SetScriptVariable("ALLUSERS", read(), texts::kReasonLoadComponents);
  SetScriptVariable("STARTMENU", read(), texts::kReasonLoadComponents);
  read();  // the data folder of the run that wrote the file

  while (more()) {
    const std::string name = read();
    const std::string value = read();
    if (name != texts::kPlatformMarker) {
      if (refused(name)) continue;
      state.MarkPersisted(name);
      SetScriptVariable(name, value, texts::kReasonLoadComponents);
      continue;
    }
    platform_text = value;
    for (int pair = 0; pair < 2 && more(); ++pair) {
      const std::string kept_name = read();
      const std::string kept_value = read();
      if (!refused(kept_name)) SetScriptVariable(kept_name, kept_value, texts::kReasonLoadComponents);
    }
  }

  if (merge_selection) {
    // Saved names in file order; components the script does not define are ignored.
    for (std::size_t t = 0; t < sections[0].size(); ++t) {
      const std::string flag = t < sections[1].size() ? sections[1][t] : std::string();
      for (std::size_t i = 0; i < c.ComponentNames.size(); ++i) {
        if (!pt::SameText(c.ComponentNames[i], sections[0][t])) continue;
        if (c.ComponentSelections.size() <= i) c.ComponentSelections.resize(i + 1);
        c.ComponentSelections[i] = flag;
      }
    }
    c.DeletedComponents = sections[2];
    c.HiddenComponents = sections[3];
    c.LockedComponents = sections[4];
  }
}

std::string InstallerStateText(const InstallerState& state, const ComponentModel& c, std::string_view platform_text,
                               std::string_view data_folder_line) {
  std::string out;
  auto line = [&out](std::string_view text) {
    out.append(text);
    out += "\r\n";
  };
  auto section = [&](const std::vector<std::string>& items) {
    for (const auto& item : items) line(item);
    line("$");
  };
  section(c.ComponentNames);
  for (std::size_t i = 0; i < c.ComponentNames.size(); ++i)
    line(i < c.ComponentSelections.size() ? std::string_view(c.ComponentSelections[i]) : std::string_view(texts::kFalse));
  line("$");
  section(c.DeletedComponents);
  section(c.HiddenComponents);
  section(c.LockedComponents);
  section(c.ComponentSizes);
  line(GetScriptVariable("TARGETDIR"));
  line(GetScriptVariable("ALLUSERS"));
  line(GetScriptVariable("STARTMENU"));
  line(data_folder_line);
  for (const auto& name : state.persisted) {
    line(name);
    line(EncodeNewlineToken(GetScriptVariable(name)));
  }
  line(texts::kPlatformMarker);
  line(platform_text);
  line("OVERRIDECACHE");
  line(EncodeNewlineToken(GetScriptVariable("OVERRIDECACHE")));
  line("NATIVE_ENGINE");
  line(EncodeNewlineToken(GetScriptVariable("NATIVE_ENGINE")));
  return out;
}

void SaveInstallerState(const InstallerState& state, const ComponentModel& components, std::string_view platform_text,
                        const std::string& data_folder, const std::string& path, bool no_data_folder, bool full) {
  std::vector<std::string> lines;
  if (full) {
    const std::string short_path = no_data_folder ? std::string() : pm::GetShortPathName(data_folder);
    // The cache folder of a first installation does not exist yet when its state is first written.
    ForceDirectoriesAnsi(ExtractFilePath(path));
    const std::string text = InstallerStateText(state, components, platform_text, short_path);
    std::size_t start = 0;
    while (start < text.size()) {
      const auto end = text.find("\r\n", start);
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    WriteStateLines(path, lines);
    return;
  }
  if (!FileExistsAnsi(path)) return;
  const std::vector<std::string> old = ReadStateLines(path);
  int ends = 0;
  std::size_t i = 0;
  for (; i < old.size() && ends < kComponentSections; ++i) {
    lines.push_back(old[i]);
    if (old[i] == "$") ++ends;
  }
  for (int k = 0; k < 4 && i < old.size(); ++k, ++i) lines.push_back(old[i]);
  for (const auto& name : state.persisted) {
    lines.push_back(name);
    lines.push_back(EncodeNewlineToken(GetScriptVariable(name)));
  }
  lines.push_back(texts::kPlatformMarker);
  lines.push_back(std::string(platform_text));
  lines.push_back("OVERRIDECACHE");
  lines.push_back(EncodeNewlineToken(GetScriptVariable("OVERRIDECACHE")));
  lines.push_back("NATIVE_ENGINE");
  lines.push_back(EncodeNewlineToken(GetScriptVariable("NATIVE_ENGINE")));
  WriteStateLines(path, lines);
}

}  // namespace engine

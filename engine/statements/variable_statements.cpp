// The variable and text statements. Each reads its parameters raw, expands what it needs and writes its result
// with the reason "<statement name> Action", creating a missing result variable under its upper-cased name.
#include "engine/statements/variable_statements.h"

#include <charconv>

#include <limits>
#include <memory>

#include "engine/engine_context.h"
#include "engine/system/progress_relay.h"
#include "engine/engine_texts.h"
#include "engine/state/bootstrap.h"
#include "engine/statement_handlers.h"
#include "engine/system/file_utils.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/expression_evaluator.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/file_system.h"
#include "platform/machine/file_version.h"
#include "platform/machine/root_file.h"
#include "platform/machine/security.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/text/number_text.h"
#include "platform/text/string_utils.h"

namespace engine {
namespace {

namespace pm = platform::machine;
namespace pt = platform::text;

constexpr char kPersistMarker[] = "$VOSK$VOSK$";
constexpr char kReasonSetVariable[] = "Set Variable Action";
constexpr char kReasonCancel[] = "Set Variable Tricke";
constexpr int kDefaultTransportTimeout = 10;
constexpr std::size_t kEnvironmentBufferSize = 266240;

// Engine-wide values of this family: the random-number generator and the light transport's time-out.
struct FamilyState {
  RandomGenerator random;
  int transport_timeout = kDefaultTransportTimeout;
};

std::string ReasonOf(const Statement& statement) { return std::string(statement.command) + " Action"; }

// A name parameter: NAME, or with `reference_allowed` also "$NAME$".
std::string NameOf(std::string_view parameter, bool reference_allowed) {
  if (reference_allowed) {
    const std::string referenced = GetReferencedVariableName(parameter);
    if (!referenced.empty()) return referenced;
  }
  return std::string(parameter);
}

void EnsureVariable(std::string_view name, std::string_view reason) {
  if (!ScriptVariableExists(name)) SetScriptVariable(pt::AnsiUpperCase(name), "", reason);
}

}  // namespace

std::optional<int> StrictInt(std::string_view text) {
  int value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (first == last || ec != std::errc() || end != last) return std::nullopt;
  return value;
}

void StoreResult(std::string_view name, std::string_view value, std::string_view reason) {
  if (name.empty()) return;
  EnsureVariable(name, reason);
  UpdateScriptVariable(name, value, reason);
}

std::string LocalizedParameter(ScriptRun& run, const Statement& statement, std::string_view raw, std::size_t t) {
  if (GetScriptVariable("LANGUAGE").empty()) return std::string(raw);
  return run.context.model.LocalizeParameterValue(raw, statement.key, t);
}

namespace {

bool IsWhole(std::string_view text, std::int64_t& value) {
  const auto parsed = pt::TryStrToInt64(text);
  if (!parsed) return false;
  value = *parsed;
  return true;
}

std::int64_t Wrap(std::uint64_t value) { return static_cast<std::int64_t>(value); }

// Copy(text, start, count) with a 1-based start: a start below 1 counts as 1, a count below 1 gives nothing.
std::string Copy(std::string_view text, std::int64_t start, std::int64_t count) {
  if (start < 1) start = 1;
  if (count < 1 || start > static_cast<std::int64_t>(text.size())) return {};
  return std::string(text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

// Position (1-based) of `sub` in `text` from `start` on; 0 when not found or `sub` is empty.
std::int64_t PosFrom(std::string_view sub, std::string_view text, std::int64_t start) {
  if (sub.empty() || start < 1) return 0;
  const auto at = text.find(sub, static_cast<std::size_t>(start - 1));
  return at == std::string_view::npos ? 0 : static_cast<std::int64_t>(at) + 1;
}

void SetVariable(FamilyState& family, ScriptRun& run, const Statement& statement) {
  EngineContext& context = run.context;
  std::string value = run.Parameter(2);
  if (!GetScriptVariable("LANGUAGE").empty())
    value = context.model.LocalizeParameterValue(value, statement.key, 1);
  value = ExpandScriptVariables(value);

  std::string target = run.Parameter(1);
  bool persist = false;
  if (const auto marker = target.find(kPersistMarker); marker != std::string::npos) {
    persist = target.substr(marker + std::string_view(kPersistMarker).size()) == texts::kTrue;
    target.erase(marker);
  }
  target = NameOf(target, true);
  EnsureVariable(target, kReasonSetVariable);

  if (pt::AnsiSameText(target, "NATIVE_LOGGING") && value != GetScriptVariable(target)) {
    // The undo entries logged so far belong to the logs at the location that applied until now: they go there
    // before the location changes. A new location must hold the four native logs or accept them created empty,
    // else logging goes back to the cache. Nothing is appended when nothing is pending, so that no empty logs
    // appear where none were (four log files make a product look natively installed).
    const auto flushPending = [&] {
      NativeEngine& native = context.native_engine();
      if (native.PendingNativeUndoCount() > 0) native.AppendNativeLogs(context, GetNativeLogBase(context));
    };
    if (value.empty()) {
      flushPending();
    } else if (!pt::AnsiSameText(value, texts::kFalse)) {
      if (NativeLogsExist(value, true))
        flushPending();
      else
        value.clear();
    }
  }
  UpdateScriptVariable(target, value, kReasonSetVariable);

  if (persist) {
    if (InstallerState* state = FindInstallerState(context)) state->MarkPersisted(target);
  }
  if (pt::AnsiSameText(target, "ABORT")) UpdateScriptVariable("VOSK_IsCancelled", value, kReasonCancel);
  if (pt::AnsiSameText(target, "VOSK_TIMEOUT")) {
    const auto seconds = pt::TryStrToInt(value);
    family.transport_timeout = seconds ? *seconds : kDefaultTransportTimeout;
  }
  if (pt::AnsiSameText(target, "PROGRESS") || pt::AnsiSameText(target, "PROGRESSTEXT")) {
    // The dialog on screen shows them at once; a PROGRESS that is no whole number reads as 0.
    const std::int64_t position = pt::StrToInt64Def(GetScriptVariable("PROGRESS"), 0);
    UpdateDialogProgress(run.context, GetScriptVariable("PROGRESSTEXT"), false, position, 100, 0);
  }
}

void LocalizationVariable(ScriptRun& run, const Statement& statement) {
  const std::string target = NameOf(run.Parameter(1), true);
  const std::string reason = ReasonOf(statement);
  EnsureVariable(target, reason);
  std::string value = run.Parameter(2);
  if (!GetScriptVariable("LANGUAGE").empty()) {
    const std::string key = std::string(texts::kLocalizationKeyOpen) + target + texts::kLocalizationKeyClose;
    value = run.context.model.LocalizeParameterValue(value, key, 1);
  }
  UpdateScriptVariable(target, ExpandScriptVariables(value), reason);
}

void GetEnvironment(ScriptRun& run, const Statement& statement) {
  FsRedirectionScope redirection(run.context);
  const std::string name = ExpandScriptVariables(run.Parameter(1));
  std::string value = name.empty() ? GetEnvironmentText() : pm::ExpandEnvironmentStrings("%" + name + "%");
  if (value.size() >= kEnvironmentBufferSize) value.resize(kEnvironmentBufferSize - 1);
  StoreResult(NameOf(run.Parameter(2), true), value, ReasonOf(statement));
}

void GetTemporaryFile(ScriptRun& run, const Statement& statement) {
  FsRedirectionScope redirection(run.context);
  std::string file;
  if (pm::GetTempFileName(GetScriptVariable("TEMPDIR"), "qel", 0, &file) == 0) file.clear();
  StoreResult(NameOf(run.Parameter(1), true), file, ReasonOf(statement));
}

void GetFileVersion(ScriptRun& run, const Statement& statement) {
  FsRedirectionScope redirection(run.context);
  const std::string version = FileVersionText(ExpandPathVariables(run.Parameter(1)));
  StoreResult(NameOf(run.Parameter(2), true), version, ReasonOf(statement));
}

void DoesFileFolderExist(ScriptRun& run, const Statement& statement) {
  FsRedirectionScope redirection(run.context);
  const std::string path = ExpandPathVariables(run.Parameter(2));
  const bool exists = ScriptTextToBool(run.Parameter(3)) ? FileExistsAnsi(path) : DirectoryExistsAnsi(path);
  StoreResult(run.Parameter(1), BoolToScriptText(exists), ReasonOf(statement));
}

void ConvertPath(ScriptRun& run, const Statement& statement) {
  FsRedirectionScope redirection(run.context);
  const std::string name = run.Parameter(1);
  const std::string path = ExpandPathVariables(GetScriptVariable(name));
  const std::string converted =
      ScriptTextToBool(run.Parameter(2)) ? pm::GetShortPathName(path) : ExpandLongPath(path);
  StoreResult(name, converted, ReasonOf(statement));
}

void ConvertCase(ScriptRun& run, const Statement& statement) {
  const std::string name = run.Parameter(1);
  const std::string value = ExpandPathVariables(GetScriptVariable(name));
  StoreResult(name, ScriptTextToBool(run.Parameter(2)) ? pt::AnsiUpperCase(value) : pt::AnsiLowerCase(value),
              ReasonOf(statement));
}

void ReplaceString(ScriptRun& run, const Statement& statement) {
  const std::string name = NameOf(run.Parameter(1), true);
  const std::string value = EncodeNewlineToken(GetScriptVariable(name));
  const std::string find = EncodeNewlineToken(ExpandScriptVariables(run.Parameter(2)));
  const std::string replacement = EncodeNewlineToken(ExpandScriptVariables(run.Parameter(3)));
  const std::string result = ReplaceText(value, find, replacement, ScriptTextToBool(run.Parameter(4)),
                                         ScriptTextToBool(run.Parameter(5)));
  StoreResult(pt::AnsiUpperCase(name), result, ReasonOf(statement));
}

void ExtractPath(ScriptRun& run, const Statement& statement) {
  const std::string name = run.Parameter(1);
  const std::string path = ExpandPathVariables(GetScriptVariable(name));
  const int code = pt::StrToInt(run.Parameter(2));
  StoreResult(name, ExtractPathPart(path, code), ReasonOf(statement));
}

void ParseString(ScriptRun& run, const Statement& statement) {
  const std::string reason = ReasonOf(statement);
  const std::string text = ExpandPathVariables(run.Parameter(1));
  const std::string delimiter = ExpandPathVariables(run.Parameter(2));
  const std::string left_name = run.Parameter(3), right_name = run.Parameter(4);
  if (!left_name.empty()) EnsureVariable(left_name, reason);
  if (!right_name.empty()) EnsureVariable(right_name, reason);
  const int mode = pt::StrToInt(run.Parameter(5));
  const ParsedParts parts =
      ParseText(text, delimiter, mode, ScriptTextToBool(run.Parameter(6)), ScriptTextToBool(run.Parameter(7)));
  if (!left_name.empty()) StoreResult(pt::AnsiUpperCase(left_name), parts.left, reason);
  if (!right_name.empty()) StoreResult(pt::AnsiUpperCase(right_name), parts.right, reason);
}

void Mathematics(FamilyState& family, ScriptRun& run, const Statement& statement) {
  const std::string code = run.Parameter(3);
  std::int64_t operation = -1;
  IsWhole(code, operation);
  const std::string a = ExpandScriptVariables(run.Parameter(1));
  const bool reads_b = (operation >= 0 && operation < 10) || operation == 13;
  const std::string b = reads_b ? ExpandScriptVariables(run.Parameter(2)) : std::string();
  const std::string result = ComputeMathematics(a, b, code, family.random);
  const std::string name = run.Parameter(4);
  if (!name.empty()) StoreResult(pt::AnsiUpperCase(name), result, ReasonOf(statement));
}

void EvaluateExpressionStatement(ScriptRun& run, const Statement& statement) {
  const std::string reason = ReasonOf(statement);
  const std::string name = run.Parameter(2);
  EnsureVariable(name, reason);
  const std::string result = EvaluateExpression(ExpandScriptVariablesQuoted(run.Parameter(1)));
  UpdateScriptVariable(name, result, reason);
}

}  // namespace

std::string ComputeMathematics(std::string_view a_text, std::string_view b_text, std::string_view code,
                               RandomGenerator& random) {
  std::int64_t operation = 0;
  if (!IsWhole(code, operation) || operation < 0 || operation > 15) return {};
  if (operation == 11) {
    if (a_text.empty()) return {};
    return std::to_string(static_cast<unsigned char>(a_text.front()));
  }
  std::int64_t a = 0, b = 0;
  if (!IsWhole(a_text, a)) return {};
  if ((operation < 10 || operation == 13) && !IsWhole(b_text, b)) return {};
  const auto ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
  const auto low32 = [](std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); };
  switch (operation) {
    case 0: return std::to_string(Wrap(ua + ub));
    case 1: return std::to_string(Wrap(ua - ub));
    case 2: return std::to_string(Wrap(ua * ub));
    case 3:
      if (b == 0) return {};
      if (a == std::numeric_limits<std::int64_t>::min() && b == -1) return std::to_string(a);  // wraps
      return std::to_string(a / b);
    case 4:
      if (b == 0) return {};
      if (b == -1) return "0";
      return std::to_string(a % b);
    case 5: return std::to_string(a & b);
    case 6: return std::to_string(a | b);
    case 7: return std::to_string(a ^ b);
    case 8: return std::to_string(b < 0 || b > 63 ? 0 : Wrap(ua << b));
    case 9: return std::to_string(b < 0 || b > 63 ? 0 : Wrap(ua >> b));
    case 10: return std::to_string(~a);
    case 12: return std::string(1, static_cast<char>(static_cast<unsigned char>(ua & 0xFF)));
    case 13:
      random.multiplier = low32(a);
      random.increment = low32(b);
      return std::to_string(Wrap(ua + ub));
    case 14:
      random.state = low32(a);
      return std::to_string(random.state);
    case 15: {
      const std::uint32_t product =
          static_cast<std::uint32_t>(random.multiplier) * static_cast<std::uint32_t>(random.state);
      const auto next = static_cast<std::int32_t>(product + static_cast<std::uint32_t>(random.increment));
      random.state = next % 32767;
      if (a == 0) return {};
      if (a == -1) return "0";
      return std::to_string(static_cast<std::int64_t>(next) % a);
    }
    default: return {};
  }
}

ParsedParts ParseText(std::string_view text, std::string_view delimiter, int mode, bool trim, bool ignore_case) {
  const std::string search_text = ignore_case ? pt::AnsiLowerCase(text) : std::string(text);
  const std::string search_for = ignore_case ? pt::AnsiLowerCase(delimiter) : std::string(delimiter);
  const auto length = static_cast<std::int64_t>(text.size());
  std::int64_t pos = 0, len = 1, skip = 1;
  switch (mode) {
    case 0:
      len = static_cast<std::int64_t>(search_for.size());
      pos = PosFrom(search_for, search_text, 1);
      if (pos == 0) pos = length + 1;
      break;
    case 1:
      len = static_cast<std::int64_t>(search_for.size());
      for (std::int64_t start = length; start >= 1 && pos == 0; --start) pos = PosFrom(search_for, search_text, start);
      if (pos == 0) {
        pos = 1;
        len = 0;
      }
      break;
    case 2: {
      const auto count = pt::TryStrToInt(delimiter);
      if (!count) break;
      skip = 0;
      pos = *count;
      if (*count == 0) {
        pos = 1;
        skip = 1;
        len = -1;
      }
      break;
    }
    case 3: {
      const auto count = pt::TryStrToInt(delimiter);
      if (!count) break;
      skip = 0;
      pos = length - *count;
      break;
    }
    default: break;
  }
  ParsedParts parts;
  if (pos == 0) return parts;
  parts.left = Copy(text, 1, pos - skip);
  parts.right = Copy(text, pos + len, length);
  if (trim) {
    parts.left = pt::Trim(parts.left);
    parts.right = pt::Trim(parts.right);
  }
  return parts;
}

std::string ReplaceText(std::string_view value, std::string_view find, std::string_view replacement,
                        bool ignore_case, bool all) {
  if (find.empty() || find.size() > value.size()) return std::string(value);
  return pt::StringReplace(value, find, replacement, all,
                           ignore_case ? pt::CaseMode::IgnoreAnsi : pt::CaseMode::Exact);
}

std::string ExtractPathPart(std::string_view path, int code) {
  const std::string name = ExtractFileName(path);
  switch (code) {
    case 0: return name;
    case 1: {
      const auto dot = name.rfind('.');
      return dot == std::string::npos ? name : name.substr(0, dot);
    }
    case 2: {
      const auto dot = name.rfind('.');
      return dot == std::string::npos ? std::string() : name.substr(dot + 1);
    }
    case 3: return ExtractFilePath(path);
    case 4: {
      const std::string folder = ExtractFilePath(path);
      return folder.empty() ? folder : ExtractFilePath(ExcludeBackslash(folder));
    }
    case 5: return DriveRootOf(path);
    case 6: return pt::StringReplace(path, "\\\\", "\\", true);
    default: return std::string(path);
  }
}

std::string ExpandLongPath(std::string_view input) {
  std::string path(input);
  if (!path.empty() && path.back() == '\\') path.pop_back();
  const auto cut = path.find_last_of("\\:");
  const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  if (folder == path) return path;
  // A drive or share root is kept as written; every folder below it is looked up in turn.
  std::string parent = folder;
  if (!folder.empty() && DriveRootOf(path) != folder && folder != "\\") parent = IncludeBackslash(ExpandLongPath(folder));
  pm::FindData data;
  const pm::FindHandle handle = pm::FindFirstFile(path, &data);
  if (handle == pm::kInvalidHandleValue) return parent + path.substr(cut == std::string::npos ? 0 : cut + 1);
  pm::FindClose(handle);
  return parent + data.fileName;
}

std::string FileVersionText(std::string_view file) {
  const auto entry = pm::resolveForAccess(file, pm::security::kFileGenericRead);
  if (!entry) return "0.0.0.0";
  const auto info = pm::readFileVersionInfo(entry->host);
  if (!info || !info->readable) return "0.0.0.0";
  return std::to_string(info->fileVersionMS >> 16) + "." + std::to_string(info->fileVersionMS & 0xFFFF) + "." +
         std::to_string(info->fileVersionLS >> 16) + "." + std::to_string(info->fileVersionLS & 0xFFFF);
}

void RegisterVariableStatements(StatementRegistry& registry) {
  auto family = std::make_shared<FamilyState>();
  registry.Register("Set Variable", [family](ScriptRun& run, const Statement& s) { SetVariable(*family, run, s); });
  registry.Register("Localization Variable", LocalizationVariable);
  registry.Register("Get Environment", GetEnvironment);
  registry.Register("Get Temporary File", GetTemporaryFile);
  registry.Register("Get File Version", GetFileVersion);
  registry.Register("Does File/Folder Exist", DoesFileFolderExist);
  registry.Register("Convert Path", ConvertPath);
  registry.Register("Convert Case", ConvertCase);
  registry.Register("Replace String", ReplaceString);
  registry.Register("Extract Path", ExtractPath);
  registry.Register("Parse String", ParseString);
  registry.Register("Mathematics", [family](ScriptRun& run, const Statement& s) { Mathematics(*family, run, s); });
  registry.Register("Evaluate Expression", EvaluateExpressionStatement);
}

}  // namespace engine

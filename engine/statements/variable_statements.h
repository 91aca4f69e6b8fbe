// The variable and text statements: Set Variable, Localization Variable, Get Environment, Get Temporary File,
// Get File Version, Does File/Folder Exist, Convert Path, Convert Case, Replace String, Extract Path, Parse
// String, Mathematics and Evaluate Expression (Comment and Ignore are core statements). The computations are
// exposed for their tests; the handlers are registered by RegisterVariableStatements (statement_handlers.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/system/platform_mode.h"  // FsRedirectionScope

namespace engine {

class EngineContext;
struct ScriptRun;
struct Statement;

// A statement's result: a result variable that does not exist is first created empty under its upper-cased
// name, then the value is written with UpdateScriptVariable; both with `reason`. Nothing for an empty name.
void StoreResult(std::string_view name, std::string_view value, std::string_view reason);

// A statement's whole number in its strict decimal form: an optional "+" or "-", then digits only, within int;
// nothing for any other text (empty, blanks, anything after the digits).
std::optional<int> StrictInt(std::string_view text);

// A translatable parameter as written, or its translation number `t` while a language is chosen (LANGUAGE set).
std::string LocalizedParameter(ScriptRun& run, const Statement& statement, std::string_view raw, std::size_t t);

// The small random-number generator of Mathematics 13 to 15 (all 0 at start).
struct RandomGenerator {
  std::int32_t multiplier = 0, increment = 0, state = 0;
};

// "Mathematics": operation `code` (text, not expanded) on the expanded operands. Empty on any fault (an
// operand or the code not a whole number, division or modulo by 0, an unknown code). Shift counts outside 0 to
// 63 shift every bit out (0).
std::string ComputeMathematics(std::string_view a, std::string_view b, std::string_view code,
                               RandomGenerator& random);

// "Parse String": splits `text` by `delimiter` according to `mode` (0 first occurrence, 1 last, 2 count from
// the left, 3 count from the right); `trim` strips codes 0 to 32 at both ends, `ignore_case` matches ignoring
// case. A delimiter that is no whole number in modes 2 and 3, or another mode, gives two empty parts.
struct ParsedParts {
  std::string left, right;
};
ParsedParts ParseText(std::string_view text, std::string_view delimiter, int mode, bool trim, bool ignore_case);

// "Replace String" on a value whose line breaks are already "$NEWLINE$" tokens: the first (or every) occurrence,
// scanning left to right without overlap. An empty find text, or one longer than the value, changes nothing.
std::string ReplaceText(std::string_view value, std::string_view find, std::string_view replacement,
                        bool ignore_case, bool all);

// "Extract Path": part `code` (0 name, 1 name without extension, 2 extension, 3 folder, 4 parent folder, 5 drive,
// 6 doubled backslashes collapsed, other: unchanged) of an expanded path.
std::string ExtractPathPart(std::string_view path, int code);

// The long form of a path, rebuilt component by component from the names on disk; components that are not
// found stay as written.
std::string ExpandLongPath(std::string_view path);

// "Get File Version": "major.minor.release.build" of a file's version resource, "0.0.0.0" without one.
std::string FileVersionText(std::string_view file);

}  // namespace engine

#include "setup/compiled_script.h"

#include <algorithm>
#include <unordered_set>

#include "platform/text/number_text.h"
#include "setup/appended_data.h"

namespace setup {
namespace {

constexpr std::string_view kEndOfList = "$";
constexpr std::string_view kWildDollar = "$WILD_DOLLAR$";
constexpr std::string_view kDollar = "$DOLLAR$";

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Reads the payload line by line; every read names the group it serves, so errors say where the data broke.
class LineReader {
 public:
  explicit LineReader(std::string_view data) : data_(data) {}

  std::string Line(int group, const char* what) {
    if (pos_ >= data_.size()) {
      throw ScriptFormatError("compiled setup script is truncated: group " + std::to_string(group) + " (" + what +
                              ") is missing");
    }
    std::size_t end = data_.find('\n', pos_);
    std::size_t next = end == std::string_view::npos ? data_.size() : end + 1;
    if (end == std::string_view::npos) end = data_.size();
    if (end > pos_ && data_[end - 1] == '\r') --end;
    std::string line(data_.substr(pos_, end - pos_));
    pos_ = next;
    ++line_number_;
    return line;
  }

  std::vector<std::string> List(int group, const char* what) {
    std::vector<std::string> lines;
    const std::size_t first_line = line_number_ + 1;
    for (;;) {
      if (pos_ >= data_.size()) {
        throw ScriptFormatError("compiled setup script is truncated: the list of group " + std::to_string(group) +
                                " (" + what + "), begun at line " + std::to_string(first_line) +
                                ", has no closing \"$\" line");
      }
      std::string line = Line(group, what);
      if (line == kEndOfList) return lines;
      lines.push_back(std::move(line));
    }
  }

  // A decimal number: leading blanks skipped, the rest of the line after the number skipped.
  std::int64_t Number(int group, const char* what) {
    const std::string line = Line(group, what);
    const std::size_t start = std::min(line.find_first_not_of(" \t"), line.size());
    const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
    const auto value = platform::text::TryStrToInt64(std::string_view(line).substr(start, end - start));
    if (!value) {
      throw ScriptFormatError("compiled setup script is malformed: line " + std::to_string(line_number_) +
                              " of group " + std::to_string(group) + " (" + what + ") is not a number: \"" + line +
                              "\"");
    }
    return *value;
  }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
  std::size_t line_number_ = 0;
};

// Replaces every whole line equal to `token` (any case) by "$".

class LineWriter {
 public:
  void Line(std::string_view text, int group) {
    if (text.find_first_of("\r\n") != std::string_view::npos) {
      throw ScriptFormatError("group " + std::to_string(group) + ": a value holds a line break: \"" +
                              std::string(text) + "\"");
    }
    out_.append(text).append("\r\n");
  }
  void List(const std::vector<std::string>& lines, int group) {
    for (const std::string& line : lines) {
      if (line == kEndOfList) {
        throw ScriptFormatError("group " + std::to_string(group) + ": a list cannot hold a lone \"$\" line");
      }
      Line(line, group);
    }
    out_.append("$\r\n");
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// The payload's reading: each group operation takes the destination field.
class ReadGroups {
 public:
  explicit ReadGroups(std::string_view payload) : in_(payload) {}
  void List(std::vector<std::string>& v, int g, const char* what) { v = in_.List(g, what); }
  void List(engine::HashedStringList& v, int g, const char* what) { v = engine::HashedStringList(in_.List(g, what)); }
  // The lines that stand for a lone "$" ("$WILD_DOLLAR$" and "$DOLLAR$", whole line, any case) become "$" again,
  // in one pass over the store.
  void ParameterStore(engine::HashedStringList& v, int g, const char* what) {
    std::vector<std::string> lines = in_.List(g, what);
    for (std::string& line : lines)
      if (SameAscii(line, kWildDollar) || SameAscii(line, kDollar)) line = kEndOfList;
    v = engine::HashedStringList(std::move(lines));
  }
  void Line(std::string& v, int g, const char* what) { v = in_.Line(g, what); }
  void Flag(bool& v, int g, const char* what) { v = in_.Line(g, what) == "TRUE"; }
  template <class Int>
  void Number(Int& v, int g, const char* what) {
    v = static_cast<Int>(in_.Number(g, what));
  }

 private:
  LineReader in_;
};

// The payload's writing, operation for operation the inverse of ReadGroups.
class WriteGroups {
 public:
  void List(const std::vector<std::string>& v, int g, const char*) { out_.List(v, g); }
  void List(const engine::HashedStringList& v, int g, const char*) { out_.List(v.lines(), g); }
  void ParameterStore(const engine::HashedStringList& v, int g, const char*) {
    std::vector<std::string> store;
    store.reserve(v.size());
    for (const std::string& line : v.lines()) {
      if (SameAscii(line, kWildDollar) || SameAscii(line, kDollar)) {
        throw ScriptFormatError("group 3: the parameter \"" + line + "\" would read back as \"$\"");
      }
      store.push_back(line == kEndOfList ? std::string(kWildDollar) : line);
    }
    out_.List(store, g);
  }
  void Line(const std::string& v, int g, const char*) { out_.Line(v, g); }
  void Flag(bool v, int g, const char*) { out_.Line(v ? "TRUE" : "FALSE", g); }
  template <class Int>
  void Number(Int v, int g, const char*) {
    out_.Line(std::to_string(v), g);
  }
  std::string Take() { return out_.Take(); }

 private:
  LineWriter out_;
};

// The 27 groups in their fixed order, for reading (Script = CompiledScript) and writing (const CompiledScript).
template <class Io, class Script>
void Groups(Io& io, Script& s) {
  io.List(s.commands, 1, "command names");
  io.List(s.keys, 2, "statement keys");
  io.ParameterStore(s.parameters, 3, "parameter store");
  io.List(s.comment_flags, 4, "comment flags");
  io.Line(s.product_code, 5, "product code");
  io.Line(s.title, 6, "title");
  io.List(s.plugin_commands, 7, "plug-in commands");
  io.Line(s.publisher, 8, "publisher");
  io.Line(s.contact, 9, "contact");
  io.Line(s.support_url, 10, "support address");
  io.Line(s.update_url, 11, "update address");
  io.Line(s.comments, 12, "comments");
  io.Line(s.display_version, 13, "display version");
  io.List(s.web_media, 14, "web media passwords");
  io.List(s.folders, 15, "folder prefixes");
  io.Number(s.media_layout, 16, "media layout code");
  io.List(s.component_sizes, 17, "components");
  io.Line(s.revision_code, 18, "revision code");
  io.List(s.media_files, 19, "media files");
  io.Flag(s.language_choice, 20, "language choice");
  io.Line(s.build_language, 21, "build language");
  io.List(s.command_headers, 22, "command headers");
  io.List(s.compiler_variables, 23, "compiler variables");
  io.Number(s.code_page, 24, "code page");
  io.List(s.source_references, 25, "source references");
  io.Number(s.total_install_size, 26, "total install size");
  io.List(s.file_table, 27, "file table");
}

}  // namespace

namespace {

// The lists of one entry per statement must have one for each command, and every statement a key of its own:
// otherwise a statement would run with another one's parameters, flag or folder.
void CheckStatementLists(const CompiledScript& s) {
  const std::size_t statements = s.commands.size();
  const auto same = [&](std::size_t size, int group, const char* what) {
    if (size != statements)
      throw ScriptFormatError("compiled setup script is malformed: group " + std::to_string(group) + " (" + what +
                              ") holds " + std::to_string(size) + " entries for " + std::to_string(statements) +
                              " statements");
  };
  same(s.keys.size(), 2, "statement keys");
  same(s.comment_flags.size(), 4, "comment flags");
  same(s.folders.size(), 15, "folder prefixes");
  same(s.source_references.size(), 25, "source references");
  std::unordered_set<std::string> seen;
  for (std::size_t i = 0; i < statements; ++i) {
    const std::string& key = s.keys.lines()[i];
    std::string upper = key;
    for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    if (key.empty() || !seen.insert(upper).second)
      throw ScriptFormatError("compiled setup script is malformed: statement " + std::to_string(i + 1) + " (" +
                              s.commands.lines()[i] + ") has " + (key.empty() ? "no key" : "the key of another"));
  }
}

}  // namespace

CompiledScript ParseCompiledScript(std::string_view payload) {
  CompiledScript script;
  ReadGroups in(payload);
  Groups(in, script);
  CheckStatementLists(script);
  return script;
}

std::string WriteCompiledScript(const CompiledScript& script) {
  WriteGroups out;
  Groups(out, script);
  return out.Take();
}

std::optional<CompiledScript> LoadSetupScript(const std::string& program) {
  const auto payload = ReadAppendedData(program);
  if (!payload) return std::nullopt;
  return ParseCompiledScript(*payload);
}

}  // namespace setup

#include "dataobjects/sql_catalog.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>

#include "platform/com/error.h"

namespace dataobjects {
namespace {

using platform::com::ComError;
using platform::db::DataTypeEnum;
using platform::db::Value;
using platform::xml::Node;
using platform::xml::NodeType;

constexpr std::string_view kSQLite = "SQLite";
constexpr std::string_view kSource = "SQLCatalogComponent";

[[noreturn]] void formatError(std::string_view command, const std::string& what) {
  throw ComError(kCatalogFormatError, std::string(kSource),
                 "SQL catalog command '" + std::string(command) + "': " + what);
}

std::string attr(const Node& e, std::string_view name) { return e.getAttribute(name).value_or(""); }

DataTypeEnum parseType(std::string_view command, const std::string& text) {
  using namespace platform::db;
  static const DataTypeEnum all[] = {adSmallInt, adInteger, adSingle, adDouble, adCurrency, adDate, adBSTR,
                                     adBoolean, adVariant, adDecimal, adTinyInt, adUnsignedTinyInt, adBigInt,
                                     adGUID, adBinary, adChar, adWChar, adNumeric, adDBDate, adDBTime,
                                     adDBTimeStamp, adVarChar, adLongVarChar, adVarWChar, adLongVarWChar,
                                     adVarBinary, adLongVarBinary};
  if (text.empty()) return adVarWChar;
  for (DataTypeEnum t : all)
    if (dataTypeName(t) == text || std::to_string(static_cast<int>(t)) == text) return t;
  formatError(command, "unknown parameter type '" + text + "'");
}

int parseDirection(std::string_view command, const std::string& text) {
  static const std::map<std::string, int, std::less<>> names = {
      {"", 1}, {"Input", 1}, {"Output", 2}, {"InputOutput", 3}, {"ReturnValue", 4},
      {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}};
  auto it = names.find(text);
  if (it == names.end()) formatError(command, "unknown parameter direction '" + text + "'");
  return it->second;
}

int64_t parseSize(std::string_view command, const std::string& text) {
  if (text.empty()) return 0;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < 0)
    formatError(command, "parameter size '" + text + "' is not a whole number");
  return v;
}

// The database name a path implies: its last step without "@".
std::string bindFromPath(const std::string& path) {
  std::string last = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  if (!last.empty() && last.front() == '@') last.erase(0, 1);
  return last;
}

std::string childText(const Node& e) {
  std::string out;
  for (Node c = e.firstChild(); c; c = c.nextSibling())
    if (c.nodeType() == NodeType::Text || c.nodeType() == NodeType::CData) out += c.nodeValue().value_or("");
  return out;
}

bool truthy(const std::string& text) { return text == "true" || text == "True" || text == "1"; }

// Statement-list procedures, registered once per distinct definition.
void registerProcedure(const CatalogCommand& command) {
  static std::mutex mutex;
  static std::map<std::string, std::string> registered;  // name -> signature
  std::string signature;
  for (const auto& p : command.parameters)
    signature += p.bind + '\x1f' + std::to_string(p.type) + '\x1f' + std::to_string(p.direction) + '\x1f' +
                 std::to_string(p.size) + '\x1f' + (p.defaultValue.isNull() ? "\x01" : p.defaultValue.toText()) + '\x1e';
  for (const auto& s : command.statements) signature += (s.resultSet ? "R" : "N") + s.sql + '\x1e';
  std::string key = platform::db::ProcedureRegistry::normaliseName(command.text);
  std::lock_guard lock(mutex);
  auto it = registered.find(key);
  if (it != registered.end() && it->second == signature) return;
  platform::db::Procedure procedure;
  procedure.name = command.text;
  for (const auto& p : command.parameters) {
    if (p.direction == platform::db::adParamReturnValue) continue;
    procedure.parameters.push_back({p.bind, p.type, static_cast<platform::db::ParameterDirectionEnum>(p.direction),
                                    p.size, p.defaultValue});
  }
  procedure.statements = command.statements;
  platform::db::ProcedureRegistry::shared().define(std::move(procedure));
  registered[key] = std::move(signature);
}

std::shared_ptr<CatalogCommand> parseCommand(const Node& e, const std::string& dialect) {
  auto c = std::make_shared<CatalogCommand>();
  c->name = attr(e, "Name");
  c->dialect = dialect;
  std::string type = attr(e, "Type");
  if (type.empty() || type == "Text") {
    c->type = platform::db::adCmdText;
  } else if (type == "StoredProc") {
    c->type = platform::db::adCmdStoredProc;
    c->text = attr(e, "Procedure");
    if (c->text.empty()) c->text = "usp_" + c->name;
  } else {
    formatError(c->name, "unknown command type '" + type + "'");
  }
  for (Node n = e.firstChild(); n; n = n.nextSibling()) {
    if (n.nodeType() != NodeType::Element) continue;
    std::string tag = n.nodeName();
    if (tag == "Parameter") {
      CatalogParameter p;
      p.path = attr(n, "Path");
      p.bind = attr(n, "Bind");
      if (p.bind.empty()) p.bind = bindFromPath(p.path);
      if (p.bind.empty()) formatError(c->name, "a parameter has neither Bind nor Path");
      p.type = parseType(c->name, attr(n, "Type"));
      p.direction = parseDirection(c->name, attr(n, "Direction"));
      p.size = parseSize(c->name, attr(n, "Size"));
      if (auto d = n.getAttribute("Default")) p.defaultValue = platform::db::coerce(Value(*d), p.type);
      c->parameters.push_back(std::move(p));
    } else if (tag == "Text") {
      if (c->type != platform::db::adCmdText) formatError(c->name, "a stored procedure has no Text");
      c->text = childText(n);
    } else if (tag == "Statement") {
      if (c->type != platform::db::adCmdStoredProc || dialect != kSQLite)
        formatError(c->name, "statements belong to stored procedures of the SQLite dialect");
      c->statements.push_back({childText(n), !n.getAttribute("ResultSet") || truthy(attr(n, "ResultSet"))});
    } else {
      formatError(c->name, "unknown element '" + tag + "'");
    }
  }
  if (auto names = e.getAttribute("SkipWhenEmpty")) {
    for (size_t at = 0; at < names->size();) {
      const size_t end = std::min(names->find(' ', at), names->size());
      const std::string name = names->substr(at, end - at);
      at = end + 1;
      if (name.empty()) continue;
      size_t i = 0;
      while (i < c->parameters.size() && c->parameters[i].bind != name) ++i;
      if (i == c->parameters.size() || (c->parameters[i].direction != platform::db::adParamInput &&
                                        c->parameters[i].direction != platform::db::adParamInputOutput))
        formatError(c->name, "SkipWhenEmpty names '" + name + "', which is no input parameter");
      c->skipWhenEmpty.push_back(i);
    }
    if (c->skipWhenEmpty.empty()) formatError(c->name, "SkipWhenEmpty names no parameter");
  }
  if (c->type == platform::db::adCmdText && c->text.empty()) formatError(c->name, "no SQL text");
  if (c->type == platform::db::adCmdStoredProc && dialect == kSQLite && c->statements.empty())
    formatError(c->name, "a SQLite procedure needs at least one statement");
  if (!c->statements.empty()) registerProcedure(*c);
  return c;
}

void copyOutputs(CatalogCommand& command, platform::db::Command& cmd) {
  auto& params = cmd.GetParameters();
  for (size_t i = 0; i < command.parameters.size(); ++i) {
    CatalogParameter& p = command.parameters[i];
    if (p.direction == platform::db::adParamInput) continue;
    p.value = params.Item(static_cast<int>(i)).Value;
  }
}

// Whether each input of which the command needs one to hold a value holds nothing: null, or empty text where
// the parameter's type keeps text as it is (a value of any other type converts to something, or fails to).
bool nothingToRun(const CatalogCommand& command, platform::db::Command& cmd) {
  if (command.skipWhenEmpty.empty()) return false;
  auto& params = cmd.GetParameters();
  for (size_t i : command.skipWhenEmpty) {
    const Value& v = params.Item(static_cast<int>(i)).Value;
    if (v.isNull()) continue;
    if (!platform::db::isTextType(command.parameters[i].type)) return false;
    const std::string* text = v.text();
    if (text ? !text->empty() : !v.toText().empty()) return false;
  }
  return true;
}

}  // namespace

void CatalogObject::LoadCatalog(const Node& catalog) { catalog_ = catalog; }

std::string CatalogObject::Dialect() const {
  return catalog_ ? catalog_.getAttribute("Dialect").value_or(std::string(kSQLite)) : std::string(kSQLite);
}

std::shared_ptr<CatalogCommand> CatalogObject::Command(std::string_view name) const {
  Node e = catalog_ ? catalog_.selectSingleNode("Command[@Name=" + platform::xml::xpathLiteral(name) + "]") : Node();
  if (!e)
    throw ComError(kCatalogUnknownCommand, std::string(kSource),
                   "The SQL catalog has no command named '" + std::string(name) + "'.");
  if (auto version = catalog_.getAttribute("Version"); version && *version != "1")
    formatError(name, "the catalog's format version " + *version + " is not known (1 is)");
  return parseCommand(e, Dialect());
}

CatalogExecutor& CatalogExecutor::ForThread() {
  thread_local CatalogExecutor executor;
  return executor;
}

Value BindText(std::optional<std::string_view> text, const CatalogParameter& parameter) {
  if (!text || (text->empty() && !platform::db::isTextType(parameter.type))) return Value();
  return Value(std::string(*text));
}

Value BindValue(const Node& node, const CatalogParameter& parameter) {
  if (!node || parameter.path.empty()) return Value();
  if (std::optional<std::string> attribute; node.selectPlainAttribute(parameter.path, attribute))
    return BindText(attribute, parameter);
  Node found = node.selectSingleNode(parameter.path);
  if (!found) return Value();
  std::string text;
  if (found.nodeType() == NodeType::Element) {
    for (Node c = found.firstChild(); c; c = c.nextSibling())
      if (c.nodeType() == NodeType::Text || c.nodeType() == NodeType::CData) {
        text = c.nodeValue().value_or("");
        break;
      }
  } else {
    text = found.nodeValue().value_or("");
  }
  if (text.empty() && !platform::db::isTextType(parameter.type)) return Value();
  return Value(std::move(text));
}

std::shared_ptr<platform::db::Command> CatalogExecutor::CreateCommand(
    const CatalogCommand& command, const std::shared_ptr<platform::db::Connection>& connection) {
  if (!connection) throw ComError(platform::com::vb::kObjectNotSet);
  const bool sqliteCatalog = command.dialect == kSQLite;
  const bool sqliteConnection = connection->Provider() == kSQLite;
  if (sqliteCatalog != sqliteConnection)
    throw ComError(kCatalogDialectMismatch, std::string(kSource),
                   "The SQL catalog is written for " + command.dialect + " but the connection uses the " +
                       connection->Provider() + " provider.");
  auto cmd = std::make_shared<platform::db::Command>(connection, command.text, command.type);
  for (const auto& p : command.parameters)
    cmd->GetParameters().Append(cmd->CreateParameter(
        p.bind, p.type, static_cast<platform::db::ParameterDirectionEnum>(p.direction), p.size, Value()));
  return cmd;
}

void CatalogExecutor::bindValues(const CatalogCommand& command, platform::db::Command& cmd, const Node& node) {
  auto& params = cmd.GetParameters();
  for (size_t i = 0; i < command.parameters.size(); ++i) {
    const CatalogParameter& p = command.parameters[i];
    const bool input = p.direction == platform::db::adParamInput || p.direction == platform::db::adParamInputOutput;
    params.Item(static_cast<int>(i)).Value = input ? BindValue(node, p) : Value();
  }
}

std::shared_ptr<platform::db::Command> CatalogExecutor::bind(CatalogCommand& command,
                                                             const std::shared_ptr<platform::db::Connection>& connection,
                                                             const Node& node) {
  auto cmd = CreateCommand(command, connection);
  bindValues(command, *cmd, node);
  return cmd;
}

void CatalogExecutor::Execute(CatalogCommand& command, const std::shared_ptr<platform::db::Connection>& connection,
                              const Node& node) {
  auto cmd = bind(command, connection, node);
  Execute(command, *cmd, node);
}

void CatalogExecutor::Execute(CatalogCommand& command, platform::db::Command& cmd, const Node& node) {
  bindValues(command, cmd, node);
  run(command, cmd);
}

void CatalogExecutor::Execute(CatalogCommand& command, platform::db::Command& cmd,
                              const std::vector<std::optional<std::string_view>>& texts) {
  setTexts(command, cmd, texts);
  run(command, cmd);
}

bool CatalogExecutor::Queue(CatalogCommand& command, platform::db::Command& cmd,
                            const std::vector<std::optional<std::string_view>>& texts) {
  // The texts as BindText reads them (nothing, or empty text for a type that is not text, is null), handed to
  // the command without passing through its parameters.
  inputs_.resize(command.parameters.size());
  for (size_t i = 0; i < command.parameters.size(); ++i) {
    const CatalogParameter& p = command.parameters[i];
    const bool input = p.direction == platform::db::adParamInput || p.direction == platform::db::adParamInputOutput;
    inputs_[i] = !input || !texts[i] || (texts[i]->empty() && !platform::db::isTextType(p.type))
                     ? std::nullopt
                     : texts[i];
  }
  // As nothingToRun judges values: each of them null, or empty text.
  if (!command.skipWhenEmpty.empty() &&
      std::all_of(command.skipWhenEmpty.begin(), command.skipWhenEmpty.end(),
                  [&](size_t i) { return !inputs_[i] || inputs_[i]->empty(); }))
    return false;
  cmd.QueueTexts(inputs_);
  return true;
}

void CatalogExecutor::setTexts(const CatalogCommand& command, platform::db::Command& cmd,
                               const std::vector<std::optional<std::string_view>>& texts) {
  auto& params = cmd.GetParameters();
  for (size_t i = 0; i < command.parameters.size(); ++i) {
    const CatalogParameter& p = command.parameters[i];
    Value& value = params.Item(static_cast<int>(i)).Value;
    const bool input = p.direction == platform::db::adParamInput || p.direction == platform::db::adParamInputOutput;
    // As BindText: nothing, or empty text for a type that is not text, is null. A text goes into the room of
    // the one the parameter held for the last node.
    if (!input || !texts[i] || (texts[i]->empty() && !platform::db::isTextType(p.type))) value = Value();
    else value.assignText(*texts[i]);
  }
}

void CatalogExecutor::run(CatalogCommand& command, platform::db::Command& cmd) {
  if (!nothingToRun(command, cmd)) {
    int64_t affected = 0;
    cmd.Execute(&affected, platform::db::adExecuteNoRecords);
  }
  copyOutputs(command, cmd);
}

void CatalogExecutor::OpenRecordset(CatalogCommand& command, platform::db::Recordset& recordset,
                                    const std::shared_ptr<platform::db::Connection>& connection, const Node& node) {
  auto cmd = bind(command, connection, node);
  recordset.Open(*cmd);
  copyOutputs(command, *cmd);
}

}  // namespace dataobjects

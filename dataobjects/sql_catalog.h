// The SQL catalog component: named commands of the SQL catalog document turned into database commands, with
// their parameters bound from request XML. The format below the SQLCatalog element is ours (sql/README.md):
//
//   <SQLCatalog Dialect="SQLite">
//     <Command Name="NonMOSQSEL" Type="Text">
//       <Parameter Path="@UPC" Bind="UPC" Type="adVarChar" Size="8"/>
//       <Text>select ... where (:UPC is null or UPC = :UPC)</Text>
//     </Command>
//     <Command Name="ImportBatchesINS" Type="StoredProc" Procedure="usp_ImportBatchesINS">
//       <Parameter Path="@ImportBatchID" Bind="ImportBatchID" Type="adInteger" Direction="Output"/>
//       <Statement>insert into ...</Statement>
//       <Statement>select last_insert_rowid() as ImportBatchID</Statement>
//     </Command>
//   </SQLCatalog>
//
// A CatalogObject is made per request and answers Command(name); a CatalogExecutor (one per thread) creates and
// runs the database commands. Request values reach the database only as bound parameter values.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/procedure_registry.h"
#include "platform/xml/dom.h"

namespace dataobjects {

// Error numbers of the component (application-defined range).
inline constexpr int32_t kCatalogFormatError = static_cast<int32_t>(0x80040201);
inline constexpr int32_t kCatalogUnknownCommand = static_cast<int32_t>(0x80040202);
inline constexpr int32_t kCatalogDialectMismatch = static_cast<int32_t>(0x80040203);

class CatalogParameter {
 public:
  // ADO direction: 1 input, 2 output, 3 input/output, 4 return value.
  int Direction() const { return direction; }
  // The path expression under the parameter node that the value is read from (and output written to).
  const std::string& Name() const { return path; }
  // After Execute: the value the database returned.
  const platform::db::Value& Value() const { return value; }

  std::string path;
  std::string bind;  // the database-side parameter name
  platform::db::DataTypeEnum type = platform::db::adVarWChar;
  int direction = platform::db::adParamInput;
  int64_t size = 0;
  platform::db::Value defaultValue;  // used by the statement-list procedures for a missing or null input
  platform::db::Value value;
};

class CatalogCommand {
 public:
  const std::string& Name() const { return name; }
  std::vector<CatalogParameter>& Parameters() { return parameters; }
  const std::vector<CatalogParameter>& Parameters() const { return parameters; }

  std::string name;
  std::string dialect;  // of the catalog it came from
  platform::db::CommandTypeEnum type = platform::db::adCmdText;
  std::string text;  // SQL text, or the procedure's name for stored procedures
  std::vector<platform::db::ProcedureStatement> statements;  // a statement-list procedure (SQLite dialect)
  std::vector<CatalogParameter> parameters;
  // Inputs (indexes into parameters) of which at least one must hold a value: for a node where each is null or
  // empty text the command does not run.
  std::vector<size_t> skipWhenEmpty;
};

class CatalogObject {
 public:
  // Keeps the SQLCatalog element (an empty node leaves the catalog empty). The document is only read.
  void LoadCatalog(const platform::xml::Node& catalog);
  // The named command, parsed afresh (name compared exactly). Raises kCatalogUnknownCommand for a name the
  // catalog does not define and kCatalogFormatError for a command it cannot read. Statement-list procedures
  // are registered with the SQLite provider here.
  std::shared_ptr<CatalogCommand> Command(std::string_view name) const;
  // The dialect the catalog declares ("SQLite", "PostgreSQL", "SQLServer").
  std::string Dialect() const;

 private:
  platform::xml::Node catalog_;
};

class CatalogExecutor {
 public:
  // The calling thread's executor, made at its first use.
  static CatalogExecutor& ForThread();

  // A database command on the connection whose parameters exist in catalog order (by ordinal from 0), values
  // unset.
  std::shared_ptr<platform::db::Command> CreateCommand(const CatalogCommand& command,
                                                       const std::shared_ptr<platform::db::Connection>& connection);
  // Runs the command with input values taken from the node by parameter path (none: every input null) and
  // leaves output, input/output and return values in the command's parameters.
  void Execute(CatalogCommand& command, const std::shared_ptr<platform::db::Connection>& connection,
               const platform::xml::Node& node);
  // Runs a command CreateCommand made for this catalog command once more: its values are set from the node as
  // on a fresh command (outputs empty), so one command serves every node of a request.
  void Execute(CatalogCommand& command, platform::db::Command& cmd, const platform::xml::Node& node);
  // The same with the inputs given as the texts their paths select (by parameter, in catalog order; nullopt:
  // nothing selected), read as BindText reads them; ignored for the other parameters.
  void Execute(CatalogCommand& command, platform::db::Command& cmd,
               const std::vector<std::optional<std::string_view>>& texts);
  // The same, queued on the command (platform::db::Command::QueueTexts) for a command whose parameters are all
  // inputs, whose own values stay as they are; false when the node gives the command nothing to run.
  bool Queue(CatalogCommand& command, platform::db::Command& cmd,
             const std::vector<std::optional<std::string_view>>& texts);
  // Runs the command and opens the recordset on its first result.
  void OpenRecordset(CatalogCommand& command, platform::db::Recordset& recordset,
                     const std::shared_ptr<platform::db::Connection>& connection, const platform::xml::Node& node);

 private:
  static void run(CatalogCommand& command, platform::db::Command& cmd);
  static void setTexts(const CatalogCommand& command, platform::db::Command& cmd,
                       const std::vector<std::optional<std::string_view>>& texts);
  std::vector<std::optional<std::string_view>> inputs_;  // Queue's texts for the command, kept for its room
  static void bindValues(const CatalogCommand& command, platform::db::Command& cmd, const platform::xml::Node& node);
  std::shared_ptr<platform::db::Command> bind(CatalogCommand& command,
                                              const std::shared_ptr<platform::db::Connection>& connection,
                                              const platform::xml::Node& node);
};

// The value of a parameter path under a node, as the executor binds it: the attribute's value, an element's
// first text, or null when the node is none or the path selects nothing. Empty text is null for parameters
// whose type is not text.
platform::db::Value BindValue(const platform::xml::Node& node, const CatalogParameter& parameter);
// A value read for a parameter as BindValue takes it: none is null, and so is empty text for parameters whose
// type is not text.
platform::db::Value BindText(std::optional<std::string_view> text, const CatalogParameter& parameter);

}  // namespace dataobjects

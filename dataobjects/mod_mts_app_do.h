// modMTSAppDO: what a data request of Tessaly_DO needs from its application name (connection string, loaded SQL
// catalog, open connection) and the request procedures that run catalog commands over XML requests: reads that
// return rowset documents, writes that run once per selected node and write output values back.
//
// Every procedure extends the source of an error that leaves it by the error-source chain ("*modMTSAppDO.<name>
// - ", the old source, its separator and the label of the failing step) unless the source already begins with
// "*", and raises it again with its number and description.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataobjects/rowset_xml.h"
#include "dataobjects/sql_catalog.h"
#include "platform/com/object_context.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/xml/dom.h"

namespace dataobjects {

// The library's name: the source of errors raised here without one of their own.
inline constexpr std::string_view kLibraryName = "Tessaly_DO";

namespace modMTSAppDO {

using Context = std::shared_ptr<platform::com::ObjectContext>;
using ConnectionPtr = std::shared_ptr<platform::db::Connection>;

// ---- Application and SQL catalog documents ----

// The stored CNString (unscrambled) when there is one; otherwise the application XML's ConnectionString text
// followed by ";Data Source=<DBServer>;" when a server is set, then ";Integrated Security=SSPI;" when
// DBUseNTAuthentication is TRUE (any case), else "UID=<DBLogin>;PWD=<DBPassword>".
std::string ConnectionString(std::string_view sApplication);

// A new catalog object loaded with the application's catalog (registry value SQLCatalog); the parsed document is
// kept in the application's shared property group "SQLCatalogDoc" while caching is on.
std::shared_ptr<CatalogObject> GetSQLCatalog(std::string_view sApplication);

// An open connection of the application, command time-out 0. With a context, it is opened in that context, so
// it joins the context's COM+ transaction.
ConnectionPtr GetConnection(const Context& oCtx, std::string_view sApplication);

// ---- Command execution over XML requests ----

// A recordset prepared for a read (client cursor, batch-optimistic locking) with the connection it runs on
// (ADO's ActiveConnection).
struct ActiveRecordset {
  std::shared_ptr<platform::db::Recordset> recordset;
  ConnectionPtr connection;
};

// A recordset prepared for a read on a new open connection of the application.
ActiveRecordset GetRecordset(const Context& oCtx, std::string_view sApplication);

// Read: runs the command with parameters from the first node sXPath selects in the parsed request and returns the
// rowset document, or the stylesheet's output when sXSLFileName is not empty.
platform::xml::Document LoadAndOpen(const Context& oCtx, std::string_view sApplication, std::string_view sXML,
                                    std::string_view sSQLName, std::string_view sXPath, std::string_view sXSLFileName);

// The same read, giving LoadAndOpen(...).xml() directly: without a stylesheet the text is written without
// building the document (what the single-query data-object methods return). Errors as LoadAndOpen's.
std::string LoadAndOpenXML(const Context& oCtx, std::string_view sApplication, std::string_view sXML,
                           std::string_view sSQLName, std::string_view sXPath, std::string_view sXSLFileName);

// The same read, handing back the open recordset on its first result.
ActiveRecordset LoadAndOpenRS(const Context& oCtx, std::string_view sApplication, std::string_view sXML,
                              std::string_view sSQLName, std::string_view sXPath);

// Write: runs the command once for every node sXPath selects, in document order, on one connection, and returns
// the request document with ListValue attributes and output values written into the nodes.
platform::xml::Document LoadAndExecuteMultiple(const Context& oCtx, std::string_view sApplication,
                                               std::string_view sXML, std::string_view sSQLName,
                                               std::string_view sXPath);

// The same write, giving LoadAndExecuteMultiple(...).xml() directly. A request the command cannot change (inputs
// only, no list parameters, parameter paths "@name" and "../@name", sXPath "root/row") whose text is already
// as saving writes it is read without building the document. Errors as LoadAndExecuteMultiple's.
std::string LoadAndExecuteMultipleXML(const Context& oCtx, std::string_view sApplication, std::string_view sXML,
                                      std::string_view sSQLName, std::string_view sXPath);

// Sets ListValue on the element each list parameter ("<path>/@ListValue") names: the non-empty texts of its child
// elements joined with ",".
void SetupListValues(const platform::xml::Node& oNode, const CatalogCommand& oCommand);

// Writes the values of output, input/output and return-value parameters into the nodes their paths select.
void SetReturnParameters(const platform::xml::Node& oNode, const std::vector<CatalogParameter>& oParameters);

// The command built from the catalog command on a new open connection, for callers that set parameters by
// ordinal. Votes complete on the current context on success, abort on failure.
std::shared_ptr<platform::db::Command> GetCommand(std::string_view sApplication, std::string_view sSQLName);

// The recordset's current result as a new rowset document.
RSDocument ConvertRSToXML(const platform::db::Recordset& oRS);

// Appends to `out` the text of ConvertRSToXML(oRS)'s rs:data element once moved under an element of another
// document (AppendMovedRowsetData), without making either document; it fails as ConvertRSToXML does.
void AppendRSDataXML(const platform::db::Recordset& oRS, std::string& out);

// ConvertRSToXML(oRS).xml(), written without the document (RowsetText); it fails as ConvertRSToXML does.
std::string ConvertRSToXMLText(const platform::db::Recordset& oRS);

// The recordset's current result transformed by the application's stylesheet into a new document.
platform::xml::Document TransformRSToXML(const platform::db::Recordset& oRS, std::string_view sXSLFileName,
                                         std::string_view sApplication);

}  // namespace modMTSAppDO
}  // namespace dataobjects

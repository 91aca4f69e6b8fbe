// Rowset documents (RSDocument): query results as the XML persistence form of ADO recordsets, the data contract
// between the COM libraries. One writer (platform::db::toRowsetXml, which also serves client-side results of
// the database layer) and one reader; both live behind this header for the data objects and their callers.
//
//   RSDocument doc = SaveRowset(recordset.CurrentResult());     // Recordset.Save into a new DOM document
//   std::string text = doc.xml();                               // what the public methods return
//   platform::db::ResultTable back = ReadRowset(doc);           // columns from the schema, values typed
//
// The text is byte-stable: the same result always gives the same bytes, and ReadRowset then SaveRowset gives
// the document back unchanged.
#pragma once

#include <string_view>

#include "platform/db/recordset.h"
#include "platform/xml/dom.h"

namespace dataobjects {

using RSDocument = platform::xml::Document;

namespace rowset {
// The four namespaces every rowset document declares, with their fixed prefixes.
inline constexpr std::string_view kSchemaNamespace = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";    // s
inline constexpr std::string_view kDataTypeNamespace = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";  // dt
inline constexpr std::string_view kRowsetNamespace = "urn:schemas-microsoft-com:rowset";             // rs
inline constexpr std::string_view kRowNamespace = "#RowsetSchema";                                   // z

// Paths the system's readers use.
inline constexpr std::string_view kRowsPath = "xml/rs:data/z:row";
inline constexpr std::string_view kDataPath = "xml/rs:data";
inline constexpr std::string_view kColumnsPath = "xml/s:Schema/s:ElementType/s:AttributeType";

// The collector document: the four declarations and an empty rs:data, no schema.
inline constexpr std::string_view kBlankRSDocument =
    "<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" "
    "xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\" xmlns:rs=\"urn:schemas-microsoft-com:rowset\" "
    "xmlns:z=\"#RowsetSchema\"><rs:data/></xml>";
}  // namespace rowset

// Saves one result into a new (ordinary, not free-threaded) document: the persist format 1 of Recordset.Save.
RSDocument SaveRowset(const platform::db::ResultTable& result);

// Saves into an existing document, replacing its content.
void SaveRowsetInto(const platform::db::ResultTable& result, const RSDocument& document);

// The text SaveRowset(result).xml() gives, made without building the document: the writer's text in the
// document's serialisation form (RowsetXmlStyle::Document). Falls back to the document when the values are not valid UTF-8
// (so that the same error is raised).
std::string RowsetText(const platform::db::ResultTable& result);

// Appends to `out` the text of the result's rs:data element as it reads once moved out of SaveRowset's
// document under an element of another document that declares nothing: its rows, with xmlns:rs (and xmlns:z
// when it has rows) on the element itself. Made from RowsetText's text, without documents; the same failure for
// text that is not UTF-8.
void AppendMovedRowsetData(std::string& out, const platform::db::ResultTable& result);

// Joins the rows of `more` (a rowset text as RowsetText writes it) to the end of the rs:data element of `into`
// (one too): the text of `into`'s document after the other's rows were moved into its rs:data.
void JoinRowsetRows(std::string& into, std::string_view more);

// Reads a rowset back: from a document, its `xml` element, or a moved `rs:data` element (then without a schema).
// Columns come from the schema's AttributeType list (name, rs:name, type, length, nullability) in order; without
// a schema, from the row attributes in order of first appearance, as text. Values are typed by their column: a
// missing attribute is null. A value that does not read as its column's type raises type mismatch (13) naming
// the column and row.
platform::db::ResultTable ReadRowset(const platform::xml::Node& rowset);

}  // namespace dataobjects

// A result as a rowset document: the XML persistence format of ADO recordsets (Recordset.Save with
// adPersistXML).
//
//   <xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'
//        xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>
//   <s:Schema id='RowsetSchema'>
//     <s:ElementType name='row' content='eltOnly' rs:updatable='true'>
//       <s:AttributeType name='SSN' rs:number='1' rs:nullable='true' rs:writeunknown='true'>
//         <s:datatype dt:type='string' dt:maxLength='9'/>
//       </s:AttributeType>
//       ...
//       <s:extends type='rs:rowbase'/>
//     </s:ElementType>
//   </s:Schema>
//   <rs:data>
//     <z:row SSN='123456789' .../>
//   </rs:data>
//   </xml>
//
// One AttributeType per column in column order, one z:row per row in row order, one attribute per non-null value
// (a null has no attribute). Values are written in the format's text form: dates as YYYY-MM-DDTHH:MM:SS, booleans
// as True/False, binary as hexadecimal digits, decimals as their exact text. A column whose name is not an XML
// name (or repeats an earlier one) is written as c<ordinal> with the real name in rs:name, as ADO writes it.
#pragma once

#include <string>

#include "platform/db/recordset.h"

namespace platform::db {

enum class RowsetXmlStyle {
  // As Recordset.Save writes it: single-quoted attributes, one element a line, every special character of a
  // value escaped (& < > ' ", tab, CR, LF).
  Saved,
  // As a DOM document holding that text serialises it (its xml property): double-quoted attributes, nothing
  // between tags, an empty rs:data as <rs:data/>, in values only & < " and tab, CR, LF escaped, and CR LF at
  // the end. Callers that only want the document's text get it without building the document.
  Document,
};

std::string toRowsetXml(const ResultTable& result, RowsetXmlStyle style = RowsetXmlStyle::Saved);

// The value's text as a rowset attribute carries it (before XML escaping).
std::string rowsetValueText(const Value& value);

}  // namespace platform::db

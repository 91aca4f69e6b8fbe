// The business objects' CSV conversions (the ATRRS import). Input: the CSV text. Promises: ConvertCSVToXML
// makes a document or fails with a ComError, and its XML text parses again; the rows' plain text form, when
// there is one, is XML that reads back as the same document; the spreadsheet text of a rowset document is made
// or refused with a ComError.
#include "businessobjects/mod_xml_conversions.h"
#include "platform/com/error.h"
#include "platform/xml/dom.h"
#include "tools/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace bx = businessobjects::modXML;
  using platform::xml::Document;
  const std::string csv(reinterpret_cast<const char*>(data), size);
  std::optional<Document> document;
  try {
    document = bx::ConvertCSVToXML(csv);
  } catch (const platform::com::ComError&) {
  }
  if (document) {
    Document again = Document::create();
    QEL_FUZZ_CHECK(again.loadXML(document->xml()), "the document's text is no XML: " + document->xml());
  }
  const auto elements = bx::CSVRowsAsXMLElements(bx::ReadCSVRows(csv), false, nullptr);
  if (elements) {
    Document read = Document::create();
    QEL_FUZZ_CHECK(read.loadXML("<xml>" + *elements + "</xml>"), "the rows' text is no XML: " + *elements);
    QEL_FUZZ_CHECK(document.has_value(), "rows with a text form but no document");
    QEL_FUZZ_CHECK(read.xml() == document->xml(), "the rows' text reads as another document");
  }
  // The same text as a rowset document's spreadsheet.
  Document rowset = Document::create();
  if (rowset.loadXML(csv)) {
    try {
      (void)bx::ConvertRSXMLToXLS(rowset);
    } catch (const platform::com::ComError&) {
    }
  }
  return 0;
}

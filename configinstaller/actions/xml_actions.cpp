// APPENDXML and REMOVEXML: merge the elements a query selects in a source file into a target file by key, or
// take the matches out again. The target is written back atomically (platform/xml saves through a temporary
// file and a rename, keeping the file's mode), and only when every step before the save succeeded.
#include <string>

#include "configinstaller/actions/file_helpers.h"
#include "configinstaller/actions/mod_plinth.h"
#include "configinstaller/actions/plinth_error.h"
#include "configinstaller/actions/plinth_text.h"
#include "dataobjects/shared/mod_xml.h"
#include "platform/xml/dom.h"

namespace configinstaller::modPlinth {

namespace {

using platform::xml::Document;
using platform::xml::Node;


// Trimmed, with "{" and "}" as "[" and "]".
std::string Query(std::string_view q) {
  std::string s = TrimSpaces(q);
  for (char& c : s) {
    if (c == '{') c = '[';
    else if (c == '}') c = ']';
  }
  return s;
}

// sToKeyQry with every "@@" replaced by the key. A "@@" between quotes ('@@' or "@@") becomes the key as a
// literal of the query language, so that a key holding a quote matches instead of breaking the query; a bare
// "@@" takes the key as it stands.
std::string KeyQuery(std::string_view pattern, std::string_view key) {
  std::string out;
  for (size_t i = 0; i < pattern.size();) {
    const bool quoted = (pattern[i] == '\'' || pattern[i] == '"') && i + 3 < pattern.size() &&
                        pattern.substr(i + 1, 2) == "@@" && pattern[i + 3] == pattern[i];
    if (quoted) {
      out += platform::xml::xpathLiteral(key);
      i += 4;
    } else if (pattern.substr(i, 2) == "@@") {
      out.append(key);
      i += 2;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

struct Merge {
  Document source, target;
  platform::xml::NodeList elements;
  Node parent;
};

Merge Load(const std::string& fromFile, const std::string& toFile, const std::string& fromQuery,
           const std::string& toQuery) {
  Merge m;
  m.source = dataobjects::modXML::CreateXMLDocFromFile(fromFile);
  m.target = dataobjects::modXML::CreateXMLDocFromFile(toFile);
  m.elements = m.source.selectNodes(fromQuery);
  m.parent = m.target.selectSingleNode(toQuery);
  return m;
}

}  // namespace

void AppendXML(std::string FromFile, std::string ToFile, std::string FromFileQuery, std::string ToFileQry,
               std::string sFromKeyQry, std::string sToKeyQry) {
  int label = 100;
  Procedure("modPlinth.AppendXML", label, [&] {
    FromFile = TrimSpaces(FromFile);
    ToFile = TrimSpaces(ToFile);
    FromFileQuery = Query(FromFileQuery);
    ToFileQry = Query(ToFileQry);
    sFromKeyQry = Query(sFromKeyQry);
    sToKeyQry = Query(sToKeyQry);
    label = 102;
    if (!modFile::FileExists(ToFile)) return;
    label = 104;
    Merge m = Load(FromFile, ToFile, FromFileQuery, ToFileQry);
    label = 106;
    for (const Node& element : m.elements) {
      const std::string key = dataobjects::modXML::GetNodeValue(element, sFromKeyQry);
      label = 108;
      if (!m.parent) throw platform::com::ComError(platform::com::vb::kObjectNotSet);
      if (!m.parent.selectSingleNode(KeyQuery(sToKeyQry, key))) m.parent.appendChild(element.cloneNode(true));
      label = 106;
    }
    label = 110;
    m.target.save(ToFile);
  });
}

void RemoveXML(std::string FromFile, std::string ToFile, std::string FromFileQuery, std::string ToFileQry,
               std::string sFromKeyQry, std::string sToKeyQry) {
  int label = 100;
  Procedure("modPlinth.RemoveXML", label, [&] {
    FromFile = TrimSpaces(FromFile);
    ToFile = TrimSpaces(ToFile);
    FromFileQuery = Query(FromFileQuery);
    ToFileQry = Query(ToFileQry);
    sFromKeyQry = Query(sFromKeyQry);
    sToKeyQry = Query(sToKeyQry);
    label = 102;
    if (!modFile::FileExists(ToFile) || !modFile::FileExists(FromFile)) return;
    label = 104;
    Merge m = Load(FromFile, ToFile, FromFileQuery, ToFileQry);
    label = 106;
    for (const Node& element : m.elements) {
      const std::string key = dataobjects::modXML::GetNodeValue(element, sFromKeyQry);
      label = 108;
      if (!m.parent) throw platform::com::ComError(platform::com::vb::kObjectNotSet);
      Node match = m.parent.selectSingleNode(KeyQuery(sToKeyQry, key));
      if (match) match.parentNode().removeChild(match);
      label = 106;
    }
    label = 110;
    m.target.save(ToFile);
  });
}

}  // namespace configinstaller::modPlinth

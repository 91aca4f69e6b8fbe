// The XML file statements "Get XML File Settings" and "Edit XML File": values read from, and elements and
// attributes changed in, an XML file at once (in both install modes). Elements are addressed by paths written
// like folder paths (configuration\appSettings\add); every level compares tag names exactly.
//
// Both statements swallow every failure: a file that cannot be read or written simply ends the statement.
// An existing file that does not load is never overwritten, and saves replace the file atomically.
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/statements/variable_statements.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/file_system.h"
#include "platform/text/ansi_codepage.h"
#include "platform/text/comma_text.h"
#include "platform/text/number_text.h"
#include "platform/xml/dom.h"

namespace engine {
namespace {

namespace pm = platform::machine;
namespace xml = platform::xml;
using platform::text::AnsiToUtf8;
using platform::text::Utf8ToAnsi;

enum Operation { kUpdate = 1, kAdd = 2, kDeleteElement = 3, kDeleteAttributes = 4 };

std::vector<std::string> SplitElementPath(std::string_view path) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t cut = path.find('\\', start);
    if (cut == std::string_view::npos) cut = path.size();
    if (cut > start) names.emplace_back(path.substr(start, cut - start));
    start = cut + 1;
  }
  return names;
}

bool FileExists(const std::string& path) { return pm::GetFileAttributes(path) != pm::kInvalidFileAttributes; }

bool IsElementNamed(const xml::Node& node, const std::string& name) {
  return node.nodeType() == xml::NodeType::Element && node.nodeName() == name;
}

// A line feed becomes CR LF (a CR LF already there stays one pair).
std::string LineFeedsToCrLf(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// An attribute item of parameter 6: a comma text of name and value, both expanded.
struct AttributeItem {
  std::string name, value;  // UTF-8
};

std::vector<AttributeItem> AttributeItems(std::string_view list) {
  std::vector<AttributeItem> items;
  for (const std::string& item : platform::text::FromCommaText(list)) {
    const auto parts = platform::text::FromCommaText(item);
    items.push_back({AnsiToUtf8(ExpandScriptVariables(parts.empty() ? "" : parts[0])),
                     AnsiToUtf8(ExpandScriptVariables(parts.size() > 1 ? parts[1] : ""))});
  }
  return items;
}

// The node's text (line feeds as CR LF) equals the expanded text exactly, and its attributes are exactly the
// listed ones with the listed values.
bool XmlNodeMatches(const xml::Node& node, std::string_view text, std::string_view attributes) {
  if (LineFeedsToCrLf(Utf8ToAnsi(node.text())) != ExpandScriptVariables(text)) return false;
  const auto items = AttributeItems(attributes);
  if (node.attributes().length() != items.size()) return false;
  for (const auto& item : items) {
    const auto value = node.getAttribute(item.name);
    if (!value || *value != item.value) return false;
  }
  return true;
}

std::string GetXmlFileSettings(ScriptRun& run) {
  std::string result;
  const std::string file = ExpandPathVariables(run.Parameter(2));
  if (!FileExists(file)) return result;
  const xml::Document document = xml::Document::create();
  if (!document.load(AnsiToUtf8(file))) return result;
  const xml::Node root = document.documentElement();
  if (!root) return result;
  const auto names = SplitElementPath(ExpandPathVariables(run.Parameter(3)));
  if (names.empty() || root.nodeName() != AnsiToUtf8(names[0])) return result;
  std::vector<xml::Node> collected;
  if (names.size() == 1) collected.push_back(root);
  xml::Node node = root;
  for (size_t level = 1; level < names.size(); ++level) {
    const std::string name = AnsiToUtf8(names[level]);
    const bool last = level + 1 == names.size();
    const auto children = node.childNodes();
    xml::Node next;
    for (size_t i = children.length(); i-- > 0;) {
      const xml::Node child = children.item(i);
      if (!IsElementNamed(child, name)) continue;
      if (last) collected.push_back(child);
      else next = child;  // the scan runs backwards: the last one kept is the first in the document
    }
    if (last || !next) break;
    node = next;
  }
  const std::string attribute = AnsiToUtf8(ExpandScriptVariables(run.Parameter(4)));
  for (const xml::Node& element : collected) {
    std::string value;
    if (!attribute.empty()) {
      const auto found = element.getAttribute(attribute);
      if (!found) continue;
      value = Utf8ToAnsi(*found);
    } else {
      value = EncodeNewlineToken(LineFeedsToCrLf(Utf8ToAnsi(element.text())));
    }
    if (!result.empty()) result += "$NEWLINE$";
    result += value;
  }
  return result;
}

// "<file>.backup. <n>" for the smallest n not taken.
void BackUp(const std::string& file) {
  for (unsigned n = 0;; ++n) {
    const std::string backup = file + ".backup. " + std::to_string(n);
    if (FileExists(backup)) continue;
    pm::CopyFile(file, backup, false);
    return;
  }
}

void SaveEditedDocument(const xml::Document& document, const std::string& file, int format, bool preserve,
                        bool secondPass) {
  const auto layout = format == 1 ? xml::SaveFormat::Flat : format == 2 ? xml::SaveFormat::Indented : xml::SaveFormat::AsIs;
  document.save(AnsiToUtf8(file), layout);
  if (!secondPass || format == 0 || preserve) return;
  // Loaded again without white space and saved once more, so the layout applies to the whole file. Reloading
  // drops only text that is all white space; a document without such text reads back as the same tree and would
  // be written byte for byte as it is, so that pass is left out.
  document.setProperty("SelectionLanguage", "XPath");
  if (!document.selectSingleNode("//text()[normalize-space(.) = '']")) return;
  const xml::Document again = xml::Document::create();
  again.setPreserveWhiteSpace(false);
  if (again.load(AnsiToUtf8(file))) again.save(AnsiToUtf8(file), layout);
}

void EditXmlFile(ScriptRun& run) {
  const std::string file = ExpandPathVariables(run.Parameter(1));
  const int format = platform::text::StrToInt(run.Parameter(3));
  const int operation = platform::text::StrToInt(run.Parameter(7));
  const bool all = ScriptTextToBool(run.Parameter(8));
  const bool preserve = ScriptTextToBool(run.Parameter(9));
  const std::string text = run.Parameter(5);
  const std::string attributes = run.Parameter(6);
  const bool needsElements = operation == kUpdate || operation == kDeleteElement || operation == kDeleteAttributes;

  const xml::Document document = xml::Document::create();
  // The switch is set before loading, so that a file edited with white space preserved keeps its layout.
  document.setPreserveWhiteSpace(preserve);
  const bool existed = FileExists(file);
  if (existed) {
    if (ScriptTextToBool(run.Parameter(10))) BackUp(file);
    // A file that does not load is left as it is rather than replaced by a new document.
    if (!document.load(AnsiToUtf8(file))) return;
  } else {
    document.appendChild(document.createProcessingInstruction(
        "xml", "version=\"1.0\" encoding=\"" + AnsiToUtf8(run.Parameter(2)) + "\""));
  }

  const auto names = SplitElementPath(ExpandPathVariables(run.Parameter(4)));
  if (names.empty()) return;
  const std::string first = AnsiToUtf8(names[0]);
  xml::Node root = document.documentElement();
  if (!root || root.nodeName() != first) {
    if (needsElements) return;
    const xml::Node element = document.createElement(first);
    document.setDocumentElement(element);
    root = element;
  }

  std::vector<xml::Node> listed;
  if (names.size() == 1) {
    if (operation == kDeleteElement) {
      document.removeChild(root);
      SaveEditedDocument(document, file, format, preserve, false);
      return;
    }
    listed.push_back(root);
  }
  xml::Node node = root;
  for (size_t level = 1; level < names.size(); ++level) {
    const std::string name = AnsiToUtf8(names[level]);
    const bool last = level + 1 == names.size();
    const auto children = node.childNodes();
    xml::Node next;
    bool found = false;
    for (size_t i = children.length(); i-- > 0;) {
      const xml::Node child = children.item(i);
      if (!IsElementNamed(child, name)) continue;
      if (last && operation == kDeleteElement) {
        if (!XmlNodeMatches(child, text, attributes)) continue;
        node.removeChild(child);
        if (!all) break;
        continue;
      }
      if (last && operation == kAdd) {
        // An identical element that exists already ends the statement; others do not count.
        if (all && XmlNodeMatches(child, text, attributes)) return;
        continue;
      }
      found = true;
      if (last) listed.push_back(child);
      next = child;
      if (!all) break;
    }
    if (!found) {
      if (needsElements) break;
      next = node.appendChild(document.createElement(name));
      if (last) listed.push_back(next);
    }
    if (last) break;
    node = next;
  }

  const std::string newText = ExpandScriptVariables(text);
  const auto items = AttributeItems(attributes);
  for (const xml::Node& element : listed) {
    if (!newText.empty() && operation != kDeleteElement && operation != kDeleteAttributes)
      element.setText(AnsiToUtf8(newText));
    if (items.empty() && operation == kDeleteAttributes) {
      while (element.attributes().length() > 0) element.removeAttribute(element.attributes().item(0).nodeName());
    }
    for (const auto& item : items) {
      if (element.getAttribute(item.name)) {
        if (operation == kDeleteElement || operation == kDeleteAttributes) element.removeAttribute(item.name);
        else if (operation != kAdd) element.setAttribute(item.name, item.value);
      } else if (!needsElements) {
        element.setAttribute(item.name, item.value);
      }
    }
  }
  SaveEditedDocument(document, file, format, preserve, true);
}

void RunGetXmlFileSettings(ScriptRun& run, const Statement& statement) {
  const FsRedirectionScope redirection(run.context);
  const std::string reason = std::string(statement.command) + " Action";
  const std::string variable = run.Parameter(1);
  if (!variable.empty() && !ScriptVariableExists(variable)) StoreResult(variable, "", reason);
  try {
    StoreResult(variable, GetXmlFileSettings(run), reason);
  } catch (...) {
  }
}

void RunEditXmlFile(ScriptRun& run, const Statement&) {
  const FsRedirectionScope redirection(run.context);
  try {
    EditXmlFile(run);
  } catch (...) {
  }
}

}  // namespace

void RegisterXmlStatements(StatementRegistry& registry) {
  registry.Register("Get XML File Settings", RunGetXmlFileSettings);
  registry.Register("Edit XML File", RunEditXmlFile);
}

}  // namespace engine

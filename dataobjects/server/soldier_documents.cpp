#include "dataobjects/server/soldier_documents.h"

#include "dataobjects/server/server_texts.h"
#include "platform/com/error.h"

namespace dataobjects::soldier {

using platform::com::ComError;
using platform::xml::Document;
using platform::xml::Node;

void SplitCommaList(const std::string& sList, std::vector<std::string>& pieces, int maxLength) {
  int label = 100;
  platform::com::withErrorSource("TessalyDO.SplitCommaList", platform::com::kBlankSeparator, label, [&] {
    auto write = [&](size_t slot, std::string piece) {
      if (slot >= pieces.size()) throw ComError(platform::com::vb::kSubscriptOutOfRange);
      pieces[slot] = std::move(piece);
    };
    label = 110;
    const size_t length = sList.size();
    const size_t max = maxLength < 0 ? 0 : static_cast<size_t>(maxLength);
    if (length <= max) {
      label = 280;
      write(0, sList);
      return;
    }
    // Positions count from 1; lastComma == start - 1 means no comma seen in the current piece.
    label = 120;
    size_t start = 1, lastComma = 0, slot = 0, count = 1;
    for (size_t pos = 1; pos <= length; ++pos, ++count) {
      if (count > max) {
        label = 180;
        write(slot, sList.substr(start - 1, lastComma + 1 - start));
        label = 190;
        start = lastComma + 1;
        pos = start;
        count = 1;
        ++slot;
      } else if (sList[pos - 1] == ',') {
        label = 200;
        lastComma = pos;
      }
    }
    label = 270;
    write(slot, sList.substr(start - 1));
  });
}

std::string SSNList(const Document& document) {
  std::string list;
  for (const Node& row : document.selectNodes(texts::kRowsPath)) {
    list += row.getAttribute(texts::kSSN).value_or("");
    list += ',';
  }
  if (!list.empty()) list.pop_back();
  return list;
}

SoldierRows::SoldierRows(const Document& document) {
  for (const Node& row : document.selectNodes(texts::kRowsPath)) {
    ++count_;
    if (std::optional<std::string> ssn = row.getAttribute(texts::kSSN)) bySSN_.try_emplace(*ssn, row);
  }
}

Node SoldierRows::find(const std::string& ssn) const {
  auto it = bySSN_.find(ssn);
  return it == bySSN_.end() ? Node() : it->second;
}

namespace {

// The row's child element of that name, or Nothing.
Node childElement(const Node& row, std::string_view name) {
  for (Node child = row.firstChild(); child; child = child.nextSibling())
    if (child.nodeType() == platform::xml::NodeType::Element && child.nodeName() == name) return child;
  return Node();
}

}  // namespace

void AttachBySSN(const SoldierRows& rows, const Document& source, std::string_view childName, int firstLabel,
                 int& label) {
  std::string lastKey;
  Node targetRow, holder;
  bool looked = false;
  for (const Node& row : source.selectNodes(texts::kRowsPath)) {
    label = firstLabel + 2;
    std::string key = row.getAttribute(texts::kSSNSM).value_or("");
    if (!looked || key != lastKey) {
      label = firstLabel + 4;
      targetRow = rows.find(key);
      holder = Node();
      lastKey = std::move(key);
      looked = true;
    }
    if (!targetRow) continue;
    label = firstLabel + 10;
    if (!holder) holder = childElement(targetRow, childName);
    if (!holder) {
      label = firstLabel + 16;
      holder = targetRow.appendChild(targetRow.ownerDocument().createElement(childName));
    }
    label = firstLabel + 18;
    holder.appendChild(row.cloneNode(true));
  }
}

}  // namespace dataobjects::soldier

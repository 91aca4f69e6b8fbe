#include "dataobjects/server/soldier_documents.h"

#include "dataobjects/server/server_texts.h"
#include "platform/com/error.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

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

namespace {

constexpr size_t kUncuttable = std::string::npos;

// How many characters of `rest` one call takes, cut as SplitCommaList cuts: all of it when it fits the slots,
// otherwise through the comma that closes the last slot's piece; kUncuttable when a piece finds no comma.
size_t callLength(std::string_view rest, size_t slots, size_t max) {
  if (max == 0) return kUncuttable;
  size_t offset = 0;
  for (size_t slot = 0; slot < slots; ++slot) {
    if (rest.size() - offset <= max) return rest.size();
    // The first piece may close at its first character; a later one starts after a comma and looks past it.
    const size_t from = slot == 0 ? 0 : 1;
    const size_t comma = rest.substr(offset + from, max - from).rfind(',');
    if (comma == std::string_view::npos) return kUncuttable;
    offset += from + comma + 1;
  }
  return offset;
}

}  // namespace

std::vector<std::string> SplitIntoCalls(const std::string& sList, int slots, int maxLength) {
  const size_t slotCount = slots < 0 ? 0 : static_cast<size_t>(slots);
  const size_t max = maxLength < 0 ? 0 : static_cast<size_t>(maxLength);
  const size_t whole = callLength(sList, slotCount, max);
  if (whole == sList.size() || whole == kUncuttable || slotCount == 0) return {sList};
  std::string unique;
  std::unordered_set<std::string_view> seen;
  for (size_t start = 0;;) {
    const size_t end = std::min(sList.find(',', start), sList.size());
    const std::string_view entry(sList.data() + start, end - start);
    if (seen.insert(entry).second) {
      unique.append(entry);
      unique += ',';
    }
    if (end == sList.size()) break;
    start = end + 1;
  }
  unique.pop_back();
  std::vector<std::string> calls;
  std::string_view rest = unique;
  while (true) {
    const size_t n = callLength(rest, slotCount, max);
    if (n == rest.size() || n == kUncuttable) {
      calls.emplace_back(rest);
      return calls;
    }
    calls.emplace_back(rest.substr(0, n - 1));  // without the comma that closed its last piece
    rest.remove_prefix(n);
  }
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
    holder.appendChild(row);  // moved: the source document is not read again
  }
}

}  // namespace dataobjects::soldier

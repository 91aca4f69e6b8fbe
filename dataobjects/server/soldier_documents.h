// The document work of the read data object that needs no database: cutting SSN lists into parameter pieces,
// joining the SSNs of rowset rows, and attaching PAR and order rows to the soldier rows they name.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/xml/dom.h"

namespace dataobjects::soldier {

// Cuts a comma-separated list into pieces of at most maxLength characters, filling `pieces` from slot 0: a list
// that fits goes whole into slot 0; otherwise each piece but the last ends with the comma that closed it and the
// pieces hold the whole list in order. Slots no piece needs are left as they are. A list that needs more slots
// than `pieces` has (also an entry longer than maxLength, which has no comma to cut at) raises error 9
// "Subscript out of range". Errors carry the source "*TessalyDO.SplitCommaList - ..." with the step label.
void SplitCommaList(const std::string& sList, std::vector<std::string>& pieces, int maxLength);

// The SSN list as the lists of successive command calls, each of which SplitCommaList cuts into at most `slots`
// pieces. A list that fits one call comes back whole and unchanged; a longer one first loses its repeated SSNs
// (the first stays), so that no soldier's rows come back from two calls. An entry too long to be cut is left in
// its call, where SplitCommaList refuses it.
std::vector<std::string> SplitIntoCalls(const std::string& sList, int slots, int maxLength);

// The SSN attributes of the rows at xml/rs:data/z:row in document order, joined with "," (a missing SSN counts
// as empty). Empty when there is no row.
std::string SSNList(const platform::xml::Document& document);

// The rows of a rowset document by SSN: the first row in document order for each value.
class SoldierRows {
 public:
  explicit SoldierRows(const platform::xml::Document& document);
  bool empty() const { return count_ == 0; }
  // The first row whose SSN attribute equals ssn exactly, or Nothing.
  platform::xml::Node find(const std::string& ssn) const;

 private:
  std::unordered_map<std::string, platform::xml::Node> bySSN_;
  size_t count_ = 0;
};

// For each row of `source` (xml/rs:data/z:row) in order: finds the soldier row its SSN_SM names and moves it,
// whole, into that row's child element `childName` (added as last child when missing); the answer is as with a
// deep copy, and `source` loses the rows it gave. Rows that name no soldier are dropped. `label` follows the steps from `firstLabel` (read SSN_SM, look up, append).
void AttachBySSN(const SoldierRows& rows, const platform::xml::Document& source, std::string_view childName,
                 int firstLabel, int& label);

}  // namespace dataobjects::soldier

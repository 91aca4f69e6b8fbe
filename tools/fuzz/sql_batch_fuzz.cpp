// The SQL batch runner's cutting of a script into batches. Input: the script. Promises: the pieces joined by the
// "go" lines that cut them give the script back, no piece holds such a line, and a trimmed batch is its piece
// without the spaces around it.
#include "configinstaller/actions/sql_batch.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

bool isSeparator(std::string_view s) {
  return s.size() == 6 && s.substr(0, 2) == "\r\n" && (s[2] == 'g' || s[2] == 'G') && (s[3] == 'o' || s[3] == 'O') &&
         s.substr(4) == "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto pieces = configinstaller::SplitSQLBatches(text);
  QEL_FUZZ_CHECK(!pieces.empty(), "no piece");
  size_t at = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string_view piece = pieces[i];
    QEL_FUZZ_CHECK(piece.data() == text.data() + at || (piece.empty() && at == text.size()), "piece " + std::to_string(i) + " is not where the last ended");
    at += piece.size();
    if (i + 1 < pieces.size()) {
      QEL_FUZZ_CHECK(isSeparator(text.substr(at, 6)), "piece " + std::to_string(i) + " not ended by a go line");
      at += 6;
    }
    for (size_t p = 0; p + 6 <= piece.size(); ++p)
      QEL_FUZZ_CHECK(!isSeparator(piece.substr(p, 6)), "piece " + std::to_string(i) + " holds a go line");
    const std::string_view batch = configinstaller::TrimBatch(piece);
    if (!batch.empty()) {
      QEL_FUZZ_CHECK(batch.front() != ' ' && batch.back() != ' ', std::string(batch));
      QEL_FUZZ_CHECK(batch.data() >= piece.data() && batch.data() + batch.size() <= piece.data() + piece.size(),
                     "the batch is not inside its piece");
    } else {
      QEL_FUZZ_CHECK(piece.find_first_not_of(' ') == std::string_view::npos, "a batch of more than spaces dropped");
    }
  }
  QEL_FUZZ_CHECK(at == text.size(), "the pieces do not reach the end");
  return 0;
}

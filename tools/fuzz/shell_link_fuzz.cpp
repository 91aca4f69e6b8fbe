// Shell links. Input: the bytes of a .lnk file. Promise: a link that is read is written in a form that reads back
// as the same link.
#include "platform/machine/shell_link.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

bool sameLink(const platform::machine::ShellLink& a, const platform::machine::ShellLink& b) {
  if (a.extraData.size() != b.extraData.size()) return false;
  for (size_t i = 0; i < a.extraData.size(); ++i)
    if (a.extraData[i].signature != b.extraData[i].signature || a.extraData[i].data != b.extraData[i].data)
      return false;
  return a.target == b.target && a.workingDirectory == b.workingDirectory && a.arguments == b.arguments &&
         a.description == b.description && a.iconLocation == b.iconLocation && a.relativePath == b.relativePath &&
         a.iconIndex == b.iconIndex && a.showCommand == b.showCommand && a.hotKey == b.hotKey &&
         a.targetAttributes == b.targetAttributes && a.creationTime == b.creationTime &&
         a.accessTime == b.accessTime && a.writeTime == b.writeTime && a.targetSize == b.targetSize &&
         // The volume belongs to the target's LinkInfo, which a link without a target does not have.
         (a.target.empty() ||
          (a.driveType == b.driveType && a.driveSerial == b.driveSerial && a.volumeLabel == b.volumeLabel));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto link = platform::machine::decodeShellLink(std::vector<uint8_t>(data, data + size), &error);
  if (!link) {
    QEL_FUZZ_CHECK(!error.empty(), "a refused link gives no reason");
    return 0;
  }
  const auto again = platform::machine::decodeShellLink(platform::machine::encodeShellLink(*link), &error);
  QEL_FUZZ_CHECK(again.has_value(), "the written link is refused: " + error);
  QEL_FUZZ_CHECK(sameLink(*link, *again), "the written link reads back otherwise:\n" +
                                              platform::machine::describeShellLink(*link) + "\n---\n" +
                                              platform::machine::describeShellLink(*again));
  return 0;
}

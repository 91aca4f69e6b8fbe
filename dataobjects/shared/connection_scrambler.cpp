#include "dataobjects/shared/connection_scrambler.h"

#include "platform/com/error.h"
#include "platform/text/ansi_codepage.h"

namespace dataobjects {

namespace {

using platform::com::ComError;
using platform::com::kBlankSeparator;

std::string rotate(std::string_view text, int16_t shift, std::string_view module, std::string_view procedure,
                   bool trim) {
  int label = 100;
  return platform::com::withErrorSource(std::string(module) + "." + std::string(procedure), kBlankSeparator, label,
                                        [&] {
                                          const std::string ansi = platform::text::Utf8ToAnsi(text);
                                          std::string result;
                                          label = 102;
                                          // The position counter is a 16-bit integer.
                                          if (ansi.size() > 32767) throw ComError(platform::com::vb::kOverflow);
                                          result.reserve(ansi.size());
                                          label = 104;
                                          for (unsigned char c : ansi) {
                                            label = 112;
                                            const int16_t code = CeasarCodes(static_cast<int16_t>(c), shift, module);
                                            label = 114;
                                            result.push_back(static_cast<char>(static_cast<uint8_t>(code)));
                                          }
                                          label = 116;
                                          if (trim) {
                                            const size_t first = result.find_first_not_of(' ');
                                            if (first == std::string::npos) return std::string();
                                            result = result.substr(first, result.find_last_not_of(' ') - first + 1);
                                          }
                                          return platform::text::AnsiToUtf8(result);
                                        });
}

}  // namespace

int16_t CeasarCodes(int16_t iCode, int16_t iShift, std::string_view module) {
  int label = 100;
  return platform::com::withErrorSource(std::string(module) + ".CeasarCodes", kBlankSeparator, label, [&] {
    const int32_t sum = int32_t{iCode} + int32_t{iShift};
    const int32_t less = sum - 1;
    if (sum < INT16_MIN || sum > INT16_MAX || less < INT16_MIN) throw ComError(platform::com::vb::kOverflow);
    // AND 127 of the two's-complement value: the non-negative remainder modulo 128.
    return static_cast<int16_t>((static_cast<int16_t>(less) & 127) + 1);
  });
}

std::string DecryptionFunction(std::string_view text) {
  if (text.empty()) return {};
  return rotate(text, static_cast<int16_t>(-kScrambleShift), "modMTSApp", "DecryptionFunction", true);
}

std::string PlinthDecryptionFunction(std::string_view text) {
  if (text.find_first_not_of(' ') == std::string_view::npos) return {};
  return rotate(text, static_cast<int16_t>(-kScrambleShift), "modCeasarEncryption", "DecryptionFunction", false);
}

std::string EncryptionFunction(std::string_view text) {
  return rotate(text, kScrambleShift, "modCeasarEncryption", "EncryptionFunction", false);
}

}  // namespace dataobjects

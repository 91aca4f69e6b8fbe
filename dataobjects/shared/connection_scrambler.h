// The scrambling of the stored connection string (registry value "CNString"): each Windows-1252 character code
// is rotated within 1 to 128 by a fixed shift. It hides nothing from anyone who reads this file; it is kept
// because installations store their connection strings in this form. The unscrambled text holds a password:
// no code logs it, shows it or puts it into an error text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dataobjects {

// The shift. Plinth scrambles with +kScrambleShift, the data objects unscramble with -kScrambleShift; values
// stored by an installation read back only with the shift that stored them.
inline constexpr int16_t kScrambleShift = 47;

// ((iCode + iShift - 1) AND 127) + 1 in 16-bit signed arithmetic: always 1 to 128. A sum outside the 16-bit
// range raises error 6 with the source extended by "*<module>.CeasarCodes - ", the old source, " 100".
int16_t CeasarCodes(int16_t iCode, int16_t iShift, std::string_view module = "modMTSApp");

// The data objects' unscrambler (modMTSApp.DecryptionFunction): every character rotated by -kScrambleShift,
// then blanks trimmed at both ends. An empty text gives an empty text; more than 32,767 characters raise
// error 6. Text is UTF-8; the rotation works on its Windows-1252 codes.
std::string DecryptionFunction(std::string_view text);

// Plinth's scrambler: the same walk with +kScrambleShift and no trimming (module "modCeasarEncryption").
std::string EncryptionFunction(std::string_view text);

// Plinth's own unscrambler (modCeasarEncryption.DecryptionFunction): a text that is empty or blanks only gives
// an empty text (a value never written); any other is rotated by -kScrambleShift whole, blanks at either end
// included, and returned untrimmed.
std::string PlinthDecryptionFunction(std::string_view text);

}  // namespace dataobjects

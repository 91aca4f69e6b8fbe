// A TMaskEdit's EditMask, as the class library reads it: "mask;save literals;blank character". The mask's
// characters: 0 a digit, 9 a digit or blank, # a digit, sign or blank, L a letter, l a letter or blank, A a letter
// or digit, a the same or blank, C any character, c any or blank; > upper-cases and < lower-cases what follows,
// <> neither; \ takes the next character literally; ! (blanks first) is read and has no effect here; _ is a
// blank literal; every other character is a literal. The second field 0 keeps the literals out of the text;
// the third is the character shown in empty positions (default _).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::ui::forms {

struct EditMask {
  struct Slot {
    char kind = 0;      // 0: a literal; else the mask character ('0', '9', '#', 'L', 'l', 'A', 'a', 'C', 'c')
    char literal = 0;   // the literal's character
    int letterCase = 0; // +1 upper case, -1 lower case
    bool required() const { return kind == '0' || kind == 'L' || kind == 'A' || kind == 'C'; }
  };
  std::vector<Slot> positions;
  bool saveLiterals = true;
  char blank = '_';

  bool empty() const { return positions.empty(); }
  // Whether a character may stand in an input slot (after its letter case is applied).
  static bool Accepts(const Slot& slot, unsigned char ch);
  static char Cased(const Slot& slot, char ch);
};

// Reads the EditMask property's text; an empty text gives an empty mask (no masking).
EditMask ParseEditMask(std::string_view text);

// What the edit shows for the control's Text: the input characters in their positions, the literals between them,
// the blank character in empty positions. With saved literals the Text holds the literals (a character that is the
// slot's literal steps over it); without, its characters fill the input positions in order. A character a slot does
// not take, and a blank, leaves the slot empty.
std::string EditTextOf(const EditMask& mask, std::string_view text);

// The control's Text for what the edit shows: blanks become spaces, and without saved literals the literals go.
std::string TextOf(const EditMask& mask, std::string_view edit_text);

// What the edit shows after the keys are typed into it empty, from its start: each key goes to the next input
// slot (literals are stepped over; a key equal to the next literal only steps over it); a key the slot does
// not take is refused; keys beyond the last slot are dropped.
std::string TypeInto(const EditMask& mask, std::string_view keys);

// Every required slot is filled.
bool MaskComplete(const EditMask& mask, std::string_view edit_text);

}  // namespace platform::ui::forms

#include "platform/ui/forms/edit_mask.h"

#include <cctype>

#include "platform/text/ansi_case.h"

namespace platform::ui::forms {

namespace {

bool IsLetter(unsigned char ch) { return std::isalpha(ch) || ch >= 0xC0; }  // Windows-1252 letters included
bool IsDigit(unsigned char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

bool EditMask::Accepts(const Slot& slot, unsigned char ch) {
  switch (slot.kind) {
    case '0':
    case '9': return IsDigit(ch);
    case '#': return IsDigit(ch) || ch == '+' || ch == '-';
    case 'L':
    case 'l': return IsLetter(ch);
    case 'A':
    case 'a': return IsLetter(ch) || IsDigit(ch);
    case 'C':
    case 'c': return ch >= 32;
    default: return false;
  }
}

char EditMask::Cased(const Slot& slot, char ch) {
  if (slot.letterCase > 0) return platform::text::AnsiUpperChar(ch);
  if (slot.letterCase < 0) return platform::text::AnsiLowerChar(ch);
  return ch;
}

EditMask ParseEditMask(std::string_view text) {
  EditMask mask;
  // The two optional fields after the mask: each a ";" and one character, read from the end.
  std::string_view body = text;
  auto unescaped_semicolon = [&](std::size_t at) {
    std::size_t backslashes = 0;
    while (at > backslashes && body[at - 1 - backslashes] == '\\') ++backslashes;
    return backslashes % 2 == 0;
  };
  std::vector<char> fields;
  for (int i = 0; i < 2; ++i) {
    if (body.size() >= 2 && body[body.size() - 2] == ';' && unescaped_semicolon(body.size() - 2)) {
      fields.insert(fields.begin(), body.back());
      body.remove_suffix(2);
    } else if (!body.empty() && body.back() == ';' && unescaped_semicolon(body.size() - 1)) {
      body.remove_suffix(1);
    }
  }
  if (fields.size() == 2) {
    mask.saveLiterals = fields[0] != '0';
    mask.blank = fields[1];
  } else if (fields.size() == 1) {
    mask.saveLiterals = fields[0] != '0';
  }
  int letterCase = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char m = body[i];
    EditMask::Slot slot;
    slot.letterCase = letterCase;
    switch (m) {
      case '!': continue;
      case '>': letterCase = 1; continue;
      case '<':
        if (i + 1 < body.size() && body[i + 1] == '>') {
          ++i;
          letterCase = 0;
        } else {
          letterCase = -1;
        }
        continue;
      case '\\':
        if (++i >= body.size()) continue;
        slot.literal = body[i];
        break;
      case '_': slot.literal = ' '; break;
      case '0': case '9': case '#': case 'L': case 'l': case 'A': case 'a': case 'C': case 'c':
        slot.kind = m;
        break;
      default: slot.literal = m; break;
    }
    mask.positions.push_back(slot);
  }
  return mask;
}

std::string EditTextOf(const EditMask& mask, std::string_view text) {
  std::string out;
  std::size_t i = 0;
  for (const EditMask::Slot& slot : mask.positions) {
    if (!slot.kind) {
      out += slot.literal;
      if (mask.saveLiterals && i < text.size() && text[i] == slot.literal) ++i;
      continue;
    }
    char shown = mask.blank;
    if (i < text.size()) {
      const char ch = EditMask::Cased(slot, text[i++]);
      if (ch != ' ' && ch != mask.blank && EditMask::Accepts(slot, static_cast<unsigned char>(ch))) shown = ch;
    }
    out += shown;
  }
  return out;
}

std::string TextOf(const EditMask& mask, std::string_view edit_text) {
  std::string out;
  for (std::size_t i = 0; i < edit_text.size(); ++i) {
    const bool literal = i < mask.positions.size() && !mask.positions[i].kind;
    if (literal && !mask.saveLiterals) continue;
    out += !literal && edit_text[i] == mask.blank ? ' ' : edit_text[i];
  }
  return out;
}

std::string TypeInto(const EditMask& mask, std::string_view keys) {
  std::string shown = EditTextOf(mask, "");
  std::size_t at = 0;
  for (const char key : keys) {
    if (at < mask.positions.size() && !mask.positions[at].kind && key == mask.positions[at].literal) {
      ++at;
      continue;
    }
    while (at < mask.positions.size() && !mask.positions[at].kind) ++at;
    if (at >= mask.positions.size()) break;
    const char ch = EditMask::Cased(mask.positions[at], key);
    if (!EditMask::Accepts(mask.positions[at], static_cast<unsigned char>(ch))) continue;
    shown[at++] = ch;
  }
  return shown;
}

bool MaskComplete(const EditMask& mask, std::string_view edit_text) {
  for (std::size_t i = 0; i < mask.positions.size(); ++i)
    if (mask.positions[i].required() && (i >= edit_text.size() || edit_text[i] == mask.blank || edit_text[i] == ' '))
      return false;
  return true;
}

}  // namespace platform::ui::forms

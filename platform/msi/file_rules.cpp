#include "platform/msi/file_rules.h"

#include <glib.h>

#include <cctype>
#include <fstream>

namespace platform::msi {

std::optional<FileVersion> parseFileVersion(std::string_view text) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return std::nullopt;
  FileVersion version = 0;
  size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    uint32_t value = 0;
    bool digits = false;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
      value = value * 10 + static_cast<uint32_t>(text[at] - '0');
      if (value > 0xFFFF) return std::nullopt;
      digits = true;
      ++at;
    }
    if (!digits) return std::nullopt;
    version |= static_cast<FileVersion>(value) << (48 - 16 * part);
    if (at == text.size()) return version;
    if (text[at] != '.') return std::nullopt;
    ++at;
  }
  return at == text.size() ? std::optional<FileVersion>(version) : std::nullopt;
}

std::string fileVersionText(FileVersion v) {
  return std::to_string(v >> 48) + "." + std::to_string((v >> 32) & 0xFFFF) + "." + std::to_string((v >> 16) & 0xFFFF) +
         "." + std::to_string(v & 0xFFFF);
}

ReinstallMode parseReinstallMode(std::string_view letters) {
  if (letters.empty()) letters = "omus";
  ReinstallMode m;
  for (char c : letters) {
    switch (std::tolower(static_cast<unsigned char>(c))) {
      case 'p': m.p = true; break;
      case 'o': m.o = true; break;
      case 'e': m.e = true; break;
      case 'd': m.d = true; break;
      case 'c': m.c = true; break;
      case 'a': m.a = true; break;
      case 'u': m.u = true; break;
      case 'm': m.m = true; break;
      case 's': m.s = true; break;
      case 'v': m.v = true; break;
      default: break;
    }
  }
  return m;
}

bool replacesPresentFile(const ReinstallMode& mode, const IncomingFile& incoming, const PresentFile& present,
                         int productLanguage) {
  if (!present.exists || mode.a) return true;
  if (mode.c && incoming.checksum && present.changedSinceInstalled) return true;
  if (!mode.o && !mode.e && !mode.d) return false;  // p (or c alone): only what is missing
  if (incoming.version) {
    if (!present.version) return true;  // a versioned file wins over an unversioned one
    const FileVersion have = *present.version, give = *incoming.version;
    if (mode.o && have < give) return true;
    if (mode.e && have <= give) return true;
    if (mode.d && have != give) return true;
    // Equal versions: the file in the product's language wins over one in another.
    return mode.o && have == give && incoming.language != present.language && incoming.language == productLanguage &&
           productLanguage >= 0;
  }
  if (present.version) return false;  // an unversioned file never replaces a versioned one
  if (incoming.hash && present.hash && *incoming.hash == *present.hash) return false;  // already there
  return !present.modified;  // an unversioned file the user changed is user data
}

namespace {

// The digest of `sum` in the MsiFileHash form (four little-endian parts); frees `sum`.
std::optional<std::array<uint32_t, 4>> hashParts(GChecksum* sum, bool failed) {
  guint8 digest[16];
  gsize length = sizeof digest;
  g_checksum_get_digest(sum, digest, &length);
  g_checksum_free(sum);
  if (failed || length != 16) return std::nullopt;
  std::array<uint32_t, 4> parts{};
  for (int i = 0; i < 4; ++i)
    parts[i] = static_cast<uint32_t>(digest[4 * i]) | static_cast<uint32_t>(digest[4 * i + 1]) << 8 |
               static_cast<uint32_t>(digest[4 * i + 2]) << 16 | static_cast<uint32_t>(digest[4 * i + 3]) << 24;
  return parts;
}

}  // namespace

std::optional<std::array<uint32_t, 4>> fileHashParts(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return std::nullopt;
  GChecksum* sum = g_checksum_new(G_CHECKSUM_MD5);
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    g_checksum_update(sum, reinterpret_cast<const guchar*>(buffer), static_cast<gssize>(in.gcount()));
  return hashParts(sum, in.bad());
}

std::array<uint32_t, 4> bytesHashParts(std::string_view bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_MD5);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  return *hashParts(sum, false);
}

}  // namespace platform::msi

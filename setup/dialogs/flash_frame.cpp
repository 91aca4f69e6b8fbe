#include "setup/dialogs/flash_frame.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <vector>

#include "engine/system/file_utils.h"
#include "engine/system/system_helpers.h"
#include "platform/machine/file_system.h"
#include "platform/machine/file_version.h"
#include "platform/machine/windows_path.h"

namespace setup {

namespace pm = platform::machine;
using platform::ui::forms::Component;

namespace {

constexpr std::size_t kRectBytes = 17;  // the frame rectangle with up to 31 bits a value

// Major and minor of a file's version as one number, major in the high half; 0 without version information.
std::uint32_t VersionOf(const std::string& windows_path) {
  const auto host = pm::resolveWindowsPath(windows_path);
  if (!host) return 0;
  const auto info = pm::readFileVersionInfo(*host);
  return info ? info->fileVersionMS : 0;
}

// MSB-first bit reader over the rectangle bytes.
class Bits {
 public:
  explicit Bits(const std::array<std::uint8_t, kRectBytes>& bytes) : bytes_(bytes) {}
  std::uint32_t take(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++pos_) value = value << 1 | ((bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1);
    return value;
  }

 private:
  const std::array<std::uint8_t, kRectBytes>& bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

FlashPlayerFactory MachineFlashPlayers() {
  return [](Component&) -> std::unique_ptr<FlashPlayer> {
    throw FlashClassNotRegistered("Class not registered: ShockwaveFlash.ShockwaveFlash");
  };
}

TFlashFrame::TFlashFrame(Component& frame, std::string ocx_source, FlashPlayerFactory players)
    : frame_(frame), ocx_source_(std::move(ocx_source)), players_(std::move(players)) {}

TFlashFrame::~TFlashFrame() { StopMovie(); }

bool TFlashFrame::RegisterFlash() {
  if (!frame_.boolean("AutoRegisterFlash")) return false;
  try {
    // The copy stays in the system folder whether or not it registers.
    const std::string target = engine::SystemFolder() + "flash.ocx";
    return pm::CopyFile(ocx_source_, target, false) && engine::RegisterDllServer(target, true);
  } catch (const std::exception&) {
    return false;
  }
}

bool TFlashFrame::CreateFlashControl(const std::string& movie_file) {
  player_.reset();
  bool ok = true;
  std::uint32_t best = 0;
  for (const std::string& file : engine::ListFilesByMask(engine::SystemFolder() + "*flash*.ocx", true))
    best = std::max(best, VersionOf(file));
  const std::string probe = engine::SystemFolder() + "myflash.ocx";
  if (pm::CopyFile(ocx_source_, probe, false)) {
    const std::uint32_t shipped = VersionOf(probe);
    pm::DeleteFile(probe);
    if (shipped > best) RegisterFlash();
  }
  try {
    player_ = players_(frame_);
  } catch (const FlashClassNotRegistered&) {
    ok = RegisterFlash();
    if (ok) {
      try {
        player_ = players_(frame_);
      } catch (const FlashClassNotRegistered&) {
        ok = false;
      }
    }
  }
  if (!player_) ok = false;
  if (ok) player_->SetMovie(movie_file);
  return ok;
}

bool TFlashFrame::LoadMovie(const std::string& movie_file, const std::string& failure_caption) {
  auto fail = [&] {
    player_.reset();
    frame_.set("Caption", failure_caption);
    return false;
  };
  if (!CreateFlashControl(movie_file)) return fail();
  if (player_->PercentLoaded() < 100) {
    player_.reset();
    if (!RegisterFlash() || !CreateFlashControl(movie_file) || player_->PercentLoaded() < 100) return fail();
  }
  const auto size = ReadMovieSize(movie_file);
  if (frame_.boolean("AutoSize") && size) {
    frame_.set_integer("Width", size->first);
    frame_.set_integer("Height", size->second);
  }
  if (frame_.boolean("AutoScale")) {
    player_->Place(true, std::nullopt);
  } else {
    std::optional<std::pair<int, int>> inner;
    if (size) inner.emplace(size->first - 2, size->second - 2);
    player_->Place(false, inner);
  }
  try {
    player_->SetLoop(frame_.boolean("Loop"));
  } catch (const std::exception&) {
  }
  player_->PressLeftButton();
  return true;
}

void TFlashFrame::PlayMovie() {
  if (player_) player_->Play();
}

void TFlashFrame::StopMovie() {
  if (!player_) return;
  player_->Stop();
  player_.reset();
}

std::optional<std::pair<int, int>> ReadMovieSize(const std::string& movie_file) {
  const auto host = pm::resolveWindowsPath(movie_file);
  if (!host) return std::nullopt;
  std::ifstream in(*host, std::ios::binary);
  std::array<char, 8> header{};
  if (!in.read(header.data(), header.size())) return std::nullopt;
  const std::string signature(header.data(), 3);
  std::array<std::uint8_t, kRectBytes> rect{};
  if (signature == "FWS") {
    // A short movie may end before 17 bytes; what is there is enough for small bit counts.
    in.read(reinterpret_cast<char*>(rect.data()), rect.size());
    if (in.gcount() < 1) return std::nullopt;
  } else if (signature == "CWS") {
    // Everything after the eight header bytes is one zlib stream; the rectangle is its start.
    std::vector<char> packed(4096);
    in.read(packed.data(), static_cast<std::streamsize>(packed.size()));
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(in.gcount());
    z.next_out = rect.data();
    z.avail_out = static_cast<uInt>(rect.size());
    const int status = inflate(&z, Z_SYNC_FLUSH);
    const std::size_t produced = rect.size() - z.avail_out;
    inflateEnd(&z);
    if ((status != Z_OK && status != Z_STREAM_END) || produced < 1) return std::nullopt;
  } else {
    return std::nullopt;
  }
  Bits bits(rect);
  const int nbits = static_cast<int>(bits.take(5));
  if (5 + 4 * nbits > static_cast<int>(kRectBytes * 8)) return std::nullopt;
  bits.take(nbits);  // Xmin
  const std::uint32_t xmax = bits.take(nbits);
  bits.take(nbits);  // Ymin
  const std::uint32_t ymax = bits.take(nbits);
  return std::make_pair(static_cast<int>(xmax / 20), static_cast<int>(ymax / 20));
}

}  // namespace setup

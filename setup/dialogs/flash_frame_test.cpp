#include "setup/dialogs/flash_frame.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <vector>

#include "engine/system/file_utils.h"
#include "platform/machine/file_version.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/ui/forms/form_loader.h"
#include "platform/ui/forms/text_form.h"

namespace setup {
namespace {

namespace pm = platform::machine;
using Bytes = std::vector<std::uint8_t>;

// The frame rectangle as a movie stores it: 5 bits of bit count, then Xmin, Xmax, Ymin, Ymax, MSB first.
Bytes Rect(int nbits, std::uint32_t xmax, std::uint32_t ymax) {
  std::vector<int> bits;
  auto put = [&](std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bits.push_back((v >> i) & 1);
  };
  put(static_cast<std::uint32_t>(nbits), 5);
  put(0, nbits);
  put(xmax, nbits);
  put(0, nbits);
  put(ymax, nbits);
  Bytes out((bits.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i) out[i / 8] |= static_cast<std::uint8_t>(bits[i] << (7 - i % 8));
  out.resize(out.size() + 4, 0);  // the frame rate and count that follow
  return out;
}

Bytes Movie(const char* signature, const Bytes& rect) {
  Bytes body = rect;
  if (std::string(signature) == "CWS") {
    uLongf size = compressBound(static_cast<uLong>(rect.size()));
    Bytes packed(size);
    compress(packed.data(), &size, rect.data(), static_cast<uLong>(rect.size()));
    packed.resize(size);
    body = packed;
  }
  Bytes out(signature, signature + 3);
  out.push_back(10);  // version
  for (int i = 0; i < 4; ++i) out.push_back(0);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

void Write(const std::string& windows_path, const Bytes& bytes) {
  const auto host = pm::resolveWindowsPath(windows_path);
  std::filesystem::create_directories(host->parent_path());
  std::ofstream(*host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& windows_path) { return engine::FileExistsAnsi(windows_path); }

TEST(FlashMovieSize, HeadersOfPlainAndCompressedMovies) {
  pm::TestMachine machine;
  const struct {
    const char* name;
    Bytes data;
    std::optional<std::pair<int, int>> size;
  } cases[] = {
      {"plain", Movie("FWS", Rect(15, 8000, 6000)), std::make_pair(400, 300)},
      {"compressed", Movie("CWS", Rect(15, 8000, 6000)), std::make_pair(400, 300)},
      {"wide bit count", Movie("FWS", Rect(31, 11000, 20)), std::make_pair(550, 1)},
      {"lzma", Movie("ZWS", Rect(15, 8000, 6000)), std::nullopt},
      {"short", Bytes{'F', 'W', 'S', 10}, std::nullopt},
  };
  for (const auto& c : cases) {
    Write("C:\\Movies\\m.swf", c.data);
    EXPECT_EQ(ReadMovieSize("C:\\Movies\\m.swf"), c.size) << c.name;
  }
  EXPECT_EQ(ReadMovieSize("C:\\Movies\\missing.swf"), std::nullopt);
}

class FlashFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loaded_ = platform::ui::forms::load_form(platform::ui::forms::parse_text_form(
        "object f: TForm\r\n object Flash1: TFlashFrame\r\n  Width = 100\r\n  Height = 80\r\n  Tag = 1\r\n end\r\nend\r\n"));
    frame_ = loaded_.form->find_component("Flash1");
    pm::VersionResourceSpec spec;
    spec.major = 9;
    const Bytes ocx = pm::buildVersionPeImage(spec);
    Write("C:\\Setup\\Dialogs\\flash.ocx", ocx);
    Write("C:\\Setup\\Dialogs\\movie.swf", Movie("FWS", Rect(15, 8000, 6000)));
  }
  pm::TestMachine machine_;
  platform::ui::forms::LoadedForm loaded_;
  platform::ui::forms::Component* frame_ = nullptr;
};

TEST_F(FlashFrameTest, WithoutAPlayerTheFrameSaysSoAndKeepsTheCopiedControl) {
  const std::string system = engine::SystemFolder();
  pm::VersionResourceSpec older;
  older.major = 6;
  Write(system + "flash.ocx", pm::buildVersionPeImage(older));  // an installed control the shipped one outranks
  TFlashFrame frame(*frame_, "C:\\Setup\\Dialogs\\flash.ocx", MachineFlashPlayers());
  EXPECT_FALSE(frame.LoadMovie("C:\\Setup\\Dialogs\\movie.swf", "Unable to play Flash movie"));
  EXPECT_EQ(frame_->text("Caption"), "Unable to play Flash movie");
  EXPECT_FALSE(frame.HasPlayer());
  frame.PlayMovie();  // no player: nothing happens
  frame.StopMovie();
  EXPECT_FALSE(Exists(system + "myflash.ocx"));
  // The shipped control failed to register; its copy stays over the older one.
  const auto info = pm::readFileVersionInfo(*pm::resolveWindowsPath(system + "flash.ocx"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->fileVersionMS >> 16, 9u);

  frame_->set_boolean("AutoRegisterFlash", false);
  EXPECT_FALSE(frame.RegisterFlash());
}

// A player that records what the frame asks of it.
struct FakePlayer : FlashPlayer {
  std::vector<std::string>* log;
  int loaded;
  FakePlayer(std::vector<std::string>* l, int percent) : log(l), loaded(percent) {}
  void SetMovie(const std::string& movie) override { log->push_back("movie " + movie); }
  int PercentLoaded() override { return loaded; }
  void SetLoop(bool loop) override { log->push_back(loop ? "loop" : "once"); }
  void Place(bool fill, std::optional<std::pair<int, int>> size) override {
    log->push_back(fill ? "fill" : size ? "at 0,0 " + std::to_string(size->first) + "x" + std::to_string(size->second)
                                        : "at 0,0");
  }
  void PressLeftButton() override { log->push_back("press"); }
  void Play() override { log->push_back("play"); }
  void Stop() override { log->push_back("stop"); }
};

TEST_F(FlashFrameTest, APlayerIsSizedFromTheMovieAndStartedByTheFrame) {
  std::vector<std::string> log;
  auto players = [&](platform::ui::forms::Component&) { return std::make_unique<FakePlayer>(&log, 100); };
  frame_->set_boolean("AutoSize", true);
  frame_->set_boolean("AutoScale", false);
  frame_->set_boolean("Loop", true);
  {
    TFlashFrame frame(*frame_, "C:\\Setup\\Dialogs\\flash.ocx", players);
    ASSERT_TRUE(frame.LoadMovie("C:\\Setup\\Dialogs\\movie.swf", "failed"));
    frame.PlayMovie();
  }  // the frame stops its player when it goes
  EXPECT_EQ(frame_->integer("Width"), 400);
  EXPECT_EQ(frame_->integer("Height"), 300);
  EXPECT_EQ(log, (std::vector<std::string>{"movie C:\\Setup\\Dialogs\\movie.swf", "at 0,0 398x298", "loop", "press",
                                           "play", "stop"}));
  // A movie the player cannot load, and a shipped control that cannot be registered: the failure caption.
  log.clear();
  auto stuck = [&](platform::ui::forms::Component&) { return std::make_unique<FakePlayer>(&log, 40); };
  TFlashFrame frame(*frame_, "C:\\Setup\\Dialogs\\flash.ocx", stuck);
  EXPECT_FALSE(frame.LoadMovie("C:\\Setup\\Dialogs\\movie.swf", "failed"));
  EXPECT_EQ(frame_->text("Caption"), "failed");
  EXPECT_FALSE(frame.HasPlayer());
}

}  // namespace
}  // namespace setup

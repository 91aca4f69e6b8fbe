// The Flash frame of wizard dialogs: a panel that hosts a Shockwave Flash player for a movie, sizes itself or
// the player from the movie's header, registers the Flash control shipped with the setup when the installed one
// is older or missing, and shows the language's "Unable to play Flash movie" as its caption when nothing can
// play. The player comes from the dialog screen (on a display, the platform's Flash control); without one the
// factory finds the class not registered, registering the shipped control fails (it is no server library of
// ours) and the frame takes its failure road.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/ui/forms/component.h"

namespace setup {

// The player control inside a frame.
class FlashPlayer {
 public:
  virtual ~FlashPlayer() = default;
  virtual void SetMovie(const std::string& movie_file) = 0;  // a Windows path
  virtual int PercentLoaded() = 0;
  virtual void SetLoop(bool loop) = 0;
  // `fill`: the player fills the frame; else it stands at 0,0 with the size given (none: its own).
  virtual void Place(bool fill, std::optional<std::pair<int, int>> size) = 0;
  virtual void PressLeftButton() = 0;  // the left-button-down the frame sends its player once it is placed
  virtual void Play() = 0;
  virtual void Stop() = 0;
};

// A factory's answer when the Shockwave Flash class is not registered (an OLE system error of the creation).
class FlashClassNotRegistered : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using FlashPlayerFactory = std::function<std::unique_ptr<FlashPlayer>(platform::ui::forms::Component& frame)>;
// No players: every creation ends as an unregistered class (a screen without a display).
FlashPlayerFactory MachineFlashPlayers();

class TFlashFrame {
 public:
  // `ocx_source`: the Flash control shipped with the setup (the dialog folder's "flash.ocx").
  TFlashFrame(platform::ui::forms::Component& frame, std::string ocx_source, FlashPlayerFactory players);
  ~TFlashFrame();

  // Creates the player for the movie, sizes and starts nothing yet; a failure sets `failure_caption` as the
  // frame's caption. Returns whether a player holds the movie.
  bool LoadMovie(const std::string& movie_file, const std::string& failure_caption);
  void PlayMovie();
  void StopMovie();  // stops and frees the player
  bool HasPlayer() const { return player_ != nullptr; }

  bool CreateFlashControl(const std::string& movie_file);
  // Copies the shipped control into the system folder as "flash.ocx" (over one that is there) and registers it;
  // the copy stays also when it does not register. False without AutoRegisterFlash or when either step fails.
  bool RegisterFlash();

 private:
  platform::ui::forms::Component& frame_;
  std::string ocx_source_;
  FlashPlayerFactory players_;
  std::unique_ptr<FlashPlayer> player_;
};

// The movie's frame size in pixels from its header (uncompressed "FWS" or zlib-compressed "CWS" movies), or
// nothing when the file cannot be read or is no such movie. A Windows path.
std::optional<std::pair<int, int>> ReadMovieSize(const std::string& movie_file);

}  // namespace setup

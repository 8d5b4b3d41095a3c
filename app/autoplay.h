#pragma once
// The demo's player and narrator. Every frame it reads what the shell did (log lines, the
// windows under the window root, the launch screen's bar, the login queue's text, the game
// connection's messages) and tells it as a short transcript; as the player it presses the
// buttons a player would, through the engine's pointer input on the object itself. When
// the main screen has logged in to the game server and a few heartbeats went back and forth,
// it prints a summary and ends the run with exit code 0.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class Engine;
}

namespace lifeshell {

struct AutoplayOptions {
  bool play = true;           // press buttons (false: only narrate)
  int heartbeats = 3;         // heartbeat replies after the game login before the run ends
  bool endWhenStarted = true; // false: the player goes on and something else ends the run
  bool tour = true;           // false: the player logs in and leaves the main screen's buttons alone
  std::FILE* out = stdout;    // the transcript
  // Pictures of the screen at moments a window's opening does not show (the video playing);
  // given the picture's name. None: no pictures.
  std::function<void(const std::string&)> snapshot;
};

class Autoplay {
 public:
  Autoplay(platform::Engine& engine, AutoplayOptions options);
  ~Autoplay();
  Autoplay(const Autoplay&) = delete;
  Autoplay& operator=(const Autoplay&) = delete;

  // The transcript's closing lines (also when the run ended another way).
  void summary(double wallSeconds);
  // True once the whole start of the game has been seen.
  bool finished() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace lifeshell

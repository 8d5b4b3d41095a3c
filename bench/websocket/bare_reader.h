#pragma once
// The yardstick: a plain blocking Beast client that reads whole messages and does nothing else.
#include <cstddef>
#include <memory>
#include <string>

class BareReader {
 public:
  explicit BareReader(unsigned short port);
  ~BareReader();
  void sendText(const std::string& text);
  // Reads `count` messages; returns their total size.
  std::size_t read(int count);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

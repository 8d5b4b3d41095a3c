/*
 * Plays the server's part in the connection tests. The handler given to server_ refuses or accepts
 * an upgrade, publishes its Peer in shared_, stores binary messages until reading ends, then
 * withdraws the Peer. Methods called from the test's thread take the same mutex, so the pointer
 * they see is either null or belongs to a handler that is still running.
 */
#include "game_server.h"

namespace testing_ws {

namespace {

// High byte first; each cast keeps the low 8 bits, so 1025 gives 00 00 04 01.
std::string big32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// An unmasked binary frame, as a server sends it.
std::string wsFrame(const std::string& payload) {
  // 0x82 marks a final binary frame. Lengths up to 125 fit the next byte; 126 is sent as 7e 00 7e,
  // and 65536 takes the 8-byte form.
  std::string out(1, '\x82');
  if (payload.size() < 126) {
    out += static_cast<char>(payload.size());
  } else if (payload.size() < 65536) {
    out += '\x7e';
    out += static_cast<char>(payload.size() >> 8);
    out += static_cast<char>(payload.size());
  } else {
    out += '\x7f';
    // The upper half of the 64-bit length is fixed at zero, so a payload must stay below 4 GiB.
    out += big32(0) + big32(static_cast<std::uint32_t>(payload.size()));
  }
  return out + payload;
}

}  // namespace

// The length counts the code too: code 4505 with "ab" gives 00 00 00 04 11 99 61 62.
std::string frame2(int code, const std::string& body) {
  return big32(static_cast<std::uint32_t>(body.size() + 2)) + std::string{static_cast<char>(code >> 8), static_cast<char>(code)} + body;
}

GameServer::GameServer(int refuseWith)
    : server_([this, refuseWith](Peer& peer) {
        if (refuseWith > 0) return peer.refuse(refuseWith, "Forbidden", "");
        // fetch_sub returns the value before the decrement, so a count of 2 refuses exactly two
        // upgrades; below zero it keeps accepting.
        if (refusals_.fetch_sub(1) > 0) return peer.refuse(403, "Forbidden", "");
        if (!peer.accept()) return;
        {
          std::lock_guard lock(shared_.mutex);
          shared_.peer = &peer;
          shared_.lastUserAgent = peer.header("User-Agent");
        }
        // Reads on this thread while push() writes raw frames from the test's thread: the
        // socket takes one reader and one writer at a time.
        while (auto message = peer.read()) {
          std::lock_guard lock(shared_.mutex);
          if (!message->text) shared_.received.push_back(message->data);
        }
        // The Peer is withdrawn under the same lock that stores the close code, so a test that
        // sees connected() turn false can read the code at once.
        std::lock_guard lock(shared_.mutex);
        shared_.peer = nullptr;
        shared_.lastCloseCode = peer.closeCode();
      }) {}

GameServer::~GameServer() = default;

std::string GameServer::lastUserAgent() const {
  std::lock_guard lock(shared_.mutex);
  return shared_.lastUserAgent;
}

int GameServer::lastCloseCode() const {
  std::lock_guard lock(shared_.mutex);
  return shared_.lastCloseCode;
}

bool GameServer::connected() const {
  std::lock_guard lock(shared_.mutex);
  return shared_.peer != nullptr;
}

std::vector<std::string> GameServer::received() const {
  std::lock_guard lock(shared_.mutex);
  return shared_.received;
}

std::size_t GameServer::count(const std::string& message) const {
  std::lock_guard lock(shared_.mutex);
  std::size_t n = 0;
  for (const auto& m : shared_.received) n += m == message;
  return n;
}

bool GameServer::push(const std::string& message) {
  // Holding the lock through the write keeps the handler from returning while its Peer is in use.
  std::lock_guard lock(shared_.mutex);
  return shared_.peer && shared_.peer->writeRaw(wsFrame(message));
}

void GameServer::closeClean() {
  std::lock_guard lock(shared_.mutex);
  // A close frame (1000); the reading thread completes the handshake when the answer comes.
  if (shared_.peer) shared_.peer->writeRaw(std::string("\x88\x02\x03\xe8", 4));
}

void GameServer::drop() {
  std::lock_guard lock(shared_.mutex);
  // No close frame is sent; the handler's read loop ends and clears the pointer itself.
  if (shared_.peer) shared_.peer->shutdown();
}

}  // namespace testing_ws

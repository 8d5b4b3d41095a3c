/*
 * A blocking WebSocket client: the constructor resolves, connects and finishes the handshake
 * before it returns, so a constructed reader can send at once. After that the caller pairs
 * sendText with a read of exactly the messages it expects, because read blocks until that many
 * have arrived.
 */
#include "bare_reader.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
using tcp = net::ip::tcp;

struct BareReader::State {
  net::io_context ioc;
  ws::stream<tcp::socket> stream{ioc};
  beast::flat_buffer buffer;
};

BareReader::BareReader(unsigned short port) : state_(std::make_unique<State>()) {
  tcp::resolver resolver(state_->ioc);
  net::connect(state_->stream.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
  state_->stream.next_layer().set_option(tcp::no_delay(true));
  state_->stream.read_message_max(64u << 20);
  state_->stream.handshake("127.0.0.1:" + std::to_string(port), "/");
}

BareReader::~BareReader() {
  beast::error_code ec;
  // The overload with an error code keeps a failed close from throwing out of the destructor.
  state_->stream.close(ws::close_code::normal, ec);
}

void BareReader::sendText(const std::string& text) {
  state_->stream.text(true);
  state_->stream.write(net::buffer(text));
}

std::size_t BareReader::read(int count) {
  std::size_t total = 0;
  for (int i = 0; i < count; ++i) {
    state_->stream.read(state_->buffer);
    total += state_->buffer.size();
    // The stream appends to the buffer, so without this the next size() would count earlier
    // messages again.
    state_->buffer.consume(state_->buffer.size());
  }
  return total;
}

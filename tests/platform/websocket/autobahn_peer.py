"""A WebSocket peer for the client's tests, built on autobahn's asyncio server.

Prints its port on the first line, then serves until killed. Binary messages are echoed. Text
messages are commands:
  echo:<text>      answer <text> as a text message
  ping:<payload>   send a ping; the pong's payload comes back as "pong:<payload>"
  close:<code>:<reason>   start the close handshake
  violate          send a binary frame with a reserved bit set (a protocol violation)
  big:<n>          send a binary message of n bytes (byte i is i % 251)
"""
import asyncio
import sys

from autobahn.asyncio.websocket import WebSocketServerFactory, WebSocketServerProtocol


class Peer(WebSocketServerProtocol):
    def onMessage(self, payload, isBinary):
        if isBinary:
            self.sendMessage(payload, isBinary=True)
            return
        command = payload.decode("utf-8")
        if command.startswith("echo:"):
            self.sendMessage(command[5:].encode("utf-8"), isBinary=False)
        elif command.startswith("ping:"):
            self.sendPing(command[5:].encode("utf-8"))
        elif command.startswith("close:"):
            _, code, reason = command.split(":", 2)
            self.sendClose(int(code), reason)
        elif command == "violate":
            self.sendFrame(opcode=2, payload=b"bad", rsv=4)
        elif command.startswith("big:"):
            n = int(command[4:])
            self.sendMessage(bytes(i % 251 for i in range(n)), isBinary=True)

    def onPong(self, payload):
        self.sendMessage(b"pong:" + payload, isBinary=False)


async def main():
    factory = WebSocketServerFactory()
    factory.protocol = Peer
    loop = asyncio.get_running_loop()
    server = await loop.create_server(factory, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)

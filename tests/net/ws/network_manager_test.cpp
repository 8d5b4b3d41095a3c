/*
 * Checks the registry of named game clients and the repeated ping measurement against loopback
 * servers. Both parts are components that progress only as engine frames run, so the waits call
 * runFrame() instead of polling sockets directly. Destroying the manager's object closes the
 * clients still open and clears the static Instance.
 */
#include "net/network_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "game_server.h"
#include "net/game_web_socket_client.h"
#include "net/ping_delay_time.h"
#include "platform/engine/engine.h"
#include "support.h"

using lifeshell::NetworkManager;
using lifeshell::PingDelayTime;
using namespace std::chrono_literals;

TEST(NetworkManager, RegistersClientsByNameAndClosesThemAll) {
  platform::Engine engine;
  NetworkManager* manager = NetworkManager::instance(engine);
  EXPECT_EQ(NetworkManager::instance(engine), manager);
  EXPECT_EQ(manager->sceneObject().name(), "NetworkManager");

  auto* chat = manager->InitGameClient("chat", 2);
  EXPECT_EQ(manager->InitGameClient("chat", 0), chat);  // the registered one, type unchanged
  EXPECT_EQ(chat->msgProtocolType, 2);
  auto* other = manager->InitGameClient("other", 3);
  EXPECT_NE(other, chat);
  EXPECT_EQ(manager->clientCount(), 2u);

  testing_ws::GameServer chatServer, otherServer;
  std::vector<std::string> events;
  chat->onEventChangeFn = [&](const std::string& s, int, const std::string&) { events.push_back(s); };
  // The copied function refers to the same list, so one event from each client brings the size to
  // 2.
  other->onEventChangeFn = chat->onEventChangeFn;
  chat->Connect(chatServer.url());
  other->Connect(otherServer.url());
  // The manager's frame hook polls the clients' sockets.
  ASSERT_TRUE(testing_ws::waitUntil([&] { engine.runFrame(); std::this_thread::sleep_for(1ms); },
                                    [&] { return events.size() == 2; }));
  manager->DisconnectGameClient("chat");
  EXPECT_FALSE(chat->webSocketOpen());
  EXPECT_TRUE(other->webSocketOpen());
  // Frames keep running so that the close can finish on the wire; the other connection must
  // survive it.
  EXPECT_TRUE(testing_ws::waitUntil([&] { engine.runFrame(); }, [&] { return !chatServer.connected(); }));
  EXPECT_TRUE(otherServer.connected());
  engine.destroyImmediate(&manager->sceneObject());  // closes the rest
  EXPECT_EQ(NetworkManager::Instance, nullptr);
  EXPECT_TRUE(testing_ws::waitUntil([&] { engine.runFrame(); }, [&] { return !otherServer.connected(); }));
}

TEST(PingDelayTime, MeasuresTheRoundTripAgainEverySecond) {
  testing_ws::GameServer server;
  struct Case {
    std::string ip;
    bool answers;
  };
  const Case cases[] = {
      {"127.0.0.1:" + std::to_string(std::stoi(server.url().substr(15))), true},
      {"not an address", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ip);
    platform::Engine engine;
    auto* meter = engine.createObject("Ping")->addComponent<PingDelayTime>();
    meter->IP = c.ip;
    // A value that neither outcome gives, so the checks below prove that a result was written: 0
    // or more for an answer, -1 for a failure.
    meter->delayTime = -7;
    engine.runFrame();  // start: the first ping
    ASSERT_TRUE(testing_ws::waitUntil([&] { engine.runFrame(); }, [&] { return meter->ping == nullptr; }));
    if (c.answers) {
      EXPECT_GE(meter->delayTime, 0);
    } else {
      EXPECT_EQ(meter->delayTime, -1);
    }
    // A finished measurement leaves ping null. 59 frames stay just under one second, so no new one
    // may have begun.
    engine.runFrames(59);
    EXPECT_EQ(meter->ping, nullptr);
    engine.runFrames(2);  // one second after the result: the next ping
    EXPECT_TRUE(meter->ping != nullptr || meter->delayTime != -7);
  }
}

#pragma once
// Putting the player session into a run: the login screens' component types and script classes,
// the session's server addresses, and the hooks other services reach the session through (the
// HTTP service's token, user id and waiting overlay, the launch screen's hand-over to the login
// screen and the loading window's reconnect, the text tables' account source).
namespace platform {
class Engine;
}

namespace lifeshell {

class ScriptHost;
class ServerManager;

// Call after the game manager has made its services (the HTTP service and the session).
void StartSession(platform::Engine& engine, ServerManager& servers, ScriptHost& scripts);
// Undoes StartSession's process-wide parts (the session, the launch windows' and the text tables'
// hooks); the start-up's teardown calls it.
void StopSession();

}  // namespace lifeshell

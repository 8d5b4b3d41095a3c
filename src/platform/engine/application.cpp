/*
 * Loads the application and device facts from the settings and records what the program asks of
 * the system. Nothing here acts on a request: quit() and openURL() only store it for others to
 * read through the getters.
 */
#include "platform/engine/application.h"

#include "platform/settings/settings.h"

namespace platform {

// Folder paths, orientation and frame rate are not read here and keep their defaults until their
// setters are called.
Application Application::fromSettings(const Settings& s) {
  Application a;
  a.version_ = s.text("app.version", a.version_);
  a.identifier_ = s.text("app.identifier", a.identifier_);
  a.platform_ = s.text("app.platform", a.platform_);
  a.deviceModel_ = s.text("device.model", a.deviceModel_);
  a.deviceName_ = s.text("device.name", a.deviceName_);
  a.operatingSystem_ = s.text("device.os", a.operatingSystem_);
  a.deviceUniqueIdentifier_ = s.text("device.androidId", a.deviceUniqueIdentifier_);
  a.screenWidth_ = int(s.integer("device.screen.width", a.screenWidth_));
  a.screenHeight_ = int(s.integer("device.screen.height", a.screenHeight_));
  return a;
}

// A second call replaces the exit code, while the request itself stays set.
void Application::quit(int exitCode) {
  quitRequested_ = true;
  exitCode_ = exitCode;
}

void Application::openURL(std::string url) { openedUrls_.push_back(std::move(url)); }

void Application::setDevice(std::string model, std::string name, std::string os, std::string uniqueId) {
  deviceModel_ = std::move(model);
  deviceName_ = std::move(name);
  operatingSystem_ = std::move(os);
  deviceUniqueIdentifier_ = std::move(uniqueId);
}

void Application::setScreenSize(int width, int height) {
  screenWidth_ = width;
  screenHeight_ = height;
}

}  // namespace platform

#pragma once
// The phone's location service, simulated: the user's switch, the application's permission and
// a fixed position, all from the settings ("device.location"). A caller starts the service and
// polls its state: stopped, then initializing for `startFrames` frames, then running (with the
// position as its last reading) or failed (permission denied, or told to fail).
#include <cstdint>
#include <string>

namespace platform {
class Settings;
}

namespace platform::device {

enum class LocationStatus { Stopped = 0, Initializing = 1, Running = 2, Failed = 3 };

struct LocationConfig {
  bool enabledByUser = true;      // the user's location switch
  bool permissionGranted = true;  // false: starting fails
  bool fails = false;             // the service fails to find a position
  double latitude = 31.2304;
  double longitude = 121.4737;
  double altitude = 4;
  float horizontalAccuracy = 10;
  int startFrames = 30;         // frames from start to running
  double timestamp = 1700000000;  // seconds since 1970 of the first reading

  // Reads device.location.{enabled, permission, fails, latitude, longitude, altitude, accuracy,
  // startFrames, timestamp}.
  static LocationConfig fromSettings(const Settings& settings);
};

struct LocationInfo {
  double latitude = 0;
  double longitude = 0;
  double altitude = 0;
  float horizontalAccuracy = 0;
  float verticalAccuracy = 0;
  double timestamp = 0;
};

class LocationService {
 public:
  explicit LocationService(LocationConfig config = {}) : config_(config) {}

  LocationConfig& config() { return config_; }
  bool isEnabledByUser() const { return config_.enabledByUser; }
  LocationStatus status() const { return status_; }
  // Zero readings until the service runs.
  const LocationInfo& lastData() const { return last_; }

  // Starts (or restarts after a failure); a running or starting service goes on as it is.
  // With the switch off the service stays stopped; without the permission it fails at once.
  void start(float desiredAccuracy = 10, float updateDistance = 10);
  void stop();
  // Once a frame (the simulated device's frame hook), with the frame's engine time.
  void tick(double engineTime);

 private:
  LocationConfig config_;
  LocationStatus status_ = LocationStatus::Stopped;
  int framesLeft_ = 0;
  LocationInfo last_;
};

}  // namespace platform::device

/*
 * Moves a simulated position service through its states, one frame at a time. start() refuses at
 * once or sets up a countdown, and tick() runs that countdown and then writes the reading
 * lastData() returns. stop() ends the service from whatever state it is in but leaves that reading
 * in place, so status() tells whether it is current.
 */
#include "platform/device/location.h"

#include "platform/log/log.h"
#include "platform/settings/settings.h"

namespace platform::device {

// Hands each read the struct's own default, so the defaults are kept in one place, the header.
LocationConfig LocationConfig::fromSettings(const Settings& s) {
  LocationConfig c;
  c.enabledByUser = s.flag("device.location.enabled", c.enabledByUser);
  c.permissionGranted = s.flag("device.location.permission", c.permissionGranted);
  c.fails = s.flag("device.location.fails", c.fails);
  c.latitude = s.number("device.location.latitude", c.latitude);
  c.longitude = s.number("device.location.longitude", c.longitude);
  c.altitude = s.number("device.location.altitude", c.altitude);
  c.horizontalAccuracy = float(s.number("device.location.accuracy", c.horizontalAccuracy));
  c.startFrames = int(s.integer("device.location.startFrames", c.startFrames));
  c.timestamp = s.number("device.location.timestamp", c.timestamp);
  return c;
}

void LocationService::start(float desiredAccuracy, float updateDistance) {
  if (status_ == LocationStatus::Running || status_ == LocationStatus::Initializing) return;
  if (!config_.enabledByUser) {
    status_ = LocationStatus::Stopped;
    return;
  }
  if (!config_.permissionGranted) {
    log::Warning("location: permission denied");
    status_ = LocationStatus::Failed;
    return;
  }
  status_ = LocationStatus::Initializing;
  framesLeft_ = config_.startFrames > 0 ? config_.startFrames : 0;
}

void LocationService::stop() {
  status_ = LocationStatus::Stopped;
  framesLeft_ = 0;
}

void LocationService::tick(double engineTime) {
  if (status_ != LocationStatus::Initializing) return;
  // With 30 start frames, 29 ticks return here and the thirtieth goes on. Counts of 0 and 1 both
  // finish on the first tick.
  if (framesLeft_ > 0 && --framesLeft_ > 0) return;
  if (config_.fails) {
    status_ = LocationStatus::Failed;
    return;
  }
  status_ = LocationStatus::Running;
  // The one configured accuracy fills both the horizontal and the vertical field.
  last_ = {config_.latitude, config_.longitude, config_.altitude, config_.horizontalAccuracy,
           config_.horizontalAccuracy, config_.timestamp + engineTime};
}

}  // namespace platform::device

#pragma once
// A camera: how a part of the scene maps to the screen. The camera looks along its object's
// forward axis (+z) with y up; orthographic size is half the viewed height in world units,
// field of view the vertical angle in degrees. The viewport `rect` is a part of the screen in
// fractions (0,0 lower left to 1,1 upper right); screen points are pixels from the lower left
// corner with z the distance in front of the camera, viewport points fractions of the viewport.
//
// Degenerate cameras (zero size or field of view, an empty viewport, a zero-sized screen) give
// defined results: every world point maps to the viewport's centre, and every screen point to
// the point on the camera's axis at the given distance.
#include "platform/engine/layers.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

#include <vector>

namespace platform {

class Camera : public Component {
 public:
  bool orthographic = false;
  float orthographicSize = 5;
  float fieldOfView = 60;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  // Cameras with a larger depth draw later, on top, and see the pointer first.
  float depth = 0;
  LayerMask cullingMask = LayerMask::everything();
  Rectangle rect{0, 0, 1, 1};
  Color backgroundColor{0.19f, 0.30f, 0.47f, 0};

  // The viewport in pixels of the screen (the application's screen size).
  Rectangle pixelRect() const;
  int pixelWidth() const { return int(pixelRect().width); }
  int pixelHeight() const { return int(pixelRect().height); }
  // Width over height of the viewport; 1 for an empty one.
  float aspect() const;

  // World to camera space (camera at the origin looking down -z, as projection matrices expect).
  Matrix4x4 worldToCameraMatrix() const;
  Matrix4x4 cameraToWorldMatrix() const { return worldToCameraMatrix().inverse(); }
  Matrix4x4 projectionMatrix() const;

  Vector3 worldToViewportPoint(Vector3 world) const;
  Vector3 viewportToWorldPoint(Vector3 viewport) const;
  Vector3 worldToScreenPoint(Vector3 world) const;
  Vector3 screenToWorldPoint(Vector3 screen) const;
  Vector3 screenToViewportPoint(Vector3 screen) const;
  Vector3 viewportToScreenPoint(Vector3 viewport) const;
  // The ray from the near plane through a screen (viewport) point, into the scene.
  Ray screenPointToRay(Vector3 screen) const;
  Ray viewportPointToRay(Vector3 viewport) const;

  // The first enabled camera whose object is tagged "MainCamera"; null when there is none.
  static Camera* main(const Engine& engine);
  // Enabled cameras, by depth (equal depths in the order they were enabled).
  static std::vector<Camera*> allCameras(const Engine& engine);

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  // Half the viewed height and width at distance 1 (perspective) or at all (orthographic).
  bool halfExtents(double& halfWidth, double& halfHeight) const;
};

class ComponentRegistry;
// Registers "Camera" (fields orthographic, orthographicSize, fieldOfView, nearClipPlane,
// farClipPlane, depth, cullingMask, rect as [x, y, width, height]).
void registerCamera(ComponentRegistry& registry);

}  // namespace platform

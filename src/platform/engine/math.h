/*
 * Defines plain value types that the scene, cameras and ray casts share, with the short operations
 * inline and the longer ones only declared. The vectors are the base: quaternions rotate them, Ray
 * and Bounds are built from them, and Matrix4x4 transforms them as Vector4 columns. Fields are
 * public and unchecked, so rules such as a unit quaternion or a normalised ray direction hold only
 * as long as callers who write fields directly keep them. Equality compares components exactly,
 * with no tolerance.
 */
#pragma once
// Small value types of the scene: positions, scales and rotations, and the geometry of cameras
// and ray casts (rays, bounds, rectangles, 4x4 matrices).
#include <array>
#include <cmath>

namespace platform {

struct Vector2 {
  float x = 0, y = 0;

  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vector2 operator-() const { return {-x, -y}; }
  constexpr bool operator==(const Vector2&) const = default;
  static constexpr Vector2 zero() { return {0, 0}; }
  static constexpr Vector2 one() { return {1, 1}; }
  static constexpr float dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  float magnitude() const { return std::sqrt(x * x + y * y); }
  Vector2 normalized() const {
    const float m = magnitude();
    // Vectors no longer than 1e-5 give zero instead of a direction made mostly of rounding error.
    return m > 1e-5f ? *this / m : Vector2{};
  }
  static float distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
  // t is not clamped, so 1.5 runs half the distance past b. The script bindings clamp where they
  // need to.
  static Vector2 lerp(Vector2 a, Vector2 b, float t) { return a + (b - a) * t; }
};

struct Vector3 {
  float x = 0, y = 0, z = 0;

  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  static constexpr Vector3 zero() { return {0, 0, 0}; }
  static constexpr Vector3 one() { return {1, 1, 1}; }

  constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vector3& operator+=(Vector3 o) { return *this = *this + o; }
  Vector3& operator-=(Vector3 o) { return *this = *this - o; }
  // Exact comparison is enough for the test against Vector3{} after normalized(), which returns a
  // true zero vector for short input.
  constexpr bool operator==(const Vector3&) const = default;

  // Component-wise product and quotient (scales); a zero divisor gives zero.
  static constexpr Vector3 scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static constexpr Vector3 divide(Vector3 a, Vector3 b) {
    return {b.x != 0 ? a.x / b.x : 0, b.y != 0 ? a.y / b.y : 0, b.z != 0 ? a.z / b.z : 0};
  }
  static constexpr float dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // The order matters: right x up is forward, and up x forward is right. lookRotation() relies on
  // this to get its side axis; swapping the arguments flips the result.
  static constexpr Vector3 cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  float magnitude() const { return std::sqrt(dot(*this, *this)); }
  // Enough for comparing lengths, since it spares the square root.
  float sqrMagnitude() const { return dot(*this, *this); }
  // The unit vector in the same direction; zero for a (near) zero vector.
  Vector3 normalized() const {
    const float m = magnitude();
    return m > 1e-5f ? *this / m : Vector3{};
  }
  static float distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
  static Vector3 lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
  // fmin and fmax return the other operand when one is NaN, so a NaN coordinate is ignored when a
  // box grows through Bounds::encapsulate().
  static Vector3 min(Vector3 a, Vector3 b) {
    return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
  }
  static Vector3 max(Vector3 a, Vector3 b) {
    return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
  }
  // The directions fix the axes of the scene: y is up, x is right and z is forward.
  static constexpr Vector3 up() { return {0, 1, 0}; }
  static constexpr Vector3 down() { return {0, -1, 0}; }
  static constexpr Vector3 left() { return {-1, 0, 0}; }
  static constexpr Vector3 right() { return {1, 0, 0}; }
  static constexpr Vector3 forward() { return {0, 0, 1}; }
  static constexpr Vector3 back() { return {0, 0, -1}; }
};

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;

  constexpr Vector4() = default;
  constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  // Pass w = 1 for a point, which a matrix may move, and w = 0 for a direction, which it may not.
  constexpr Vector4(Vector3 v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
  constexpr Vector4 operator+(Vector4 o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
  constexpr Vector4 operator-(Vector4 o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
  constexpr Vector4 operator-() const { return {-x, -y, -z, -w}; }
  constexpr Vector4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
  constexpr Vector4 operator/(float s) const { return {x / s, y / s, z / s, w / s}; }
  constexpr bool operator==(const Vector4&) const = default;
  static constexpr float dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  float magnitude() const { return std::sqrt(dot(*this, *this)); }
  // Drops w without dividing by it; Matrix4x4::multiplyPoint() is the one that divides.
  constexpr Vector3 xyz() const { return {x, y, z}; }
};

// Colour with channels in [0, 1].
struct Color {
  // The default is opaque white.
  float r = 1, g = 1, b = 1, a = 1;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr bool operator==(const Color&) const = default;
  // Blends alpha along with the colour and does not clamp t.
  static Color lerp(Color x, Color y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
  }
  // The operators touch alpha too and do not clamp: white plus white has 2 in every channel, alpha
  // included. Color32::from() brings the values back into range.
  constexpr Color operator+(Color o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  constexpr Color operator-(Color o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
  constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  constexpr Color operator/(float s) const { return {r / s, g / s, b / s, a / s}; }
};

// A colour of 8-bit channels.
struct Color32 {
  unsigned char r = 255, g = 255, b = 255, a = 255;
  constexpr bool operator==(const Color32&) const = default;
  static Color32 from(Color c);
  // Dividing by 255 maps the full byte to exactly 1, and Color32::from() rounds each byte back to
  // what it was.
  Color toColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
};

// Colour conversions: hue, saturation, value in [0, 1]; "#RRGGBB" / "#RRGGBBAA" texts.
Color hsvToRgb(float h, float s, float v);
// Writes all three outputs on every path, so the caller need not set them first.
void rgbToHsv(Color c, float& h, float& s, float& v);
bool parseHtmlColor(const char* text, Color& out);
// "RRGGBB" / "RRGGBBAA", upper case.
void toHtmlRgb(Color c, char out[7]);
// The array must hold all nine characters: eight digits and the closing zero.
void toHtmlRgba(Color c, char out[9]);

// Unit quaternion (x, y, z, w). Euler angles are degrees, applied z, then x, then y.
struct Quaternion {
  // The default is the identity, not zero, so an unset rotation leaves vectors alone.
  float x = 0, y = 0, z = 0, w = 1;

  constexpr Quaternion() = default;
  // Stores the values as given. Callers must supply unit length or call normalized(), since
  // rotation and inverse() do not correct for it.
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  static constexpr Quaternion identity() { return {}; }
  // q and -q turn vectors alike but compare unequal; use angle() to compare rotations.
  constexpr bool operator==(const Quaternion&) const = default;

  // The product applies q first and then this rotation, so a parent's rotation goes on the left of
  // its child's.
  constexpr Quaternion operator*(Quaternion q) const {
    return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
            w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
  }
  // Rotates a vector.
  constexpr Vector3 operator*(Vector3 v) const {
    // Rotates with two cross products instead of building a matrix. For 90 degrees about y and v =
    // (0, 0, 1), t is (1.4142, 0, 0), t * w is (1, 0, 0) and the last term is (0, 0, -1), so the
    // sum is (1, 0, 0).
    const Vector3 u{x, y, z};
    const Vector3 t = Vector3::cross(u, v) * 2.0f;
    return v + t * w + Vector3::cross(u, t);
  }
  // Flipping the vector part undoes the rotation only at unit length; otherwise the product with
  // the original is scaled by the squared length.
  constexpr Quaternion inverse() const { return {-x, -y, -z, w}; }

  static Quaternion euler(float xDeg, float yDeg, float zDeg);
  static Quaternion euler(Vector3 deg) { return euler(deg.x, deg.y, deg.z); }
  static Quaternion angleAxis(float deg, Vector3 axis);
  Vector3 eulerAngles() const;  // each in [0, 360)
  static float dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  static float angle(Quaternion a, Quaternion b);  // degrees
  Quaternion normalized() const;
  // Rotation that turns `forward` (z) along the direction and keeps `up` as close as it can.
  static Quaternion lookRotation(Vector3 forward, Vector3 up = {0, 1, 0});
  // The shortest turn between the two directions; their lengths do not matter, and a zero vector
  // gives the identity.
  static Quaternion fromToRotation(Vector3 from, Vector3 to);
  static Quaternion slerp(Quaternion a, Quaternion b, float t);
  static Quaternion lerp(Quaternion a, Quaternion b, float t);
};

// A half-line from `origin`; the direction is kept normalised (zero for a zero direction, which
// no ray cast hits).
struct Ray {
  Vector3 origin;
  // Assigning this field directly skips the normalising in the constructor, and getPoint() and
  // Bounds::intersectRay() would then measure in multiples of its length.
  Vector3 direction{0, 0, 1};

  constexpr Ray() = default;
  Ray(Vector3 o, Vector3 d) : origin(o), direction(d.normalized()) {}
  Vector3 getPoint(float distance) const { return origin + direction * distance; }
};

// An axis-aligned box by centre and extents (half the size).
struct Bounds {
  Vector3 center;
  // A negative extent puts min() above max(), and such a box contains nothing. The default box is
  // the single point at the origin, so growing it keeps the origin inside; start from the first
  // point instead when that is unwanted.
  Vector3 extents;

  constexpr Bounds() = default;
  // Takes the full size, not the extents: size 4 gives extents 2.
  constexpr Bounds(Vector3 c, Vector3 size) : center(c), extents(size * 0.5f) {}
  constexpr Vector3 size() const { return extents * 2.0f; }
  constexpr Vector3 min() const { return center - extents; }
  constexpr Vector3 max() const { return center + extents; }
  void setMinMax(Vector3 lo, Vector3 hi) {
    // The extents come first because the centre is derived from them: lo = 0 and hi = 4 give
    // extents 2 and centre 2.
    extents = (hi - lo) * 0.5f;
    center = lo + extents;
  }
  bool contains(Vector3 p) const;
  void encapsulate(Vector3 p);
  void encapsulate(const Bounds& b);
  bool intersects(const Bounds& b) const;
  // Distance along the ray to the box, or a negative number when the ray misses it.
  float intersectRay(const Ray& ray) const;
  constexpr bool operator==(const Bounds&) const = default;
};

// A rectangle by its lower left corner and size.
struct Rectangle {
  float x = 0, y = 0, width = 0, height = 0;

  constexpr Rectangle() = default;
  constexpr Rectangle(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
  constexpr float xMax() const { return x + width; }
  constexpr float yMax() const { return y + height; }
  constexpr Vector2 center() const { return {x + width / 2, y + height / 2}; }
  // The left and bottom edges belong to the rectangle, the right and top ones do not, so of two
  // rectangles side by side only one claims a point on the shared edge. A zero or negative size
  // contains nothing.
  constexpr bool contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  constexpr bool operator==(const Rectangle&) const = default;
};

// A 4x4 matrix, column-major (m[column][row]), acting on column vectors.
struct Matrix4x4 {
  // The braces zero all entries: a default matrix is the zero matrix, not the identity.
  std::array<std::array<float, 4>, 4> m{};

  static Matrix4x4 identity();
  static Matrix4x4 translate(Vector3 t);
  static Matrix4x4 scale(Vector3 s);
  static Matrix4x4 rotate(Quaternion q);
  static Matrix4x4 trs(Vector3 t, Quaternion r, Vector3 s);
  static Matrix4x4 ortho(float left, float right, float bottom, float top, float zNear, float zFar);
  static Matrix4x4 perspective(float fovDeg, float aspect, float zNear, float zFar);

  // Takes row then column and swaps them for the storage. Neither index is checked, so both must
  // be 0 to 3.
  float get(int row, int column) const { return m[column][row]; }
  void set(int row, int column, float v) { m[column][row] = v; }
  Matrix4x4 operator*(const Matrix4x4& o) const;
  Vector4 operator*(Vector4 v) const;
  bool operator==(const Matrix4x4&) const = default;
  // Projective: divides by w.
  Vector3 multiplyPoint(Vector3 p) const;
  // Affine: ignores the projective row.
  Vector3 multiplyPoint3x4(Vector3 p) const;
  Vector3 multiplyVector(Vector3 v) const;
  Matrix4x4 transpose() const;
  // The inverse; the zero matrix when there is none.
  Matrix4x4 inverse() const;
  float determinant() const;
  // The comparison is exact, so a matrix times its inverse may fail this test through rounding
  // alone.
  bool isIdentity() const { return *this == identity(); }
};

}  // namespace platform

/*
 * Does the heavier arithmetic of the scene's value types: rotations, colour conversions, box tests
 * and 4x4 matrices. Angles come in and go out in degrees and become radians only around the
 * trigonometry. Quaternions that are blended or read off a matrix end in normalized(), because
 * rotating and inverting rely on unit length. Matrix4x4::rotate() and trs() carry quaternions over
 * into matrices, and inverse() is built from determinant() and the same 3x3 minors. Degenerate
 * input gets a fixed answer: a zero axis gives the identity, a singular matrix the zero matrix.
 */
#include "platform/engine/math.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace platform {

namespace {
constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;

float wrap360(float deg) {
  // fmod keeps the sign, so -30 stays -30 here and becomes 330 below. A tiny negative such as
  // -1e-9 rounds to exactly 360 after the addition, which is why the upper bound is tested again.
  float d = std::fmod(deg, 360.0f);
  if (d < 0) d += 360.0f;
  if (d >= 360.0f) d -= 360.0f;
  return d;
}
}  // namespace

Quaternion Quaternion::angleAxis(float deg, Vector3 axis) {
  const float len = axis.magnitude();
  // Only an exactly zero axis is refused; shorter axes than Vector3::normalized() accepts still
  // work here.
  if (len == 0) return identity();
  const Vector3 n = axis / len;
  // A quaternion stores half the angle: 90 degrees about y gives (0, 0.7071, 0, 0.7071).
  const float h = deg * kDeg * 0.5f;
  const float s = std::sin(h);
  return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

// In a quaternion product the right factor acts first. eulerAngles() unpicks this same order, so
// the two must change together.
Quaternion Quaternion::euler(float xDeg, float yDeg, float zDeg) {
  // Roll about z first, then pitch about x, then yaw about y.
  return angleAxis(yDeg, {0, 1, 0}) * angleAxis(xDeg, {1, 0, 0}) * angleAxis(zDeg, {0, 0, 1});
}

Vector3 Quaternion::eulerAngles() const {
  // Entries of the rotation matrix R = Ry * Rx * Rz that fix the three angles.
  const float r12 = 2.0f * (y * z - w * x);
  const float r02 = 2.0f * (x * z + w * y);
  const float r22 = 1.0f - 2.0f * (x * x + y * y);
  const float r10 = 2.0f * (x * y + w * z);
  const float r11 = 1.0f - 2.0f * (x * x + z * z);
  // This is the absolute cosine of the pitch, so the pitch comes out between -90 and 90 before
  // wrapping; -30 is reported as 330.
  const float cosX = std::hypot(r10, r11);
  // atan2 rather than asin keeps the pitch exact near the poles.
  const float ax = std::atan2(-r12, cosX);
  float ay, az;
  // With the pitch at 90 degrees up or down, r02, r22, r10 and r11 all shrink to about zero and
  // say nothing about yaw or roll, so other entries are read.
  if (cosX < 1e-6f) {
    // Gimbal lock: the roll is folded into the yaw.
    const float r00 = 1.0f - 2.0f * (y * y + z * z);
    const float r20 = 2.0f * (x * z - w * y);
    ay = std::atan2(-r20, r00);
    az = 0;
  } else {
    ay = std::atan2(r02, r22);
    az = std::atan2(r10, r11);
  }
  return {wrap360(ax / kDeg), wrap360(ay / kDeg), wrap360(az / kDeg)};
}

// --- quaternions ---

Quaternion Quaternion::normalized() const {
  const float n = std::sqrt(dot(*this, *this));
  // A length near zero has no direction to keep, so the identity is returned instead of dividing.
  return n > 1e-9f ? Quaternion{x / n, y / n, z / n, w / n} : identity();
}

float Quaternion::angle(Quaternion a, Quaternion b) {
  // q and -q are the same rotation, hence the absolute value. The cap at 1 keeps rounding from
  // handing acos a value outside its domain.
  const float d = std::min(std::fabs(dot(a, b)), 1.0f);
  // The cut-off makes rotations less than about 0.16 degrees apart count as equal, with an angle
  // of exactly 0.
  return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) / kDeg;
}

// Builds three perpendicular axes from the two directions and reads the quaternion off the matrix
// they form.
Quaternion Quaternion::lookRotation(Vector3 forward, Vector3 up) {
  const Vector3 f = forward.normalized();
  if (f == Vector3{}) return identity();
  Vector3 r = Vector3::cross(up, f).normalized();
  // When `up` is parallel to the direction the cross product vanishes, so z stands in for it; if
  // the direction lies along z as well, the x axis is taken.
  if (r == Vector3{}) r = Vector3::cross(Vector3{0, 0, 1}, f).normalized();
  if (r == Vector3{}) r = {1, 0, 0};
  const Vector3 u = Vector3::cross(f, r);
  // Columns r, u, f of the rotation matrix.
  const float m00 = r.x, m01 = u.x, m02 = f.x;
  const float m10 = r.y, m11 = u.y, m12 = f.y;
  const float m20 = r.z, m21 = u.z, m22 = f.z;
  // Each branch takes the root of a sum that is clearly positive for its case, so the divisor s
  // stays away from zero. Looking along -z gives a diagonal of -1, 1, -1 and a trace of -1; the
  // m11 branch then has s = 4 and the result is (0, 1, 0, 0), a half turn about y.
  const float trace = m00 + m11 + m22;
  Quaternion q;
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

Quaternion Quaternion::fromToRotation(Vector3 from, Vector3 to) {
  const Vector3 a = from.normalized(), b = to.normalized();
  if (a == Vector3{} || b == Vector3{}) return identity();
  const float d = Vector3::dot(a, b);
  // For opposite directions both the cross product and 1 + d vanish. Any perpendicular axis serves
  // for the half turn; y replaces x when `a` itself lies along x.
  if (d < -1.0f + 1e-6f) {
    Vector3 axis = Vector3::cross({1, 0, 0}, a);
    if (axis.magnitude() < 1e-5f) axis = Vector3::cross({0, 1, 0}, a);
    return angleAxis(180, axis);
  }
  const Vector3 c = Vector3::cross(a, b);
  // Adding 1 to the cosine halves the angle once normalised: x to y gives (0, 0, 1, 1) before
  // scaling, which is 90 degrees about z.
  return Quaternion{c.x, c.y, c.z, 1 + d}.normalized();
}

Quaternion Quaternion::lerp(Quaternion a, Quaternion b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  // Negating b keeps its rotation but makes the blend take the shorter way round.
  if (dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
  return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
      .normalized();
}

Quaternion Quaternion::slerp(Quaternion a, Quaternion b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  float d = dot(a, b);
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // Below about 1.8 degrees between the quaternions, sin(theta) gets too small to divide by
  // comfortably, and the straight blend is nearly the same.
  if (d > 0.9995f) return lerp(a, b, t);
  const float theta = std::acos(d);
  const float sa = std::sin((1 - t) * theta) / std::sin(theta), sb = std::sin(t * theta) / std::sin(theta);
  return Quaternion{a.x * sa + b.x * sb, a.y * sa + b.y * sb, a.z * sa + b.z * sb, a.w * sa + b.w * sb}.normalized();
}

// --- colours ---

Color32 Color32::from(Color c) {
  // Clamping comes before rounding so the cast cannot wrap; 0.5 becomes 127.5 and rounds to 128.
  auto ch = [](float v) { return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

Color hsvToRgb(float h, float s, float v) {
  // Hue wraps round, so 1.25 equals 0.25 and -0.25 equals 0.75.
  h = h - std::floor(h);
  const float c = v * s;
  const float hp = h * 6;
  const float x = c * (1 - std::fabs(std::fmod(hp, 2.0f) - 1));
  float r = 0, g = 0, b = 0;
  // The hue circle has six sectors. Hue 1/12 at full saturation and value gives hp = 0.5, c = 1, x
  // = 0.5, thus (1, 0.5, 0). The modulo covers a hue that rounded up to 1, which would otherwise
  // give sector 6.
  switch (int(hp) % 6) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  const float m = v - c;
  return {r + m, g + m, b + m, 1};
}

void rgbToHsv(Color c, float& h, float& s, float& v) {
  const float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
  const float d = hi - lo;
  v = hi;
  s = hi > 0 ? d / hi : 0;
  // Greys have no hue and report 0; this also guards the divisions by d.
  if (d <= 0) {
    h = 0;
  } else if (hi == c.r) {
    // Adding 6 keeps the hue positive: (1, 0, 0.5) gives -0.5 + 6 = 5.5, then 5.5 / 6 = 0.917.
    h = std::fmod((c.g - c.b) / d + 6, 6.0f) / 6;
  } else if (hi == c.g) {
    h = ((c.b - c.r) / d + 2) / 6;
  } else {
    h = ((c.r - c.g) / d + 4) / 6;
  }
}

bool parseHtmlColor(const char* text, Color& out) {
  if (!text) return false;
  if (*text == '#') ++text;
  const std::size_t n = std::strlen(text);
  if (n != 6 && n != 8) return false;
  // Alpha starts at 255, so a six-digit text is opaque. `out` is written only after every digit
  // has passed.
  unsigned v[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < n; i += 2) {
    unsigned byte = 0;
    for (std::size_t k = i; k < i + 2; ++k) {
      const char ch = text[k];
      int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
      if (d < 0) return false;
      byte = byte * 16 + unsigned(d);
    }
    v[i / 2] = byte;
  }
  out = Color32{(unsigned char)v[0], (unsigned char)v[1], (unsigned char)v[2], (unsigned char)v[3]}.toColor();
  return true;
}

void toHtmlRgb(Color c, char out[7]) {
  const Color32 k = Color32::from(c);
  std::snprintf(out, 7, "%02X%02X%02X", k.r, k.g, k.b);
}

void toHtmlRgba(Color c, char out[9]) {
  const Color32 k = Color32::from(c);
  std::snprintf(out, 9, "%02X%02X%02X%02X", k.r, k.g, k.b, k.a);
}

// --- bounds ---

bool Bounds::contains(Vector3 p) const {
  const Vector3 lo = min(), hi = max();
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

void Bounds::encapsulate(Vector3 p) { setMinMax(Vector3::min(min(), p), Vector3::max(max(), p)); }

void Bounds::encapsulate(const Bounds& b) {
  setMinMax(Vector3::min(min(), b.min()), Vector3::max(max(), b.max()));
}

bool Bounds::intersects(const Bounds& b) const {
  // Boxes that merely touch count as intersecting.
  const Vector3 lo = min(), hi = max(), blo = b.min(), bhi = b.max();
  return lo.x <= bhi.x && hi.x >= blo.x && lo.y <= bhi.y && hi.y >= blo.y && lo.z <= bhi.z && hi.z >= blo.z;
}

float Bounds::intersectRay(const Ray& ray) const {
  if (ray.direction == Vector3{}) return -1;
  const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
  const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  const Vector3 l = min(), h = max();
  const float lo[3] = {l.x, l.y, l.z}, hi[3] = {h.x, h.y, h.z};
  // Clips the ray against the three pairs of faces and keeps the shared stretch. Starting tmin at
  // 0 makes an origin inside the box answer 0 and rejects boxes behind it. A box from -1 to 1 seen
  // from z = -5 along +z gives 4 and 6, so the answer is 4.
  float tmin = 0, tmax = INFINITY;
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to these faces never crosses them, so it only needs to start between them.
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < lo[i] || o[i] > hi[i]) return -1;
      continue;
    }
    float t1 = (lo[i] - o[i]) / d[i], t2 = (hi[i] - o[i]) / d[i];
    if (t1 > t2) std::swap(t1, t2);
    tmin = std::max(tmin, t1);
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return -1;
  }
  return tmin;
}

// --- matrices ---

Matrix4x4 Matrix4x4::identity() {
  Matrix4x4 r;
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
  return r;
}

Matrix4x4 Matrix4x4::translate(Vector3 t) {
  Matrix4x4 r = identity();
  // The first index is the column, so m[3] is the translation column.
  r.m[3][0] = t.x, r.m[3][1] = t.y, r.m[3][2] = t.z;
  return r;
}

Matrix4x4 Matrix4x4::scale(Vector3 s) {
  Matrix4x4 r = identity();
  r.m[0][0] = s.x, r.m[1][1] = s.y, r.m[2][2] = s.z;
  return r;
}

Matrix4x4 Matrix4x4::rotate(Quaternion q) {
  Matrix4x4 r = identity();
  // The columns of a rotation matrix are the turned x, y and z axes.
  const Vector3 cx = q * Vector3{1, 0, 0}, cy = q * Vector3{0, 1, 0}, cz = q * Vector3{0, 0, 1};
  r.m[0] = {cx.x, cx.y, cx.z, 0};
  r.m[1] = {cy.x, cy.y, cy.z, 0};
  r.m[2] = {cz.x, cz.y, cz.z, 0};
  return r;
}

// The rightmost factor acts first: scale, then rotate, then move.
Matrix4x4 Matrix4x4::trs(Vector3 t, Quaternion q, Vector3 s) { return translate(t) * rotate(q) * scale(s); }

Matrix4x4 Matrix4x4::ortho(float l, float r, float b, float t, float n, float f) {
  Matrix4x4 o = identity();
  o.set(0, 0, 2 / (r - l));
  o.set(1, 1, 2 / (t - b));
  // The view looks down -z. With n = 1 and f = 3, z = -1 maps to -1 and z = -3 to 1.
  o.set(2, 2, -2 / (f - n));
  o.set(0, 3, -(r + l) / (r - l));
  o.set(1, 3, -(t + b) / (t - b));
  o.set(2, 3, -(f + n) / (f - n));
  return o;
}

Matrix4x4 Matrix4x4::perspective(float fovDeg, float aspect, float n, float f) {
  // Starts from zero rather than identity, because the bottom right entry must stay 0 for w to
  // become -z.
  Matrix4x4 p;
  // The field of view is vertical; the aspect ratio then narrows or widens x.
  const float c = 1.0f / std::tan(fovDeg * kDeg / 2);
  p.set(0, 0, c / aspect);
  p.set(1, 1, c);
  p.set(2, 2, -(f + n) / (f - n));
  p.set(2, 3, -2 * f * n / (f - n));
  p.set(3, 2, -1);
  return p;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += get(row, k) * o.get(k, col);
      r.set(row, col, sum);
    }
  return r;
}

Vector4 Matrix4x4::operator*(Vector4 v) const {
  const float in[4] = {v.x, v.y, v.z, v.w};
  float out[4];
  for (int row = 0; row < 4; ++row) out[row] = get(row, 0) * in[0] + get(row, 1) * in[1] + get(row, 2) * in[2] + get(row, 3) * in[3];
  return {out[0], out[1], out[2], out[3]};
}

Vector3 Matrix4x4::multiplyPoint(Vector3 p) const {
  const Vector4 r = *this * Vector4{p, 1};
  // A point with w = 0 has no finite image, so it is returned undivided.
  return r.w != 0 ? Vector3{r.x / r.w, r.y / r.w, r.z / r.w} : Vector3{r.x, r.y, r.z};
}

Vector3 Matrix4x4::multiplyPoint3x4(Vector3 p) const { return (*this * Vector4{p, 1}).xyz(); }

// A w of 0 cancels the translation column, so directions turn and scale but do not move.
Vector3 Matrix4x4::multiplyVector(Vector3 v) const { return (*this * Vector4{v, 0}).xyz(); }

Matrix4x4 Matrix4x4::transpose() const {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) r.set(row, col, get(col, row));
  return r;
}

namespace {
// The 3x3 minor of `a` without `row` and `col`.
float minor3(const Matrix4x4& a, int row, int col) {
  float v[9];
  int k = 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (r != row && c != col) v[k++] = a.get(r, c);
  return v[0] * (v[4] * v[8] - v[5] * v[7]) - v[1] * (v[3] * v[8] - v[5] * v[6]) + v[2] * (v[3] * v[7] - v[4] * v[6]);
}
}  // namespace

float Matrix4x4::determinant() const {
  float d = 0;
  for (int c = 0; c < 4; ++c) d += (c % 2 ? -1.0f : 1.0f) * get(0, c) * minor3(*this, 0, c);
  return d;
}

Matrix4x4 Matrix4x4::inverse() const {
  const float det = determinant();
  Matrix4x4 r;
  // The limit is absolute: a uniform scale of 1e-7 has determinant 1e-21 and counts as singular.
  if (std::fabs(det) < 1e-20f) return r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      r.set(col, row, ((row + col) % 2 ? -1.0f : 1.0f) * minor3(*this, row, col) / det);
  return r;
}

}  // namespace platform

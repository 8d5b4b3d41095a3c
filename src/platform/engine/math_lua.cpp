// The engine's value types for scripts beyond the first three: operators, static constructors,
// constants and the math functions.
#include "platform/engine/curve.h"
#include "platform/engine/engine_lua_internal.h"
#include "platform/engine/math.h"
#include "platform/lua/binding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace platform::lua {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Tells whether the value at `index` is a boxed object of exactly this type, by comparing the
// address of its type record. A null box gives false rather than an error, which lets the
// overloaded methods below try one type and fall through to the next.
bool isA(lua_State* L, int index, const TypeInfo& type) {
  detail::Box* box = detail::toBox(L, index);
  return box && box->type == &type;
}

// Formats up to four numbers as the result of a __tostring and returns the count of pushed values,
// which Lua expects. Every caller shares the same snprintf call, so unused places are passed as 0
// and ignored by shorter formats.
int pushText(lua_State* L, const char* format, std::initializer_list<double> values) {
  char buffer[160];
  double v[4] = {0, 0, 0, 0};
  // Copies without a bound, so the list must not hold more than four values.
  std::copy(values.begin(), values.end(), v);
  const int n = std::snprintf(buffer, sizeof buffer, format, v[0], v[1], v[2], v[3]);
  lua_pushlstring(L, buffer, std::size_t(n > 0 ? n : 0));
  return 1;
}

// v * n, n * v for a value type with a scalar product.
template <class V>
int scalarMul(lua_State* L) {
  // Lua calls __mul when either operand carries it, so the number may sit in slot 1 or slot 2.
  // Both orders give the same product.
  return detail::protect(L, [L] {
    if (lua_type(L, 1) == LUA_TNUMBER)
      Stack<V>::push(L, Stack<V>::get(L, 2) * Stack<float>::get(L, 1));
    else
      Stack<V>::push(L, Stack<V>::get(L, 1) * Stack<float>::get(L, 2));
    return 1;
  });
}

// Guards the script Lerp functions of vectors and colours, because the C++ lerps extrapolate
// outside 0 to 1.
float clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }

// Steps towards the target without passing it: from 0 to 10 by 3 the values are 3, 6, 9, 10. A
// negative maxDelta moves away from the target.
float moveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

// Wraps t into 0 up to length. Using floor instead of fmod keeps negative input positive: t = -1
// with length 3 gives -1 + 3 = 2. A zero length gives 0 rather than a division by zero.
float repeat(float t, float length) { return length != 0 ? t - std::floor(t / length) * length : 0; }

// Registers Vector2 and Vector4 with their fields, factories and operators, and adds extra
// functions to Vector3 and Quaternion. Static properties run their lambda to make a fresh value,
// so there is no shared "zero" object that a script could alter.
void bindVectors(lua_State* L) {
  using V2 = Vector2;
  // Left-out coordinates become 0. Set and Normalize change the vector in place, while the
  // normalized property returns a new one. Lerp clamps t through clamp01.
  Class<V2>(L, "Vector2")
      .factory([](std::optional<float> x, std::optional<float> y) { return V2(x.value_or(0), y.value_or(0)); })
      .field("x", &V2::x)
      .field("y", &V2::y)
      .property("magnitude", [](const V2& v) { return v.magnitude(); })
      .property("sqrMagnitude", [](const V2& v) { return V2::dot(v, v); })
      .property("normalized", [](const V2& v) { return v.normalized(); })
      .method("Set", [](V2& v, float x, float y) { v = V2(x, y); })
      .method("Normalize", [](V2& v) { v = v.normalized(); })
      .staticProperty("zero", [] { return V2::zero(); })
      .staticProperty("one", [] { return V2::one(); })
      .staticProperty("up", [] { return V2(0, 1); })
      .staticProperty("down", [] { return V2(0, -1); })
      .staticProperty("left", [] { return V2(-1, 0); })
      .staticProperty("right", [] { return V2(1, 0); })
      .function("Distance", [](const V2& a, const V2& b) { return V2::distance(a, b); })
      .function("Dot", [](const V2& a, const V2& b) { return V2::dot(a, b); })
      .function("Lerp", [](const V2& a, const V2& b, float t) { return V2::lerp(a, b, clamp01(t)); })
      .function("Scale", [](const V2& a, const V2& b) { return V2(a.x * b.x, a.y * b.y); })
      .function("Angle",
                [](const V2& a, const V2& b) {
                  // The product of the lengths turns the dot product into a cosine. Rounding can
                  // push that slightly past 1, where acos gives NaN, hence the clamp. A zero
                  // vector has no direction and reports 0 degrees.
                  const float d = a.magnitude() * b.magnitude();
                  return d > 0 ? std::acos(std::clamp(V2::dot(a, b) / d, -1.0f, 1.0f)) * 180 / kPi : 0.0f;
                })
      .function("MoveTowards",
                [](const V2& a, const V2& b, float maxDelta) {
                  const V2 d = b - a;
                  const float m = d.magnitude();
                  // Landing exactly on b when it is within reach avoids jitter around the target.
                  // The test for m == 0 matters when maxDelta is negative: the first test then
                  // fails even for equal points, and d / m would divide by zero.
                  return m <= maxDelta || m == 0 ? b : a + d / m * maxDelta;
                })
      .metamethod("__add", [](const V2& a, const V2& b) { return a + b; })
      .metamethod("__sub", [](const V2& a, const V2& b) { return a - b; })
      .metamethod("__unm", [](const V2& a) { return -a; })
      .metamethod("__div", [](const V2& a, float s) { return a / s; })
      .metamethod("__mul", &scalarMul<V2>)
      .declare("factor: number", "Vector2")
      .metamethod("__eq", [](const V2& a, const V2& b) { return a == b; })
      .metamethod("__tostring", [](lua_State* S) {
        const V2& v = Stack<V2>::get(S, 1);
        return pushText(S, "(%.1f, %.1f)", {v.x, v.y});
      });

  using V3 = Vector3;
  // Normalize is bound twice: the method writes the unit vector back into the value it is called
  // on, the function leaves its argument alone and returns a new vector. LerpUnclamped passes t
  // straight on, so values outside 0 to 1 extrapolate.
  Class<V3>(L, "Vector3")
      .method("Normalize", [](V3& v) { v = v.normalized(); })
      .function("Normalize", [](const V3& v) { return v.normalized(); })
      .function("Magnitude", [](const V3& v) { return v.magnitude(); })
      .function("Angle",
                [](const V3& a, const V3& b) {
                  // Works as in Vector2's Angle: (1, 0, 0) and (0, 2, 0) have dot product 0 and
                  // lengths whose product is 2, giving acos(0), or 90 degrees.
                  const float d = a.magnitude() * b.magnitude();
                  return d > 0 ? std::acos(std::clamp(V3::dot(a, b) / d, -1.0f, 1.0f)) * 180 / kPi : 0.0f;
                })
      .function("Max", [](const V3& a, const V3& b) { return V3::max(a, b); })
      .function("Min", [](const V3& a, const V3& b) { return V3::min(a, b); })
      .function("LerpUnclamped", [](const V3& a, const V3& b, float t) { return V3::lerp(a, b, t); })
      .function("MoveTowards",
                [](const V3& a, const V3& b, float maxDelta) {
                  // Moves along the straight line to b. From the origin to (0, 0, 10) with
                  // maxDelta 4 it gives (0, 0, 4), and from (0, 0, 8) it gives b itself.
                  const V3 d = b - a;
                  const float m = d.magnitude();
                  return m <= maxDelta || m == 0 ? b : a + d / m * maxDelta;
                })
      .function("ClampMagnitude",
                [](const V3& v, float max) {
                  const float m = v.magnitude();
                  // Shortens a vector but never lengthens one: (3, 4, 0) with max 2.5 becomes
                  // (1.5, 2, 0). The test m > 0 protects the division when max is negative and the
                  // vector is zero.
                  return m > max && m > 0 ? v / m * max : v;
                })
      .function("Project",
                [](const V3& v, const V3& n) {
                  // Dividing by the squared length of n means n need not be a unit vector. For v =
                  // (3, 4, 0) and n = (2, 0, 0) the factor is 6 / 4 = 1.5 and the result (3, 0,
                  // 0). A zero n gives zero.
                  const float d = V3::dot(n, n);
                  return d > 0 ? n * (V3::dot(v, n) / d) : V3::zero();
                });

  using V4 = Vector4;
  // Treats w as an ordinary fourth component: lengths, dot products, equality and interpolation
  // all include it.
  Class<V4>(L, "Vector4")
      .factory([](std::optional<float> x, std::optional<float> y, std::optional<float> z, std::optional<float> w) {
        return V4(x.value_or(0), y.value_or(0), z.value_or(0), w.value_or(0));
      })
      .field("x", &V4::x)
      .field("y", &V4::y)
      .field("z", &V4::z)
      .field("w", &V4::w)
      .property("magnitude", [](const V4& v) { return v.magnitude(); })
      .property("sqrMagnitude", [](const V4& v) { return V4::dot(v, v); })
      .property("normalized",
                [](const V4& v) {
                  const float m = v.magnitude();
                  // Uses the same 1e-5 limit as the smaller vectors, so all three give zero for
                  // vectors too short to have a direction.
                  return m > 1e-5f ? v / m : V4();
                })
      .method("Set", [](V4& v, float x, float y, float z, float w) { v = V4(x, y, z, w); })
      .staticProperty("zero", [] { return V4(); })
      .staticProperty("one", [] { return V4(1, 1, 1, 1); })
      .function("Dot", [](const V4& a, const V4& b) { return V4::dot(a, b); })
      .function("Distance", [](const V4& a, const V4& b) { return (a - b).magnitude(); })
      .function("Lerp", [](const V4& a, const V4& b, float t) { return a + (b - a) * clamp01(t); })
      .metamethod("__add", [](const V4& a, const V4& b) { return a + b; })
      .metamethod("__sub", [](const V4& a, const V4& b) { return a - b; })
      .metamethod("__unm", [](const V4& a) { return -a; })
      .metamethod("__div", [](const V4& a, float s) { return a / s; })
      .metamethod("__mul", &scalarMul<V4>)
      .declare("factor: number", "Vector4")
      .metamethod("__eq", [](const V4& a, const V4& b) { return a == b; })
      .metamethod("__tostring", [](lua_State* S) {
        const V4& v = Stack<V4>::get(S, 1);
        return pushText(S, "(%.1f, %.1f, %.1f, %.1f)", {v.x, v.y, v.z, v.w});
      });

  using Q = Quaternion;
  // Set stores the four numbers unscaled, so a script that sets arbitrary values should take
  // `normalized` before rotating with them. Slerp and Lerp need no clamp01 here because the C++
  // versions clamp t themselves. LookRotation falls back to the y axis when no up vector is given.
  Class<Q>(L, "Quaternion")
      .property("normalized", [](const Q& q) { return q.normalized(); })
      .method("Set", [](Q& q, float x, float y, float z, float w) { q = Q(x, y, z, w); })
      .function("LookRotation",
                [](const V3& forward, std::optional<V3> up) { return Q::lookRotation(forward, up.value_or(V3::up())); })
      .function("FromToRotation", [](const V3& a, const V3& b) { return Q::fromToRotation(a, b); })
      .function("Slerp", [](const Q& a, const Q& b, float t) { return Q::slerp(a, b, t); })
      .function("Lerp", [](const Q& a, const Q& b, float t) { return Q::lerp(a, b, t); })
      .function("Angle", [](const Q& a, const Q& b) { return Q::angle(a, b); })
      .function("Dot", [](const Q& a, const Q& b) { return Q::dot(a, b); });
}

// c * c, c * n, n * c
int colorMul(lua_State* L) {
  // The number tests come first, on either side; only when neither operand is a number are both
  // read as colours. Alpha is multiplied like the other channels, so halving a colour also halves
  // its opacity.
  return detail::protect(L, [L] {
    if (lua_type(L, 1) == LUA_TNUMBER)
      Stack<Color>::push(L, Stack<Color>::get(L, 2) * Stack<float>::get(L, 1));
    else if (lua_type(L, 2) == LUA_TNUMBER)
      Stack<Color>::push(L, Stack<Color>::get(L, 1) * Stack<float>::get(L, 2));
    else
      Stack<Color>::push(L, Stack<Color>::get(L, 1) * Stack<Color>::get(L, 2));
    return 1;
  });
}

// Registers the colour types and their text helpers. Color works in floats and may leave the range
// 0 to 1 between steps; Color32 holds bytes and clamps on the way in.
void bindColours(lua_State* L) {
  // Both spellings of grey give the same value. The grayscale weights add up to 1, so white stays
  // at 1 and pure green gives 0.587. HSVToRGB returns an opaque colour, since hue, saturation and
  // value carry no alpha.
  Class<Color>(L, "Color")
      .staticProperty("yellow", [] { return Color{1, 0.92156863f, 0.015686275f, 1}; })
      .staticProperty("cyan", [] { return Color{0, 1, 1, 1}; })
      .staticProperty("magenta", [] { return Color{1, 0, 1, 1}; })
      .staticProperty("gray", [] { return Color{0.5f, 0.5f, 0.5f, 1}; })
      .staticProperty("grey", [] { return Color{0.5f, 0.5f, 0.5f, 1}; })
      .property("grayscale", [](const Color& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; })
      .function("Lerp", [](const Color& a, const Color& b, float t) { return Color::lerp(a, b, clamp01(t)); })
      .function("LerpUnclamped", [](const Color& a, const Color& b, float t) { return Color::lerp(a, b, t); })
      .function("HSVToRGB", [](float h, float s, float v) { return hsvToRgb(h, s, v); })
      .function("RGBToHSV",
                [](const Color& c) {
                  // Left unset on purpose of speed is not needed here
                  float h, s, v;
                  rgbToHsv(c, h, s, v);
                  return std::tuple<float, float, float>(h, s, v);
                })
      .metamethod("__add", [](const Color& a, const Color& b) { return a + b; })
      .metamethod("__sub", [](const Color& a, const Color& b) { return a - b; })
      .metamethod("__div", [](const Color& a, float s) { return a / s; })
      .metamethod("__mul", &colorMul)
      .declare("other: Color|number", "Color");

  // Channels are exposed through getters alone, as whole numbers, so a script changes a Color32 by
  // building another one.
  Class<Color32>(L, "Color32")
      .factory([](int r, int g, int b, std::optional<int> a) {
        // Clamps before the cast, which would otherwise wrap: 300 becomes 255 and not 44, and -5
        // becomes 0. A left-out alpha is 255, fully opaque.
        auto byte = [](int v) { return static_cast<unsigned char>(std::clamp(v, 0, 255)); };
        return Color32{byte(r), byte(g), byte(b), byte(a.value_or(255))};
      })
      .property("r", [](const Color32& c) { return int(c.r); })
      .property("g", [](const Color32& c) { return int(c.g); })
      .property("b", [](const Color32& c) { return int(c.b); })
      .property("a", [](const Color32& c) { return int(c.a); })
      .method("ToColor", [](const Color32& c) { return c.toColor(); })
      .function("FromColor", [](const Color& c) { return Color32::from(c); })
      .function("Lerp",
                [](const Color32& a, const Color32& b, float t) {
                  // Blends in floats and rounds once at the end, so 0 and 255 at t = 0.5 meet at
                  // 127.5 and give 128.
                  return Color32::from(Color::lerp(a.toColor(), b.toColor(), clamp01(t)));
                })
      .metamethod("__eq", [](const Color32& a, const Color32& b) { return a == b; })
      .metamethod("__tostring", [](lua_State* S) {
        const Color32& c = Stack<Color32>::get(S, 1);
        // pushText takes doubles only, so the bytes are widened and printed with no decimals.
        return pushText(S, "RGBA(%.0f, %.0f, %.0f, %.0f)", {double(c.r), double(c.g), double(c.b), double(c.a)});
      });

  // An empty type that only gives Class something to register the functions under; no object of it
  // is made here.
  struct ColorUtility {};
  Class<ColorUtility>(L, "ColorUtility")
      // ok, colour: the colour is black when the text is not "#RRGGBB(AA)".
      .function("TryParseHtmlString",
                [](std::string_view text) {
                  Color c{0, 0, 0, 1};
                  // The copy into a std::string supplies the closing zero that parseHtmlColor
                  // relies on and a string_view does not promise.
                  const bool ok = parseHtmlColor(std::string(text).c_str(), c);
                  // A failed parse returns black with alpha 0, so the colour alone cannot be told
                  // from a parsed "#00000000"; scripts should test the first value.
                  return std::tuple<bool, Color>(ok, ok ? c : Color{0, 0, 0, 0});
                })
      .function("ToHtmlStringRGB",
                [](const Color& c) {
                  // Six digits and the closing zero; alpha is left out here and written only by
                  // the RGBA variant.
                  char out[7];
                  toHtmlRgb(c, out);
                  return std::string(out);
                })
      .function("ToHtmlStringRGBA", [](const Color& c) {
        char out[9];
        toHtmlRgba(c, out);
        return std::string(out);
      });
}

// Registers rays, boxes, rectangles and matrices. Several methods accept two argument types; these
// take the Lua state, where slot 1 is the object itself and the first argument sits in slot 2.
void bindGeometry(lua_State* L) {
  // The direction setter normalises just as the constructor does, so distances from GetPoint stay
  // in scene units whatever a script assigns. A zero direction stays zero, and GetPoint then
  // returns the origin for every distance.
  Class<Ray>(L, "Ray")
      .factory([](const Vector3& origin, const Vector3& direction) { return Ray(origin, direction); })
      .property("origin", [](const Ray& r) { return r.origin; }, [](Ray& r, const Vector3& o) { r.origin = o; })
      .property("direction", [](const Ray& r) { return r.direction; },
                [](Ray& r, const Vector3& d) { r.direction = d.normalized(); })
      .method("GetPoint", [](const Ray& r, float d) { return r.getPoint(d); })
      .metamethod("__tostring", [](lua_State* S) {
        const Ray& r = Stack<Ray>::get(S, 1);
        // Prints only the x part of the direction, because pushText carries four values and the
        // origin uses three.
        return pushText(S, "Origin: (%.1f, %.1f, %.1f), Dir: (%.1f, ...)",
                        {r.origin.x, r.origin.y, r.origin.z, r.direction.x});
      });

  // Getters return copies, so changing a component of `center` leaves the box as it was; a script
  // must assign the whole vector. Setting `size` stores half of it as extents and keeps the
  // centre, while min and max are read-only and change through SetMinMax.
  Class<Bounds>(L, "Bounds")
      .factory([](std::optional<Vector3> center, std::optional<Vector3> size) {
        // With no arguments this is a zero-size box at the origin; the second argument is the full
        // size, not the extents.
        return Bounds(center.value_or(Vector3{}), size.value_or(Vector3{}));
      })
      .property("center", [](const Bounds& b) { return b.center; }, [](Bounds& b, const Vector3& c) { b.center = c; })
      .property("extents", [](const Bounds& b) { return b.extents; }, [](Bounds& b, const Vector3& e) { b.extents = e; })
      .property("size", [](const Bounds& b) { return b.size(); }, [](Bounds& b, const Vector3& s) { b.extents = s * 0.5f; })
      .property("min", [](const Bounds& b) { return b.min(); })
      .property("max", [](const Bounds& b) { return b.max(); })
      .method("SetMinMax", [](Bounds& b, const Vector3& lo, const Vector3& hi) { b.setMinMax(lo, hi); })
      .method("Contains", [](const Bounds& b, const Vector3& p) { return b.contains(p); })
      .method("Encapsulate",
              [](lua_State* S, Bounds& b) {
                // The exact type in slot 2 picks the overload: a box is merged corner by corner,
                // anything else is read as a point.
                if (isA(S, 2, typeInfo<Bounds>()))
                  b.encapsulate(Stack<Bounds>::get(S, 2));
                else
                  b.encapsulate(Stack<Vector3>::get(S, 2));
              })
      .method("Intersects", [](const Bounds& a, const Bounds& b) { return a.intersects(b); })
      // hit, distance
      .method("IntersectRay",
              [](const Bounds& b, const Ray& r) {
                const float d = b.intersectRay(r);
                // Turns the C++ convention of a negative distance for a miss into a flag and 0. A
                // ray that starts inside the box also has distance 0, but with true, so the flag
                // must be checked first.
                return std::tuple<bool, float>(d >= 0, d >= 0 ? d : 0.0f);
              })
      .metamethod("__eq", [](const Bounds& a, const Bounds& b) { return a == b; })
      .metamethod("__tostring", [](lua_State* S) {
        const Bounds& b = Stack<Bounds>::get(S, 1);
        return pushText(S, "Center: (%.1f, %.1f, %.1f), Extents: (%.1f, ...)",
                        {b.center.x, b.center.y, b.center.z, b.extents.x});
      });

  using R = Rectangle;
  // Overlaps uses strict comparisons, unlike Bounds::intersects: (0, 0, 10, 10) and (10, 0, 5, 5)
  // share an edge and do not overlap. MinMaxRect takes two corners and stores the differences, so
  // corners in the wrong order give a negative size. Position and size have getters only; x, y,
  // width and height are the writable fields.
  Class<R>(L, "Rect")
      .factory([](std::optional<float> x, std::optional<float> y, std::optional<float> w, std::optional<float> h) {
        return R(x.value_or(0), y.value_or(0), w.value_or(0), h.value_or(0));
      })
      .field("x", &R::x)
      .field("y", &R::y)
      .field("width", &R::width)
      .field("height", &R::height)
      .property("xMin", [](const R& r) { return r.x; })
      .property("yMin", [](const R& r) { return r.y; })
      .property("xMax", [](const R& r) { return r.xMax(); })
      .property("yMax", [](const R& r) { return r.yMax(); })
      .property("center", [](const R& r) { return r.center(); })
      .property("position", [](const R& r) { return Vector2(r.x, r.y); })
      .property("size", [](const R& r) { return Vector2(r.width, r.height); })
      .method("Contains",
              [](lua_State* S, const R& r) {
                // A Vector2 is tested directly; otherwise the argument is read as a Vector3 and
                // its z is ignored, which suits screen positions that carry a depth.
                if (isA(S, 2, typeInfo<Vector2>())) return r.contains(Stack<Vector2>::get(S, 2));
                const Vector3& p = Stack<Vector3>::get(S, 2);
                return r.contains({p.x, p.y});
              })
      .method("Overlaps",
              [](const R& a, const R& b) { return a.x < b.xMax() && a.xMax() > b.x && a.y < b.yMax() && a.yMax() > b.y; })
      .function("MinMaxRect", [](float x0, float y0, float x1, float y1) { return R(x0, y0, x1 - x0, y1 - y0); })
      .staticProperty("zero", [] { return R(); })
      .metamethod("__eq", [](const R& a, const R& b) { return a == b; })
      .metamethod("__tostring", [](lua_State* S) {
        const R& r = Stack<R>::get(S, 1);
        return pushText(S, "(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", {r.x, r.y, r.width, r.height});
      });

  using M = Matrix4x4;
  // Kept in a named variable, unlike the other classes, because the loop at the end still adds the
  // sixteen entry properties to it.
  Class<M> m(L, "Matrix4x4");
  // Calling the type without arguments gives the zero matrix, which maps every point to the
  // origin. Scripts that want a neutral start must use `identity`.
  m.factory([] { return M(); })
      .staticProperty("identity", [] { return M::identity(); })
      .staticProperty("zero", [] { return M(); })
      .function("TRS", [](const Vector3& t, const Quaternion& r, const Vector3& s) { return M::trs(t, r, s); })
      .function("Translate", [](const Vector3& t) { return M::translate(t); })
      .function("Scale", [](const Vector3& s) { return M::scale(s); })
      .function("Rotate", [](const Quaternion& q) { return M::rotate(q); })
      .function("Ortho", [](float l, float r, float b, float t, float n, float f) { return M::ortho(l, r, b, t, n, f); })
      .function("Perspective", [](float fov, float aspect, float n, float f) { return M::perspective(fov, aspect, n, f); })
      .property("inverse", [](const M& a) { return a.inverse(); })
      .property("transpose", [](const M& a) { return a.transpose(); })
      .property("determinant", [](const M& a) { return a.determinant(); })
      .property("isIdentity", [](const M& a) { return a.isIdentity(); })
      .method("MultiplyPoint", [](const M& a, const Vector3& p) { return a.multiplyPoint(p); })
      .method("MultiplyPoint3x4", [](const M& a, const Vector3& p) { return a.multiplyPoint3x4(p); })
      .method("MultiplyVector", [](const M& a, const Vector3& v) { return a.multiplyVector(v); })
      .method("GetColumn",
              [](const M& a, int c) {
                // Matrix4x4::get does no range check of its own, so every indexed method here
                // checks first. Indexes count from 0, not from 1 as Lua tables do.
                if (c < 0 || c > 3) throw Error("column index out of range");
                return Vector4(a.get(0, c), a.get(1, c), a.get(2, c), a.get(3, c));
              })
      .method("GetRow",
              [](const M& a, int r) {
                if (r < 0 || r > 3) throw Error("row index out of range");
                return Vector4(a.get(r, 0), a.get(r, 1), a.get(r, 2), a.get(r, 3));
              })
      .method("SetColumn",
              [](M& a, int c, const Vector4& v) {
                if (c < 0 || c > 3) throw Error("column index out of range");
                // Writes the vector down the column, x in row 0 to w in row 3. Column 3 is where
                // translate() puts the offset.
                a.set(0, c, v.x), a.set(1, c, v.y), a.set(2, c, v.z), a.set(3, c, v.w);
              })
      .method("Get",
              [](const M& a, int r, int c) {
                // Row comes first and column second, the same order as in the m00 to m33 names.
                if (r < 0 || r > 3 || c < 0 || c > 3) throw Error("index out of range");
                return a.get(r, c);
              })
      .method("Set",
              [](M& a, int r, int c, float v) {
                if (r < 0 || r > 3 || c < 0 || c > 3) throw Error("index out of range");
                a.set(r, c, v);
              })
      .metamethod("__mul",
                  [](lua_State* S) {
                    // Reads the operands by hand because the result type depends on the right one:
                    // a Vector4 gives a Vector4, a matrix gives a matrix. For two matrices the
                    // right one acts first. A Vector3 is not handled here; it goes through
                    // MultiplyPoint or MultiplyVector, which settle what w should be.
                    return detail::protect(S, [S] {
                      const M& a = Stack<M>::get(S, 1);
                      if (isA(S, 2, typeInfo<Vector4>()))
                        Stack<Vector4>::push(S, a * Stack<Vector4>::get(S, 2));
                      else
                        Stack<M>::push(S, a * Stack<M>::get(S, 2));
                      return 1;
                    });
                  })
      .declare("other: Matrix4x4|Vector4", "Matrix4x4|Vector4")
      .metamethod("__eq", [](const M& a, const M& b) { return a == b; })
      .metamethod("__tostring", [](lua_State* S) {
        const M& a = Stack<M>::get(S, 1);
        std::string out;
        for (int r = 0; r < 4; ++r) {
          char row[96];
          // Prints one row per line, tabs between entries and a line end after the last row too.
          // snprintf ends the text with a zero within its 96 characters, which the append below
          // needs.
          std::snprintf(row, sizeof row, "%.5f\t%.5f\t%.5f\t%.5f\n", a.get(r, 0), a.get(r, 1), a.get(r, 2), a.get(r, 3));
          out += row;
        }
        lua_pushlstring(S, out.data(), out.size());
        return 1;
      });
  // m00 ... m33 as fields.
  static const char* const names[16] = {"m00", "m01", "m02", "m03", "m10", "m11", "m12", "m13",
                                        "m20", "m21", "m22", "m23", "m30", "m31", "m32", "m33"};
  for (int i = 0; i < 16; ++i) {
    // The names run row by row, so i = 6 gives r = 1 and c = 2, matching "m12". The lambdas
    // capture r and c by value because they are called long after the loop has ended.
    const int r = i / 4, c = i % 4;
    m.property(names[i], [r, c](const M& a) { return a.get(r, c); }, [r, c](M& a, float v) { a.set(r, c, v); });
  }
}

// Registers the number functions. Round follows the current rounding mode, by default halves to
// even: 2.5 gives 2 and 3.5 gives 4. Sign(0) is 1, not 0. Clamp is written out so that it stays
// defined when lo is above hi, which std::clamp does not allow; Clamp(5, 10, 0) gives 10.
// InverseLerp returns 0 for an empty range instead of dividing by zero, and Log takes an optional
// base, so Log(8, 2) is 3 up to rounding.
void bindMathf(lua_State* L) {
  struct Mathf {};
  // PI and the two angle factors are computed as floats and then widened, so they differ from the
  // double values after about seven digits. Epsilon is the smallest positive float, about 1.4e-45,
  // and far too small to serve as a tolerance; Approximately is meant for that.
  Class<Mathf>(L, "Mathf")
      .constant("PI", double(kPi))
      .constant("Infinity", std::numeric_limits<double>::infinity())
      .constant("NegativeInfinity", -std::numeric_limits<double>::infinity())
      .constant("Deg2Rad", double(kPi / 180))
      .constant("Rad2Deg", double(180 / kPi))
      .constant("Epsilon", double(std::numeric_limits<float>::denorm_min()))
      .function("Abs", [](double v) { return std::fabs(v); })
      .function("Sin", [](double v) { return std::sin(v); })
      .function("Cos", [](double v) { return std::cos(v); })
      .function("Tan", [](double v) { return std::tan(v); })
      .function("Asin", [](double v) { return std::asin(v); })
      .function("Acos", [](double v) { return std::acos(v); })
      .function("Atan", [](double v) { return std::atan(v); })
      .function("Atan2", [](double y, double x) { return std::atan2(y, x); })
      .function("Sqrt", [](double v) { return std::sqrt(v); })
      .function("Pow", [](double a, double b) { return std::pow(a, b); })
      .function("Exp", [](double v) { return std::exp(v); })
      .function("Log", [](double v, std::optional<double> base) { return base ? std::log(v) / std::log(*base) : std::log(v); })
      .function("Log10", [](double v) { return std::log10(v); })
      .function("Floor", [](double v) { return std::floor(v); })
      .function("Ceil", [](double v) { return std::ceil(v); })
      // Halves go to the even neighbour, as the phone's player rounds.
      .function("Round", [](double v) { return std::nearbyint(v); })
      .function("FloorToInt", [](double v) { return static_cast<long long>(std::floor(v)); })
      .function("CeilToInt", [](double v) { return static_cast<long long>(std::ceil(v)); })
      .function("RoundToInt", [](double v) { return static_cast<long long>(std::nearbyint(v)); })
      .function("Sign", [](double v) { return v >= 0 ? 1.0 : -1.0; })
      .function("Clamp", [](double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); })
      .function("Clamp01", [](double v) { return std::clamp(v, 0.0, 1.0); })
      .function("Min",
                [](lua_State* S) {
                  const int n = lua_gettop(S);
                  // Without this check an empty call would go on to read slot 1, which holds no
                  // argument.
                  if (n == 0) throw Error("Min needs a value");
                  double best = Stack<double>::get(S, 1);
                  // std::min keeps `best` unless the new value is smaller. A NaN in a later place
                  // is therefore skipped, while a NaN as the first argument stays the result.
                  for (int i = 2; i <= n; ++i) best = std::min(best, Stack<double>::get(S, i));
                  return best;
                })
      .function("Max",
                [](lua_State* S) {
                  const int n = lua_gettop(S);
                  if (n == 0) throw Error("Max needs a value");
                  double best = Stack<double>::get(S, 1);
                  // Same scan as in Min, with the same treatment of NaN.
                  for (int i = 2; i <= n; ++i) best = std::max(best, Stack<double>::get(S, i));
                  return best;
                })
      .function("Lerp", [](double a, double b, double t) { return a + (b - a) * std::clamp(t, 0.0, 1.0); })
      .function("LerpUnclamped", [](double a, double b, double t) { return a + (b - a) * t; })
      .function("InverseLerp", [](double a, double b, double v) { return a != b ? std::clamp((v - a) / (b - a), 0.0, 1.0) : 0.0; })
      .function("MoveTowards", [](float a, float b, float d) { return moveTowards(a, b, d); })
      .function("Approximately",
                [](float a, float b) {
                  // The tolerance grows with the larger value: 1000 and 1000.0005 differ by
                  // 0.0005, below 0.001, and count as equal. The tiny second term matters at zero,
                  // where the relative part is 0 and the strict comparison would call 0 and 0
                  // different.
                  return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1e-45f * 8);
                })
      .function("Repeat", [](float t, float length) { return repeat(t, length); })
      .function("PingPong",
                [](float t, float length) {
                  // Folds a sawtooth of twice the length into a triangle. With length 3, t = 4
                  // gives r = 4 and 3 - 1 = 2 on the way back, and t = 7 gives r = 1 and 3 - 2 = 1
                  // on the way up again.
                  const float r = repeat(t, length * 2);
                  return length - std::fabs(r - length);
                })
      .function("SmoothStep",
                [](float from, float to, float t) {
                  t = clamp01(t);
                  // The cubic 3t² - 2t³ has slope 0 at both ends, so motion starts and stops
                  // gently. A t of 0.25 becomes 0.15625, which between 0 and 10 gives 1.5625.
                  t = -2 * t * t * t + 3 * t * t;
                  return to * t + from * (1 - t);
                })
      .function("DeltaAngle",
                [](float a, float b) {
                  // Gives the shorter signed turn from a to b, above -180 and up to 180. From 350
                  // to 10 the difference -340 wraps to 20; from 10 to 350 it is 340, which becomes
                  // -20. Exactly half a turn stays at +180.
                  float d = repeat(b - a, 360);
                  if (d > 180) d -= 360;
                  return d;
                })
      .function("LerpAngle",
                [](float a, float b, float t) {
                  // Takes the same shorter turn as DeltaAngle and then adds the clamped share of
                  // it to a.
                  float d = repeat(b - a, 360);
                  if (d > 180) d -= 360;
                  // The sum is not wrapped back: halfway from 350 to 10 is 360, not 0.
                  return a + d * clamp01(t);
                })
      .function("IsPowerOfTwo", [](long long v) { return v > 0 && (v & (v - 1)) == 0; })
      .function("NextPowerOfTwo",
                [](long long v) {
                  // Doubles from 1 until v is reached, so 5 gives 8, 8 stays 8, and zero or
                  // negative input gives 1.
                  long long p = 1;
                  while (p < v) p <<= 1;
                  return p;
                })
      .function("ClosestPowerOfTwo", [](long long v) {
        // Handles small and negative input early, so that p / 2 below is at least 1. The literal
        // is long long because both returns of the lambda must have the same type.
        if (v <= 1) return 1LL;
        long long p = 1;
        while (p < v) p <<= 1;
        // p is the first power not below v and p / 2 the one before it. For 5 the distances are 3
        // and 1, giving 4; for 6 they are 2 and 2, and the tie goes up to 8.
        return (p - v) <= (v - p / 2) ? p : p / 2;
      });
}

// Registers the animation types. Wrap modes travel between scripts and C++ as plain ints and are
// cast on the way, so the WrapMode table at the end has to agree with the C++ enum.
void bindCurves(lua_State* L) {
  Class<Keyframe>(L, "Keyframe")
      .factory([](std::optional<float> t, std::optional<float> v, std::optional<float> in, std::optional<float> out) {
        // Arguments left out become 0, so a key made from time and value alone has flat tangents
        // on both sides.
        return Keyframe{t.value_or(0), v.value_or(0), in.value_or(0), out.value_or(0)};
      })
      .field("time", &Keyframe::time)
      .field("value", &Keyframe::value)
      .field("inTangent", &Keyframe::inTangent)
      .field("outTangent", &Keyframe::outTangent);

  Class<AnimationCurve>(L, "AnimationCurve")
      .factory([](lua_State* S) {
        std::vector<Keyframe> keys;
        // Takes any number of keys as separate arguments, not as a table, and hands them over in
        // the order given. No arguments make a curve without keys.
        for (int i = 1, n = lua_gettop(S); i <= n; ++i) keys.push_back(Stack<Keyframe>::get(S, i));
        return AnimationCurve(std::move(keys));
      })
      .function("Linear", [](float t0, float v0, float t1, float v1) { return AnimationCurve::linear(t0, v0, t1, v1); })
      .function("EaseInOut", [](float t0, float v0, float t1, float v1) { return AnimationCurve::easeInOut(t0, v0, t1, v1); })
      .function("Constant", [](float t0, float t1, float v) { return AnimationCurve::constant(t0, t1, v); })
      .method("Evaluate", [](const AnimationCurve& c, float t) { return c.evaluate(t); })
      .method("AddKey",
              [](lua_State* S, AnimationCurve& c) {
                // A number in slot 2 selects the form with time and value, whose tangents are set
                // to 0; otherwise slot 2 is read as a whole Keyframe. Both forms return what
                // addKey returns.
                if (lua_type(S, 2) == LUA_TNUMBER) return c.addKey({Stack<float>::get(S, 2), Stack<float>::get(S, 3), 0, 0});
                return c.addKey(Stack<Keyframe>::get(S, 2));
              })
      .method("MoveKey", [](AnimationCurve& c, int i, const Keyframe& k) { return c.moveKey(i, k); })
      .method("RemoveKey", [](AnimationCurve& c, int i) { return c.removeKey(i); })
      .property("length", [](const AnimationCurve& c) { return c.length(); })
      .property("keys", [](const AnimationCurve& c) { return c.keys(); },
                [](AnimationCurve& c, std::vector<Keyframe> keys) { c.setKeys(std::move(keys)); })
      .property("preWrapMode", [](const AnimationCurve& c) { return int(c.preWrapMode); },
                [](AnimationCurve& c, int m) { c.preWrapMode = WrapMode(m); })
      .property("postWrapMode", [](const AnimationCurve& c) { return int(c.postWrapMode); },
                [](AnimationCurve& c, int m) { c.postWrapMode = WrapMode(m); });

  // wrapMode goes through an int property because it needs the cast to and from the enum; the
  // other members are bound as plain fields. Scripts should assign it from the WrapMode constants,
  // as the number is cast as it stands.
  Class<AnimationClip>(L, "AnimationClip")
      .constructor<>()
      .field("name", &AnimationClip::name)
      .field("length", &AnimationClip::length)
      .field("frameRate", &AnimationClip::frameRate)
      .field("legacy", &AnimationClip::legacy)
      .property("wrapMode", [](const AnimationClip& c) { return int(c.wrapMode); },
                [](AnimationClip& c, int m) { c.wrapMode = WrapMode(m); });

  struct WrapModes {};
  // Once and Clamp are two names for 1, so a script that reads a mode back cannot tell which of
  // them was set. The values are not consecutive; 3 and 5 to 7 have no name here.
  Class<WrapModes>(L, "WrapMode")
      .constant("Default", 0)
      .constant("Once", 1)
      .constant("Clamp", 1)
      .constant("Loop", 2)
      .constant("PingPong", 4)
      .constant("ClampForever", 8);
}

// The list of ints scripts hand to native code; indexes from 0 as the native side counts.
struct IntList {
  // Holds 64-bit values, though positions and the count go out to scripts as int.
  std::vector<long long> items;
};

// Registers the list with two groups of methods: those that take a position throw when it is out
// of range, and those that search by value report a miss through -1 or false.
void bindIntList(lua_State* L) {
  // The range check shared by RemoveAt, get_Item and set_Item, for positions of existing items.
  // The lambdas below copy it, because they outlive this function call.
  auto index = [](const IntList& l, int i) {
    if (i < 0 || std::size_t(i) >= l.items.size()) throw Error("index out of range");
    return std::size_t(i);
  };
  // The factory accepts an optional array and starts empty without one. ToArray returns a copy, so
  // later changes to that array do not reach the list.
  Class<IntList>(L, "System.Collections.Generic.List_int")
      .factory([](std::optional<std::vector<long long>> items) { return IntList{items.value_or(std::vector<long long>{})}; })
      .property("Count", [](const IntList& l) { return int(l.items.size()); })
      .method("Add", [](IntList& l, long long v) { l.items.push_back(v); })
      .method("AddRange", [](IntList& l, std::vector<long long> v) { l.items.insert(l.items.end(), v.begin(), v.end()); })
      .method("Clear", [](IntList& l) { l.items.clear(); })
      .method("Contains", [](const IntList& l, long long v) { return std::find(l.items.begin(), l.items.end(), v) != l.items.end(); })
      .method("IndexOf",
              [](const IntList& l, long long v) {
                // Finds the first of equal values and returns its position counted from 0, or -1
                // when there is none.
                const auto it = std::find(l.items.begin(), l.items.end(), v);
                return it == l.items.end() ? -1 : int(it - l.items.begin());
              })
      .method("Insert",
              [](IntList& l, int i, long long v) {
                // Does not use the shared check, because a position equal to the size is valid
                // here and appends the value.
                if (i < 0 || std::size_t(i) > l.items.size()) throw Error("index out of range");
                l.items.insert(l.items.begin() + i, v);
              })
      .method("Remove",
              [](IntList& l, long long v) {
                const auto it = std::find(l.items.begin(), l.items.end(), v);
                // Erasing end() is undefined, so a missing value must leave before that. Only the
                // first of several equal values is removed.
                if (it == l.items.end()) return false;
                l.items.erase(it);
                return true;
              })
      .method("RemoveAt", [index](IntList& l, int i) { l.items.erase(l.items.begin() + long(index(l, i))); })
      .method("Sort", [](IntList& l) { std::sort(l.items.begin(), l.items.end()); })
      .method("Reverse", [](IntList& l) { std::reverse(l.items.begin(), l.items.end()); })
      .method("ToArray", [](const IntList& l) { return l.items; })
      .method("get_Item", [index](const IntList& l, int i) { return l.items[index(l, i)]; })
      .method("set_Item", [index](IntList& l, int i, long long v) { l.items[index(l, i)] = v; })
      .metamethod("__len", [](const IntList& l) { return int(l.items.size()); });
}

}  // namespace

// The one function here visible outside; the others sit in the unnamed namespace. A newly written
// bind function takes effect only once it is called from this list.
void bindMathTypes(lua_State* L) {
  bindVectors(L);
  bindColours(L);
  bindGeometry(L);
  bindMathf(L);
  bindCurves(L);
  bindIntList(L);
}

}  // namespace platform::lua

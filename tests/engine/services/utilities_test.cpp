/*
 * Checks the engine's general helpers: colour blending and brightness, and rectangle and point
 * arithmetic for ints and floats. It also covers string splitting, joining and prefix tests,
 * control-character escaping, GUID text, and the CPU load meter. The local RectI, RectF and PointF
 * give the helpers shapes with X, Y, Width and Height fields, and their defaulted == lets a whole
 * result be compared at once.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/utilities.h"

namespace {
struct RectI {
  int X, Y, Width, Height;
  bool operator==(const RectI&) const = default;
};
struct RectF {
  float X, Y, Width, Height;
  bool operator==(const RectF&) const = default;
};
struct PointF {
  float X, Y;
  bool operator==(const PointF&) const = default;
};
// Wraps SplitString's output-parameter form so a result can be compared inline.
std::vector<std::string> Split(const std::string& text, const std::string& sep, bool trimEnd = false,
                               bool lineBreaks = false) {
  std::vector<std::string> out;
  SplitString(text, out, sep, trimEnd, lineBreaks);
  return out;
}
}  // namespace

TEST(Utilities, ColourBlendAndBrightness) {
  uint32_t out = 0;
  // Worked blend: each channel is a + (b - a) * t, truncated. 0 to 255 at 0.5 gives 127.5, stored
  // as 0x7F. At t = 2, 0x10, 0x20, 0x30 double to 0x20, 0x40, 0x60. Results clamp to 0..255, so t
  // may lie outside 0..1, and alpha blends like the other channels.
  BlendColours(out, 0xFF000000, 0xFFFFFFFF, 0.5f);
  EXPECT_EQ(out, 0xFF7F7F7Fu) << "127.5 truncated";
  BlendColours(out, 0xFF000000, 0xFF102030, 2.0f);
  EXPECT_EQ(out, 0xFF204060u);
  BlendColours(out, 0xFF000000, 0xFFFFFFFF, 2.0f);
  EXPECT_EQ(out, 0xFFFFFFFFu) << "clamped";
  BlendColours(out, 0xFFFFFFFF, 0xFF000000, -1.0f);
  EXPECT_EQ(out, 0xFFFFFFFFu);
  BlendColours(out, 0x00FF0000, 0x80000000, 1.0f);
  EXPECT_EQ(out, 0x80000000u) << "t = 1 gives b, alpha included";
  // Brightness ignores alpha: white gives 1, and pure green gives its weight, 0.59.
  EXPECT_FLOAT_EQ(ColourBrightness(0x00FFFFFF), 1.0f);
  EXPECT_FLOAT_EQ(ColourBrightness(0xFF00FF00), 0.59f);
}

TEST(Utilities, RectanglesAndPoints) {
  RectI out{};
  // (0,0,10,10) and (5,2,10,3) overlap from x 5 to 10 and y 2 to 5, so the result has width 5 and
  // height 3.
  EXPECT_TRUE(IntersectRectI(out, RectI{0, 0, 10, 10}, RectI{5, 2, 10, 3}));
  EXPECT_EQ(out, (RectI{5, 2, 5, 3}));
  // Rectangles that only touch do not intersect, and the output width is set to 0.
  EXPECT_FALSE(IntersectRectI(out, RectI{0, 0, 10, 10}, RectI{10, 0, 5, 5})) << "touching edges";
  EXPECT_EQ(out.Width, 0);

  // The union spans (1,1) to (6,6), so width and height are 5.
  UnionRectI(out, RectI{1, 1, 2, 2}, RectI{5, 5, 1, 1});
  EXPECT_EQ(out, (RectI{1, 1, 5, 5}));
  // A zero width or height makes a rectangle empty; an empty first rectangle yields the second one
  // as it is.
  UnionRectI(out, RectI{100, 100, 0, 5}, RectI{3, 3, 4, 0});
  EXPECT_EQ(out, (RectI{3, 3, 4, 0})) << "an empty first gives the second, empty or not";
  RectF f{};
  UnionRectF(f, RectF{0, 0, 1.5f, 1}, RectF{2, 2, 0, 0});
  EXPECT_EQ(f, (RectF{0, 0, 1.5f, 1}));

  // A negative size is flipped: x 10 with width -4 becomes x 6 with width 4.
  NormalizeRectI(out, RectI{10, 10, -4, 3});
  EXPECT_EQ(out, (RectI{6, 10, 4, 3}));
  NormalizeRectF(f, RectF{0, 5, 1, -2});
  EXPECT_EQ(f, (RectF{0, 3, 1, 2}));

  // With the last flag false only the size is scaled; with it true the position is scaled too.
  ScaleRectF(f, RectF{1, 2, 3, 4}, 2.0f, false);
  EXPECT_EQ(f, (RectF{1, 2, 6, 8}));
  ScaleRectF(f, RectF{1, 2, 3, 4}, 2.0f, true);
  EXPECT_EQ(f, (RectF{2, 4, 6, 8}));
  PointF p{};
  ScalePointF(p, PointF{1, 2}, 3);
  EXPECT_EQ(p, (PointF{3, 6}));
  // Each coordinate is scaled by its own factor, taken from the second point.
  ScalePointXY(p, PointF{2, 10}, PointF{1, 2});
  EXPECT_EQ(p, (PointF{2, 20}));
  std::vector<PointF> pts{{1, 1}, {2, 3}};
  ScalePoints(pts, 0.5f);
  EXPECT_EQ(pts, (std::vector<PointF>{{0.5f, 0.5f}, {1, 1.5f}}));
}

TEST(Utilities, SplitJoinAndSubstrings) {
  using V = std::vector<std::string>;
  // Pieces are trimmed of surrounding spaces and empty pieces are kept. Input that is empty or all
  // blanks gives no pieces.
  EXPECT_EQ(Split("a, b,,c", ","), (V{"a", "b", "", "c"}));
  EXPECT_EQ(Split("", ","), V{});
  EXPECT_EQ(Split("   ", ","), V{});
  EXPECT_EQ(Split("x", ","), V{"x"});
  EXPECT_EQ(Split(" a ,", ","), (V{"a", ""}));
  // With the line-break flag set, CR LF also separates pieces, and trimEnd leaves no empty piece
  // after the final break.
  EXPECT_EQ(Split("a\r\nb,\r\nc\r\n", ",", true, true), (V{"a", "b", "c"}));
  EXPECT_EQ(Split("a\r\nb", ",", false, false), V{"a\r\nb"});
  EXPECT_EQ(Split("a\r\nb", "\r\n", false, true), (V{"a", "b"}));
  EXPECT_EQ(Split("a::b", "::"), (V{"a", "b"}));

  std::string joined = ">";
  // JoinStrings appends to the text the output already holds. With the last flag false, empty
  // items still get separators; with it true, they are skipped.
  JoinStrings({"a", "", "b"}, joined, ", ", false);
  EXPECT_EQ(joined, ">a, , b");
  joined.clear();
  JoinStrings({"", "a", "", "b", ""}, joined, ",", true);
  EXPECT_EQ(joined, "a,b");
  joined.clear();
  JoinStrings({"", ""}, joined, ",", true);
  EXPECT_EQ(joined, "");

  std::string key, value;
  // Only the first separator splits the text. With no separator, the whole text becomes the key
  // and the value is empty.
  SplitKeyValue("k=v=w", "=", key, value);
  EXPECT_EQ(key, "k");
  EXPECT_EQ(value, "v=w");
  SplitKeyValue("plain", "=", key, value);
  EXPECT_EQ(key, "plain");
  EXPECT_EQ(value, "");
  std::string rest = "a;b;c", head;
  // head gets the text before the first separator and rest keeps what follows it. With no
  // separator, head gets everything and rest is emptied.
  SplitAtSubstring(head, rest, ";");
  EXPECT_EQ(head, "a");
  EXPECT_EQ(rest, "b;c");
  SplitAtSubstring(head, rest = "abc", ";");
  EXPECT_EQ(head, "abc");
  EXPECT_EQ(rest, "");

  // StartsWith is false for an empty prefix, even on an empty text.
  EXPECT_FALSE(StartsWith("", ""));
  EXPECT_FALSE(StartsWith("abc", ""));
  EXPECT_TRUE(StartsWith("abc", "ab"));
  EXPECT_FALSE(StartsWith("ab", "abc"));
  EXPECT_TRUE(StartsWithNoCase("ABc", "ab"));
  EXPECT_FALSE(StartsWith("ABc", "ab"));
  std::string t = "a:b*c";
  RemoveCharacters(t, ":*");
  EXPECT_EQ(t, "abc");
}

TEST(Utilities, EscapeControlChars) {
  // Escaping doubles backslashes and writes tab, CR and LF as \t, \r and \n. Both functions return
  // whether they changed anything.
  std::string t = "a\\b\tc\r\n";
  EXPECT_TRUE(EscapeControlChars(t));
  EXPECT_EQ(t, "a\\\\b\\tc\\r\\n");
  EXPECT_TRUE(UnescapeControlChars(t));
  EXPECT_EQ(t, "a\\b\tc\r\n");
  t = "plain";
  EXPECT_FALSE(EscapeControlChars(t));
  EXPECT_FALSE(UnescapeControlChars(t));
  // The unescape order (tab, CR, LF, then backslash) turns an escaped backslash before "n" into a
  // backslash and a line feed.
  t = "x\\n";
  EscapeControlChars(t);
  UnescapeControlChars(t);
  EXPECT_EQ(t, "x\\\n");
}

TEST(Utilities, GuidText) {
  // The text is the braced form in upper-case hex; parsing also accepts lower case.
  GUID g{0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
  std::string text = GuidToString(g);
  EXPECT_EQ(text, "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
  GUID back{};
  EXPECT_TRUE(StringToGuid(text, back));
  EXPECT_EQ(back, g);
  EXPECT_TRUE(StringToGuid("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}", back));
  EXPECT_EQ(back, g);
  // Missing braces, a non-hex digit, trailing text or a wrong separator all fail, and a failed
  // parse zeroes the output.
  for (const char* bad : {"", "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FG}",
                          "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}x", "{0A1B2C3D+4E5F-6071-8293-A4B5C6D7E8F9}"}) {
    back = g;
    EXPECT_FALSE(StringToGuid(bad, back)) << bad;
    EXPECT_EQ(back, GUID{}) << bad;
  }
}

TEST(Utilities, CpuLoadMeterAveragesHalfSeconds) {
  CCpuLoadMeter meter;
  // -1 means the meter has no reading yet.
  EXPECT_EQ(meter.GetLoad(), -1.0f);
  for (int i = 0; i < 5; ++i) meter.AddBlock(0.05f, 0.1f);
  EXPECT_EQ(meter.GetLoad(), -1.0f) << "0.5 s is not yet more than 0.5 s";
  // The sixth block makes more than 0.5 s. Each block spends 0.05 s of work in 0.1 s, so the load
  // is one half divided by a whole number.
  meter.AddBlock(0.05f, 0.1f);
  float perProcessor = meter.GetLoad();
  EXPECT_GT(perProcessor, 0.0f);
  EXPECT_LE(perProcessor, 0.5f + 1e-6f);
  EXPECT_NEAR(0.5f / perProcessor, std::round(0.5f / perProcessor), 1e-3) << "half the time, over the processor count";
  meter.Reset();
  EXPECT_EQ(meter.GetLoad(), -1.0f);
}

// The drawing layer: GDI+'s object model (Graphics, pens, brushes, fonts, string formats, paths,
// matrices, regions, bitmaps, image attributes) drawn by cairo, with text laid out by Pango.
//
// Strings are UTF-16 (char16_t, the width of GDI+'s WCHAR); write literals as u"Arial".
// A length of -1 means NUL-terminated. Every wrapper keeps GDI+'s last-status rule: a failing call
// stores its status in the object (GetLastStatus returns it once and resets it to Ok).
// This header carries no cairo or Pango type: the library's internals stay in its sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {
// Only declared here, because the recording constructor of Graphics takes a pointer to it and this
// header needs no definition.
struct DrawRecording;
}

namespace Gdiplus {

using REAL = float;
using INT = int;
using UINT = unsigned int;
using BYTE = std::uint8_t;
using ARGB = std::uint32_t;
using PROPID = std::uint32_t;
using PixelFormat = INT;
using GraphicsState = UINT;

// The numbering follows GDI+. Calls that return a Status also record any value other than Ok
// through GdiplusBase::SetStatus, so callers can test either the return value or GetLastStatus.
enum Status {
  Ok = 0, GenericError = 1, InvalidParameter = 2, OutOfMemory = 3, ObjectBusy = 4, InsufficientBuffer = 5,
  NotImplemented = 6, Win32Error = 7, WrongState = 8, Aborted = 9, FileNotFound = 10, ValueOverflow = 11,
  AccessDenied = 12, UnknownImageFormat = 13, FontFamilyNotFound = 14, FontStyleNotFound = 15,
  NotTrueTypeFont = 16, UnsupportedGdiplusVersion = 17, GdiplusNotInitialized = 18, PropertyNotFound = 19,
  PropertyNotSupported = 20
};

// ---- Geometry ----------------------------------------------------------------------------------

struct PointF {
  // Both coordinates start at 0, so a default PointF is the origin.
  REAL X = 0, Y = 0;
  PointF() = default;
  PointF(REAL x, REAL y) : X(x), Y(y) {}
  // Exact float comparison with no tolerance: a point computed as 0.1f + 0.2f may not equal one
  // built from 0.3f.
  bool Equals(const PointF& p) const { return X == p.X && Y == p.Y; }
};
// The integer twin of PointF. Graphics converts arrays of these to PointF through its private ToF
// before drawing.
struct Point {
  INT X = 0, Y = 0;
  Point() = default;
  Point(INT x, INT y) : X(x), Y(y) {}
};
// A size with no position; the SizeF overload of MeasureString takes one as the layout area and
// returns another.
struct SizeF {
  REAL Width = 0, Height = 0;
  SizeF() = default;
  SizeF(REAL w, REAL h) : Width(w), Height(h) {}
};
struct Size {
  INT Width = 0, Height = 0;
  Size() = default;
  Size(INT w, INT h) : Width(w), Height(h) {}
};
// Top-left corner plus extent. Negative widths or heights are kept as given, not normalised, and
// IsEmptyArea then treats the rectangle as empty.
struct RectF {
  REAL X = 0, Y = 0, Width = 0, Height = 0;
  RectF() = default;
  RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
  RectF(const PointF& p, const SizeF& s) : X(p.X), Y(p.Y), Width(s.Width), Height(s.Height) {}
  REAL GetLeft() const { return X; }
  REAL GetTop() const { return Y; }
  // Right and bottom are one past the covered area: X = 10 and Width = 5 give a right edge of 15,
  // and Contains(15, y) is false.
  REAL GetRight() const { return X + Width; }
  REAL GetBottom() const { return Y + Height; }
  // Zero counts as empty too, so a rectangle of width 0 and height 100 is empty here.
  bool IsEmptyArea() const { return Width <= 0 || Height <= 0; }
  // Half-open on both axes: RectF(0, 0, 10, 10) contains (0, 0) and (9.9, 9.9) but not (10, 5).
  // Tiled rectangles therefore never both claim a shared edge.
  bool Contains(REAL x, REAL y) const { return x >= X && x < X + Width && y >= Y && y < Y + Height; }
  bool Contains(const PointF& p) const { return Contains(p.X, p.Y); }
  bool Equals(const RectF& r) const { return X == r.X && Y == r.Y && Width == r.Width && Height == r.Height; }
  void Offset(REAL dx, REAL dy) { X += dx; Y += dy; }
  // Each side moves out by the amount given, so the size grows by twice it. For example, (10, 10,
  // 20, 20) inflated by (2, 3) becomes (8, 7, 24, 26). Negative amounts shrink the rectangle.
  void Inflate(REAL dx, REAL dy) { X -= dx; Y -= dy; Width += 2 * dx; Height += 2 * dy; }
  // Strict comparisons, so rectangles that only touch do not intersect. (0, 0, 10, 10) and (10, 0,
  // 5, 5) fail because the first right edge of 10 is not greater than the second left edge of 10.
  bool IntersectsWith(const RectF& r) const {
    return GetLeft() < r.GetRight() && GetTop() < r.GetBottom() && GetRight() > r.GetLeft() && GetBottom() > r.GetTop();
  }
  static bool Intersect(RectF& c, const RectF& a, const RectF& b);
  static bool Union(RectF& c, const RectF& a, const RectF& b);
};
// Integer rectangle with the same edge rules as RectF. The Graphics overloads that take a Rect
// turn it into a RectF with ToF.
struct Rect {
  INT X = 0, Y = 0, Width = 0, Height = 0;
  Rect() = default;
  Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
  INT GetLeft() const { return X; }
  INT GetTop() const { return Y; }
  INT GetRight() const { return X + Width; }
  INT GetBottom() const { return Y + Height; }
  bool IsEmptyArea() const { return Width <= 0 || Height <= 0; }
};

// ---- Colour ------------------------------------------------------------------------------------

class Color {
public:
  // Plain packed ARGB values with alpha in the top byte. Green has only 0x80 in its green byte,
  // and Transparent is white with alpha 0.
  enum : ARGB { Black = 0xFF000000, White = 0xFFFFFFFF, Red = 0xFFFF0000, Green = 0xFF008000, Blue = 0xFF0000FF,
                Transparent = 0x00FFFFFF };
  // The default colour is opaque black, not zero, so an unset Color draws visibly.
  Color() : argb_(0xFF000000) {}
  // The implicit conversion lets an enum constant such as Color::Red or a raw ARGB value pass
  // wherever a Color is expected.
  Color(ARGB argb) : argb_(argb) {}  // NOLINT: GDI+ converts implicitly
  // The three-channel form is always opaque (alpha 255).
  Color(BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(255, r, g, b)) {}
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(a, r, g, b)) {}
  // Each getter shifts its byte down and truncates. For example, 0x80FF2040 gives A = 0x80, R =
  // 0xFF, G = 0x20 and B = 0x40.
  BYTE GetA() const { return BYTE(argb_ >> 24); }
  BYTE GetR() const { return BYTE(argb_ >> 16); }
  BYTE GetG() const { return BYTE(argb_ >> 8); }
  BYTE GetB() const { return BYTE(argb_); }
  BYTE GetAlpha() const { return GetA(); }
  BYTE GetRed() const { return GetR(); }
  BYTE GetGreen() const { return GetG(); }
  BYTE GetBlue() const { return GetB(); }
  ARGB GetValue() const { return argb_; }
  void SetValue(ARGB argb) { argb_ = argb; }
  // Every byte is widened to ARGB before shifting. Otherwise it would be promoted to int, and 255
  // << 24 would overflow a signed int. For example, a = 0x80, r = 0x12, g = 0x34 and b = 0x56 pack
  // to 0x80123456.
  static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    return (ARGB(a) << 24) | (ARGB(r) << 16) | (ARGB(g) << 8) | ARGB(b);
  }

private:
  // The only state of a Color. It is kept non-premultiplied, with A, R, G and B from the high byte
  // down.
  ARGB argb_;
};

// ---- Enumerations (GDI+ names and values) ------------------------------------------------------

enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3, UnitInch = 4, UnitDocument = 5, UnitMillimeter = 6 };
// AntiAlias and AntiAlias8x4 share the value 4, so a switch over this enum cannot list both as
// cases.
enum SmoothingMode {
  SmoothingModeInvalid = -1, SmoothingModeDefault = 0, SmoothingModeHighSpeed = 1, SmoothingModeHighQuality = 2,
  SmoothingModeNone = 3, SmoothingModeAntiAlias = 4, SmoothingModeAntiAlias8x4 = 4, SmoothingModeAntiAlias8x8 = 5
};
enum TextRenderingHint {
  TextRenderingHintSystemDefault = 0, TextRenderingHintSingleBitPerPixelGridFit = 1,
  TextRenderingHintSingleBitPerPixel = 2, TextRenderingHintAntiAliasGridFit = 3, TextRenderingHintAntiAlias = 4,
  TextRenderingHintClearTypeGridFit = 5
};
// Invalid is -1 and lies outside the 0-based values of the real modes.
enum InterpolationMode {
  InterpolationModeInvalid = -1, InterpolationModeDefault = 0, InterpolationModeLowQuality = 1,
  InterpolationModeHighQuality = 2, InterpolationModeBilinear = 3, InterpolationModeBicubic = 4,
  InterpolationModeNearestNeighbor = 5, InterpolationModeHighQualityBilinear = 6,
  InterpolationModeHighQualityBicubic = 7
};
// Default, HighSpeed and None put pixel centres on whole coordinates (a 1-pixel line at y = 5 covers
// row 5); Half and HighQuality put pixel edges there.
enum PixelOffsetMode {
  // Invalid is -1 and Default is 0, so a mode read back as -1 is not a valid setting.
  PixelOffsetModeInvalid = -1, PixelOffsetModeDefault = 0, PixelOffsetModeHighSpeed = 1,
  PixelOffsetModeHighQuality = 2, PixelOffsetModeNone = 3, PixelOffsetModeHalf = 4
};
// Selected per Graphics with SetCompositingMode and read back with GetCompositingMode.
enum CompositingMode { CompositingModeSourceOver = 0, CompositingModeSourceCopy = 1 };
// Used both by Region::Combine and by Graphics::SetClip. The Region wrappers Intersect, Union,
// Xor, Exclude and Complement each pass one of these modes.
enum CombineMode {
  CombineModeReplace = 0, CombineModeIntersect = 1, CombineModeUnion = 2, CombineModeXor = 3,
  CombineModeExclude = 4, CombineModeComplement = 5
};
// Every transform method declared in this header defaults to Prepend.
enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
// Names the source and destination spaces for Graphics::TransformPoints.
enum CoordinateSpace { CoordinateSpaceWorld = 0, CoordinateSpacePage = 1, CoordinateSpaceDevice = 2 };
// Stored per GraphicsPath and passed to FillPolygon and FillClosedCurve. Alternate is the default
// in every signature here.
enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };
enum DashStyle { DashStyleSolid = 0, DashStyleDash = 1, DashStyleDot = 2, DashStyleDashDot = 3, DashStyleDashDotDot = 4, DashStyleCustom = 5 };
// The values skip 1, so DashCapRound and LineCapRound share the value 2 and DashCapTriangle and
// LineCapTriangle share 3.
enum DashCap { DashCapFlat = 0, DashCapRound = 2, DashCapTriangle = 3 };
// The anchor caps have bit 0x10 set and LineCapCustom is 0xff, so a cap cannot be treated as a
// small dense index.
enum LineCap {
  LineCapFlat = 0, LineCapSquare = 1, LineCapRound = 2, LineCapTriangle = 3, LineCapNoAnchor = 0x10,
  LineCapSquareAnchor = 0x11, LineCapRoundAnchor = 0x12, LineCapDiamondAnchor = 0x13, LineCapArrowAnchor = 0x14,
  LineCapCustom = 0xff
};
enum LineJoin { LineJoinMiter = 0, LineJoinBevel = 1, LineJoinRound = 2, LineJoinMiterClipped = 3 };
enum PenAlignment { PenAlignmentCenter = 0, PenAlignmentInset = 1 };
// PathGradientBrush defaults to Clamp, while LinearGradientBrush::SetWrapMode refuses it.
enum WrapMode { WrapModeTile = 0, WrapModeTileFlipX = 1, WrapModeTileFlipY = 2, WrapModeTileFlipXY = 3, WrapModeClamp = 4 };
enum LinearGradientMode {
  LinearGradientModeHorizontal = 0, LinearGradientModeVertical = 1, LinearGradientModeForwardDiagonal = 2,
  LinearGradientModeBackwardDiagonal = 3
};
// Stored once in Brush::type_ by each brush constructor and returned by GetType. Use it to learn a
// brush's concrete class from a Brush pointer.
enum BrushType { BrushTypeSolidColor = 0, BrushTypeHatchFill = 1, BrushTypeTextureFill = 2, BrushTypePathGradient = 3, BrushTypeLinearGradient = 4 };
// The styles are numbered from 0 in this order. HatchStyleTotal is one past the last real style,
// so Min through Max covers each distinct style once, and LargeGrid is only another name for
// Cross.
enum HatchStyle {
  HatchStyleHorizontal, HatchStyleVertical, HatchStyleForwardDiagonal, HatchStyleBackwardDiagonal, HatchStyleCross,
  HatchStyleDiagonalCross, HatchStyle05Percent, HatchStyle10Percent, HatchStyle20Percent, HatchStyle25Percent,
  HatchStyle30Percent, HatchStyle40Percent, HatchStyle50Percent, HatchStyle60Percent, HatchStyle70Percent,
  HatchStyle75Percent, HatchStyle80Percent, HatchStyle90Percent, HatchStyleLightDownwardDiagonal,
  HatchStyleLightUpwardDiagonal, HatchStyleDarkDownwardDiagonal, HatchStyleDarkUpwardDiagonal,
  HatchStyleWideDownwardDiagonal, HatchStyleWideUpwardDiagonal, HatchStyleLightVertical, HatchStyleLightHorizontal,
  HatchStyleNarrowVertical, HatchStyleNarrowHorizontal, HatchStyleDarkVertical, HatchStyleDarkHorizontal,
  HatchStyleDashedDownwardDiagonal, HatchStyleDashedUpwardDiagonal, HatchStyleDashedHorizontal,
  HatchStyleDashedVertical, HatchStyleSmallConfetti, HatchStyleLargeConfetti, HatchStyleZigZag, HatchStyleWave,
  HatchStyleDiagonalBrick, HatchStyleHorizontalBrick, HatchStyleWeave, HatchStylePlaid, HatchStyleDivot,
  HatchStyleDottedGrid, HatchStyleDottedDiamond, HatchStyleShingle, HatchStyleTrellis, HatchStyleSphere,
  HatchStyleSmallGrid, HatchStyleSmallCheckerBoard, HatchStyleLargeCheckerBoard, HatchStyleOutlinedDiamond,
  HatchStyleSolidDiamond, HatchStyleTotal,
  HatchStyleLargeGrid = HatchStyleCross, HatchStyleMin = HatchStyleHorizontal, HatchStyleMax = HatchStyleTotal - 1
};
// Bit flags: BoldItalic equals Bold | Italic, and Bold | Underline gives 5. Font keeps the
// combination in style_.
enum FontStyle { FontStyleRegular = 0, FontStyleBold = 1, FontStyleItalic = 2, FontStyleBoldItalic = 3, FontStyleUnderline = 4, FontStyleStrikeout = 8 };
// Bit flags that combine in StringFormat::flags_. For example, NoWrap | NoClip is 0x5000.
enum StringFormatFlags {
  StringFormatFlagsDirectionRightToLeft = 0x1, StringFormatFlagsDirectionVertical = 0x2,
  StringFormatFlagsNoFitBlackBox = 0x4, StringFormatFlagsDisplayFormatControl = 0x20,
  StringFormatFlagsNoFontFallback = 0x400, StringFormatFlagsMeasureTrailingSpaces = 0x800,
  StringFormatFlagsNoWrap = 0x1000, StringFormatFlagsLineLimit = 0x2000, StringFormatFlagsNoClip = 0x4000
};
// Near, Center and Far act along the line for SetAlignment and across lines for SetLineAlignment.
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
// StringFormat starts with Character, not None.
enum StringTrimming {
  StringTrimmingNone = 0, StringTrimmingCharacter = 1, StringTrimmingWord = 2, StringTrimmingEllipsisCharacter = 3,
  StringTrimmingEllipsisWord = 4, StringTrimmingEllipsisPath = 5
};
// Only 0 through 7 are distinct. Each FlipY and FlipXY name aliases an equivalent rotation plus an
// X flip, since flipping Y equals rotating 180 degrees and flipping X. A switch can therefore list
// only the eight base values.
enum RotateFlipType {
  RotateNoneFlipNone = 0, Rotate90FlipNone = 1, Rotate180FlipNone = 2, Rotate270FlipNone = 3, RotateNoneFlipX = 4,
  Rotate90FlipX = 5, Rotate180FlipX = 6, Rotate270FlipX = 7, RotateNoneFlipY = Rotate180FlipX,
  Rotate90FlipY = Rotate270FlipX, Rotate180FlipY = RotateNoneFlipX, Rotate270FlipY = Rotate90FlipX,
  RotateNoneFlipXY = Rotate180FlipNone, Rotate90FlipXY = Rotate270FlipNone, Rotate180FlipXY = RotateNoneFlipNone,
  Rotate270FlipXY = Rotate90FlipNone
};
// The low three bits (PathPointTypePathTypeMask) hold the point kind and the higher bits are
// flags. For example, a Bezier point that also closes its figure has the type 0x03 | 0x80 = 0x83.
enum PathPointType {
  PathPointTypeStart = 0, PathPointTypeLine = 1, PathPointTypeBezier = 3, PathPointTypePathTypeMask = 0x07,
  PathPointTypeDashMode = 0x10, PathPointTypePathMarker = 0x20, PathPointTypeCloseSubpath = 0x80
};
// Image::GetType always answers ImageTypeBitmap.
enum ImageType { ImageTypeUnknown = 0, ImageTypeBitmap = 1, ImageTypeMetafile = 2 };
// Flags for the flags argument of Bitmap::LockBits. Read and write combine as 3.
enum ImageLockMode { ImageLockModeRead = 1, ImageLockModeWrite = 2, ImageLockModeUserInputBuf = 4 };
enum ColorMatrixFlags { ColorMatrixFlagsDefault = 0, ColorMatrixFlagsSkipGrays = 1, ColorMatrixFlagsAltGray = 2 };
// ColorAdjustTypeCount is a count, not a category to pass to SetColorMatrix.
enum ColorAdjustType {
  ColorAdjustTypeDefault = 0, ColorAdjustTypeBitmap = 1, ColorAdjustTypeBrush = 2, ColorAdjustTypePen = 3,
  ColorAdjustTypeText = 4, ColorAdjustTypeCount = 5, ColorAdjustTypeAny = 6
};

// The four formats accepted where a PixelFormat is expected. Bitmap's constructors default to
// 32bppARGB.
constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;
// Test these as bits: 32bppARGB and 32bppPARGB both have the PixelFormatAlpha bit, only 32bppPARGB
// has PixelFormatPAlpha, and the two RGB formats have neither.
constexpr PixelFormat PixelFormatAlpha = 0x00040000;
constexpr PixelFormat PixelFormatPAlpha = 0x00080000;

constexpr PROPID PropertyTagOrientation = 0x0112;  // 274, EXIF orientation
// The value the type field of a PropertyItem holds when its value is an array of 16-bit numbers.
constexpr std::uint16_t PropertyTagTypeShort = 3;
// The length, in char16_t, of the buffer that FontFamily::GetFamilyName fills.
constexpr int LF_FACESIZE = 32;

// Row-vector layout as ImageAttributes describes: row 4 is added through the constant 1, so it
// acts as an offset. For example, m[4][0] = 0.5 adds half to red.
struct ColorMatrix {
  REAL m[5][5];
};

// GDI+'s GUID layout. Codec CLSIDs and the EncoderQuality parameter are compared with operator==.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2, Data3;
  std::uint8_t Data4[8];
  bool operator==(const GUID& o) const;
};
using CLSID = GUID;

// GUID of the JPEG quality parameter; its value is one ULONG 0..100.
extern const GUID EncoderQuality;
// The Type to put in an EncoderParameter whose values are ULONGs, such as EncoderQuality.
enum EncoderParameterValueType { EncoderParameterValueTypeLong = 4 };
// Value points at NumberOfValues items of the given Type. The caller owns that storage for the
// duration of the Save call.
struct EncoderParameter {
  GUID Guid;
  std::uint32_t NumberOfValues;
  std::uint32_t Type;
  void* Value;
};
// GDI+'s layout with a declared one-element array: Count gives how many EncoderParameter entries
// follow from Parameter[0].
struct EncoderParameters {
  UINT Count;
  EncoderParameter Parameter[1];
};

// The Clsid of an entry returned by GetImageEncoders is what Image::Save and SaveToMemory take as
// the encoder.
struct ImageCodecInfo {
  CLSID Clsid;
  GUID FormatID;
  const char16_t* CodecName;
  const char16_t* DllName;
  const char16_t* FormatDescription;
  const char16_t* FilenameExtension;
  const char16_t* MimeType;
  std::uint32_t Flags;
  std::uint32_t Version;
  std::uint32_t SigCount;
  std::uint32_t SigSize;
  const BYTE* SigPattern;
  const BYTE* SigMask;
};

// The encoders in GDI+'s order: BMP, JPEG, GIF, TIFF, PNG.
Status GetImageEncodersSize(UINT* numEncoders, UINT* size);
// Call GetImageEncodersSize first, then pass its count and byte size here with a buffer at least
// that large.
Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders);

// Obtained by asking GetPropertyItemSize for the byte count and then calling GetPropertyItem with
// a buffer of that size. Length is the size of the data at value, in bytes.
struct PropertyItem {
  PROPID id;
  std::uint32_t length;
  std::uint16_t type;
  void* value;
};

// Filled by Bitmap::LockBits and handed back unchanged to UnlockBits. Stride is the distance in
// bytes from one row to the next, starting at Scan0.
struct BitmapData {
  UINT Width;
  UINT Height;
  INT Stride;
  INT PixelFormat;
  void* Scan0;
  void* Reserved;
};

// ---- Start-up ----------------------------------------------------------------------------------

struct GdiplusStartupInput {
  // GDI+ version 1 is the default request.
  std::uint32_t GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  bool SuppressBackgroundThread = false;
  bool SuppressExternalCodecs = false;
};
// Both hooks start null.
struct GdiplusStartupOutput {
  void* NotificationHook = nullptr;
  void* NotificationUnhook = nullptr;
};
// Objects work before start-up too; start-up checks the version and loads the font configuration.
Status GdiplusStartup(std::uintptr_t* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
// Takes the token that GdiplusStartup returned.
void GdiplusShutdown(std::uintptr_t token);

class Graphics;
class GraphicsPath;
class Image;
class Bitmap;
class FontFamily;
// Every wrapper class names DrawAccess as a friend, so the implementation sources reach private
// members through this one type.
struct DrawAccess;

// Base of the wrapper classes: GDI+'s last-status field.
class GdiplusBase {
public:
  // Reads and clears: after a failing call, the first GetLastStatus returns that status and a
  // second returns Ok. The const qualifier works because last_ is mutable.
  Status GetLastStatus() const {
    Status s = last_;
    last_ = Ok;
    return s;
  }

protected:
  // Only a failure is stored, so a later successful call does not erase an earlier error. The
  // status is returned, so a caller can write `return SetStatus(InvalidParameter)`, as Region's
  // null checks do.
  Status SetStatus(Status s) const {
    if (s != Ok) last_ = s;
    return s;
  }
  // Mutable so that const queries such as GetBounds or MeasureString can record a failure.
  mutable Status last_ = Ok;
};

// ---- Matrix ------------------------------------------------------------------------------------

// A 2 x 3 affine matrix (m11, m12, m21, m22, dx, dy): a point (x, y) maps to
// (x·m11 + y·m21 + dx, x·m12 + y·m22 + dy).
class Matrix : public GdiplusBase {
public:
  // The element array's initialiser makes the default matrix the identity.
  Matrix() = default;
  // The arguments are stored in order, so m_[4] and m_[5] are dx and dy, as OffsetX and OffsetY
  // read them.
  Matrix(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy) : m_{m11, m12, m21, m22, dx, dy} {}
  Matrix(const RectF& rect, const PointF* dstplg);
  // Returns a heap copy that the caller must delete.
  Matrix* Clone() const { return new Matrix(*this); }
  Status GetElements(REAL* m) const;
  Status SetElements(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);
  // Reads the stored double and narrows it to REAL.
  REAL OffsetX() const { return m_[4]; }
  REAL OffsetY() const { return m_[5]; }
  Status Reset();
  Status Multiply(const Matrix* matrix, MatrixOrder order = MatrixOrderPrepend);
  Status Translate(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
  Status Scale(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
  Status Rotate(REAL angle, MatrixOrder order = MatrixOrderPrepend);
  Status RotateAt(REAL angle, const PointF& center, MatrixOrder order = MatrixOrderPrepend);
  Status Shear(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
  Status Invert();
  Status TransformPoints(PointF* pts, INT count = 1) const;
  Status TransformVectors(PointF* pts, INT count = 1) const;
  bool IsInvertible() const;
  bool IsIdentity() const;
  bool Equals(const Matrix* m) const;

private:
  friend struct DrawAccess;
  // The elements are held as doubles in the order m11, m12, m21, m22, dx, dy, although every
  // accessor takes or returns REAL.
  double m_[6] = {1, 0, 0, 1, 0, 0};
};

// ---- Paths -------------------------------------------------------------------------------------

class GraphicsPath : public GdiplusBase {
public:
  // newFigure_ starts true, so the first point added begins a figure.
  explicit GraphicsPath(FillMode fillMode = FillModeAlternate) : fill_(fillMode) {}
  // The points and types arrays must each hold count entries. Each type is a PathPointType value
  // with its flag bits.
  GraphicsPath(const PointF* points, const BYTE* types, INT count, FillMode fillMode = FillModeAlternate);
  // A deep copy of the points, types, fill mode and figure state. The caller deletes it.
  GraphicsPath* Clone() const { return new GraphicsPath(*this); }
  Status Reset();
  FillMode GetFillMode() const { return fill_; }
  Status SetFillMode(FillMode mode);
  Status StartFigure();
  Status CloseFigure();
  Status CloseAllFigures();
  Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
  Status AddLine(const PointF& a, const PointF& b) { return AddLine(a.X, a.Y, b.X, b.Y); }
  Status AddLines(const PointF* points, INT count);
  Status AddArc(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
  Status AddArc(const RectF& r, REAL startAngle, REAL sweepAngle) { return AddArc(r.X, r.Y, r.Width, r.Height, startAngle, sweepAngle); }
  Status AddBezier(REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4, REAL y4);
  Status AddBezier(const PointF& a, const PointF& b, const PointF& c, const PointF& d) { return AddBezier(a.X, a.Y, b.X, b.Y, c.X, c.Y, d.X, d.Y); }
  Status AddBeziers(const PointF* points, INT count);
  Status AddCurve(const PointF* points, INT count, REAL tension = 0.5f);
  Status AddClosedCurve(const PointF* points, INT count, REAL tension = 0.5f);
  Status AddRectangle(const RectF& rect);
  Status AddRectangles(const RectF* rects, INT count);
  Status AddEllipse(REAL x, REAL y, REAL width, REAL height);
  Status AddEllipse(const RectF& r) { return AddEllipse(r.X, r.Y, r.Width, r.Height); }
  Status AddPie(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
  Status AddPie(const RectF& r, REAL startAngle, REAL sweepAngle) { return AddPie(r.X, r.Y, r.Width, r.Height, startAngle, sweepAngle); }
  Status AddPolygon(const PointF* points, INT count);
  Status AddPath(const GraphicsPath* path, bool connect);
  Status Transform(const Matrix* matrix);
  // Replaces every curve by line segments no further than `flatness` (device units) from it.
  Status Flatten(const Matrix* matrix = nullptr, REAL flatness = 0.25f);
  Status GetBounds(RectF* bounds, const Matrix* matrix = nullptr, const class Pen* pen = nullptr) const;
  Status GetLastPoint(PointF* lastPoint) const;
  // Counts entries in points_; the types array has the same number.
  INT GetPointCount() const { return INT(points_.size()); }
  Status GetPathPoints(PointF* points, INT count) const;
  Status GetPathTypes(BYTE* types, INT count) const;
  bool IsVisible(REAL x, REAL y, const Graphics* g = nullptr) const;
  bool IsVisible(const PointF& p, const Graphics* g = nullptr) const { return IsVisible(p.X, p.Y, g); }
  bool IsOutlineVisible(REAL x, REAL y, const class Pen* pen, const Graphics* g = nullptr) const;

  // The path as polygons (every figure flattened), for regions, gradients and hit tests.
  std::vector<std::vector<PointF>> FlattenedFigures(REAL flatness = 0.25f) const;

private:
  friend struct DrawAccess;
  // Appends one point with its type. Both arrays grow together through here.
  void AddPoint(REAL x, REAL y, BYTE type);
  void AddLinePoint(REAL x, REAL y);  // starts a figure when needed, else a line from the last point
  void AddBezierPoints(const PointF* pts, INT count);  // pts[0] is the start (joined like a line)
  // Parallel to types_: types_[i] is the PathPointType of points_[i]. GetPathPoints and
  // GetPathTypes copy them out.
  std::vector<PointF> points_;
  std::vector<BYTE> types_;
  FillMode fill_;
  // Read when adding a point to choose between starting a new figure and joining the last point
  // with a line.
  bool newFigure_ = true;
};

// ---- Regions -----------------------------------------------------------------------------------

class Region : public GdiplusBase {
public:
  Region();  // infinite
  // The RectF and Rect forms make a region of exactly that rectangle.
  explicit Region(const RectF& rect);
  explicit Region(const Rect& rect);
  explicit Region(const GraphicsPath* path);
  // A user-defined copy and assignment are declared together with the destructor. Data is
  // incomplete here, so those members are defined in the sources.
  Region(const Region& other);
  Region& operator=(const Region& other);
  ~Region();
  // A heap copy for the caller to delete.
  Region* Clone() const { return new Region(*this); }
  Status MakeInfinite();
  Status MakeEmpty();
  // The RectF and path overloads build a temporary Region and funnel into Combine with the
  // matching mode.
  Status Intersect(const RectF& rect) { return Combine(Region(rect), CombineModeIntersect); }
  Status Intersect(const GraphicsPath* path) { return Combine(Region(path), CombineModeIntersect); }
  // A null region is refused with InvalidParameter, which is also stored for GetLastStatus, and
  // the region is left unchanged.
  Status Intersect(const Region* r) { return r ? Combine(*r, CombineModeIntersect) : SetStatus(InvalidParameter); }
  Status Union(const RectF& rect) { return Combine(Region(rect), CombineModeUnion); }
  Status Union(const GraphicsPath* path) { return Combine(Region(path), CombineModeUnion); }
  Status Union(const Region* r) { return r ? Combine(*r, CombineModeUnion) : SetStatus(InvalidParameter); }
  Status Xor(const RectF& rect) { return Combine(Region(rect), CombineModeXor); }
  Status Xor(const GraphicsPath* path) { return Combine(Region(path), CombineModeXor); }
  Status Xor(const Region* r) { return r ? Combine(*r, CombineModeXor) : SetStatus(InvalidParameter); }
  // Exclude removes the argument from this region.
  Status Exclude(const RectF& rect) { return Combine(Region(rect), CombineModeExclude); }
  Status Exclude(const GraphicsPath* path) { return Combine(Region(path), CombineModeExclude); }
  Status Exclude(const Region* r) { return r ? Combine(*r, CombineModeExclude) : SetStatus(InvalidParameter); }
  // Complement keeps the part of the argument outside this region, the reverse of Exclude.
  Status Complement(const RectF& rect) { return Combine(Region(rect), CombineModeComplement); }
  Status Complement(const GraphicsPath* path) { return Combine(Region(path), CombineModeComplement); }
  Status Complement(const Region* r) { return r ? Combine(*r, CombineModeComplement) : SetStatus(InvalidParameter); }
  Status Translate(REAL dx, REAL dy);
  Status Transform(const Matrix* matrix);
  Status GetBounds(RectF* rect, const Graphics* g = nullptr) const;
  bool IsEmpty(const Graphics* g = nullptr) const;
  bool IsInfinite(const Graphics* g = nullptr) const;
  bool IsVisible(REAL x, REAL y, const Graphics* g = nullptr) const;
  bool IsVisible(const PointF& p, const Graphics* g = nullptr) const { return IsVisible(p.X, p.Y, g); }

  // Public because every set operation above reduces to it. The mode picks the operation, as
  // listed in CombineMode.
  Status Combine(const Region& other, CombineMode mode);
  // Defined only in the sources, so region internals stay out of this header.
  struct Data;

private:
  friend struct DrawAccess;
  // Held through a shared_ptr, so the Data type can stay incomplete here.
  std::shared_ptr<Data> d_;
};

// ---- Brushes -----------------------------------------------------------------------------------

class Brush : public GdiplusBase {
public:
  // Virtual, so deleting a derived brush through a Brush pointer, such as Pen's brush_, runs the
  // derived destructor.
  virtual ~Brush() = default;
  // Each subclass returns a heap copy of its own concrete type. A holder of a plain Brush pointer
  // can duplicate it without knowing which class it is.
  virtual Brush* Clone() const = 0;
  BrushType GetType() const { return type_; }

protected:
  // Protected, so a Brush exists only as a subclass, and each subclass fixes its own BrushType.
  explicit Brush(BrushType t) : type_(t) {}
  // Protected, so subclasses can copy the base in their Clone while outside code cannot slice-copy
  // a Brush.
  Brush(const Brush&) = default;
  BrushType type_;
};

class SolidBrush : public Brush {
public:
  explicit SolidBrush(const Color& color) : Brush(BrushTypeSolidColor), color_(color) {}
  Brush* Clone() const override { return new SolidBrush(*this); }
  Status GetColor(Color* color) const;
  // Always succeeds; any ARGB value is accepted.
  Status SetColor(const Color& color) { color_ = color; return Ok; }

private:
  friend struct DrawAccess;
  Color color_;
};

class HatchBrush : public Brush {
public:
  // The background defaults to opaque black when only one colour is given.
  HatchBrush(HatchStyle style, const Color& fore, const Color& back = Color(0xFF000000));
  Brush* Clone() const override { return new HatchBrush(*this); }
  HatchStyle GetHatchStyle() const { return style_; }
  Status GetForegroundColor(Color* c) const;
  Status GetBackgroundColor(Color* c) const;

private:
  friend struct DrawAccess;
  HatchStyle style_;
  Color fore_, back_;
};

// Brush transforms map brush space to world space, like GDI+'s.
class TextureBrush : public Brush {
public:
  explicit TextureBrush(Image* image, WrapMode wrapMode = WrapModeTile);
  TextureBrush(Image* image, WrapMode wrapMode, const RectF& dstRect);
  // Declared because image_ is a unique_ptr, which an implicit copy constructor cannot copy. Clone
  // depends on it.
  TextureBrush(const TextureBrush& o);
  ~TextureBrush() override;
  Brush* Clone() const override { return new TextureBrush(*this); }
  Status SetWrapMode(WrapMode mode);
  WrapMode GetWrapMode() const { return wrap_; }
  Status SetTransform(const Matrix* m);
  Status GetTransform(Matrix* m) const;
  // Assigning a default Matrix restores the identity, so the brush maps one-to-one to world space
  // again.
  Status ResetTransform() { transform_ = Matrix(); return Ok; }
  Status MultiplyTransform(const Matrix* m, MatrixOrder order = MatrixOrderPrepend);
  // These helpers forward to transform_ and return its status. Prepend is the default order.
  Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend) { return transform_.Translate(dx, dy, order); }
  Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend) { return transform_.Scale(sx, sy, order); }
  Status RotateTransform(REAL angle, MatrixOrder order = MatrixOrderPrepend) { return transform_.Rotate(angle, order); }
  Image* GetImage() const;

private:
  friend struct DrawAccess;
  // The brush owns this bitmap and frees it when it is destroyed.
  std::unique_ptr<Bitmap> image_;
  WrapMode wrap_;
  Matrix transform_;
};

// What the two gradient brushes share: the wrap mode, the brush transform, and the blend (factors
// or preset colours along the gradient). Not a GDI+ class: only the two below derive from it.
class GradientBrushBase : public Brush {
public:
  WrapMode GetWrapMode() const { return wrap_; }
  // Factors give the share of colour 2 (or of the centre colour) at each position, as the field
  // comment says. For example, factors {0, 1, 0} at positions {0, 0.5, 1} give colour 2 in the
  // middle and colour 1 at both ends.
  Status SetBlend(const REAL* factors, const REAL* positions, INT count);
  // Preset colours are kept apart from the blend, in presetColors_ and presetPositions_.
  Status SetInterpolationColors(const Color* colors, const REAL* positions, INT count);
  Status SetBlendTriangularShape(REAL focus, REAL scale = 1.0f);
  Status SetBlendBellShape(REAL focus, REAL scale = 1.0f);
  Status SetTransform(const Matrix* m);
  Status GetTransform(Matrix* m) const;
  Status ResetTransform() { transform_ = Matrix(); return Ok; }
  Status MultiplyTransform(const Matrix* m, MatrixOrder order = MatrixOrderPrepend);
  Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend) { return transform_.Translate(dx, dy, order); }
  Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend) { return transform_.Scale(sx, sy, order); }
  Status RotateTransform(REAL angle, MatrixOrder order = MatrixOrderPrepend) { return transform_.Rotate(angle, order); }

protected:
  // Only the two gradient brushes call this constructor. Each supplies its own BrushType and
  // starting wrap mode.
  GradientBrushBase(BrushType type, WrapMode wrap) : Brush(type), wrap_(wrap) {}
  friend struct DrawAccess;
  WrapMode wrap_;
  Matrix transform_;
  // Blend: the share of the far colour (colour 2, or the centre colour) at each position.
  std::vector<REAL> blendFactors_, blendPositions_;
  // Index i is the colour at presetPositions_[i]. The two vectors are set together by
  // SetInterpolationColors.
  std::vector<ARGB> presetColors_;
  std::vector<REAL> presetPositions_;
};

class LinearGradientBrush : public GradientBrushBase {
public:
  // Colour 1 sits at p1 and colour 2 at p2. This line is what GetGradientLine reports.
  LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& c1, const Color& c2);
  // The mode chooses the direction across the rectangle: horizontal, vertical, or along either
  // diagonal.
  LinearGradientBrush(const RectF& rect, const Color& c1, const Color& c2, LinearGradientMode mode);
  // GDI+'s angle rule: the gradient runs at `angle` degrees clockwise from the x axis and spans the
  // rectangle from the corner where it starts to the opposite one. With isAngleScalable the angle is
  // taken in the unit square and stretched with the rectangle.
  LinearGradientBrush(const RectF& rect, const Color& c1, const Color& c2, REAL angle, bool isAngleScalable = false);
  Brush* Clone() const override { return new LinearGradientBrush(*this); }
  Status SetLinearColors(const Color& c1, const Color& c2);
  // Writes two colours, c1 then c2, so the array must have room for two.
  Status GetLinearColors(Color* colors) const;
  Status GetRectangle(RectF* rect) const;
  // Tile and the flips; clamping is refused.
  Status SetWrapMode(WrapMode mode);
  // The gradient line in brush space: colour 1 at the start point, colour 2 at the end point.
  Status GetGradientLine(PointF* start, PointF* end) const;

private:
  friend struct DrawAccess;
  // Turns the angle constructor's rectangle and angle into the start and end points of the
  // gradient line.
  void InitAngle(const RectF& rect, REAL angle, bool scalable);
  // The rectangle that GetRectangle returns.
  RectF rect_;
  // The ends of the gradient line in brush space, returned by GetGradientLine.
  PointF start_, end_;
  Color c1_, c2_;
};

// A path gradient: the centre colour at the centre point, the surround colours on the boundary,
// colours in between interpolated along the lines from the centre to the boundary. With focus
// scales the centre colour fills the boundary shrunk by those scales about the centre point.
class PathGradientBrush : public GradientBrushBase {
public:
  // Unlike the linear brush, the default wrap mode here is Clamp.
  PathGradientBrush(const PointF* points, INT count, WrapMode wrapMode = WrapModeClamp);
  explicit PathGradientBrush(const GraphicsPath* path);
  Brush* Clone() const override { return new PathGradientBrush(*this); }
  Status GetCenterColor(Color* c) const;
  Status SetCenterColor(const Color& c);
  Status GetCenterPoint(PointF* p) const;
  Status SetCenterPoint(const PointF& p);
  // One boundary point per entry in boundary_. This count caps the surround colours.
  INT GetPointCount() const { return INT(boundary_.size()); }
  INT GetSurroundColorCount() const { return INT(surround_.size()); }
  // count is in-out: on entry it is the array's room, and on return it is how many colours were
  // written.
  Status GetSurroundColors(Color* colors, INT* count) const;
  // At most one colour a boundary point; fewer repeat the last one.
  Status SetSurroundColors(const Color* colors, INT* count);
  Status GetFocusScales(REAL* xScale, REAL* yScale) const;
  Status SetFocusScales(REAL xScale, REAL yScale);
  Status SetWrapMode(WrapMode mode);
  Status GetRectangle(RectF* rect) const;

private:
  friend struct DrawAccess;
  void InitCenter();
  // The brush's outline in brush space; the surround colours apply along it.
  std::vector<PointF> boundary_;
  // The centre colour starts opaque black.
  Color center_ = Color(0xFF000000);
  // Starts with one opaque white colour, so GetSurroundColorCount is 1 before any call to
  // SetSurroundColors.
  std::vector<ARGB> surround_{0xFFFFFFFF};
  PointF centerPoint_;
  REAL focusX_ = 0, focusY_ = 0;  // the blend runs by distance from the edge
};

// ---- Pens --------------------------------------------------------------------------------------

// Width in world units; a width that maps to less than one device pixel draws one pixel wide.
// Dash patterns are in multiples of the width: dash 3-1, dot 1-1, dash-dot 3-1-1-1, dash-dot-dot 3-1-1-1-1-1.
class Pen : public GdiplusBase {
public:
  // The width defaults to one world unit.
  explicit Pen(const Color& color, REAL width = 1.0f);
  // Pens built from a non-solid brush keep their own copy in brush_, as the field comment says.
  explicit Pen(const Brush* brush, REAL width = 1.0f);
  // Needed because brush_ is a unique_ptr. Assignment is deleted, so pens are duplicated only by
  // copy construction or Clone.
  Pen(const Pen& o);
  Pen& operator=(const Pen&) = delete;
  ~Pen();
  Pen* Clone() const { return new Pen(*this); }
  Status SetColor(const Color& color);
  Status GetColor(Color* color) const;
  Status SetBrush(const Brush* brush);
  Brush* GetBrush() const;
  Status SetWidth(REAL width);
  REAL GetWidth() const { return width_; }
  Status SetDashStyle(DashStyle style);
  DashStyle GetDashStyle() const { return dash_; }
  // Entries are multiples of the pen width, like the built-in patterns above. With a width of 2,
  // the pattern {3, 1} draws dashes of 6 and gaps of 2.
  Status SetDashPattern(const REAL* pattern, INT count);
  INT GetDashPatternCount() const;
  Status GetDashPattern(REAL* pattern, INT count) const;
  // Like most setters here, it stores the value unchecked and returns Ok.
  Status SetDashOffset(REAL offset) { dashOffset_ = offset; return Ok; }
  REAL GetDashOffset() const { return dashOffset_; }
  // Sets the start cap, the end cap and the dash cap in one call.
  Status SetLineCap(LineCap start, LineCap end, DashCap dash);
  Status SetStartCap(LineCap cap) { startCap_ = cap; return Ok; }
  Status SetEndCap(LineCap cap) { endCap_ = cap; return Ok; }
  Status SetDashCap(DashCap cap) { dashCap_ = cap; return Ok; }
  LineCap GetStartCap() const { return startCap_; }
  LineCap GetEndCap() const { return endCap_; }
  DashCap GetDashCap() const { return dashCap_; }
  Status SetLineJoin(LineJoin join) { join_ = join; return Ok; }
  LineJoin GetLineJoin() const { return join_; }
  // The limit starts at 10, the value GDI+ uses.
  Status SetMiterLimit(REAL limit) { miter_ = limit; return Ok; }
  REAL GetMiterLimit() const { return miter_; }
  Status SetAlignment(PenAlignment a) { align_ = a; return Ok; }
  PenAlignment GetAlignment() const { return align_; }
  Status SetTransform(const Matrix* m);
  Status GetTransform(Matrix* m) const;
  Status ResetTransform() { transform_ = Matrix(); return Ok; }
  Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend) { return transform_.Scale(sx, sy, order); }
  Status RotateTransform(REAL angle, MatrixOrder order = MatrixOrderPrepend) { return transform_.Rotate(angle, order); }

private:
  friend struct DrawAccess;
  Color color_;
  std::unique_ptr<Brush> brush_;  // set when the pen fills with a brush other than solid colour
  // Stored in world units. The device width is found only when drawing, with a minimum of one
  // pixel.
  REAL width_;
  DashStyle dash_ = DashStyleSolid;
  // The custom dash pattern, in multiples of width_.
  std::vector<REAL> pattern_;
  REAL dashOffset_ = 0;
  LineCap startCap_ = LineCapFlat, endCap_ = LineCapFlat;
  DashCap dashCap_ = DashCapFlat;
  LineJoin join_ = LineJoinMiter;
  REAL miter_ = 10.0f;
  PenAlignment align_ = PenAlignmentCenter;
  // The pen's own transform, reset to the identity by ResetTransform.
  Matrix transform_;
};

// ---- Fonts and string formats ------------------------------------------------------------------

class FontCollection : public GdiplusBase {
public:
  // Virtual, because collections are used through the FontCollection base.
  virtual ~FontCollection() = default;
  INT GetFamilyCount() const;
  // Fills up to `numSought` families; `numFound` receives how many.
  Status GetFamilies(INT numSought, FontFamily* families, INT* numFound) const;
};

// The installed families: those fontconfig knows, plus the Windows family names whose
// metric-compatible stand-in is installed ("Arial", "Times New Roman", "Courier New", ...).
class InstalledFontCollection : public FontCollection {};

class FontFamily : public GdiplusBase {
public:
  // Built with an empty name, so IsAvailable is false until a name is assigned.
  FontFamily();
  // Not installed: the family stays unavailable with FontFamilyNotFound (names match ignoring case).
  explicit FontFamily(const char16_t* name, const FontCollection* collection = nullptr);
  // Copy, assignment and destructor are declared out of line, as with the other wrappers.
  FontFamily(const FontFamily& o);
  FontFamily& operator=(const FontFamily& o);
  ~FontFamily();
  FontFamily* Clone() const { return new FontFamily(*this); }
  // Fills a buffer of LF_FACESIZE char16_t values.
  Status GetFamilyName(char16_t name[LF_FACESIZE], std::uint16_t language = 0) const;
  // An empty name_ is the only marker of an unavailable family.
  bool IsAvailable() const { return !name_.empty(); }
  // Any non-negative style counts as available for an available family: Bold | Italic (3) is
  // accepted and -1 is refused.
  bool IsStyleAvailable(INT style) const { return IsAvailable() && style >= 0; }
  // Design-unit metrics of the stand-in font (em height, Windows cell ascent and descent, line spacing).
  std::uint16_t GetEmHeight(INT style) const;
  std::uint16_t GetCellAscent(INT style) const;
  std::uint16_t GetCellDescent(INT style) const;
  std::uint16_t GetLineSpacing(INT style) const;
  static const FontFamily* GenericSansSerif();
  static const FontFamily* GenericSerif();
  static const FontFamily* GenericMonospace();

  // The font family that draws for this one (e.g. "Liberation Sans" for "Arial"), UTF-8.
  const std::string& SubstituteName() const { return subst_; }

private:
  friend struct DrawAccess;
  friend class FontCollection;
  // Left empty when the name is not installed, which makes IsAvailable false.
  std::u16string name_;
  // The UTF-8 name of the font family that actually draws, returned by SubstituteName.
  std::string subst_;
  int weightHint_ = 0;  // extra weight of the stand-in (for families such as "Arial Black")
};

class Font : public GdiplusBase {
public:
  // The style is a FontStyle bit combination, and size is measured in unit. The defaults are
  // regular style at points.
  Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
  // A family that is not installed falls back to the generic sans-serif family.
  Font(const char16_t* familyName, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint,
       const FontCollection* collection = nullptr);
  // The family is copied along with the size, style and unit.
  Font(const Font& o);
  ~Font();
  Font* Clone() const { return new Font(*this); }
  Status GetFamily(FontFamily* family) const;
  // Returned in the font's own unit, not converted. Use SizeInPixels for pixels.
  REAL GetSize() const { return size_; }
  INT GetStyle() const { return style_; }
  Unit GetUnit() const { return unit_; }
  // Forwards to the held family, so a font built from an unknown family object reports false.
  bool IsAvailable() const { return family_.IsAvailable(); }
  // Line spacing in pixels (the graphics' unit).
  REAL GetHeight(const Graphics* graphics) const;
  // Line spacing at a given resolution; the Graphics overload passes the graphics' resolution.
  REAL GetHeight(REAL dpi) const;
  // The em size in pixels at 96 dpi.
  REAL SizeInPixels() const;

private:
  friend struct DrawAccess;
  // Held by value, so the font stays valid after the FontFamily it was built from is destroyed.
  FontFamily family_;
  REAL size_;
  INT style_;
  Unit unit_;
};

class StringFormat : public GdiplusBase {
public:
  // The language argument is accepted and ignored. With no flags the text wraps, and alignment
  // starts at Near on both axes.
  explicit StringFormat(INT formatFlags = 0, std::uint16_t /*language*/ = 0) : flags_(formatFlags) {}
  StringFormat(const StringFormat& o) = default;
  StringFormat* Clone() const { return new StringFormat(*this); }
  // Shared instances, returned as pointers to const. Clone one before changing it.
  static const StringFormat* GenericDefault();
  static const StringFormat* GenericTypographic();
  // Replaces every flag rather than adding one. To add NoWrap, pass GetFormatFlags() |
  // StringFormatFlagsNoWrap.
  Status SetFormatFlags(INT flags) { flags_ = flags; return Ok; }
  INT GetFormatFlags() const { return flags_; }
  Status SetAlignment(StringAlignment a);
  StringAlignment GetAlignment() const { return align_; }
  Status SetLineAlignment(StringAlignment a);
  StringAlignment GetLineAlignment() const { return lineAlign_; }
  Status SetTrimming(StringTrimming t);
  StringTrimming GetTrimming() const { return trimming_; }

private:
  friend struct DrawAccess;
  // A bitwise combination of StringFormatFlags values.
  INT flags_;
  StringAlignment align_ = StringAlignmentNear;
  StringAlignment lineAlign_ = StringAlignmentNear;
  StringTrimming trimming_ = StringTrimmingCharacter;
};

// ---- Images ------------------------------------------------------------------------------------

class ImageAttributes : public GdiplusBase {
public:
  // A heap copy, matrix included, for the caller to delete.
  ImageAttributes* Clone() const { return new ImageAttributes(*this); }
  // Applied per pixel to the non-premultiplied colour as the row vector (r, g, b, a, 1) · m, in 0..1.
  Status SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags flags = ColorMatrixFlagsDefault,
                        ColorAdjustType type = ColorAdjustTypeDefault);
  Status ClearColorMatrix(ColorAdjustType type = ColorAdjustTypeDefault);
  // Reports whether SetColorMatrix has stored a matrix that ClearColorMatrix has not since
  // removed.
  bool HasColorMatrix() const { return hasMatrix_; }

private:
  friend struct DrawAccess;
  // While this is false, matrix_ is not in effect.
  bool hasMatrix_ = false;
  // Value-initialised to all zeros. A matrix is meant to apply only after SetColorMatrix stores
  // one.
  ColorMatrix matrix_{};
};

class Image : public GdiplusBase {
public:
  // Virtual, because Bitmaps are often held and deleted as Image pointers.
  virtual ~Image();
  static Image* FromFile(const char16_t* filename, bool useEmbeddedColorManagement = false);
  Image* Clone() const;
  // Always a bitmap; metafiles are never produced.
  ImageType GetType() const { return ImageTypeBitmap; }
  UINT GetWidth() const;
  UINT GetHeight() const;
  PixelFormat GetPixelFormat() const;
  // Both resolutions are fixed at 96, the same figure as Graphics::GetDpiX and Font::SizeInPixels.
  REAL GetHorizontalResolution() const { return 96.0f; }
  REAL GetVerticalResolution() const { return 96.0f; }
  Status Save(const char16_t* filename, const CLSID* clsidEncoder, const EncoderParameters* params = nullptr);
  // Encodes into memory (GDI+ saves into a stream).
  Status SaveToMemory(std::vector<BYTE>& out, const CLSID* clsidEncoder, const EncoderParameters* params = nullptr);
  Status RotateFlip(RotateFlipType type);
  // Call this first for the byte count; for example, ask with PropertyTagOrientation before
  // GetPropertyItem.
  UINT GetPropertyItemSize(PROPID id);
  Status GetPropertyItem(PROPID id, UINT size, PropertyItem* buffer);
  // Defined only in the sources; holds the pixels and format behind every Image.
  struct Data;

protected:
  // Protected: images come from Bitmap's constructors, the static FromFile and FromMemory
  // functions, or Clone.
  Image();
  friend struct DrawAccess;
  // A unique_ptr makes Image non-copyable by default, so copies are made with Clone.
  std::unique_ptr<Data> d_;
};

class Bitmap : public Image {
public:
  // Pixels in 32bppARGB unless another format is named.
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
  // Copies the caller's pixels (32-bit formats and 24bppRGB); a null scan0 gives a cleared bitmap.
  Bitmap(INT width, INT height, INT stride, PixelFormat format, const BYTE* scan0);
  explicit Bitmap(const char16_t* filename, bool useEmbeddedColorManagement = false);
  static Bitmap* FromFile(const char16_t* filename, bool useEmbeddedColorManagement = false);
  // Decodes PNG, JPEG, GIF, TIFF or BMP bytes (GDI+ reads them from a stream).
  static Bitmap* FromMemory(const void* data, std::size_t size);
  // Copies the given source rectangle into a new bitmap of the requested format. The caller
  // deletes it.
  Bitmap* Clone(const RectF& rect, PixelFormat format) const;
  Bitmap* Clone(const Rect& rect, PixelFormat format) const;
  Bitmap* Clone(INT x, INT y, INT width, INT height, PixelFormat format) const;
  Status GetPixel(INT x, INT y, Color* color) const;  // non-premultiplied
  // Takes a non-premultiplied colour, matching GetPixel.
  Status SetPixel(INT x, INT y, const Color& color);
  // Fills data for the rectangle and format. Pass the same data to UnlockBits to finish.
  Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data);
  Status UnlockBits(BitmapData* data);

private:
  // Private, so Image (a friend) can create an empty Bitmap and then fill its data when loading.
  Bitmap();
  friend struct DrawAccess;
  friend class Image;
};

// A bitmap prepared for fast repeated drawing at whole-pixel positions.
class CachedBitmap : public GdiplusBase {
public:
  // Copies the bitmap's pixels into copy_; the graphics argument is the one named in the
  // UpdateCachedBitmap rules.
  CachedBitmap(Bitmap* bitmap, Graphics* graphics);
  ~CachedBitmap();
  CachedBitmap(const CachedBitmap&) = delete;
  CachedBitmap& operator=(const CachedBitmap&) = delete;

private:
  friend struct DrawAccess;
  // The owned pixel copy that DrawCachedBitmap draws and UpdateCachedBitmap refills.
  std::unique_ptr<Bitmap> copy_;
};

// ---- Graphics ----------------------------------------------------------------------------------

class Graphics : public GdiplusBase {
public:
  // Draws into the image's pixels. The image must outlive the Graphics.
  explicit Graphics(Image* image);
  // Returns a heap object that the caller deletes.
  static Graphics* FromImage(Image* image) { return new Graphics(image); }
  // A graphics that only records its calls (see platform/draw_recording.h), without pixels.
  explicit Graphics(plat::DrawRecording* recording);
  // Copy and assignment are deleted because p_ owns the drawing state.
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;
  ~Graphics();

  Status Flush();
  Status SetSmoothingMode(SmoothingMode mode);
  SmoothingMode GetSmoothingMode() const;
  Status SetTextRenderingHint(TextRenderingHint hint);
  TextRenderingHint GetTextRenderingHint() const;
  Status SetInterpolationMode(InterpolationMode mode);
  InterpolationMode GetInterpolationMode() const;
  Status SetPixelOffsetMode(PixelOffsetMode mode);
  PixelOffsetMode GetPixelOffsetMode() const;
  Status SetCompositingMode(CompositingMode mode);
  CompositingMode GetCompositingMode() const;
  // The resolution is fixed at 96 dots per inch on both axes.
  REAL GetDpiX() const { return 96.0f; }
  REAL GetDpiY() const { return 96.0f; }
  // Returns a token for Restore, which brings back the settings saved under that token.
  GraphicsState Save();
  Status Restore(GraphicsState state);

  // Clip (kept in device space; given and answered in world space).
  Status SetClip(const Graphics* g, CombineMode mode = CombineModeReplace);
  Status SetClip(const RectF& rect, CombineMode mode = CombineModeReplace);
  Status SetClip(const Rect& rect, CombineMode mode = CombineModeReplace);
  Status SetClip(const GraphicsPath* path, CombineMode mode = CombineModeReplace);
  Status SetClip(const Region* region, CombineMode mode = CombineModeReplace);
  // The Intersect and Exclude helpers are SetClip with the matching CombineMode.
  Status IntersectClip(const RectF& rect) { return SetClip(rect, CombineModeIntersect); }
  Status IntersectClip(const Rect& rect) { return SetClip(rect, CombineModeIntersect); }
  Status IntersectClip(const Region* region) { return SetClip(region, CombineModeIntersect); }
  Status ExcludeClip(const RectF& rect) { return SetClip(rect, CombineModeExclude); }
  Status ExcludeClip(const Region* region) { return SetClip(region, CombineModeExclude); }
  Status ResetClip();
  // Moves the clip by world-space offsets.
  Status TranslateClip(REAL dx, REAL dy);
  Status GetClip(Region* region) const;
  Status GetClipBounds(RectF* rect) const;
  bool IsClipEmpty() const;
  bool IsVisible(REAL x, REAL y) const;
  bool IsVisible(const PointF& p) const { return IsVisible(p.X, p.Y); }

  // World transform.
  Status SetTransform(const Matrix* matrix);
  Status GetTransform(Matrix* matrix) const;
  Status ResetTransform();
  Status MultiplyTransform(const Matrix* matrix, MatrixOrder order = MatrixOrderPrepend);
  Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
  Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
  Status RotateTransform(REAL angle, MatrixOrder order = MatrixOrderPrepend);
  // Converts count points in place between the two named spaces.
  Status TransformPoints(CoordinateSpace dest, CoordinateSpace src, PointF* pts, INT count) const;

  Status Clear(const Color& color);

  // Lines and outlines.
  Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
  // The PointF, INT and Point forms all end in the REAL overload. The Point form goes through the
  // INT form first.
  Status DrawLine(const Pen* pen, const PointF& a, const PointF& b) { return DrawLine(pen, a.X, a.Y, b.X, b.Y); }
  Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2) { return DrawLine(pen, REAL(x1), REAL(y1), REAL(x2), REAL(y2)); }
  Status DrawLine(const Pen* pen, const Point& a, const Point& b) { return DrawLine(pen, a.X, a.Y, b.X, b.Y); }
  Status DrawLines(const Pen* pen, const PointF* points, INT count);
  // ToF copies the integer points into a temporary PointF array that lives until the call returns.
  Status DrawLines(const Pen* pen, const Point* points, INT count) { auto p = ToF(points, count); return DrawLines(pen, p.data(), count); }
  Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
  Status DrawRectangle(const Pen* pen, const RectF& r) { return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height); }
  // Rect forms convert with ToF and then use the RectF overload.
  Status DrawRectangle(const Pen* pen, const Rect& r) { return DrawRectangle(pen, ToF(r)); }
  Status DrawRectangles(const Pen* pen, const RectF* rects, INT count);
  Status DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
  Status DrawEllipse(const Pen* pen, const RectF& r) { return DrawEllipse(pen, r.X, r.Y, r.Width, r.Height); }
  Status DrawEllipse(const Pen* pen, const Rect& r) { return DrawEllipse(pen, ToF(r)); }
  // Angles in degrees, clockwise on screen from the positive x axis.
  Status DrawArc(const Pen* pen, REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
  Status DrawArc(const Pen* pen, const RectF& r, REAL startAngle, REAL sweepAngle) { return DrawArc(pen, r.X, r.Y, r.Width, r.Height, startAngle, sweepAngle); }
  Status DrawPie(const Pen* pen, REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
  Status DrawPie(const Pen* pen, const RectF& r, REAL startAngle, REAL sweepAngle) { return DrawPie(pen, r.X, r.Y, r.Width, r.Height, startAngle, sweepAngle); }
  Status DrawPolygon(const Pen* pen, const PointF* points, INT count);
  Status DrawPolygon(const Pen* pen, const Point* points, INT count) { auto p = ToF(points, count); return DrawPolygon(pen, p.data(), count); }
  Status DrawCurve(const Pen* pen, const PointF* points, INT count, REAL tension = 0.5f);
  Status DrawClosedCurve(const Pen* pen, const PointF* points, INT count, REAL tension = 0.5f);
  Status DrawBezier(const Pen* pen, const PointF& a, const PointF& b, const PointF& c, const PointF& d);
  Status DrawBeziers(const Pen* pen, const PointF* points, INT count);
  Status DrawPath(const Pen* pen, const GraphicsPath* path);

  // Fills.
  Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
  Status FillRectangle(const Brush* brush, const RectF& r) { return FillRectangle(brush, r.X, r.Y, r.Width, r.Height); }
  Status FillRectangle(const Brush* brush, const Rect& r) { return FillRectangle(brush, ToF(r)); }
  Status FillRectangles(const Brush* brush, const RectF* rects, INT count);
  Status FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
  Status FillEllipse(const Brush* brush, const RectF& r) { return FillEllipse(brush, r.X, r.Y, r.Width, r.Height); }
  Status FillEllipse(const Brush* brush, const Rect& r) { return FillEllipse(brush, ToF(r)); }
  Status FillPie(const Brush* brush, REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
  Status FillPie(const Brush* brush, const RectF& r, REAL startAngle, REAL sweepAngle) { return FillPie(brush, r.X, r.Y, r.Width, r.Height, startAngle, sweepAngle); }
  Status FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode fillMode = FillModeAlternate);
  // Converts the points with ToF, then fills with the same fill mode.
  Status FillPolygon(const Brush* brush, const Point* points, INT count, FillMode fillMode = FillModeAlternate) {
    auto p = ToF(points, count);
    return FillPolygon(brush, p.data(), count, fillMode);
  }
  Status FillClosedCurve(const Brush* brush, const PointF* points, INT count, FillMode fillMode = FillModeAlternate, REAL tension = 0.5f);
  Status FillPath(const Brush* brush, const GraphicsPath* path);
  // Fills the region's area with the brush.
  Status FillRegion(const Brush* brush, const Region* region);

  // Images.
  Status DrawImage(Image* image, REAL x, REAL y);
  Status DrawImage(Image* image, const PointF& p) { return DrawImage(image, p.X, p.Y); }
  // Integer coordinates are only widened to REAL.
  Status DrawImage(Image* image, INT x, INT y) { return DrawImage(image, REAL(x), REAL(y)); }
  Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
  Status DrawImage(Image* image, const RectF& dest) { return DrawImage(image, dest.X, dest.Y, dest.Width, dest.Height); }
  // Each Rect field is widened to REAL individually.
  Status DrawImage(Image* image, const Rect& dest) { return DrawImage(image, REAL(dest.X), REAL(dest.Y), REAL(dest.Width), REAL(dest.Height)); }
  // The source rectangle drawn unscaled at (x, y).
  Status DrawImage(Image* image, REAL x, REAL y, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight, Unit srcUnit);
  // The source rectangle, in srcUnit, is scaled to fill dest. When attributes is given, its colour
  // matrix applies to each pixel.
  Status DrawImage(Image* image, const RectF& dest, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight, Unit srcUnit,
                   const ImageAttributes* attributes = nullptr);
  Status DrawImage(Image* image, const Rect& dest, INT srcx, INT srcy, INT srcwidth, INT srcheight, Unit srcUnit,
                   const ImageAttributes* attributes = nullptr);
  // Draws the cached copy at a whole-pixel position.
  Status DrawCachedBitmap(CachedBitmap* cached, INT x, INT y);

  // Text. A layout rectangle of width or height 0 is unbounded in that direction: the text is then
  // aligned about the rectangle's x (or y).
  Status DrawString(const char16_t* string, INT length, const Font* font, const RectF& layoutRect,
                    const StringFormat* format, const Brush* brush);
  // Without a format, the text is drawn from the origin with an unbounded layout.
  Status DrawString(const char16_t* string, INT length, const Font* font, const PointF& origin, const Brush* brush);
  Status DrawString(const char16_t* string, INT length, const Font* font, const PointF& origin,
                    const StringFormat* format, const Brush* brush);
  // codepointsFitted and linesFilled are optional outputs; pass null to skip them.
  Status MeasureString(const char16_t* string, INT length, const Font* font, const RectF& layoutRect,
                       const StringFormat* format, RectF* boundingBox, INT* codepointsFitted = nullptr,
                       INT* linesFilled = nullptr) const;
  Status MeasureString(const char16_t* string, INT length, const Font* font, const RectF& layoutRect,
                       RectF* boundingBox) const;
  Status MeasureString(const char16_t* string, INT length, const Font* font, const PointF& origin,
                       const StringFormat* format, RectF* boundingBox) const;
  Status MeasureString(const char16_t* string, INT length, const Font* font, const PointF& origin,
                       RectF* boundingBox) const;
  // The SizeF form takes only a layout size and returns only a size, with no position.
  Status MeasureString(const char16_t* string, INT length, const Font* font, const SizeF& layoutArea,
                       const StringFormat* format, SizeF* size, INT* codepointsFitted = nullptr,
                       INT* linesFilled = nullptr) const;

  // Defined only in the sources; holds the drawing state behind each Graphics.
  struct Impl;

private:
  friend struct DrawAccess;
  // Exact while values stay within float's 24-bit mantissa. Beyond that, integers round: 16777217
  // becomes 16777216.
  static RectF ToF(const Rect& r) { return RectF(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height)); }
  // A null array yields an empty vector, because the loop checks p before reading.
  static std::vector<PointF> ToF(const Point* p, INT n) {
    std::vector<PointF> v;
    for (INT i = 0; p && i < n; ++i) v.emplace_back(REAL(p[i].X), REAL(p[i].Y));
    return v;
  }
  // The Graphics solely owns its state, which is freed with it.
  std::unique_ptr<Impl> p_;
};

}  // namespace Gdiplus

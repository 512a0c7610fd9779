// Fonts through fontconfig and Pango: font families (Windows names mapped to metric-compatible
// stand-ins), the installed collection, fonts, string formats and the layout that both DrawString
// and MeasureString use (long wrapped texts by their lines' advances).
#include "internal.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps its configuration and caches for the life of the process; LeakSanitizer reports
// them at exit. Only those are suppressed.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace plat {

std::string Utf16ToUtf8(const char16_t* s, int length) {
  std::string out;
  if (!s) return out;
  size_t n = length < 0 ? std::char_traits<char16_t>::length(s) : size_t(length);
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) out += char(c);
    else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = s[i];
    char32_t c;
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool bad = false;
    for (int k = 1; k < len; ++k) {
      unsigned char t = s[i + k];
      if ((t & 0xC0) != 0x80) bad = true;
      c = (c << 6) | (t & 0x3F);
    }
    if (bad) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    i += len;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

}  // namespace plat

namespace Gdiplus {

namespace detail {
std::string PathFromWide(const char16_t* s) { return plat::Utf16ToUtf8(s, -1); }
}  // namespace detail

namespace {

struct Substitute {
  const char16_t* windows;
  const char* family;
  int weight;  // 0: as asked
};
// Windows families and the installed fonts that stand in for them (metric-compatible where one exists).
const Substitute kSubstitutes[] = {
    {u"Arial", "Liberation Sans", 0},
    {u"Arial Black", "Liberation Sans", PANGO_WEIGHT_HEAVY},
    {u"Arial Narrow", "Liberation Sans Narrow", 0},
    {u"Helvetica", "Liberation Sans", 0},
    {u"Microsoft Sans Serif", "Liberation Sans", 0},
    {u"MS Sans Serif", "Liberation Sans", 0},
    {u"Times New Roman", "Liberation Serif", 0},
    {u"Times", "Liberation Serif", 0},
    {u"Courier New", "Liberation Mono", 0},
    {u"Courier", "Liberation Mono", 0},
    {u"Verdana", "DejaVu Sans", 0},
    {u"Tahoma", "DejaVu Sans", 0},
    {u"Segoe UI", "DejaVu Sans", 0},
    {u"Trebuchet MS", "DejaVu Sans", 0},
    {u"Comic Sans MS", "DejaVu Sans", 0},
    {u"Georgia", "DejaVu Serif", 0},
    {u"Lucida Console", "DejaVu Sans Mono", 0},
    {u"Consolas", "DejaVu Sans Mono", 0},
};

struct Metrics {
  unsigned em = 2048, ascent = 1854, descent = 434, lineSpacing = 2355;
};

// The process-wide text state: one Pango font map with its contexts (left-to-right and
// right-to-left), the installed-family list and font metrics. Pango is not thread-safe: every use
// holds `mu`.
struct FontSystem {
  std::recursive_mutex mu;
  PangoFontMap* map = nullptr;
  PangoContext* ctx[2][2] = {};  // [right to left][antialiased]
  bool listed = false;
  std::vector<std::u16string> families;          // installed names, sorted
  std::map<std::u16string, std::pair<std::string, int>> lookup;  // folded name -> stand-in, weight
  std::map<std::pair<std::string, int>, Metrics> metrics;
  unsigned cullEpoch = 0, cullSeen = 0;  // the long-text metrics are dropped when they differ

  FontSystem() {
    map = pango_cairo_font_map_new();
    // Metrics are never hinted, so text measures the same whatever draws it.
    for (int aa = 0; aa < 2; ++aa) {
      cairo_font_options_t* o = cairo_font_options_create();
      cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
      cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
      cairo_font_options_set_antialias(o, aa ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
      for (int i = 0; i < 2; ++i) {
        PangoContext*& c = ctx[i][aa];
        c = pango_font_map_create_context(map);
        pango_cairo_context_set_font_options(c, o);
        pango_context_set_round_glyph_positions(c, FALSE);
        pango_context_set_base_dir(c, i ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
      }
      cairo_font_options_destroy(o);
    }
  }
  static std::u16string Fold(const std::u16string& s) {
    std::u16string f = s;
    for (auto& c : f)
      if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return f;
  }
  void List() {
    if (listed) return;
    families.clear();
    lookup.clear();
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pat, os);
    std::vector<std::string> real;
    for (int i = 0; set && i < set->nfont; ++i) {
      FcChar8* fam = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch && fam)
        real.emplace_back(reinterpret_cast<const char*>(fam));
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    for (const auto& r : real) {
      std::u16string w = plat::Utf8ToUtf16(r);
      if (lookup.emplace(Fold(w), std::make_pair(r, 0)).second) families.push_back(w);
    }
    for (const auto& s : kSubstitutes) {
      bool have = std::find(real.begin(), real.end(), std::string(s.family)) != real.end();
      if (have && lookup.emplace(Fold(s.windows), std::make_pair(std::string(s.family), s.weight)).second)
        families.emplace_back(s.windows);
    }
    std::sort(families.begin(), families.end());
    listed = true;
  }
  PangoFontDescription* Describe(const std::string& family, int weightHint, int style, double px) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, family.c_str());
    int weight = (style & FontStyleBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL;
    if (weightHint) weight = std::max(weight, weightHint);
    pango_font_description_set_weight(d, PangoWeight(weight));
    pango_font_description_set_style(d, (style & FontStyleItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(d, std::max(px, 0.01) * PANGO_SCALE);
    return d;
  }
  Metrics MetricsOf(const std::string& family, int weightHint, int style) {
    auto key = std::make_pair(family, weightHint * 16 + (style & 3));
    auto it = metrics.find(key);
    if (it != metrics.end()) return it->second;
    Metrics m;
    PangoFontDescription* d = Describe(family, weightHint, style, 64);
    PangoFont* f = pango_font_map_load_font(map, ctx[0][1], d);
    pango_font_description_free(d);
    if (f) {
      hb_font_t* hb = pango_font_get_hb_font(f);
      hb_face_t* face = hb ? hb_font_get_face(hb) : nullptr;
      if (face) {
        hb_font_t* units = hb_font_create(face);  // scale = units per em
        m.em = hb_face_get_upem(face);
        hb_position_t asc = 0, desc = 0, gap = 0, winAsc = 0, winDesc = 0;
        hb_ot_metrics_get_position(units, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &asc);
        hb_ot_metrics_get_position(units, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &desc);
        hb_ot_metrics_get_position(units, HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP, &gap);
        bool win = hb_ot_metrics_get_position(units, HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_ASCENT, &winAsc) &&
                   hb_ot_metrics_get_position(units, HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_DESCENT, &winDesc);
        m.ascent = unsigned(win ? winAsc : asc);
        m.descent = unsigned(win ? std::abs(winDesc) : std::abs(desc));
        m.lineSpacing = std::max(m.ascent + m.descent, unsigned(asc - desc + gap));
        hb_font_destroy(units);
      }
      g_object_unref(f);
    }
    metrics[key] = m;
    return m;
  }
};

// Whether long wrapped texts are drawn by their visible lines, and how often they were.
std::atomic<bool> g_culling{true};
std::atomic<std::uint64_t> g_culledDraws{0};

FontSystem& Fonts() {
  static FontSystem* fs = new FontSystem();  // lives as long as the process
  return *fs;
}

}  // namespace
}  // namespace Gdiplus

void plat::ResetFontCache() {
  auto& fs = Gdiplus::Fonts();
  std::lock_guard<std::recursive_mutex> lock(fs.mu);
  fs.listed = false;
  fs.metrics.clear();
  ++fs.cullEpoch;
}

bool plat::SetTextCulling(bool on) { return Gdiplus::g_culling.exchange(on); }
std::uint64_t plat::CulledTextDraws() { return Gdiplus::g_culledDraws.load(); }

namespace Gdiplus {

Status GdiplusStartup(std::uintptr_t* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
  if (input->SuppressBackgroundThread && !output) return InvalidParameter;
  FcInit();
  Fonts();
  *token = 1;
  return Ok;
}
void GdiplusShutdown(std::uintptr_t) {}

// ---- Families ----------------------------------------------------------------------------------

INT FontCollection::GetFamilyCount() const {
  auto& fs = Fonts();
  std::lock_guard<std::recursive_mutex> lock(fs.mu);
  fs.List();
  return INT(fs.families.size());
}
Status FontCollection::GetFamilies(INT numSought, FontFamily* families, INT* numFound) const {
  if (!families || !numFound || numSought < 0) return SetStatus(InvalidParameter);
  auto& fs = Fonts();
  std::lock_guard<std::recursive_mutex> lock(fs.mu);
  fs.List();
  INT n = std::min(numSought, INT(fs.families.size()));
  for (INT i = 0; i < n; ++i) families[i] = FontFamily(fs.families[i].c_str());
  *numFound = n;
  return Ok;
}

FontFamily::FontFamily() = default;
FontFamily::FontFamily(const char16_t* name, const FontCollection*) {
  if (!name || !*name) {
    SetStatus(InvalidParameter);
    return;
  }
  auto& fs = Fonts();
  std::lock_guard<std::recursive_mutex> lock(fs.mu);
  fs.List();
  std::u16string folded = FontSystem::Fold(name);
  auto it = fs.lookup.find(folded);
  if (it == fs.lookup.end()) {
    SetStatus(FontFamilyNotFound);
    return;
  }
  for (const auto& f : fs.families)
    if (FontSystem::Fold(f) == folded) name_ = f;
  subst_ = it->second.first;
  weightHint_ = it->second.second;
}
FontFamily::FontFamily(const FontFamily& o) : GdiplusBase(), name_(o.name_), subst_(o.subst_), weightHint_(o.weightHint_) {}
FontFamily& FontFamily::operator=(const FontFamily& o) {
  name_ = o.name_;
  subst_ = o.subst_;
  weightHint_ = o.weightHint_;
  last_ = o.last_;
  return *this;
}
FontFamily::~FontFamily() = default;
Status FontFamily::GetFamilyName(char16_t name[LF_FACESIZE], std::uint16_t) const {
  if (!name) return SetStatus(InvalidParameter);
  size_t n = std::min(name_.size(), size_t(LF_FACESIZE - 1));
  std::copy_n(name_.begin(), n, name);
  name[n] = 0;
  return IsAvailable() ? Ok : SetStatus(InvalidParameter);
}
namespace {
Metrics FamilyMetrics(const FontFamily& f, int weightHint, const std::string& subst, INT style) {
  auto& fs = Fonts();
  std::lock_guard<std::recursive_mutex> lock(fs.mu);
  return f.IsAvailable() ? fs.MetricsOf(subst, weightHint, style) : Metrics{};
}
}  // namespace
std::uint16_t FontFamily::GetEmHeight(INT style) const { return std::uint16_t(FamilyMetrics(*this, weightHint_, subst_, style).em); }
std::uint16_t FontFamily::GetCellAscent(INT style) const { return std::uint16_t(FamilyMetrics(*this, weightHint_, subst_, style).ascent); }
std::uint16_t FontFamily::GetCellDescent(INT style) const { return std::uint16_t(FamilyMetrics(*this, weightHint_, subst_, style).descent); }
std::uint16_t FontFamily::GetLineSpacing(INT style) const { return std::uint16_t(FamilyMetrics(*this, weightHint_, subst_, style).lineSpacing); }
const FontFamily* FontFamily::GenericSansSerif() {
  static const FontFamily* f = new FontFamily(u"Microsoft Sans Serif");
  return f;
}
const FontFamily* FontFamily::GenericSerif() {
  static const FontFamily* f = new FontFamily(u"Times New Roman");
  return f;
}
const FontFamily* FontFamily::GenericMonospace() {
  static const FontFamily* f = new FontFamily(u"Courier New");
  return f;
}

// ---- Fonts -------------------------------------------------------------------------------------

Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit) : size_(emSize), style_(style), unit_(unit) {
  if (!family || !family->IsAvailable() || !(emSize > 0) || unit == UnitDisplay) {
    SetStatus(InvalidParameter);
    return;
  }
  family_ = *family;
}
Font::Font(const char16_t* familyName, REAL emSize, INT style, Unit unit, const FontCollection*)
    : size_(emSize), style_(style), unit_(unit) {
  FontFamily f(familyName);
  family_ = f.IsAvailable() ? f : *FontFamily::GenericSansSerif();
  if (!(emSize > 0) || unit == UnitDisplay) SetStatus(InvalidParameter);
}
Font::Font(const Font& o) : GdiplusBase(), family_(o.family_), size_(o.size_), style_(o.style_), unit_(o.unit_) {}
Font::~Font() = default;
Status Font::GetFamily(FontFamily* family) const {
  if (!family) return SetStatus(InvalidParameter);
  *family = family_;
  return Ok;
}
REAL Font::SizeInPixels() const {
  switch (unit_) {
    case UnitPoint: return size_ * 96.0f / 72.0f;
    case UnitInch: return size_ * 96.0f;
    case UnitDocument: return size_ * 96.0f / 300.0f;
    case UnitMillimeter: return size_ * 96.0f / 25.4f;
    default: return size_;
  }
}
REAL Font::GetHeight(REAL dpi) const {
  Metrics m = FamilyMetrics(family_, DrawAccess::WeightHint(family_), family_.SubstituteName(), style_);
  return SizeInPixels() * (dpi / 96.0f) * REAL(m.lineSpacing) / REAL(m.em);
}
REAL Font::GetHeight(const Graphics*) const { return GetHeight(96.0f); }

// ---- String formats ----------------------------------------------------------------------------

const StringFormat* StringFormat::GenericDefault() {
  static const StringFormat* f = new StringFormat();
  return f;
}
const StringFormat* StringFormat::GenericTypographic() {
  static const StringFormat* f = [] {
    auto* s = new StringFormat(StringFormatFlagsNoFitBlackBox | StringFormatFlagsLineLimit | StringFormatFlagsNoClip);
    s->SetTrimming(StringTrimmingNone);
    return s;
  }();
  return f;
}
Status StringFormat::SetAlignment(StringAlignment a) {
  if (a < StringAlignmentNear || a > StringAlignmentFar) return SetStatus(InvalidParameter);
  align_ = a;
  return Ok;
}
Status StringFormat::SetLineAlignment(StringAlignment a) {
  if (a < StringAlignmentNear || a > StringAlignmentFar) return SetStatus(InvalidParameter);
  lineAlign_ = a;
  return Ok;
}
Status StringFormat::SetTrimming(StringTrimming t) {
  if (t < StringTrimmingNone || t > StringTrimmingEllipsisPath) return SetStatus(InvalidParameter);
  trimming_ = t;
  return Ok;
}

// ---- Layout ------------------------------------------------------------------------------------

int DrawAccess::WeightHint(const FontFamily& f) { return f.weightHint_; }

namespace {

// A layout in the font and format, without its text, its width or its alignment. Holds fs.mu.
PangoLayout* NewLayout(FontSystem& fs, bool rtl, bool antialias, const std::string& family, int weightHint, int style,
                       double px, const StringFormat& fmt) {
  PangoLayout* lay = pango_layout_new(fs.ctx[rtl ? 1 : 0][antialias ? 1 : 0]);
  pango_layout_set_auto_dir(lay, FALSE);
  PangoFontDescription* d = fs.Describe(family, weightHint, style, px);
  pango_layout_set_font_description(lay, d);
  pango_font_description_free(d);
  PangoAttrList* attrs = pango_attr_list_new();
  if (style & FontStyleUnderline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (style & FontStyleStrikeout) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
  if (fmt.GetFormatFlags() & StringFormatFlagsNoFontFallback) pango_attr_list_insert(attrs, pango_attr_fallback_new(FALSE));
  if (fmt.GetFormatFlags() & StringFormatFlagsDisplayFormatControl)
    pango_attr_list_insert(attrs, pango_attr_show_new(PANGO_SHOW_IGNORABLES));
  // Advances as the font gives them: no kerning and no ligatures.
  pango_attr_list_insert(attrs, pango_attr_font_features_new("kern 0, liga 0, clig 0"));
  pango_layout_set_attributes(lay, attrs);
  pango_attr_list_unref(attrs);
  pango_layout_set_line_spacing(lay, 1.0f);  // baselines one line spacing (with the line gap) apart
  return lay;
}

// ---- Long wrapped texts ----------------------------------------------------------------------
//
// Laying out a long text whole costs about a microsecond a character, though a small area shows a
// few lines of it. For a wrapped left-to-right text made only of characters whose breaks and
// advances do not depend on their neighbours (letters, digits, spaces, '.', ',', '\'' and line
// feeds), the lines are found here from per-character advances with the layout's own rule (see
// WrapLines). Drawing a wrapped text lays out and draws only the lines that can reach the clip,
// checked against the lines found (any difference draws the text whole); measuring, wrapped or
// not, takes the box from the lines' advances. A word wider than the line, a character the font
// lacks or uneven line heights lay the text out whole, as does drawing an unwrapped text.

constexpr size_t kCullMinLength = 4096;  // shorter texts are laid out whole
constexpr long kUnbounded = 1L << 50;      // the width of an unwrapped layout

// Classes of the characters below 128 for the culled drawing.
enum : unsigned char { kSimple = 1, kWordStart = 2, kDigit = 4, kPoint = 8 };
struct CharClasses {
  unsigned char of[128] = {};
  CharClasses() {
    for (int c = 'a'; c <= 'z'; ++c) of[c] = of[c - 'a' + 'A'] = kSimple | kWordStart;
    for (int c = '0'; c <= '9'; ++c) of[c] = kSimple | kWordStart | kDigit;
    of[int('\'')] = kSimple | kWordStart;
    of[int('.')] = of[int(',')] = kSimple | kPoint;
    of[int(' ')] = of[int('\n')] = kSimple;
  }
};
const CharClasses kClasses;
unsigned ClassOf(char16_t c) { return c < 128 ? kClasses.of[c] : 0; }
bool CullableChar(char16_t c) { return ClassOf(c) & kSimple; }
bool StartsWord(char16_t c) { return ClassOf(c) & kWordStart; }

std::string SizeKey(double px) {
  char b[40];
  std::snprintf(b, sizeof b, "%a", px);
  return b;
}

// Whether the text breaks only where WrapLines breaks it: its characters are of the simple set, and
// a '.' or ',' before a digit follows a digit (a number; elsewhere the layout may break after it).
bool Cullable(std::u16string_view t) {
  unsigned before = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    const unsigned k = ClassOf(t[i]);
    if (!(k & kSimple)) return false;
    if ((k & kDigit) && (before & kPoint) && (i < 2 || !(ClassOf(t[i - 2]) & kDigit))) return false;
    before = k;
  }
  return true;
}

// Per-character advances and line metrics of one font, in Pango units.
struct CullMetrics {
  bool ok = false;
  int adv[128] = {};
  int lineHeight = 0, pitch = 0, baseline = 0;
};

int LogicalHeight(PangoLayout* lay, const char* text) {
  pango_layout_set_text(lay, text, -1);
  PangoRectangle r;
  pango_layout_get_extents(lay, nullptr, &r);
  return r.height;
}

CullMetrics MeasureCullMetrics(PangoLayout* lay) {
  CullMetrics m;
  pango_layout_set_text(lay, "x", 1);
  PangoLayoutLine* line = pango_layout_get_line_readonly(lay, 0);
  if (!line || !line->runs) return m;
  PangoFont* base = static_cast<PangoGlyphItem*>(line->runs->data)->item->analysis.font;
  std::string all;
  for (int c = 0x20; c < 0x7F; ++c) {
    if (!CullableChar(char16_t(c))) continue;
    char ch = char(c);
    pango_layout_set_text(lay, &ch, 1);
    if (pango_layout_get_unknown_glyphs_count(lay) != 0) return m;
    line = pango_layout_get_line_readonly(lay, 0);
    if (!line || !line->runs || line->runs->next) return m;
    if (static_cast<PangoGlyphItem*>(line->runs->data)->item->analysis.font != base) return m;  // a fallback font
    PangoRectangle r;
    pango_layout_line_get_extents(line, nullptr, &r);
    if (r.width <= 0) return m;
    m.adv[c] = r.width;
    all += ch;
    all += "xy";
  }
  // Advances add up whatever the neighbours.
  for (int c : {int('x'), int('y')})
    if (m.adv[c] == 0) return m;
  long sum = 0;
  for (char ch : all) sum += m.adv[int(static_cast<unsigned char>(ch))];
  pango_layout_set_text(lay, all.data(), int(all.size()));
  PangoRectangle r;
  pango_layout_get_extents(lay, nullptr, &r);
  if (r.width != sum || pango_layout_get_line_count(lay) != 1) return m;
  // Every line as high as the next, empty and blank ones too.
  m.lineHeight = LogicalHeight(lay, "x");
  m.baseline = pango_layout_get_baseline(lay);
  m.pitch = LogicalHeight(lay, "x\nx") - m.lineHeight;
  if (m.lineHeight <= 0 || m.pitch <= 0) return m;
  if (LogicalHeight(lay, "x\n\n \nx") != m.lineHeight + 3 * m.pitch) return m;
  if (LogicalHeight(lay, "\n") != m.lineHeight + m.pitch || LogicalHeight(lay, " ") != m.lineHeight) return m;
  m.ok = true;
  return m;
}

// The starts of the lines of `t` wrapped at `width` Pango units, by the layout's rule: the line
// ends at its last break (before a word, after spaces) from which the text before, less the one
// space just before the break, is no wider than the line; the rest of a paragraph stays when it
// fits whole (at the end of the text, less its last space). False when a line has no such break
// (the layout breaks between characters there).
bool WrapLines(std::u16string_view t, const CullMetrics& m, long width, std::vector<int>& starts) {
  starts.clear();
  const int n = int(t.size());
  const long space = m.adv[int(u' ')];
  int para = 0;
  while (para <= n) {
    int end = para;
    while (end < n && t[size_t(end)] != u'\n') ++end;
    int line = para;
    starts.push_back(line);
    for (;;) {
      long w = 0;
      int lastBreak = -1, i = line;
      for (; i < end; ++i) {
        if (i > line) {
          const bool afterSpace = t[size_t(i) - 1] == u' ';
          if (w - (afterSpace ? space : 0) > width) break;
          if (afterSpace && StartsWord(t[size_t(i)])) lastBreak = i;
        }
        w += m.adv[t[size_t(i)]];
      }
      if (i == end && (w <= width || (end == n && end > line && t[size_t(end) - 1] == u' ' && w - space <= width))) break;
      if (lastBreak <= line) return false;
      line = lastBreak;
      starts.push_back(line);
    }
    para = end + 1;
  }
  return true;
}

// Draws the lines of `text` that can show in the clip: wrapped at `along`, aligned by `h` and `v`
// in the area (cr translated to its corner). `probe` is a layout in the font, `key` names the font.
// False when the text must be laid out whole.
// The font's advances (measured once per font with `probe`, a layout in it) and the lines of
// `text` wrapped at `width` Pango units; null when the text must be laid out whole.
const CullMetrics* FastLines(FontSystem& fs, PangoLayout* probe, std::u16string_view text, const std::string& key,
                             long width, std::vector<int>& starts) {
  if (!g_culling.load(std::memory_order_relaxed)) return nullptr;
  // Metrics per font, kept beside the family metrics.
  static std::map<std::string, CullMetrics>* cache = new std::map<std::string, CullMetrics>();
  if (fs.cullEpoch != fs.cullSeen) {
    cache->clear();
    fs.cullSeen = fs.cullEpoch;
  }
  auto it = cache->find(key);
  if (it == cache->end()) {
    if (cache->size() > 64) cache->clear();
    it = cache->emplace(key, MeasureCullMetrics(probe)).first;
  }
  const CullMetrics& m = it->second;
  if (!m.ok || !WrapLines(text, m, width, starts)) return nullptr;
  return &m;
}

// The tops of the wrapped lines (Pango units) as the layout places them: it adds each line's
// spacing to the last baseline in single precision, so past 2^24 units the steps round. False when
// they pass the layout's integer range.
bool LineTops(const CullMetrics& m, long lines, std::vector<int>& tops) {
  tops.resize(size_t(lines));
  const float step = 1.0f * float(m.pitch);
  int baseline = m.baseline;
  for (long k = 0; k < lines; ++k) {
    tops[size_t(k)] = baseline - m.baseline;
    const float next = float(baseline) + step;
    if (!(next < 2.0e9f)) return false;
    baseline = int(next);
  }
  return true;
}

// The height of the wrapped lines, as the whole layout measures it.
double LinesHeight(const CullMetrics& m, const std::vector<int>& tops, const Font& font) {
  const double bh = double(long(tops.back()) + m.lineHeight) / PANGO_SCALE;
  return std::max(bh, double(tops.size()) * double(font.GetHeight(96.0f)));
}

// Where the layout puts a line `w` wide in `width` (Pango units), aligned by `h`.
long AlignedX(long width, long w, int h) {
  if (h == 2) return width - w;
  if (h != 1) return 0;
  const long x = (width - w) / 2;
  return ((width | w) & (PANGO_SCALE - 1)) == 0 ? (x + PANGO_SCALE / 2) & ~long(PANGO_SCALE - 1) : x;
}

// The left edge and width (Pango units) of the wrapped lines aligned by `h` in `width`: each line
// as wide as its characters' advances, its trailing spaces too but the one it was broken after.
void LinesExtent(const CullMetrics& m, std::u16string_view t, const std::vector<int>& starts, long width, int h,
                 long& left, long& extent) {
  long lo = 0, hi = 0;
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t end = k + 1 < starts.size() ? size_t(starts[k + 1]) : t.size();
    if (end > size_t(starts[k]) && t[end - 1] == u'\n') --end;
    // A line broken after spaces lets its last one hang (a line that ends its paragraph does not).
    if (k + 1 < starts.size() && t[size_t(starts[k + 1]) - 1] == u' ') --end;
    long w = 0;
    for (size_t i = size_t(starts[k]); i < end; ++i) w += m.adv[t[i]];
    const long x = AlignedX(width, w, h);
    if (k == 0 || x < lo) lo = x;
    if (k == 0 || x + w > hi) hi = x + w;
  }
  left = lo;
  extent = hi - lo;
}

bool DrawCulled(cairo_t* cr, FontSystem& fs, PangoLayout* probe, std::u16string_view text, const std::string& key,
                double px, int h, int v, double along, double across, const Font& font) {
  const long width = long(along * PANGO_SCALE);
  std::vector<int> starts;
  const CullMetrics* found = FastLines(fs, probe, text, key, width, starts);
  if (!found) return false;
  const CullMetrics& m = *found;
  const long lines = long(starts.size());
  std::vector<int> tops;
  if (!LineTops(m, lines, tops)) return false;
  const double bh = LinesHeight(m, tops, font);
  const double top = across > 0 ? (v == 1 ? (across - bh) / 2 : v == 2 ? across - bh : 0) : (v == 1 ? -bh / 2 : v == 2 ? -bh : 0);
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  // The lines from one that ends a margin above the clip to one that starts a margin below it.
  const double margin = double(m.lineHeight) / PANGO_SCALE + 2 * px;
  const double fromY = (y1 - margin - top) * PANGO_SCALE - m.pitch, toY = (y2 + margin - top) * PANGO_SCALE;
  const long first = long(std::lower_bound(tops.begin(), tops.end(), fromY, [](int t, double y) { return t < y; }) - tops.begin());
  const long last = long(std::upper_bound(tops.begin(), tops.end(), toY, [](double y, int t) { return y < t; }) - tops.begin()) - 1;
  if (first >= lines || last < first) return true;  // nothing reaches the clip
  const size_t from = size_t(starts[size_t(first)]);
  size_t to = last + 1 < lines ? size_t(starts[size_t(last + 1)]) : text.size();
  if (to > from && text[to - 1] == u'\n') --to;  // the paragraph's end, not a new empty line
  // The characters are ASCII: UTF-8 bytes and UTF-16 units count alike.
  const std::string part(text.begin() + std::ptrdiff_t(from), text.begin() + std::ptrdiff_t(to));
  PangoLayout* lay = probe;
  pango_layout_set_text(lay, part.data(), int(part.size()));
  pango_layout_set_width(lay, int(width));
  pango_layout_set_wrap(lay, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(lay, h == 1 ? PANGO_ALIGN_CENTER : h == 2 ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
  // The lines laid out must be the ones found.
  if (pango_layout_get_line_count(lay) != int(last - first + 1)) return false;
  int k = 0;
  for (GSList* l = pango_layout_get_lines_readonly(lay); l; l = l->next, ++k)
    if (static_cast<PangoLayoutLine*>(l->data)->start_index != int(size_t(starts[size_t(first + k)]) - from)) return false;
  // Each line where the whole layout puts it, laid out alone: its offset across as an indent (in
  // layout units, as the whole layout adds it), the whole layout's top; the space a line was broken
  // after is left out, as the whole layout gives it no width. (The last line here is never wrapped
  // and may sit apart from where the whole layout aligns it; it starts a margin below the clip.)
  std::vector<std::pair<int, int>> offsets;  // across, baseline
  PangoLayoutIter* it = pango_layout_get_iter(lay);
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    offsets.emplace_back(logical.x, pango_layout_iter_get_baseline(it) - logical.y);
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  pango_layout_set_width(lay, -1);
  pango_layout_set_alignment(lay, PANGO_ALIGN_LEFT);
  for (long j = first; j <= last; ++j) {
    const auto [across, baseline] = offsets[size_t(j - first)];
    if (across < 0 || baseline != m.baseline) return false;
    size_t b = size_t(starts[size_t(j)]), e = j + 1 < lines ? size_t(starts[size_t(j + 1)]) : text.size();
    if (e > b && text[e - 1] == u'\n') --e;
    else if (j + 1 < lines && e > b && text[e - 1] == u' ') --e;
    const std::string line(text.begin() + std::ptrdiff_t(b), text.begin() + std::ptrdiff_t(e));
    pango_layout_set_text(lay, line.data(), int(line.size()));
    pango_layout_set_indent(lay, across);
    cairo_move_to(cr, 0, top + double(tops[size_t(j)]) / PANGO_SCALE);
    pango_cairo_show_layout(cr, lay);
  }
  g_culledDraws.fetch_add(1, std::memory_order_relaxed);
  return true;
}

}  // namespace

Status DrawAccess::Layout(cairo_t* cr, const char16_t* s, int length, const Font& font, const RectF& rect,
                          const StringFormat* format, TextBoxOut* out, bool antialias) {
  if (!s || length < -1) return InvalidParameter;
  if (!font.IsAvailable()) return InvalidParameter;
  const StringFormat& fmt = format ? *format : *StringFormat::GenericDefault();
  int n = length < 0 ? int(std::char_traits<char16_t>::length(s)) : length;
  bool vertical = fmt.flags_ & StringFormatFlagsDirectionVertical;
  bool rtl = fmt.flags_ & StringFormatFlagsDirectionRightToLeft;
  double along = vertical ? rect.Height : rect.Width, across = vertical ? rect.Width : rect.Height;
  along = std::max(along, 0.0);
  across = std::max(across, 0.0);
  int h = fmt.align_;
  if (rtl && h != StringAlignmentCenter) h = 2 - h;
  int v = fmt.lineAlign_;

  // Control characters show only with the display-format-control flag.
  auto hidden = [](char16_t c) { return c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; };
  std::u16string_view text(s, size_t(n));
  std::u16string shown;
  if (!(fmt.flags_ & StringFormatFlagsDisplayFormatControl) && std::any_of(text.begin(), text.end(), hidden)) {
    shown.assign(text);
    shown.erase(std::remove_if(shown.begin(), shown.end(), hidden), shown.end());
    text = shown;
  }
  bool wrap = !(fmt.flags_ & StringFormatFlagsNoWrap) && along > 0;
  bool ellipsis = along > 0 && fmt.trimming_ >= StringTrimmingEllipsisCharacter;

  if (!cr && !out) return Ok;  // nothing to draw on and nothing asked
  auto& fs = Fonts();
  std::lock_guard<std::recursive_mutex> lock(fs.mu);
  const double px = font.SizeInPixels();
  auto clipAndFrame = [&] {
    cairo_save(cr);
    if (rect.Width > 0 && rect.Height > 0 && !(fmt.flags_ & StringFormatFlagsNoClip)) {
      cairo_rectangle(cr, rect.X, rect.Y, rect.Width, rect.Height);
      cairo_clip(cr);
    }
    if (vertical) {
      cairo_translate(cr, rect.X + across, rect.Y);
      cairo_rotate(cr, detail::kPi / 2);
    } else {
      cairo_translate(cr, rect.X, rect.Y);
    }
  };

  // A long text: drawn (wrapped) by the lines that can show, measured from its characters' advances.
  if ((cr ? !out && wrap : out != nullptr) && !ellipsis && !vertical && !rtl && text.size() >= kCullMinLength &&
      along * PANGO_SCALE < 1e9 &&
      !(fmt.flags_ & StringFormatFlagsDisplayFormatControl) && Cullable(text)) {
    PangoLayout* probe = NewLayout(fs, false, antialias, font.family_.subst_, font.family_.weightHint_, font.style_, px, fmt);
    const std::string key = font.family_.subst_ + '\x1f' + std::to_string(font.family_.weightHint_) + '\x1f' +
                            std::to_string(font.style_) + '\x1f' + SizeKey(px) + '\x1f' + (antialias ? "a" : "b") +
                            ((fmt.flags_ & StringFormatFlagsNoFontFallback) ? "f" : "");
    bool done = false;
    if (cr) {
      clipAndFrame();
      done = DrawCulled(cr, fs, probe, text, key, px, h, v, along, across, font);
      cairo_restore(cr);
    } else {
      const long width = wrap ? long(along * PANGO_SCALE) : kUnbounded;
      std::vector<int> starts;
      if (const CullMetrics* m = FastLines(fs, probe, text, key, width, starts)) {
        long left = 0, extent = 0;
        LinesExtent(*m, text, starts, width, wrap ? h : 0, left, extent);
        std::vector<int> tops;
        const double bh = LineTops(*m, long(starts.size()), tops) ? LinesHeight(*m, tops, font) : -1;
        const double by = across > 0 ? (v == 1 ? (across - bh) / 2 : v == 2 ? across - bh : 0) : (v == 1 ? -bh / 2 : v == 2 ? -bh : 0);
        // An unwrapped layout is as wide as its widest line, placed by the alignment in the area.
        const double bw = double(extent) / PANGO_SCALE;
        const double bx = wrap ? double(left) / PANGO_SCALE
                               : along > 0 ? (h == 1 ? (along - bw) / 2 : h == 2 ? along - bw : 0)
                                           : (h == 1 ? -bw / 2 : h == 2 ? -bw : 0);
        out->box = RectF(REAL(rect.X + bx), REAL(rect.Y + by), REAL(bw), REAL(bh));
        out->lines = int(starts.size());
        out->codepoints = n;
        done = bh >= 0;
      }
    }
    g_object_unref(probe);
    if (done) return Ok;
  }

  const std::string utf8 = plat::Utf16ToUtf8(text.data(), int(text.size()));
  double bx, by, bw = 0, bh = 0, ox = 0, oy = 0;
  int lines = 0;
  PangoLayout* lay = nullptr;
  if (!utf8.empty()) {
    lay = NewLayout(fs, rtl, antialias, font.family_.subst_, font.family_.weightHint_, font.style_, px, fmt);
    pango_layout_set_text(lay, utf8.data(), int(utf8.size()));
    if (wrap || ellipsis) {
      pango_layout_set_width(lay, int(along * PANGO_SCALE));
      pango_layout_set_wrap(lay, PANGO_WRAP_WORD_CHAR);
    }
    if (ellipsis) {
      pango_layout_set_ellipsize(lay, fmt.trimming_ == StringTrimmingEllipsisPath ? PANGO_ELLIPSIZE_MIDDLE : PANGO_ELLIPSIZE_END);
      if (wrap && across > 0) pango_layout_set_height(lay, int(across * PANGO_SCALE));
    }
    pango_layout_set_alignment(lay, h == 1 ? PANGO_ALIGN_CENTER : h == 2 ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
    PangoRectangle logical;
    pango_layout_get_extents(lay, nullptr, &logical);
    double lx = double(logical.x) / PANGO_SCALE, ly = double(logical.y) / PANGO_SCALE;
    bw = double(logical.width) / PANGO_SCALE;
    bh = double(logical.height) / PANGO_SCALE;
    lines = pango_layout_get_line_count(lay);
    // Each line takes the font's line spacing, the last one too (as GDI+ measures).
    bh = std::max(bh, lines * double(font.GetHeight(96.0f)));
    bool laidInWidth = wrap || ellipsis;
    double offset = 0;
    if (!laidInWidth) {
      if (along > 0) offset = h == 1 ? (along - bw) / 2 : h == 2 ? along - bw : 0;
      else offset = h == 1 ? -bw / 2 : h == 2 ? -bw : 0;
    }
    double voff = across > 0 ? (v == 1 ? (across - bh) / 2 : v == 2 ? across - bh : 0) : (v == 1 ? -bh / 2 : v == 2 ? -bh : 0);
    bx = laidInWidth ? lx : offset;
    by = voff;
    ox = laidInWidth ? 0 : offset - lx;
    oy = voff - ly;
  } else {
    bx = along > 0 ? (h == 1 ? along / 2 : h == 2 ? along : 0) : 0;
    by = across > 0 ? (v == 1 ? across / 2 : v == 2 ? across : 0) : 0;
  }

  // From the line frame (x along the lines, y across them) to world coordinates.
  RectF box;
  if (!vertical) box = RectF(REAL(rect.X + bx), REAL(rect.Y + by), REAL(bw), REAL(bh));
  else box = RectF(REAL(rect.X + across - (by + bh)), REAL(rect.Y + bx), REAL(bh), REAL(bw));
  if (out) {
    out->box = box;
    out->lines = lines;
    out->codepoints = n;
  }
  if (cr && lay) {
    clipAndFrame();
    cairo_move_to(cr, ox, oy);
    pango_cairo_show_layout(cr, lay);
    cairo_restore(cr);
  }
  if (lay) g_object_unref(lay);
  return Ok;
}

}  // namespace Gdiplus

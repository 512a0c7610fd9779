// The mouse components: buttons, moves, hover, wheel, the mouse area and the file drop.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/folders.h"
#include "engine/path_text.h"
#include "engine/utilities.h"
#include "gui/interact_components.h"
#include "model/connector.h"
#include "model/mouse_event.h"
#include "platform/ansi.h"

namespace {

// Right and bottom edges outside.
bool InsideHalfOpen(const CRectF& a, const CPointF& p) {
  // A point exactly on a.x + a.w or a.y + a.h is outside; a zero or negative width or height
  // contains no point.
  return p.x >= a.x && p.x < a.x + a.w && p.y >= a.y && p.y < a.y + a.h;
}

// A position as an int: towards zero, 0 for NaN, held to the int range.
int32_t Truncate(float v) {
  // Only NaN compares unequal to itself.
  if (!(v == v)) return 0;
  constexpr float kMax = 2147483520.0f;  // the largest float below 2^31
  // The clamp also holds infinities to the bounds before the cast, which truncates towards zero:
  // 3.7 gives 3 and -3.7 gives -3.
  return static_cast<int32_t>(std::clamp(v, -kMax, kMax));
}

int ButtonKind(int typeId) {
  // Any type id not listed, 89 included, reacts to a left press.
  switch (typeId) {
    case 213: return kMouseLeftUp;
    case 209: return kMouseRightDown;
    case 333: return kMouseRightUp;
    case 334: return kMouseLeftDouble;
    case 335: return kMouseRightDouble;
    default: return kMouseLeftDown;
  }
}

void Send(CInst& c, const std::vector<CConnectorOut*>& outs, size_t i) {
  // Each send takes its own new stamp; an output index past the end is skipped.
  if (i < outs.size()) outs[i]->L2R_TriggerId(c.NewEventStamp());
}

void SendWith(const std::vector<CConnectorOut*>& outs, size_t i, int32_t stamp) {
  // Unlike Send, this shares the caller's stamp across sends.
  if (i < outs.size()) outs[i]->L2R_TriggerId(stamp);
}

const CRectF* PullArea(const std::vector<CConnectorIn*>& ins, size_t i, int32_t stamp) {
  // A missing input gives null, which every caller treats as no area.
  return i < ins.size() ? ins[i]->R2L_GetArea(stamp) : nullptr;
}

}  // namespace

// ---- buttons ----

CInstMouseButton::CInstMouseButton(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), m_reactKind(ButtonKind(typeId)) {}

void CInstMouseButton::L2R_Mouse(int32_t, CMouseEvent& event, int16_t) {
  // Each button serves one kind; other kinds pass untouched and unhandled.
  if (event.m_kind != m_reactKind) return;
  m_x = event.m_point.x;
  m_y = event.m_point.y;
  // Outputs 0, 1 and 2 are sent with separate stamps, and the event is marked handled only after
  // them.
  for (size_t i = 0; i < 3; ++i) Send(*this, m_outputs, i);
  event.m_handled = true;
}

float CInstMouseButton::R2L_GetFloat(int32_t, int16_t index) { return index == 0 ? m_x : index == 1 ? m_y : 0.0f; }

// ---- moves ----

void CInstMouseMove::L2R_Mouse(int32_t, CMouseEvent& event, int16_t) {
  // Plain and captured moves both count, and neither is marked handled.
  if (event.m_kind != kMouseMove && event.m_kind != kMouseCapturedMove) return;
  m_x = event.m_point.x;
  m_y = event.m_point.y;
  Send(*this, m_outputs, 0);
  Send(*this, m_outputs, 1);
}

float CInstMouseMove::R2L_GetFloat(int32_t, int16_t index) { return index == 0 ? m_x : index == 1 ? m_y : 0.0f; }

int32_t CInstMouseMove::R2L_GetInt(int32_t stamp, int16_t index) { return Truncate(R2L_GetFloat(stamp, index)); }

// ---- hover ----

void CInstMouseOver::L2R_Mouse(int32_t, CMouseEvent& event, int16_t) {
  if (event.m_kind != kMouseMove && event.m_kind != kMouseCapturedMove) return;
  // The area is pulled with a fresh stamp, not the event's; no area leaves the state as it was.
  const CRectF* area = PullArea(m_inputs, 1, NewEventStamp());
  if (!area) return;
  const bool inside = InsideHalfOpen(*area, event.m_point);
  // Only a change is sent: the state starts false, so a first move outside sends nothing.
  if (inside == m_inside) return;
  m_inside = inside;
  Send(*this, m_outputs, 0);
}

// ---- wheel ----

void CInstMouseWheel::L2R_Mouse(int32_t, CMouseEvent& event, int16_t) {
  if (event.m_kind != kMouseWheel && event.m_kind != kMouseWheelCaptured) return;
  m_wheel = event.m_wheel;
  // The event is marked handled whether or not output 0 exists.
  event.m_handled = true;
  Send(*this, m_outputs, 0);
}

float CInstMouseWheel::R2L_GetFloat(int32_t, int16_t index) { return index == 0 ? m_wheel : 0.0f; }

int32_t CInstMouseWheel::R2L_GetInt(int32_t stamp, int16_t index) { return Truncate(R2L_GetFloat(stamp, index)); }

// ---- mouse area ----

void CInstMouseArea::L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t) {
  // Without a Mouse output nothing passes down and no mark is set.
  if (m_outputs.empty()) return;
  const int kind = event.m_kind;
  // These kinds skip the area test: a captured drag that leaves the area still goes down.
  if (kind == kMouseLeftUpEndingCapture || kind == kMouseMove || kind == kMouseCapturedMove) {
    // An event that arrives already handled is stopped here and not passed down.
    if (event.m_handled) event.m_stop = true;
    if (event.m_stop) return;
    m_outputs[0]->L2R_Mouse(stamp, event);
    if (kind == kMouseCapturedMove) {
      // The others behind the area see the captured move as a plain move; marks set on the copy
      // stay there.
      CMouseEvent copy(kMouseMove, event.m_point.x, event.m_point.y, event.m_scale);
      copy.m_wheel = event.m_wheel;
      copy.m_handled = event.m_handled;
      copy.m_stop = event.m_stop;
      if (!event.m_files.empty()) copy.m_files = event.m_files;
      // The copy goes down only when the first pass did not stop the event.
      if (!copy.m_stop) m_outputs[0]->L2R_Mouse(stamp, copy);
    }
    return;
  }
  const CRectF* area = PullArea(m_inputs, 1, stamp);
  // All other kinds go down only inside the half-open area; a point on the right or bottom edge
  // does not.
  if (!area || !InsideHalfOpen(*area, event.m_point)) return;
  m_outputs[0]->L2R_Mouse(stamp, event);
  // Stop is set only when something below handled the event.
  if (event.m_handled) event.m_stop = true;
}

CMousePositionInfo* CInstMouseArea::L2R_GetMousePositionInfo(int32_t stamp, const CPointF& point, int16_t) {
  // A component below that answers wins; this area answers only otherwise.
  if (!m_outputs.empty())
    if (CMousePositionInfo* below = m_outputs[0]->L2R_GetMousePositionInfo(stamp, point)) return below;
  const CRectF* area = PullArea(m_inputs, 1, stamp);
  if (!area) return nullptr;
  // This test is closed: a point exactly on the right edge gets the tooltip, even though events
  // there are not passed down.
  if (!(point.x >= area->x && point.x <= area->x + area->w && point.y >= area->y && point.y <= area->y + area->h))
    return nullptr;
  // Cursor 0 is set each time the area answers; the returned pointer is to the member, so the next
  // query overwrites it.
  m_info.m_cursor = 0;
  std::string text;
  if (m_inputs.size() > 2) m_inputs[2]->R2L_GetString(text, stamp);
  m_info.m_tooltip.clear();
  // A backslash followed by n is replaced by one line break; any other backslash, a trailing one
  // included, is copied as it is.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      m_info.m_tooltip += '\n';
      ++i;
    } else {
      m_info.m_tooltip += text[i];
    }
  }
  return &m_info;
}

void CInstMouseArea::R2L_CaptureMouse(int32_t stamp, CLink*, int16_t) {
  // Capture and release go up input 0; the link argument is not used.
  if (!m_inputs.empty()) m_inputs[0]->R2L_CaptureMouse(stamp);
}

void CInstMouseArea::R2L_ReleaseMouse(int32_t stamp, int16_t) {
  if (!m_inputs.empty()) m_inputs[0]->R2L_ReleaseMouse(stamp);
}

// ---- file drop ----

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = plat::AnsiToLower(c);
  return s;
}

std::string TrimSpace(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  const size_t first = s.find_first_not_of(ws);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(ws) - first + 1);
}

}  // namespace

CStringArray CInstMouseDropFiles::FilterFiles(const CStringArray& files, int32_t stamp) {
  CStringArray result;
  if (files.empty()) return result;
  // Input 3 allows folders; every filter input is pulled with the caller's stamp.
  const bool folders = m_inputs.size() > 3 && m_inputs[3]->R2L_GetBoolean(stamp);
  std::string list;
  if (m_inputs.size() > 2) m_inputs[2]->R2L_GetString(list, stamp);
  // The extension list is trimmed and lowercased before it is split on commas.
  list = Lower(TrimSpace(list));
  std::vector<std::string> parts;
  if (!list.empty()) {
    SplitString(list, parts, ",", false, true);
    for (std::string& p : parts) {
      // Path and wildcard characters, dots and spaces are stripped, then a dot is put in front, so
      // "*.TXT" becomes ".txt".
      RemoveCharacters(p, " <>|\\/.*?\";,:");
      p.insert(p.begin(), '.');
    }
  }
  for (const std::string& name : files) {
    const bool folder = FolderExists(name);
    // With no extension list, every file passes, and folders pass only when they are allowed.
    if (parts.empty()) {
      if (!folder || folders) result.push_back(name);
      continue;
    }
    // Allowed folders skip the extension test; folders that are not allowed still pass when their
    // name ends in a listed extension.
    if (folders && folder) {
      result.push_back(name);
      continue;
    }
    std::string path = name;
    // The extension is split off a copy, so the full name goes into the result; it is lowercased
    // like the list.
    const std::string ext = Lower(SplitOffExtension(path));
    if (std::find(parts.begin(), parts.end(), ext) != parts.end()) result.push_back(name);
  }
  if (!result.empty()) {
    int32_t most = m_inputs.size() > 4 ? m_inputs[4]->R2L_GetInt(stamp) : 0;
    // A maximum below 2, an unlinked input 4 included, keeps one name: five matches with a maximum
    // of 3 keep the first three, and with 0 only the first.
    if (most < 2) most = 1;
    if (result.size() > static_cast<size_t>(most)) result.resize(static_cast<size_t>(most));
  }
  return result;
}

void CInstMouseDropFiles::L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t) {
  const int kind = event.m_kind;
  // Only drag-over, drag-leave and drop are looked at; a leave always counts as outside.
  if (kind != kMouseDragOver && kind != kMouseDragLeave && kind != kMouseDrop) return;
  bool inside = false;
  if (kind != kMouseDragLeave) {
    const CRectF* area = PullArea(m_inputs, 1, stamp);
    inside = area && InsideHalfOpen(*area, event.m_point);
  }
  // One new stamp is shared by every send for this event.
  const int32_t s = NewEventStamp();
  // Files are filtered on entering (the first drag-over while not hovering) and on each drop;
  // later drag-overs keep the list taken on entering.
  if (inside && (!m_hovering || kind == kMouseDrop)) {
    CStringArray taken = FilterFiles(event.m_files, stamp);
    if (taken.empty()) {
      // When nothing passes the filter, the event is treated as outside, which ends any hover.
      inside = false;
    } else {
      m_files = std::move(taken);
      SendWith(m_outputs, 0, s);
    }
  }
  if (inside) {
    m_x = event.m_point.x;
    m_y = event.m_point.y;
    // While inside, every event sends the position on outputs 1 and 2.
    SendWith(m_outputs, 1, s);
    SendWith(m_outputs, 2, s);
    if (kind == kMouseDrop) {
      // A drop sends output 4 and then ends the hover on output 3; a drag-over that starts a hover
      // sends output 3 instead.
      SendWith(m_outputs, 4, s);
      if (m_hovering) {
        m_hovering = false;
        SendWith(m_outputs, 3, s);
      }
    } else if (kind == kMouseDragOver && !m_hovering) {
      m_hovering = true;
      SendWith(m_outputs, 3, s);
    }
    // Every inside event is marked handled.
    event.m_handled = true;
    return;
  }
  // Outside, the event is handled only when it ends a hover, which sends output 3.
  if (m_hovering) {
    m_hovering = false;
    SendWith(m_outputs, 3, s);
    event.m_handled = true;
  }
}

// Only output 0 has a list; the pointer is to the member, which the next accepted set replaces.
CStringArray* CInstMouseDropFiles::R2L_GetStringArray(int32_t, int16_t index) { return index == 0 ? &m_files : nullptr; }

float CInstMouseDropFiles::R2L_GetFloat(int32_t, int16_t index) { return index == 1 ? m_x : index == 2 ? m_y : 0.0f; }

// Output 3 is the hover state; every other boolean output is false.
bool CInstMouseDropFiles::R2L_GetBoolean(int32_t, int16_t index) { return index == 3 && m_hovering; }

// Drags from other X clients (XDND version 5) onto the layer's windows: the source's types, its
// data read from XdndSelection, the layer's drop target told of enter, over, leave and drop, and
// the effect answered in XdndStatus and XdndFinished. File lists come as text/uri-list.
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "platform/clipboard.h"
#include "x11_transfer.h"
// Xlib last: its macros (Status, None, Bool) would clash with the layer's headers.
#include <X11/Xatom.h>

namespace plat::x11 {
namespace {

// The version MakeAware writes into XdndAware; enter messages that name a version below 3 are
// ignored in HandleDrag.
constexpr long kVersion = 5;
// The type list is read in 32-bit units, so asking for kMaxTypes units reads at most this many
// atoms; any further ones are dropped.
constexpr std::size_t kMaxTypes = 64;  // of an XdndTypeList read at most
// FilesOfUriList stops taking names once it holds this many.
constexpr std::size_t kMaxFiles = 65535;

// The value of one hexadecimal digit in either case, -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ThisHost(const std::string& host) {
  if (host.empty() || host == "localhost") return true;
  char name[256] = {};
  return gethostname(name, sizeof name - 1) == 0 && host == name;
}

// The path of one file URI; false for anything else.
bool PathOfUri(const std::string& uri, std::string* path) {
  if (uri.size() < 7) return false;
  std::string scheme = uri.substr(0, 7);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (scheme != "file://") return false;
  const std::size_t slash = uri.find('/', 7);
  if (slash == std::string::npos || !ThisHost(uri.substr(7, slash - 7))) return false;
  std::string out;
  for (std::size_t i = slash; i < uri.size(); ++i) {
    if (uri[i] != '%') {
      out += uri[i];
      continue;
    }
    // hi is read only when two characters follow the '%', so a trailing "%" or "%4" refuses the
    // URI.
    const int hi = i + 2 < uri.size() ? HexDigit(uri[i + 1]) : -1;
    const int lo = hi >= 0 ? HexDigit(uri[i + 2]) : -1;
    // lo is -1 when either digit is bad or missing, since a bad hi forces it.
    if (lo < 0) return false;
    // "%20" gives 2 * 16 + 0 = 32, a space.
    const char c = char(hi * 16 + lo);
    // A decoded NUL refuses the whole URI rather than cutting the name short.
    if (c == '\0') return false;
    out += c;
    // Skips the two hex digits; the loop's own ++i then steps past the second.
    i += 2;
  }
  *path = out;
  return true;
}

}  // namespace

std::vector<std::string> FilesOfUriList(const std::string& list) {
  std::vector<std::string> files;
  std::size_t at = 0;
  // Each line ends at '\n'; the last line may lack one.
  while (at < list.size() && files.size() < kMaxFiles) {
    std::size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(at, end - at);
    at = end + 1;
    // text/uri-list lines end in "\r\n", but lines ending in a bare '\n' are taken too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines and '#' comment lines are skipped.
    if (line.empty() || line[0] == '#') continue;
    std::string path;
    // A raw NUL byte in the line drops it, as %00 does.
    if (line.find('\0') == std::string::npos && PathOfUri(line, &path)) files.push_back(path);
  }
  return files;
}

// Does nothing before Open has set the connection.
void Transfer::MakeAware(::Window window) {
  if (!m_display) return;
  const long version = kVersion;
  // XdndAware holds one 32-bit atom-typed item, the version; Xlib takes format-32 data as longs.
  XChangeProperty(m_display, window, a.aware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
}

// Copy is also the answer for XdndActionAsk, private actions and any unknown atom.
DWORD Transfer::EffectOf(Atom action) const {
  if (action == a.move) return DROPEFFECT_MOVE;
  if (action == a.link) return DROPEFFECT_LINK;
  return DROPEFFECT_COPY;  // copy, ask, private and anything unknown
}

// With several effect bits, copy wins over move and move over link: COPY|MOVE gives
// XdndActionCopy. 0 when no bit is set.
Atom Transfer::ActionOf(DWORD effect) const {
  if (effect & DROPEFFECT_COPY) return a.copy;
  if (effect & DROPEFFECT_MOVE) return a.move;
  if (effect & DROPEFFECT_LINK) return a.link;
  return 0;
}

// The buttons and modifiers come from the pointer as it is now, not from the drag message. Button3
// is reported as the right button and Button2 as the middle one; a failed query gives no keys.
DWORD Transfer::KeyState() {
  ::Window r = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (!XQueryPointer(m_display, m_root, &r, &child, &rx, &ry, &wx, &wy, &mask)) return 0;
  DWORD keys = 0;
  if (mask & Button1Mask) keys |= MK_LBUTTON;
  if (mask & Button3Mask) keys |= MK_RBUTTON;
  if (mask & Button2Mask) keys |= MK_MBUTTON;
  if (mask & ShiftMask) keys |= MK_SHIFT;
  if (mask & ControlMask) keys |= MK_CONTROL;
  return keys;
}

// data.l[0] names our window under the drag, l[3] stays 0 from the zeroed event, and the flush
// sends the message at once.
void Transfer::SendToSource(Atom message, long l1, long l2, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.display = m_display;
  e.xclient.window = m_drag.source;
  e.xclient.message_type = message;
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(m_drag.window);
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[4] = l4;
  XSendEvent(m_display, m_drag.source, False, NoEventMask, &e);
  XFlush(m_display);
}

// Bit 1 of the flags stays clear: a position message for every move.
void Transfer::SendStatus(bool accept, DWORD effect) {
  // In XdndStatus, l[1] bit 0 is the accept flag, l[2] left 0 gives an empty rectangle, and l[4]
  // is the action, 0 when refusing.
  SendToSource(a.status, accept ? 1 : 0, 0, accept ? long(ActionOf(effect)) : 0);
}

void Transfer::SendFinished(bool accepted, DWORD effect) {
  // In XdndFinished, l[1] bit 0 says the drop was taken and l[2] names the action performed.
  SendToSource(a.finished, accepted ? 1 : 0, accepted ? long(ActionOf(effect)) : 0, 0);
}

// The layer hears of a leave only when DragEnter was called. The reset clears source as well, so
// later messages of the old drag are ignored.
void Transfer::EndDrag() {
  if (m_drag.entered) DragLeave();
  m_drag = Drag{};
}

bool Transfer::HandleDrag(const XClientMessageEvent& e) {
  const Atom t = e.message_type;
  // Other client messages are left to the caller.
  if (t != a.enter && t != a.position && t != a.leave && t != a.drop) return false;
  // A drag message of the wrong format is taken but ignored.
  if (e.format != 32) return true;
  const ::Window source = ::Window(e.data.l[0]);
  if (t == a.enter) {
    EndDrag();  // a new drag ends any other
    // The source's protocol version is the top byte of l[1].
    const long version = (e.data.l[1] >> 24) & 0xFF;
    // EndDrag has already cleared the state, so later messages from such a source find no drag and
    // are ignored.
    if (version < 3 || !source) return true;  // older sources are not spoken to
    m_drag.source = source;
    m_drag.window = e.window;
    std::vector<Atom> types;
    // Bit 0 of l[1] says the types are in the source's XdndTypeList property.
    if (e.data.l[1] & 1) {  // more than three: the list is on the source
      Atom type = 0;
      int format = 0;
      unsigned char* data = nullptr;
      unsigned long count = 0, after = 0;
      // The property is not deleted, and atoms beyond kMaxTypes are not read.
      if (XGetWindowProperty(m_display, source, a.typeList, 0, long(kMaxTypes), False, XA_ATOM, &type, &format, &count,
                             &after, &data) == Success &&
          data && type == XA_ATOM && format == 32)
        for (unsigned long i = 0; i < count; ++i) types.push_back(Atom(reinterpret_cast<const long*>(data)[i]));
      if (data) XFree(data);
    } else {
      // Up to three types sit in l[2] to l[4], with 0 in unused slots.
      for (int i = 2; i < 5; ++i)
        if (e.data.l[i]) types.push_back(Atom(e.data.l[i]));
    }
    // The layer's own order decides, not the source's: a file list beats PNG, PNG beats text. When
    // none is offered, type stays 0 and every position is refused.
    for (Atom wanted : {a.uriList, a.png, a.textUtf8, a.utf8String, a.textPlain})
      if (std::find(types.begin(), types.end(), wanted) != types.end()) {
        m_drag.type = wanted;
        break;
      }
    return true;
  }
  // source is 0 when no drag is in progress, so stray position, leave and drop messages are
  // ignored.
  if (source != m_drag.source || !source) return true;  // not the drag in progress
  if (t == a.position) {
    const long xy = e.data.l[2];
    // l[2] packs the root x in its high 16 bits and y in its low 16, signed: 0x00640032 gives
    // (100, 50).
    m_drag.at = POINT{LONG(static_cast<short>((xy >> 16) & 0xFFFF)), LONG(static_cast<short>(xy & 0xFFFF))};
    // l[4] is the action the source proposes.
    m_drag.action = Atom(e.data.l[4]);
    m_drag.positioned = true;
    // No usable type, or the data already proved unusable: each position is refused.
    if (!m_drag.type || m_drag.refused) return SendStatus(false, 0), true;
    // The data is asked for once, on the first position. The old property is deleted first so a
    // stale value cannot pass for the reply, and l[3] supplies the source's timestamp.
    if (!m_drag.requested) {
      m_drag.requested = true;
      XDeleteProperty(m_display, m_hidden, a.property);
      XConvertSelection(m_display, a.selection, m_drag.type, a.property, m_hidden, Time(e.data.l[3]));
      XFlush(m_display);
      return true;  // the status follows the data
    }
    // Positions that come while the reply is pending get no status; DragData answers the latest
    // one.
    if (m_drag.haveData) Position();
    return true;
  }
  if (t == a.leave) {
    EndDrag();
    return true;
  }
  // Drop: only onto a target that has seen the drag (its data and a position).
  DWORD effect = DROPEFFECT_NONE;
  // The layer's Drop runs only after its DragEnter. A drop before the data came is reported as not
  // taken.
  if (m_drag.entered) {
    effect = Drop(m_drag.at, KeyState());
    // Cleared so that EndDrag does not also send the layer a leave.
    m_drag.entered = false;  // the layer's drag ended with the drop
  }
  SendFinished(effect != DROPEFFECT_NONE, effect);
  EndDrag();
  return true;
}

void Transfer::DragData(const XSelectionEvent& e) {
  // Replies for another target, a second reply, and replies after a refusal are dropped.
  if (!m_drag.requested || m_drag.haveData || m_drag.refused || e.target != m_drag.type) return;
  std::string bytes;
  Atom type = 0;
  int format = 0;
  TransferData data;
  // A property of 0 means the owner could not convert the data; only 8-bit data is read.
  if (e.property && ReadProperty(m_hidden, e.property, kMaxSelectionBytes, &type, &format, &bytes) && format == 8) {
    // A file list becomes file names, PNG becomes pixels, and any text type is kept as bytes.
    if (m_drag.type == a.uriList)
      data.files = FilesOfUriList(bytes);
    else if (m_drag.type == a.png)
      data.bitmap = PixelsOfPng(bytes);
    else
      data.text = bytes;
  }
  // A failed read, a list with no local file names, or a PNG the decoder refuses ends the drag's
  // acceptance for good. The status goes out only if a position has already come.
  if (data.files.empty() && !data.text && !data.bitmap) {
    m_drag.refused = true;
    if (m_drag.positioned) SendStatus(false, 0);
    return;
  }
  m_drag.data = std::move(data);
  m_drag.haveData = true;
  // The request is made on a position, so a position is normally stored and the layer now hears of
  // it.
  if (m_drag.positioned) Position();
}

// The first call tells the layer of the drag with its data and the source's proposed action; later
// calls report moves. Either way the source learns whether the returned effect was
// DROPEFFECT_NONE.
void Transfer::Position() {
  DWORD effect;
  if (!m_drag.entered) {
    effect = DragEnter(m_drag.data, m_drag.at, KeyState(), EffectOf(m_drag.action));
    m_drag.entered = true;
  } else {
    effect = DragOver(m_drag.at, KeyState());
  }
  SendStatus(effect != DROPEFFECT_NONE, effect);
}

}  // namespace plat::x11

// The X11 back end's transfers with other X clients: the hidden window that owns and asks for
// selections, bounded reads of selection replies, and the CLIPBOARD (UTF8_STRING and image/png,
// with TARGETS) as owner and as requester.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "platform/gdiplus.h"
#include "x11_transfer.h"
// Xlib last: its macros (Status, None, Bool) would clash with the layer's headers.
#include <X11/Xatom.h>

namespace plat::x11 {
namespace {

// Convert checks for the reply, then sleeps in poll for at most 10 ms at a time until this much
// time has passed since the request.
constexpr int kReplyWaitMs = 1000;      // an owner that does not answer in time gives nothing
// Convert passes this times 4 as the byte limit. ReadProperty measures 32-bit items at 4 bytes
// each, so a TARGETS reply of more than 256 atoms fails to read as a whole.
constexpr std::size_t kMaxTargets = 256;  // atoms of a TARGETS reply read at most

// Returns an empty vector when the pixels do not fit the size or when no PNG encoder is listed.
// AnswerRequest treats that as a refusal.
std::vector<unsigned char> PngOf(const ImagePixels& p) {
  std::vector<unsigned char> out;
  // The buffer must hold exactly width times height words. For example, 3 by 2 needs 6 entries,
  // and the Bitmap reads rows 3 * 4 = 12 bytes apart.
  if (p.width <= 0 || p.height <= 0 || p.argb.size() != std::size_t(p.width) * std::size_t(p.height)) return out;
  Gdiplus::Bitmap bitmap(p.width, p.height, p.width * 4, Gdiplus::PixelFormat32bppARGB,
                         reinterpret_cast<const Gdiplus::BYTE*>(p.argb.data()));
  Gdiplus::UINT count = 0, size = 0;
  // The first call only sizes the codec list. A count of 0 means there is no encoder to search.
  Gdiplus::GetImageEncodersSize(&count, &size);
  std::vector<Gdiplus::ImageCodecInfo> codecs(count);
  if (count == 0 || Gdiplus::GetImageEncoders(count, size, codecs.data()) != Gdiplus::Ok) return out;
  for (const auto& c : codecs)
    if (std::u16string(c.MimeType) == u"image/png") {
      std::vector<Gdiplus::BYTE> bytes;
      if (bitmap.SaveToMemory(bytes, &c.Clsid) == Gdiplus::Ok) out.assign(bytes.begin(), bytes.end());
    }
  return out;
}

}  // namespace

// Returns null for anything that is not a decodable PNG. ClipboardGet then leaves the bitmap
// empty.
std::shared_ptr<const ImagePixels> PixelsOfPng(const std::string& bytes) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The 8-byte signature is checked first, so bytes of any other kind never reach the decoder.
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return nullptr;
  std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromMemory(bytes.data(), bytes.size()));
  if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok) return nullptr;
  const int w = int(bitmap->GetWidth()), h = int(bitmap->GetHeight());
  if (w <= 0 || h <= 0) return nullptr;
  Gdiplus::BitmapData data{};
  Gdiplus::Rect area(0, 0, w, h);
  // LockBits gives 32-bit ARGB whatever the source format is.
  if (bitmap->LockBits(&area, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &data) != Gdiplus::Ok)
    return nullptr;
  auto pixels = std::make_shared<ImagePixels>();
  pixels->width = w;
  pixels->height = h;
  pixels->argb.resize(std::size_t(w) * std::size_t(h));
  // Rows are copied one by one because Stride may differ from w * 4.
  for (int y = 0; y < h; ++y)
    std::memcpy(pixels->argb.data() + std::size_t(y) * w, static_cast<const unsigned char*>(data.Scan0) + std::ptrdiff_t(y) * data.Stride,
                std::size_t(w) * 4);
  bitmap->UnlockBits(&data);
  return pixels;
}

// The hidden 1 x 1 InputOnly window owns and requests every selection here. Handle and Convert
// recognise replies by this window.
void Transfer::Open(Display* d, ::Window root) {
  m_display = d;
  m_root = root;
  m_hidden = XCreateWindow(d, root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
  // With False, any atom that does not exist yet is created, so every member below gets a usable
  // atom.
  auto intern = [d](const char* name) { return XInternAtom(d, name, False); };
  a.aware = intern("XdndAware");
  a.enter = intern("XdndEnter");
  a.position = intern("XdndPosition");
  a.status = intern("XdndStatus");
  a.leave = intern("XdndLeave");
  a.drop = intern("XdndDrop");
  a.finished = intern("XdndFinished");
  a.selection = intern("XdndSelection");
  a.typeList = intern("XdndTypeList");
  a.copy = intern("XdndActionCopy");
  a.move = intern("XdndActionMove");
  a.link = intern("XdndActionLink");
  a.uriList = intern("text/uri-list");
  a.textPlain = intern("text/plain");
  a.textUtf8 = intern("text/plain;charset=utf-8");
  a.utf8String = intern("UTF8_STRING");
  a.png = intern("image/png");
  a.clipboard = intern("CLIPBOARD");
  a.targets = intern("TARGETS");
  a.incr = intern("INCR");
  // Convert asks owners to put their replies in this property on the hidden window.
  a.property = intern("QX_TRANSFER");
}

// With alive false the connection is unusable, so no request is sent, but all state is reset
// anyway.
void Transfer::Close(bool alive) {
  if (alive && m_hidden) XDestroyWindow(m_display, m_hidden);
  m_hidden = 0;
  m_display = nullptr;
  m_drag = Drag{};
  m_owned = false;
  m_clipboard = TransferData{};
  m_png.clear();
}

// Returns true when the event was meant for the transfer. The caller then does not pass it on.
bool Transfer::Handle(const XEvent& e) {
  if (!m_display) return false;
  switch (e.type) {
    case ClientMessage:
      return HandleDrag(e.xclient);
    case SelectionRequest:
      if (e.xselectionrequest.owner != m_hidden) return false;
      AnswerRequest(e.xselectionrequest);
      return true;
    case SelectionClear:
      if (e.xselectionclear.window != m_hidden) return false;
      // Only losing the CLIPBOARD drops the copy and the encoded PNG. Clears of other selections
      // are still consumed.
      if (e.xselectionclear.selection == a.clipboard) {
        m_owned = false;
        m_clipboard = TransferData{};
        m_png.clear();
      }
      return true;
    case SelectionNotify:
      if (e.xselection.requestor != m_hidden) return false;
      // Replies Convert waits for are taken out of the queue by its XCheckIfEvent. A non-drag
      // reply that still reaches this point arrived after Convert gave up, so its data is removed.
      if (e.xselection.selection == a.selection)
        DragData(e.xselection);
      else if (e.xselection.property)
        XDeleteProperty(m_display, m_hidden, e.xselection.property);  // a reply that came too late
      return true;
    default:
      return false;
  }
}

// The request size is in 4-byte units. For example, 65535 units gives 262140 bytes, less 1024 is
// 261116, capped by kMaxSelectionBytes. Returns 0 when the request size is 1024 bytes or less.
std::size_t Transfer::MaxReplyBytes() const {
  long units = XExtendedMaxRequestSize(m_display);
  if (units <= 0) units = XMaxRequestSize(m_display);
  const std::size_t bytes = std::size_t(units) * 4;
  return bytes > 1024 ? std::min(bytes - 1024, kMaxSelectionBytes) : 0;  // room for the request's header
}

// Reads and deletes the property in one request. Fails when the property is missing, when the
// owner started an INCR transfer, or when more data remains than the limit allows.
bool Transfer::ReadProperty(::Window window, Atom property, std::size_t limit, Atom* type, int* format,
                            std::string* bytes) {
  unsigned char* data = nullptr;
  unsigned long count = 0, after = 0;
  *type = 0;
  *format = 0;
  // The limit is rounded up to whole 4-byte units. For example, a limit of 1025 asks for 257
  // units.
  const long units = long(std::min<std::size_t>((limit + 3) / 4, 0x7FFFFFFF));
  const bool read = XGetWindowProperty(m_display, window, property, 0, units, True, AnyPropertyType, type, format,
                                       &count, &after, &data) == Success;
  bool ok = read && *type != 0 && *type != a.incr && after == 0;
  // The server deletes a property only when nothing is left after the read, so a truncated reply
  // is deleted here.
  if (read && after > 0) XDeleteProperty(m_display, window, property);  // left by the partial read
  if (ok) {
    // Xlib gives 16- and 32-bit items as short and long.
    const std::size_t unit = *format == 8 ? 1 : *format == 16 ? sizeof(short) : *format == 32 ? sizeof(long) : 0;
    const std::size_t width = *format == 8 ? 1 : *format == 16 ? 2 : 4;
    ok = unit != 0 && count <= limit / width;
    if (ok) bytes->assign(reinterpret_cast<const char*>(data), std::size_t(count) * unit);
  }
  if (data) XFree(data);
  return ok;
}

// The cached PNG belongs to the previous contents, so it is cleared. Ownership is read back
// because the server may not grant it.
void Transfer::ClipboardSet(const TransferData& data) {
  m_clipboard = data;
  m_clipboard.files.clear();  // the CLIPBOARD carries text and pictures
  m_png.clear();
  XSetSelectionOwner(m_display, a.clipboard, m_hidden, CurrentTime);
  m_owned = XGetSelectionOwner(m_display, a.clipboard) == m_hidden;
  XFlush(m_display);
}

// A SelectionNotify is always sent. A property of 0 is a refusal, given for another selection, for
// a clipboard no longer owned, for an unknown target, or for data too large for one request.
void Transfer::AnswerRequest(const XSelectionRequestEvent& r) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = m_display;
  reply.requestor = r.requestor;
  reply.selection = r.selection;
  reply.target = r.target;
  reply.time = r.time;
  reply.property = 0;
  const Atom property = r.property ? r.property : r.target;  // requesters of old ask without a property
  if (r.selection == a.clipboard && m_owned) {
    const std::size_t most = MaxReplyBytes();
    if (r.target == a.targets) {
      // TARGETS always lists itself. Text adds both text atoms, and a bitmap adds image/png.
      // Format-32 data is passed as longs, as Xlib expects.
      std::vector<long> targets{long(a.targets)};
      if (m_clipboard.text) {
        targets.push_back(long(a.utf8String));
        targets.push_back(long(a.textUtf8));
      }
      if (m_clipboard.bitmap) targets.push_back(long(a.png));
      XChangeProperty(m_display, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(targets.data()), int(targets.size()));
      reply.property = property;
    } else if ((r.target == a.utf8String || r.target == a.textUtf8) && m_clipboard.text &&
               m_clipboard.text->size() <= most) {
      XChangeProperty(m_display, r.requestor, property, r.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(m_clipboard.text->data()), int(m_clipboard.text->size()));
      reply.property = property;
    } else if (r.target == a.png && m_clipboard.bitmap) {
      // The image is encoded at most once for each contents and reused by later requests.
      if (m_png.empty()) m_png = PngOf(*m_clipboard.bitmap);
      // Larger than one request: refused, as the back end sends nothing incrementally.
      if (!m_png.empty() && m_png.size() <= most) {
        XChangeProperty(m_display, r.requestor, property, a.png, 8, PropModeReplace, m_png.data(), int(m_png.size()));
        reply.property = property;
      }
    }
  }
  XEvent e{};
  e.xselection = reply;
  XSendEvent(m_display, r.requestor, False, NoEventMask, &e);
  XFlush(m_display);
}

namespace {
struct Wanted {
  ::Window window;
  Atom selection, target;
};
// The predicate for XCheckIfEvent. It matches requestor, selection and target, so other events
// stay queued.
Bool IsReply(Display*, XEvent* e, XPointer arg) {
  const Wanted* w = reinterpret_cast<const Wanted*>(arg);
  return e->type == SelectionNotify && e->xselection.requestor == w->window && e->xselection.selection == w->selection &&
         e->xselection.target == w->target;
}
}  // namespace

// *answered tells an owner that replied at all, even with a refusal, apart from one that never
// replied. ClipboardGet stops asking after the latter.
bool Transfer::Convert(Atom target, std::size_t limit, int format, std::string* bytes, bool* answered) {
  *answered = false;
  // Any data left from an earlier reply is removed first, so it cannot be read as this one.
  XDeleteProperty(m_display, m_hidden, a.property);
  XConvertSelection(m_display, a.clipboard, target, a.property, m_hidden, CurrentTime);
  XFlush(m_display);
  Wanted wanted{m_hidden, a.clipboard, target};
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyWaitMs);
  XEvent e;
  // Other events stay queued for the next drain.
  while (!XCheckIfEvent(m_display, &e, IsReply, reinterpret_cast<XPointer>(&wanted))) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{ConnectionNumber(m_display), POLLIN, 0};
    poll(&p, 1, int(std::min<long long>(left.count(), 10)));
  }
  *answered = true;
  if (!e.xselection.property) return false;  // the owner refused
  Atom type = 0;
  int got = 0;
  // The format must be the one the caller expects: 32 for TARGETS, and 8 for text and PNG.
  return ReadProperty(m_hidden, e.xselection.property, limit, &type, &got, bytes) && got == format;
}

TransferData Transfer::ClipboardGet() {
  TransferData out;
  const ::Window owner = XGetSelectionOwner(m_display, a.clipboard);
  // While this client owns the clipboard, its own copy is returned with no round trip to the
  // server.
  if (owner == m_hidden && m_owned) return m_clipboard;
  if (!owner) return out;
  std::string bytes;
  bool answered = false;
  std::vector<Atom> offered;
  // If the owner replied but the TARGETS list could not be read, offered stays empty.
  if (Convert(a.targets, kMaxTargets * 4, 32, &bytes, &answered)) {
    const long* atoms = reinterpret_cast<const long*>(bytes.data());
    // ReadProperty keeps 32-bit items as longs, so the bytes are walked in steps of sizeof(long).
    for (std::size_t i = 0; i < bytes.size() / sizeof(long); ++i) offered.push_back(Atom(atoms[i]));
  }
  if (!answered) return out;  // an owner that does not answer is asked nothing more
  auto offers = [&](Atom t) { return std::find(offered.begin(), offered.end(), t) != offered.end(); };
  // Without a list of targets, text is still asked for.
  if ((offered.empty() || offers(a.utf8String)) && Convert(a.utf8String, kMaxSelectionBytes, 8, &bytes, &answered))
    out.text = bytes;
  else if (offers(a.textUtf8) && Convert(a.textUtf8, kMaxSelectionBytes, 8, &bytes, &answered))
    out.text = bytes;
  // The image is asked for only when the owner lists it. An undecodable reply leaves the bitmap
  // null.
  if (offers(a.png) && Convert(a.png, kMaxSelectionBytes, 8, &bytes, &answered)) out.bitmap = PixelsOfPng(bytes);
  return out;
}

}  // namespace plat::x11

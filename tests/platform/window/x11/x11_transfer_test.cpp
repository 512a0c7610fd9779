// Drags and the CLIPBOARD between the X11 back end and other X clients, under a real X server
// (Xvfb from ./dev test; skipped without DISPLAY): a test XDND source on a second connection drops
// file lists, text and bad input on a panel with a drop target; a peer owns and asks for the
// CLIPBOARD's text and pictures.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "platform/clipboard.h"
#include "platform/gdiplus.h"
#include "platform/window_x11.h"
#include "window_fixture.h"
// Xlib last: its macros (Status, None, Bool) would clash with the layer's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// What a peer hands out for one target: a type, a format and the bytes (longs for format 32).
struct Offer {
  Atom type = 0;
  int format = 8;
  std::string bytes;
};
using Offers = std::map<Atom, Offer>;

Atom AtomOf(Display* d, const char* name) { return XInternAtom(d, name, False); }

// Answers one selection request from `offers`, refusing other targets.
void Answer(Display* d, const XSelectionRequestEvent& r, const Offers& offers) {
  // Zero-initialised, so the reply's property stays None (a refusal) unless the target is found in
  // `offers` below.
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = r.requestor;
  reply.xselection.selection = r.selection;
  reply.xselection.target = r.target;
  reply.xselection.time = r.time;
  auto it = offers.find(r.target);
  if (it != offers.end()) {
    const Offer& o = it->second;
    // Xlib takes format-32 data as an array of longs and counts items, not bytes: with 8-byte
    // longs, Longs({1, 2, 3}) is 24 bytes and gives 3 items; format 8 counts bytes.
    const int unit = o.format == 8 ? 1 : int(sizeof(long));
    XChangeProperty(d, r.requestor, r.property, o.type, o.format, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(o.bytes.data()), int(o.bytes.size()) / unit);
    // Naming the property only on success is what tells the requestor that the conversion worked.
    reply.xselection.property = r.property;
  }
  // With no event mask, the event goes to the client that created the requestor window.
  XSendEvent(d, r.requestor, False, NoEventMask, &reply);
  XFlush(d);
}

// Lays the longs out as raw bytes, the form `Offer::bytes` needs for format 32 and that Answer
// divides back by sizeof(long).
std::string Longs(const std::vector<long>& v) { return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(long)); }

// Encodes row-major ARGB pixels as PNG with the encoder whose MIME type is image/png; the stride
// is width * 4 bytes. If no such encoder is found, the result is empty.
std::string PngBytes(const std::vector<std::uint32_t>& argb, int width, int height) {
  Gdiplus::Bitmap bitmap(width, height, width * 4, Gdiplus::PixelFormat32bppARGB,
                         reinterpret_cast<const Gdiplus::BYTE*>(argb.data()));
  Gdiplus::UINT count = 0, size = 0;
  Gdiplus::GetImageEncodersSize(&count, &size);
  std::vector<Gdiplus::ImageCodecInfo> codecs(count);
  Gdiplus::GetImageEncoders(count, size, codecs.data());
  std::vector<Gdiplus::BYTE> out;
  for (const auto& c : codecs)
    if (std::u16string(c.MimeType) == u"image/png") bitmap.SaveToMemory(out, &c.Clsid);
  return std::string(out.begin(), out.end());
}

// Decodes a PNG into row-major ARGB values, the same order PngBytes takes, so the two can be
// compared directly; an undecodable input gives an empty vector.
std::vector<std::uint32_t> PixelsOfPng(const std::string& png) {
  std::unique_ptr<Gdiplus::Bitmap> b(Gdiplus::Bitmap::FromMemory(png.data(), png.size()));
  std::vector<std::uint32_t> out;
  if (!b) return out;
  for (int y = 0; y < int(b->GetHeight()); ++y)
    for (int x = 0; x < int(b->GetWidth()); ++x) {
      Gdiplus::Color c;
      b->GetPixel(x, y, &c);
      out.push_back(c.GetValue());
    }
  return out;
}

// Records what the drop target is told: points in client coordinates, the data's kinds and files.
class RecordingTarget : public COleDropTarget {
 public:
  std::vector<std::string> log;
  std::vector<std::string> files;
  std::string text;
  std::vector<std::uint32_t> pixels;
  // Returned by both enter and over; the tests set DROPEFFECT_NONE to make the target refuse the
  // drag.
  DROPEFFECT answer = DROPEFFECT_COPY;
  static std::string At(CPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
  DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint p) override {
    log.push_back("enter " + At(p) + (data->IsDataAvailable(CF_HDROP) ? " files" : "") +
                  (data->IsDataAvailable(CF_TEXT) ? " text" : "") + (data->IsDataAvailable(CF_BITMAP) ? " bitmap" : ""));
    return answer;
  }
  DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint p) override {
    log.push_back("over " + At(p));
    return answer;
  }
  void OnDragLeave(CWnd*) override { log.push_back("leave"); }
  BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint p) override {
    log.push_back("drop " + At(p) + " effect " + std::to_string(effect));
    // A bitmap is read first; files and text are read after it, so a drop carrying several kinds
    // fills every field it has.
    STGMEDIUM medium;
    if (data->GetData(CF_BITMAP, &medium)) {
      if (auto b = plat::BitmapFromGdiBitmap(medium.hBitmap)) {
        pixels.clear();
        for (int y = 0; y < int(b->GetHeight()); ++y)
          for (int x = 0; x < int(b->GetWidth()); ++x) {
            Gdiplus::Color c;
            b->GetPixel(x, y, &c);
            pixels.push_back(c.GetValue());
          }
      }
      ReleaseStgMedium(&medium);
    }
    // Cleared on each drop, so `files` holds only the last drop's list.
    files.clear();
    if (HDROP drop = static_cast<HDROP>(data->GetGlobalData(CF_HDROP))) {
      // An index of 0xFFFFFFFF asks DragQueryFileA for the number of files rather than a name.
      const UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < n; ++i) {
        // The length query excludes the terminator, so one byte is added for it; the resize then
        // trims back to the copied length.
        std::string name(DragQueryFileA(drop, i, nullptr, 0) + 1, '\0');
        name.resize(DragQueryFileA(drop, i, name.data(), UINT(name.size())));
        files.push_back(name);
      }
      // The handle from GetGlobalData is the caller's copy and is freed here, as is the text
      // handle below.
      GlobalFree(drop);
    }
    if (HGLOBAL t = data->GetGlobalData(CF_TEXT)) {
      text = plat::GlobalText(t);
      GlobalFree(t);
    }
    return TRUE;
  }
};

class X11Transfer : public wintest::WindowTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (./dev test starts Xvfb)";
    // The server may be resetting after the last test's connections closed.
    for (int i = 0; i < 100 && !(peer = XOpenDisplay(nullptr)); ++i) usleep(20000);
    if (!peer) GTEST_SKIP() << "the X display cannot be opened";
    WindowTest::SetUp();
    root = DefaultRootWindow(peer);
    host = XCreateSimpleWindow(peer, root, 50, 40, 320, 240, 0, 0, 0);
    XMapWindow(peer, host);
    // An unmapped 1 x 1 window that plays the XDND source: it owns XdndSelection, goes in l[0] of
    // every message, and receives the back end's conversions and replies.
    source = XCreateSimpleWindow(peer, root, 0, 0, 1, 1, 0, 0, 0);
    XSync(peer, False);
    // The host window, made by the peer's connection, becomes a foreign parent HWND for the
    // layer's windows.
    foreign = plat::x11::AttachParent(host);
    ASSERT_TRUE(foreign);
    // Example: an XDND position of (70, 70) on the screen lands at client (10, 10) in the panel.
    panel = Make("panel", foreign, {10, 20, 110, 80}, WS_VISIBLE);  // on the screen at 60, 60
    ASSERT_TRUE(panel);
    ASSERT_TRUE(target.Register(CWnd::FromHandle(panel)));
    // XDND messages are sent to the panel's own X window, which must exist for the drag to reach
    // the target.
    view = ::Window(plat::x11::XWindowOf(panel));
    ASSERT_NE(view, 0u);
  }
  void TearDown() override {
    if (!peer) return;
    target.Revoke();
    WindowTest::TearDown();
    plat::x11::ResetForTests();
    XDestroyWindow(peer, source);
    XDestroyWindow(peer, host);
    XCloseDisplay(peer);
  }

  // Serves the peer's connection (selection requests from `offers`, XDND replies into `replies`),
  // drains the back end's and pumps the run loop until `done` holds (at most 3 s).
  bool Until(const std::function<bool()>& done) {
    for (int i = 0; i < 300; ++i) {
      XSync(peer, False);
      // Handles everything pending on the peer: selection requests are answered from `offers`,
      // client messages (XdndStatus, XdndFinished) are queued in `replies`, and selection notifies
      // are queued in `notified`.
      while (XPending(peer)) {
        XEvent e;
        XNextEvent(peer, &e);
        if (e.type == SelectionRequest) Answer(peer, e.xselectionrequest, offers);
        if (e.type == ClientMessage) replies.push_back(e.xclient);
        if (e.type == SelectionNotify) notified.push_back(e.xselection);
      }
      // The back end is drained after the peer has answered, so it sees the answers in the same
      // pass.
      plat::x11::Drain();
      Pump();
      if (done()) return true;
      usleep(5000);
    }
    return false;
  }
  void Settle() {
    // The predicate never holds, so all passes run; this gives anything that would arrive the full
    // time to do so.
    Until([] { return false; });
  }
  void Send(const char* message, long l1 = 0, long l2 = 0, long l3 = 0, long l4 = 0) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = view;
    e.xclient.message_type = AtomOf(peer, message);
    e.xclient.format = 32;
    // XDND puts the source window in l[0] of every message; l[1] to l[4] depend on the message.
    e.xclient.data.l[0] = long(source);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(peer, view, False, NoEventMask, &e);
    XFlush(peer);
  }
  // The source offers `type` with `bytes` and enters the view.
  void Enter(const char* type, const std::string& bytes) {
    // Nothing is answered until Until runs, so a test may replace `offers[t]` after Enter and the
    // back end sees only the replacement.
    const Atom t = AtomOf(peer, type);
    offers[t] = Offer{t, 8, bytes};
    // Owning XdndSelection makes the back end's conversion requests come to the peer's connection,
    // where Until answers them.
    XSetSelectionOwner(peer, AtomOf(peer, "XdndSelection"), source, CurrentTime);
    // l[1] carries XDND version 5 in its top byte with the bit for more than three types clear, so
    // the only type is the one given in l[2].
    Send("XdndEnter", 5L << 24, long(t));
  }
  // l[2] packs root x in the high 16 bits and y in the low ones: (70, 70) gives 0x00460046. l[4]
  // proposes the copy action.
  void Position(int x, int y) { Send("XdndPosition", 0, (long(x) << 16) | y, CurrentTime, long(AtomOf(peer, "XdndActionCopy"))); }
  // The next reply of `message` that came: {l[1], l[2] or l[4]} (accepted, action), or {-1, 0}.
  std::pair<long, long> Reply(const char* message) {
    // Waits until a reply of this type is queued, then takes the earliest one and erases it, so
    // consecutive calls consume replies in order.
    const Atom m = AtomOf(peer, message);
    if (!Until([&] {
          for (const auto& r : replies)
            if (r.message_type == m) return true;
          return false;
        }))
      return {-1, 0};
    for (auto it = replies.begin(); it != replies.end(); ++it)
      if (it->message_type == m) {
        EXPECT_EQ(::Window(it->data.l[0]), view);
        // Bit 0 of l[1] is the accept flag. XdndStatus carries its action in l[4] and XdndFinished
        // in l[2]. An accepted copy gives {1, Copy()}; a refusal gives {0, 0}.
        const std::pair<long, long> r{it->data.l[1] & 1, it->message_type == AtomOf(peer, "XdndStatus") ? it->data.l[4] : it->data.l[2]};
        replies.erase(it);
        return r;
      }
    return {-1, 0};
  }
  long Copy() { return long(AtomOf(peer, "XdndActionCopy")); }

  Display* peer = nullptr;
  ::Window root = 0, host = 0, source = 0, view = 0;
  HWND foreign = nullptr, panel = nullptr;
  RecordingTarget target;
  // Keyed by target atom; Enter overwrites an entry, and the tests may replace one directly.
  Offers offers;
  // Unread client messages, kept until Reply takes them.
  std::vector<XClientMessageEvent> replies;
  std::vector<XSelectionEvent> notified;
};

TEST_F(X11Transfer, AFileDropGivesTheDropTargetEnterOverAndDropWithTheEffectAnswered) {
  // The %20 escape and the localhost host are decoded to "/music/take 1.wav" and "/music/b.wav".
  Enter("text/uri-list", "file:///music/take%201.wav\r\nfile://localhost/music/b.wav\r\n");
  // The first position brings the enter and later ones an over: (70, 70) and (75, 72) give client
  // points 10,10 and 15,12. The effect 1 in the drop is DROPEFFECT_COPY.
  Position(70, 70);
  EXPECT_EQ(Reply("XdndStatus"), std::make_pair(1L, Copy()));
  Position(75, 72);
  EXPECT_EQ(Reply("XdndStatus"), std::make_pair(1L, Copy()));
  Send("XdndDrop", 0, CurrentTime);
  EXPECT_EQ(Reply("XdndFinished"), std::make_pair(1L, Copy()));
  EXPECT_EQ(target.log, (std::vector<std::string>{"enter 10,10 files", "over 15,12", "drop 15,12 effect 1"}));
  EXPECT_EQ(target.files, (std::vector<std::string>{"/music/take 1.wav", "/music/b.wav"}));

  // A target that takes nothing: refused in the status, a leave and no drop.
  target.log.clear();
  // When the target refuses, both the status and the finish are {0, 0}, and the target is told
  // leave instead of drop.
  target.answer = DROPEFFECT_NONE;
  Enter("text/uri-list", "file:///a.wav");
  Position(70, 70);
  EXPECT_EQ(Reply("XdndStatus"), std::make_pair(0L, 0L));
  Send("XdndDrop", 0, CurrentTime);
  EXPECT_EQ(Reply("XdndFinished"), std::make_pair(0L, 0L));
  EXPECT_EQ(target.log, (std::vector<std::string>{"enter 10,10 files", "leave"}));

  // Leaving ends the drag; text comes as text.
  target.log.clear();
  target.answer = DROPEFFECT_COPY;
  Enter("text/plain", "two words");
  Position(70, 70);
  EXPECT_EQ(Reply("XdndStatus").first, 1);
  // XdndLeave gets no reply, so Settle waits out the passes before the log is checked.
  Send("XdndLeave");
  Settle();
  EXPECT_EQ(target.log, (std::vector<std::string>{"enter 10,10 text", "leave"}));
  // A new drag after a leave is accepted again, and the dropped text reaches the target.
  Enter("text/plain", "two words");
  Position(71, 70);
  EXPECT_EQ(Reply("XdndStatus").first, 1);
  Send("XdndDrop", 0, CurrentTime);
  EXPECT_EQ(Reply("XdndFinished").first, 1);
  EXPECT_EQ(target.text, "two words");

  // A picture comes as a bitmap.
  target.log.clear();
  // A 2 x 2 picture in row-major order; the target must receive these exact values after the PNG
  // and bitmap conversions.
  const std::vector<std::uint32_t> argb{0xFF102030, 0xFFE03010, 0xFF2050C0, 0xFFFFFFFF};
  Enter("image/png", PngBytes(argb, 2, 2));
  Position(70, 70);
  EXPECT_EQ(Reply("XdndStatus").first, 1);
  Send("XdndDrop", 0, CurrentTime);
  EXPECT_EQ(Reply("XdndFinished").first, 1);
  // Only one position was sent, so the drop lands at the entry point 10,10.
  EXPECT_EQ(target.log, (std::vector<std::string>{"enter 10,10 bitmap", "drop 10,10 effect 1"}));
  EXPECT_EQ(target.pixels, argb);
}

TEST_F(X11Transfer, ForeignUriListsGiveWhatIsValidOrAreRefused) {
  std::string many;
  std::vector<std::string> manyFiles;
  // 3000 lines of 218 bytes plus the index digits make 664890 bytes; every one of the files must
  // still arrive.
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "/samples/" + std::string(200, 'x') + std::to_string(i);
    many += "file://" + name + "\r\n";
    manyFiles.push_back(name);
  }
  struct Case {
    std::string list;
    std::vector<std::string> files;  // empty: the drag is refused
  };
  // Each case pairs a list with the paths expected. In the third, the other host's entry is
  // dropped and y%2Fz%c3%a9 decodes to /y/z followed by the UTF-8 bytes c3 a9. The explicit length
  // 22 keeps the embedded NUL of the seventh.
  const Case cases[] = {
      {"# a comment\r\nhttp://example.org/a.wav\r\nfile:///ok.wav\r\n", {"/ok.wav"}},
      {"file:///bad%00name.wav\r\nfile:///good.wav", {"/good.wav"}},
      {"file://elsewhere.example/x.wav\nfile:///y%2Fz%c3%a9.wav\n", {"/y/z\xc3\xa9.wav"}},
      {"file:///a%2", {}},
      {"file:///a%zz.wav", {}},
      {"ftp://host/a.wav\r\nFILE:/no-slashes.wav", {}},
      {std::string("file:///nul\0inside.wav", 22), {}},
      {"", {}},
      {many, manyFiles},
  };
  for (const Case& c : cases) {
    // Only the first 60 characters are used, which keeps the trace short for the large list.
    SCOPED_TRACE(c.list.substr(0, 60));
    target.log.clear();
    target.files.clear();
    Enter("text/uri-list", c.list);
    Position(70, 70);
    const auto status = Reply("XdndStatus");
    Send("XdndDrop", 0, CurrentTime);
    const auto finished = Reply("XdndFinished");
    EXPECT_EQ(status.first, c.files.empty() ? 0 : 1);
    EXPECT_EQ(finished.first, c.files.empty() ? 0 : 1);
    EXPECT_EQ(target.files, c.files);
    // A refused drag must not reach the target at all: not even an enter is logged.
    if (c.files.empty()) {
      EXPECT_TRUE(target.log.empty());
    }
  }
}

TEST_F(X11Transfer, BadDragsAreRefusedWithoutReachingTheTarget) {
  // A drop without a position.
  Enter("text/uri-list", "file:///a.wav");
  // A drop that no position came before is finished with a refusal.
  Send("XdndDrop", 0, CurrentTime);
  EXPECT_EQ(Reply("XdndFinished"), std::make_pair(0L, 0L));

  // A reply sent incrementally (INCR), and one of a type that is not asked for.
  const Atom uris = AtomOf(peer, "text/uri-list");
  Enter("text/uri-list", "");
  // The conversion is answered with type INCR, format 32, in place of the data.
  offers[uris] = Offer{AtomOf(peer, "INCR"), 32, Longs({1 << 20})};
  Position(70, 70);
  EXPECT_EQ(Reply("XdndStatus"), std::make_pair(0L, 0L));
  Send("XdndLeave");
  Enter("text/uri-list", "");
  // The type matches the request, but the format is 32 and the data is three longs rather than
  // text.
  offers[uris] = Offer{uris, 32, Longs({1, 2, 3})};
  Position(70, 70);
  EXPECT_EQ(Reply("XdndStatus"), std::make_pair(0L, 0L));
  Send("XdndLeave");

  // Types the layer does not take, a source not in the drag, a picture that is no PNG.
  Send("XdndEnter", 5L << 24, long(AtomOf(peer, "application/x-unknown")));
  Position(70, 70);
  EXPECT_EQ(Reply("XdndStatus"), std::make_pair(0L, 0L));
  // Carries the PNG signature followed by bytes that are not a PNG.
  Enter("image/png", "\x89PNG\r\n\x1a\nnot really");
  Position(70, 70);
  EXPECT_EQ(Reply("XdndStatus"), std::make_pair(0L, 0L));
  Settle();
  EXPECT_TRUE(target.log.empty());
  // The back end's connection must have hit no X error during any of these exchanges.
  EXPECT_EQ(plat::x11::SwallowedErrorCount(), 0);
}

// A peer on its own connection and thread that owns the CLIPBOARD with `offers` (TARGETS added)
// until stopped.
class ClipboardOwner {
 public:
  // Runs on a separate connection so that the layer's clipboard reads go through the server to
  // this owner, which answers on its own thread.
  ClipboardOwner(std::function<Offers(Display*)> make) {
    d = XOpenDisplay(nullptr);
    w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    offers = make(d);
    std::vector<long> targets{long(AtomOf(d, "TARGETS"))};
    for (const auto& [t, o] : offers) targets.push_back(long(t));
    // TARGETS lists itself and every offered atom as format-32 atoms.
    offers.emplace(AtomOf(d, "TARGETS"), Offer{XA_ATOM, 32, Longs(targets)});
    XSetSelectionOwner(d, AtomOf(d, "CLIPBOARD"), w, CurrentTime);
    // The sync makes the ownership take effect before the constructor returns and the test reads
    // the clipboard.
    XSync(d, False);
    // Polls every 2 ms, answering each selection request until `stop` is set.
    thread = std::thread([this] {
      while (!stop) {
        while (XPending(d)) {
          XEvent e;
          XNextEvent(d, &e);
          if (e.type == SelectionRequest) Answer(d, e.xselectionrequest, offers);
        }
        usleep(2000);
      }
    });
  }
  ~ClipboardOwner() {
    // The thread is joined before the display is closed, because the thread keeps using `d` until
    // then.
    stop = true;
    thread.join();
    XDestroyWindow(d, w);
    XCloseDisplay(d);
  }

 private:
  Display* d = nullptr;
  ::Window w = 0;
  Offers offers;
  // Atomic because the test thread writes it while the worker thread reads it.
  std::atomic<bool> stop{false};
  std::thread thread;
};

TEST_F(X11Transfer, TextAndPicturesRoundTripThroughTheClipboard) {
  plat::ImagePixels picture;
  picture.width = 3;
  picture.height = 2;
  picture.argb = {0xFF102030, 0xFFFFFFFF, 0xFF000000, 0xFFE03010, 0xFF2050C0, 0xFF808080};
  // The stride of 12 bytes is 3 pixels of 4 bytes each.
  Gdiplus::Bitmap bitmap(3, 2, 12, Gdiplus::PixelFormat32bppARGB, reinterpret_cast<const Gdiplus::BYTE*>(picture.argb.data()));

  // The layer owns the CLIPBOARD: the peer asks for its targets, text and picture.
  ASSERT_TRUE(OpenClipboard(panel));
  ASSERT_TRUE(EmptyClipboard());
  SetClipboardData(CF_TEXT, plat::GlobalFromText("h\xc3\xa9llo"));
  SetClipboardData(CF_BITMAP, plat::CreateGdiBitmap(bitmap, 0xFFFFFFFF));
  ASSERT_TRUE(CloseClipboard());
  const Atom clipboard = AtomOf(peer, "CLIPBOARD"), into = AtomOf(peer, "PEER_INTO");
  // Asks the CLIPBOARD owner to convert into PEER_INTO on `source`. A refusal (property None) or a
  // timeout gives an empty string; format-32 data comes back as longs.
  auto ask = [&](const char* target, int* format = nullptr) {
    XConvertSelection(peer, clipboard, AtomOf(peer, target), into, source, CurrentTime);
    notified.clear();
    const bool came = Until([&] { return !notified.empty(); });
    std::string bytes;
    if (!came || !notified[0].property) return bytes;
    Atom type;
    int f = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length argument counts 32-bit units; True deletes the property once it is read, so the
    // next ask starts clean.
    XGetWindowProperty(peer, source, into, 0, 1 << 20, True, AnyPropertyType, &type, &f, &count, &after, &data);
    if (format) *format = f;
    bytes.assign(reinterpret_cast<char*>(data), count * (f == 32 ? sizeof(long) : 1));
    XFree(data);
    return bytes;
  };
  EXPECT_NE(XGetSelectionOwner(peer, clipboard), 0u);
  int format = 0;
  const std::string targets = ask("TARGETS", &format);
  EXPECT_EQ(format, 32);
  std::vector<Atom> offered;
  // The TARGETS bytes hold longs, so each atom is read as a long.
  for (size_t i = 0; i < targets.size() / sizeof(long); ++i) offered.push_back(Atom(reinterpret_cast<const long*>(targets.data())[i]));
  for (const char* t : {"UTF8_STRING", "image/png"})
    EXPECT_NE(std::find(offered.begin(), offered.end(), AtomOf(peer, t)), offered.end()) << t;
  const std::string text = ask("UTF8_STRING");
  EXPECT_EQ(text, "h\xc3\xa9llo");
  const std::string png = ask("image/png");
  EXPECT_EQ(PixelsOfPng(png), picture.argb);
  EXPECT_EQ(ask("application/x-unknown"), "");  // refused

  // The peer owns it with what it read: the layer reads the same back.
  {
    // The peer now owns the clipboard with the text and PNG it just read from the layer, so
    // reading them back must give the original values.
    ClipboardOwner owner([&](Display* d) {
      return Offers{{AtomOf(d, "UTF8_STRING"), Offer{AtomOf(d, "UTF8_STRING"), 8, text}},
                    {AtomOf(d, "image/png"), Offer{AtomOf(d, "image/png"), 8, png}}};
    });
    ASSERT_TRUE(OpenClipboard(panel));
    EXPECT_EQ(plat::GlobalText(static_cast<HGLOBAL>(GetClipboardData(CF_TEXT))), "h\xc3\xa9llo");
    auto got = plat::BitmapFromGdiBitmap(static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)));
    ASSERT_TRUE(got);
    // The dimensions are checked first so the pixel loop below stays within the 3 x 2 bitmap.
    ASSERT_EQ(std::vector<int>({int(got->GetWidth()), int(got->GetHeight())}), std::vector<int>({3, 2}));
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        Gdiplus::Color c;
        got->GetPixel(x, y, &c);
        pixels.push_back(c.GetValue());
      }
    EXPECT_EQ(pixels, picture.argb);
    CloseClipboard();
  }

  // A peer answering incrementally, or with a picture that is no PNG, gives nothing of it.
  {
    // An INCR answer for the text and GIF bytes under image/png: the layer must offer neither
    // CF_TEXT nor CF_BITMAP.
    ClipboardOwner owner([&](Display* d) {
      return Offers{{AtomOf(d, "UTF8_STRING"), Offer{AtomOf(d, "INCR"), 32, Longs({1 << 24})}},
                    {AtomOf(d, "image/png"), Offer{AtomOf(d, "image/png"), 8, "GIF89a"}}};
    });
    ASSERT_TRUE(OpenClipboard(panel));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
    CloseClipboard();
  }
  EXPECT_EQ(plat::x11::SwallowedErrorCount(), 0);
}

}  // namespace

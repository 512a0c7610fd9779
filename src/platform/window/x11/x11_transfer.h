// Private to the X11 back end: what other X clients hand the layer and take from it. Drags from
// other programs (XDND version 5) go to the layer's drop targets; the CLIPBOARD selection is owned
// and asked for through a hidden window of the back end's own. Include after the layer's headers:
// it brings Xlib and its macros.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/window_backend.h"
#include <X11/Xlib.h>

namespace plat::x11 {

// The most bytes one selection reply may carry; larger replies and incremental (INCR) ones are
// refused.
constexpr std::size_t kMaxSelectionBytes = std::size_t(32) << 20;

// The file names of a text/uri-list: file URIs of this machine, percent-decoded; comments, other
// schemes, other hosts, bad escapes and names holding a NUL (%00) are left out.
std::vector<std::string> FilesOfUriList(const std::string& list);

// The pixels of PNG bytes; null for anything else or what the decoder refuses (its size limits hold).
std::shared_ptr<const ImagePixels> PixelsOfPng(const std::string& bytes);

class Transfer {
 public:
  // With the back end's connection, opened; Close forgets everything (the connection may be dead).
  void Open(Display* display, ::Window root);
  void Close(bool alive);
  // A window of the layer that drags from other clients may enter.
  void MakeAware(::Window window);
  // Drag messages, selection requests and replies: true when the event was one of them.
  bool Handle(const XEvent& e);

  // The CLIPBOARD: owned with the data, or read from its owner (waits a bounded time).
  void ClipboardSet(const TransferData& data);
  TransferData ClipboardGet();

 private:
  struct Drag {
    ::Window source = 0;
    ::Window window = 0;  // ours, that the drag is over
    Atom type = 0;        // the type asked for, 0: nothing the layer takes
    bool requested = false, haveData = false, refused = false;
    bool positioned = false, entered = false;
    POINT at{};
    Atom action = 0;
    TransferData data;
  };

  bool HandleDrag(const XClientMessageEvent& e);
  void DragData(const XSelectionEvent& e);
  void Position();  // the layer hears of the latest position once the data is there
  void SendToSource(Atom message, long l1, long l2, long l4);
  void SendStatus(bool accept, DWORD effect);
  void SendFinished(bool accepted, DWORD effect);
  void EndDrag();
  Atom ActionOf(DWORD effect) const;
  DWORD EffectOf(Atom action) const;
  DWORD KeyState();

  void AnswerRequest(const XSelectionRequestEvent& r);
  // Asks the CLIPBOARD's owner for `target` and waits a bounded time; `answered`: a reply came.
  bool Convert(Atom target, std::size_t limit, int format, std::string* bytes, bool* answered);
  // Reads and deletes a property of the hidden window: false when absent, incremental or larger than `limit`.
  bool ReadProperty(::Window window, Atom property, std::size_t limit, Atom* type, int* format, std::string* bytes);
  std::size_t MaxReplyBytes() const;

  Display* m_display = nullptr;
  ::Window m_root = 0, m_hidden = 0;
  struct Atoms {
    Atom aware, enter, position, status, leave, drop, finished, selection, typeList;
    Atom copy, move, link;
    Atom uriList, textPlain, textUtf8, utf8String, png;
    Atom clipboard, targets, incr, property;
  } a{};
  Drag m_drag;
  bool m_owned = false;
  TransferData m_clipboard;
  std::vector<unsigned char> m_png;  // the owned picture as PNG, made on first request
};

}  // namespace plat::x11

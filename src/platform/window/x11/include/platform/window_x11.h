#pragma once
// The X11 back end of the window layer. A top-level window of the layer whose parent is an X11
// window of the host (attached with AttachParent) becomes an X child window of it, made with the
// parent's visual and colormap and announced with _XEMBED_INFO; every other window stays with the
// headless back end, which this one hands on to. Once a parent was attached the back end stays
// installed for the process.
//
// Threads: the back end has one X connection of its own. It is used only by the thread that pumps
// the UI run loop, under the UI lock: the entry points below take that lock. Drawing from other
// threads copies the presented pixels and posts the rectangle; the pumping thread puts them.
// Errors of this connection are recorded and swallowed (a host may destroy its window before the
// editor is removed); errors of other connections go to the handler installed before. A lost
// connection is marked dead and the back end stops using it; the process goes on.
#include <cstdint>
#include <vector>

#include "platform/win_types.h"

namespace plat::x11 {

// The host's X window `xid` as a foreign window of the layer: opens the connection and installs the
// back end on first use. Null when no display can be opened, `xid` is no window, or its visual is
// not 24- or 32-bit TrueColor (reported once as debug output). Pop-up menus of its windows are
// override-redirect windows; TrackPopupMenu runs a nested event loop with the pointer and the
// keyboard grabbed until an item is chosen or the menu is cancelled (Escape, a press outside).
HWND AttachParent(std::uintptr_t xid);
// The host's window is given back: the layer's windows in it are destroyed first.
void DetachParent(HWND host);

// The connection's file descriptor, -1 without a live connection. Any thread.
int ConnectionFd();
// Reads and handles every event queued on the connection (input, exposure, destruction); answers
// how many. Called by whoever pumps the UI run loop: the host's event handler, or a 10 ms timer on
// the run loop that the back end sets when it opens.
int Drain();
bool ConnectionAlive();
// Errors of the own connection swallowed so far.
int SwallowedErrorCount();
// Waits until the server has handled every request sent on the connection (tests, benchmarks).
void SyncConnection();

// Tests: the X window of a layer window's surface (0: none), and a reset that closes the
// connection, gives back the error handlers and puts the headless back end in force.
std::uintptr_t XWindowOf(HWND hwnd);
void ResetForTests();
// Tests: the rectangles (surface pixels) put into X windows since the last call, oldest first.
std::vector<RECT> TakePutRectsForTests();
// Tests, any thread: the X window of the first level of the pop-up menu shown now (0: none).
std::uintptr_t ShownMenuWindow();

}  // namespace plat::x11

// The X font cursor shown for each cursor id of the layer: the system's IDC_* cursors and the
// module's own 5000 to 5025, whose pictures are ours to choose; each is chosen by what the editor
// shows it for. Ids without a known use keep the arrow.
#include <X11/cursorfont.h>

#include "x11_internal.h"

namespace plat::x11 {
namespace {

struct CursorRow {
  int id;
  unsigned shape;
};

constexpr CursorRow kCursors[] = {
    // System cursors.
    {32512, XC_left_ptr},             // arrow
    {32513, XC_xterm},                // I-beam
    {32514, XC_watch},                // wait
    {32515, XC_crosshair},            // cross
    {32516, XC_sb_up_arrow},          // up arrow
    {32642, XC_bottom_right_corner},  // resize: top-left to bottom-right
    {32643, XC_bottom_left_corner},   // resize: top-right to bottom-left
    {32644, XC_sb_h_double_arrow},    // resize: left and right
    {32645, XC_sb_v_double_arrow},    // resize: up and down
    {32646, XC_fleur},                // move
    {32648, XC_X_cursor},             // not allowed
    {32649, XC_hand2},                // hand
    {32650, XC_watch},                // working in the background
    {32651, XC_question_arrow},       // help
    // Module cursors.
    {5000, XC_xterm},              // rename a label
    {5001, XC_tcross},             // bend-point gesture
    {5002, XC_fleur},              // near a bend point; over a panel item
    {5003, XC_hand2},              // over a link
    {5004, XC_X_cursor},           // move refused
    {5005, XC_fleur},              // panning
    {5006, XC_hand1},              // Alt held, ready to pan
    {5008, XC_plus},               // link drag that would connect
    {5009, XC_crosshair},          // link drag without a target, or over a connector
    {5010, XC_target},             // link drag over a connector that shows its ring
    {5012, XC_fleur},              // moving with the button held
    {5014, XC_hand2},              // over a component while editing
    {5017, XC_fleur},              // over the panel editor's label or grips
    {5018, XC_plus},               // a move that adds modules to the toolbox
    {5020, XC_hand2},              // properties button
    {5022, XC_sb_h_double_arrow},  // panel's left and right edges
    {5023, XC_sb_v_double_arrow},  // panel's top and bottom edges
    {5024, XC_exchange},           // Shift over a link with bend points: straighten
    {5025, XC_cross_reverse},      // link drag that inserts a component
};

}  // namespace

unsigned FontCursorOf(int id) {
  for (const CursorRow& r : kCursors)
    if (r.id == id) return r.shape;
  return XC_left_ptr;  // 5007, 5011, 5013, 5015, 5016, 5019, 5021 and anything unknown
}

}  // namespace plat::x11

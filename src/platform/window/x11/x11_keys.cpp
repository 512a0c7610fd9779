// X keysyms (level 0 of a key, as XLookupKeysym gives them) to the layer's virtual keys: letters,
// digits, function keys, editing and cursor keys, the keypad, modifiers and the US punctuation keys.
#include <X11/keysym.h>

#include "platform/win_types.h"
#include "x11_internal.h"

namespace plat::x11 {
namespace {

// One keysym and the virtual key it gives; kKeys is searched front to back, so the first row
// holding a keysym decides its key.
struct KeyRow {
  unsigned long keysym;
  int vk;
};

// The keysyms that the range checks in VirtualKeyOfKeysym leave over. Some virtual keys have
// several keysyms: XK_Sys_Req and XK_Print both give VK_SNAPSHOT, Meta and Alt give the same left
// or right menu key, the keypad's cursor keys give the main block's keys, and XK_KP_Begin gives
// VK_CLEAR.
constexpr KeyRow kKeys[] = {
    {XK_space, VK_SPACE},       {XK_apostrophe, VK_OEM_7}, {XK_comma, VK_OEM_COMMA},   {XK_minus, VK_OEM_MINUS},
    {XK_period, VK_OEM_PERIOD}, {XK_slash, VK_OEM_2},      {XK_semicolon, VK_OEM_1},   {XK_equal, VK_OEM_PLUS},
    {XK_bracketleft, VK_OEM_4}, {XK_backslash, VK_OEM_5},  {XK_bracketright, VK_OEM_6}, {XK_grave, VK_OEM_3},
    {XK_BackSpace, VK_BACK},    {XK_Tab, VK_TAB},          {XK_Clear, VK_CLEAR},       {XK_Return, VK_RETURN},
    {XK_Pause, VK_PAUSE},       {XK_Scroll_Lock, VK_SCROLL}, {XK_Sys_Req, VK_SNAPSHOT}, {XK_Escape, VK_ESCAPE},
    {XK_Home, VK_HOME},         {XK_Left, VK_LEFT},        {XK_Up, VK_UP},             {XK_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},         {XK_Prior, VK_PRIOR},      {XK_Next, VK_NEXT},         {XK_End, VK_END},
    {XK_Print, VK_SNAPSHOT},    {XK_Insert, VK_INSERT},    {XK_Menu, VK_APPS},         {XK_Cancel, VK_CANCEL},
    {XK_Num_Lock, VK_NUMLOCK},  {XK_KP_Enter, VK_RETURN},  {XK_KP_Home, VK_HOME},      {XK_KP_Left, VK_LEFT},
    {XK_KP_Up, VK_UP},          {XK_KP_Right, VK_RIGHT},   {XK_KP_Down, VK_DOWN},      {XK_KP_Prior, VK_PRIOR},
    {XK_KP_Next, VK_NEXT},      {XK_KP_End, VK_END},       {XK_KP_Begin, VK_CLEAR},    {XK_KP_Insert, VK_INSERT},
    {XK_KP_Delete, VK_DELETE},  {XK_KP_Multiply, VK_MULTIPLY}, {XK_KP_Add, VK_ADD},    {XK_KP_Separator, VK_SEPARATOR},
    {XK_KP_Subtract, VK_SUBTRACT}, {XK_KP_Decimal, VK_DECIMAL}, {XK_KP_Divide, VK_DIVIDE},
    {XK_Shift_L, VK_LSHIFT},    {XK_Shift_R, VK_RSHIFT},   {XK_Control_L, VK_LCONTROL}, {XK_Control_R, VK_RCONTROL},
    {XK_Caps_Lock, VK_CAPITAL}, {XK_Meta_L, VK_LMENU},     {XK_Meta_R, VK_RMENU},      {XK_Alt_L, VK_LMENU},
    {XK_Alt_R, VK_RMENU},       {XK_Super_L, VK_LWIN},     {XK_Super_R, VK_RWIN},      {XK_Delete, VK_DELETE},
};

}  // namespace

int VirtualKeyOfKeysym(unsigned long keysym) {
  // Lower-case letter keysyms give the upper-case letter's code: XK_c is two past XK_a, so it
  // gives 'A' + 2, that is 'C'.
  if (keysym >= XK_a && keysym <= XK_z) return int('A' + (keysym - XK_a));
  // Upper-case letters and digits are returned unchanged, which yields the same codes as the
  // lower-case branch above.
  if (keysym >= XK_A && keysym <= XK_Z) return int(keysym);
  if (keysym >= XK_0 && keysym <= XK_9) return int(keysym);
  // Function keys are counted from VK_F1: XK_F3 gives VK_F1 + 2.
  if (keysym >= XK_F1 && keysym <= XK_F24) return VK_F1 + int(keysym - XK_F1);
  // Keypad digits are counted from VK_NUMPAD0: XK_KP_7 gives VK_NUMPAD0 + 7.
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return VK_NUMPAD0 + int(keysym - XK_KP_0);
  for (const KeyRow& r : kKeys)
    if (r.keysym == keysym) return r.vk;
  // A keysym in no range and no row of kKeys has no virtual key.
  return 0;
}

}  // namespace plat::x11

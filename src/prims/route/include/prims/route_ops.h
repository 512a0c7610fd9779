#pragma once
// The operations that the selector and the multiplexer route unchanged, as lists for one
// expansion each: X(RET, NAME, component parameters, connector arguments, neutral answer). The
// component parameters name the stamp `stamp` and the connector index `index`.
#include <string>

#include "model/values.h"

// Pulls that the routed connector answers: values, bus members and the view requests.
#define QX_ROUTE_PULLS(X)                                                                                         \
  X(bool, R2L_GetBoolean, (int32_t stamp, int16_t index), (stamp), false)                                         \
  X(int32_t, R2L_GetInt, (int32_t stamp, int16_t index), (stamp), 0)                                              \
  X(float, R2L_GetFloat, (int32_t stamp, int16_t index), (stamp), 0.0f)                                           \
  X(void, R2L_GetString, (std::string & out, int32_t stamp, int16_t index), (out, stamp), out.clear())           \
  X(CRectF*, R2L_GetArea, (int32_t stamp, int16_t index), (stamp), nullptr)                                       \
  X(Gdiplus::StringFormat*, R2L_GetStringFormat, (int32_t stamp, int16_t index), (stamp), nullptr)                \
  X(CPointArray*, R2L_GetPointArray, (int32_t stamp, int16_t index), (stamp), nullptr)                            \
  X(uint32_t*, R2L_GetColor, (int32_t stamp, int16_t index), (stamp), nullptr)                                    \
  X(Gdiplus::Pen*, R2L_GetPen, (int32_t stamp, float widthFactor, int16_t index), (stamp, widthFactor), nullptr)  \
  X(Gdiplus::Font*, R2L_GetFont, (int32_t stamp, float sizeFactor, int16_t index), (stamp, sizeFactor), nullptr)  \
  X(Gdiplus::Bitmap*, R2L_GetBitmap, (int32_t stamp, int16_t index), (stamp), nullptr)                            \
  X(MemoryBlock*, R2L_GetMem, (int32_t stamp, int16_t index), (stamp), nullptr)                                   \
  X(CIntArray*, R2L_GetIntArray, (int32_t stamp, int16_t index), (stamp), nullptr)                                \
  X(CFloatArray*, R2L_GetFloatArray, (int32_t stamp, int16_t index), (stamp), nullptr)                            \
  X(CStringArray*, R2L_GetStringArray, (int32_t stamp, int16_t index), (stamp), nullptr)                          \
  X(CBitmapArray*, R2L_GetBitmapArray, (int32_t stamp, int16_t index), (stamp), nullptr)                          \
  X(CMemArray*, R2L_GetMemArray, (int32_t stamp, int16_t index), (stamp), nullptr)                                \
  X(float*, R2L_GetColourMatrix, (int32_t stamp, int16_t index), (stamp), nullptr)                                \
  X(float, R2L_BusGetFloat, (const std::string& name, int32_t stamp, int16_t index), (name, stamp), 0.0f)         \
  X(int32_t, R2L_BusGetInt, (const std::string& name, int32_t stamp, int16_t index), (name, stamp), 0)            \
  X(void, R2L_BusGetString, (std::string & out, const std::string& name, int32_t stamp, int16_t index),           \
    (out, name, stamp), out.clear())                                                                              \
  X(CRectF*, R2L_BusGetArea, (const std::string& name, int32_t stamp, int16_t index), (name, stamp), nullptr)     \
  X(uint32_t*, R2L_BusGetColor, (const std::string& name, int32_t stamp, int16_t index), (name, stamp), nullptr)  \
  X(Gdiplus::Pen*, R2L_BusGetPen, (const std::string& name, int32_t stamp, float widthFactor, int16_t index),     \
    (name, stamp, widthFactor), nullptr)                                                                          \
  X(CIntArray*, R2L_BusGetIntArray, (const std::string& name, int32_t stamp, int16_t index), (name, stamp),       \
    nullptr)                                                                                                      \
  X(CFloatArray*, R2L_BusGetFloatArray, (const std::string& name, int32_t stamp, int16_t index), (name, stamp),   \
    nullptr)                                                                                                      \
  X(CStringArray*, R2L_BusGetStringArray, (const std::string& name, int32_t stamp, int16_t index),                \
    (name, stamp), nullptr)                                                                                       \
  X(float*, R2L_BusGetColourMatrix, (const std::string& name, int32_t stamp, int16_t index), (name, stamp),       \
    nullptr)                                                                                                      \
  X(void, R2L_BusSetInOutType, (const std::string& name, int32_t stamp, int32_t type, int16_t index),             \
    (name, stamp, type), void())                                                                                  \
  X(CRectF*, R2L_GetViewArea, (int32_t stamp, int16_t index), (stamp), nullptr)                                   \
  X(CInstModuleGui*, R2L_GetModuleGui, (int32_t stamp, int16_t index), (stamp), nullptr)                          \
  X(CSchematicControlArea*, R2L_GetWndArea, (int32_t stamp, const CRectF& area, float factor, int16_t index),     \
    (stamp, area, factor), nullptr)                                                                               \
  X(void, R2L_Invalidate, (int32_t stamp, int16_t index), (stamp), void())                                        \
  X(void, R2L_InvalidateArea, (int32_t stamp, const CRectF& area, int16_t index), (stamp, area), void())          \
  X(void, R2L_CaptureMouse, (int32_t stamp, CLink*, int16_t index), (stamp), void())

// Pushes that the routed connector passes on.
#define QX_ROUTE_PUSHES(X)                                                                                        \
  X(void, L2R_BusTriggerId, (const std::string& name, int32_t stamp, int16_t index), (name, stamp), void())       \
  X(void, L2R_Midi, (int32_t stamp, const MidiMessage& message, int16_t index), (stamp, message), void())         \
  X(void, L2R_Mouse, (int32_t stamp, CMouseEvent & event, int16_t index), (stamp, event), void())                 \
  X(void, L2R_Draw,                                                                                               \
    (int32_t stamp, Gdiplus::Graphics * g, float x, float y, float scale, int16_t index, const CRectF* clip),     \
    (stamp, g, x, y, scale, clip), void())                                                                        \
  X(void, L2R_GetGuiItems, (int32_t stamp, CGuiItemList & items, int16_t index), (stamp, items), void())          \
  X(CMousePositionInfo*, L2R_GetMousePositionInfo, (int32_t stamp, const CPointF& point, int16_t index),          \
    (stamp, point), nullptr)                                                                                      \
  X(void, L2R_VoiceNew,                                                                                           \
    (int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, CInst * owner, int16_t index),  \
    (stamp, voice, note, velocity, value, owner), void())                                                         \
  X(void, L2R_VoiceAttack, (int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t index), \
    (stamp, voice, note, velocity, value), void())                                                                \
  X(void, L2R_VoiceUpdate, (int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t index), \
    (stamp, voice, note, velocity, value), void())                                                                \
  X(void, L2R_VoiceRelease,                                                                                       \
    (int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t index),                 \
    (stamp, voice, note, velocity, value), void())

// Declarations of both lists in a class.
#define QX_ROUTE_DECLARE(RET, NAME, PARAMS, ARGS, NEUTRAL) RET NAME PARAMS override;

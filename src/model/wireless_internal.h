#pragma once
// What the wireless component files share: the connector types and type ids they test and the
// slot sizes of a receiver's stream code.
#include <cstdint>

#include "symbols/connector_types.h"

namespace wireless {

inline constexpr int kView = static_cast<int>(ConnectorType::View);
inline constexpr int kTrigger = static_cast<int>(ConnectorType::Trigger);
inline constexpr int kPreset = static_cast<int>(ConnectorType::Preset);
inline constexpr int kTemplate = static_cast<int>(ConnectorType::Template);
inline constexpr int kStream = static_cast<int>(ConnectorType::Stream);
inline constexpr int kStreamBoolean = static_cast<int>(ConnectorType::StreamBoolean);
inline constexpr int kStreamDouble = static_cast<int>(ConnectorType::StreamDouble);

// Older ids that carry no payload and fix the connector type.
inline constexpr int kSenderViewId = 187;
inline constexpr int kSenderPresetId = 202;
inline constexpr int kReceiverViewId = 188;
inline constexpr int kReceiverPresetId = 203;
// Front panels whose linked wireless component takes the label "Properties".
inline constexpr int kModuleGuiId = 1192;
inline constexpr int kPanelId = 400;

// The own slots of a receiver with several senders.
inline constexpr int32_t kBusSlotBytes = 32;
inline constexpr int32_t kFloatSlotBytes = 16;
inline constexpr int32_t kDoubleSlotBytes = 32;

inline bool InCategory(int type, ConnectorTypeCategory category) {
  return type >= 0 && IsTypeInCategory(static_cast<uint32_t>(type), category);
}

}  // namespace wireless

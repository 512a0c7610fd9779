// The key components: key-down and key-up on the engine's key lists, and the key-state test.
#include <cctype>

#include "engine/synth.h"
#include "gui/interact_components.h"
#include "model/connector.h"
#include "platform/window.h"

// ---- key down and up ----

CInstKeyComponent::CInstKeyComponent(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {
  // Construction joins no key list; that waits for UpdateRegistration on a re-link or a trigger.
  RegisterInSynthList();
}

CInstKeyComponent::~CInstKeyComponent() {
  // Without an engine there is no list to leave; otherwise the component leaves the one list its
  // type id selects.
  if (CSynth* s = GetSynth()) {
    if (IsKeyUp()) {
      s->RemoveKeyUpComponent(this);
    } else {
      s->RemoveKeyDownComponent(this);
    }
  }
}

void CInstKeyComponent::UpdateRegistration() {
  CSynth* s = GetSynth();
  if (!s) return;
  // A component with no inputs counts as disabled; input 0 is read with a fresh stamp on each
  // call.
  m_enabled = !m_inputs.empty() && m_inputs[0]->R2L_GetBoolean(NewEventStamp());
  // Each call adds or removes according to the current value, so a trigger while still enabled
  // calls the add again.
  if (m_enabled) {
    if (IsKeyUp()) {
      s->AddKeyUpComponent(this);
    } else {
      s->AddKeyDownComponent(this);
    }
  } else if (IsKeyUp()) {
    s->RemoveKeyUpComponent(this);
  } else {
    s->RemoveKeyDownComponent(this);
  }
}

void CInstKeyComponent::OnAppKey(int virtualKey, int repeat, int flags) {
  // The values are kept before the engine check, so R2L_GetInt reports the last key even when
  // nothing is sent.
  m_key = virtualKey;
  m_repeat = repeat;
  m_flags = flags;
  if (!GetSynth()) return;
  const int32_t stamp = NewEventStamp();
  // At most three outputs are sent, and they all share one stamp.
  for (size_t i = 0; i < 3 && i < m_outputs.size(); ++i) m_outputs[i]->L2R_TriggerId(stamp);
}

int32_t CInstKeyComponent::R2L_GetInt(int32_t, int16_t index) {
  // Any index other than 0, 1 and 2 gives 0.
  return index == 0 ? m_key : index == 1 ? m_repeat : index == 2 ? m_flags : 0;
}

// ---- key state ----

namespace {

constexpr int kVkShift = 16;
constexpr int kVkControl = 17;
constexpr int kVkAlt = 18;
constexpr int kLargestVirtualKey = 254;

// GetKeyState sets the high bit while the key is down.
bool IsDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// The leading decimal number (after white space and a sign), held to +-(kLargest + 1) so that a
// long run of digits cannot overflow; 0 when the text does not start with a number.
int LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int n = 0;
  // The clamp keeps n at most 255: "99999" gives 9, then 99, then 255 at each later digit, which
  // the caller rejects as above 254.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = std::min(n * 10 + (text[i] - '0'), kLargestVirtualKey + 1);
  return negative ? -n : n;
}

}  // namespace

bool IsNamedKeyPressed(const std::string& name) {
  const int n = LeadingNumber(name);
  // A nonzero leading number decides alone: "65abc" tests key 65, while "-5" and "300" give false.
  // "0" or a name gives 0 and falls through to the name tests.
  if (n != 0) return n > 0 && n <= kLargestVirtualKey && IsDown(n);
  if (name.empty()) return false;
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Bytes above 127 stay as they are.
  for (size_t i = 0; i < name.size(); ++i)
    if (static_cast<unsigned char>(name[i]) > 127) upper[i] = name[i];
  // The tests are substring searches in this order, so "ctrl+x" tests only Control and
  // "shift+ctrl" tests Control too.
  if (upper.find("CTRL") != std::string::npos || upper.find("CONTROL") != std::string::npos) return IsDown(kVkControl);
  if (upper.find("SHIFT") != std::string::npos) return IsDown(kVkShift);
  if (upper.find("ALT") != std::string::npos) return IsDown(kVkAlt);
  // Only the first character counts. VkKeyScanA puts the shift state in the high byte, and
  // uppercase letters carry the Shift bit, 256: "a" becomes "A", 0x141, and 321 - 256 gives key
  // 65. A result not above 0 gives false.
  const int vk = static_cast<int>(VkKeyScanA(upper[0])) - 256;
  return vk > 0 && IsDown(vk);
}

void CInstIsKeyPressed::L2R_TriggerId(int32_t stamp, int16_t) {
  // The trigger passes on with the same stamp, so whatever listens can pull the new state.
  if (!m_outputs.empty()) m_outputs[0]->L2R_TriggerId(stamp);
}

bool CInstIsKeyPressed::R2L_GetBoolean(int32_t stamp, int16_t) {
  std::string name;
  // Without input 0 the name stays empty and the test gives false.
  if (!m_inputs.empty()) m_inputs[0]->R2L_GetString(name, stamp);
  return IsNamedKeyPressed(name);
}

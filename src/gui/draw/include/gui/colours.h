#pragma once
// The colour components: the colour dialog (171) and the converters between a colour and numbers
// (223, 64), and between a colour and hue, saturation and value (1002, 1003). Colours are ARGB
// (alpha in bits 24 to 31); the chooser works with COLORREF values (red in bits 0 to 7, no alpha).
// UI thread.
#include <cstdint>
#include <functional>
#include <string>

#include "model/inst.h"
#include "model/state_data.h"

namespace draw {

// Hue 0..360, saturation and value 0..255, rounded.
struct Hsv {
  int hue = 0;
  int saturation = 0;
  int value = 0;
};
Hsv ColourToHsv(uint32_t argb);
// Opaque; only the low 8 bits of each channel count (inputs are not clamped).
uint32_t HsvToColour(int hue, int saturation, int value);

inline uint32_t ArgbToColorref(uint32_t argb) {
  return ((argb >> 16) & 0xFFu) | (argb & 0xFF00u) | ((argb & 0xFFu) << 16);
}
inline uint32_t ColorrefToArgb(uint32_t ref) {
  return 0xFF000000u | ((ref & 0xFFu) << 16) | (ref & 0xFF00u) | ((ref >> 16) & 0xFFu);
}

// The system colour chooser: given the initial COLORREF, true with the chosen one in `chosen` for
// OK, false for Cancel. Process-wide; without a chooser every dialog is cancelled. The window
// layer installs its chooser; headless tests install a script. UI thread.
using ColourChooser = std::function<bool(uint32_t initial, uint32_t& chosen)>;
void SetColourChooser(ColourChooser chooser);
bool ChooseColour(uint32_t initial, uint32_t& chosen);
// Installs the window layer's chooser (plat::ChooseColour, owned by the active window or else the
// window under the pointer, the custom colours kept for the process); the component registrar calls it at start-up.
void InstallWindowColourChooser();

}  // namespace draw

// The state record of the colour dialog: one COLORREF.
class CColorDialogStateData final : public CStateData {
 public:
  explicit CColorDialogStateData(uint32_t colour) : m_colour(colour) {}
  CStateData* Clone() const override { return new CColorDialogStateData(*this); }
  uint32_t m_colour;
};

class CInstColourDialog final : public CInst {
 public:
  using CInst::CInst;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  uint32_t* R2L_GetColor(int32_t stamp, int16_t index) override;
  void SetData(const CStateData* data) override;
  CStateData* GetData() override;
  bool TriggerInputOnLink(int32_t) override { return false; }
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;

  uint32_t GetChosen() const { return m_chosen; }

 private:
  uint32_t m_chosen = 0;  // COLORREF, black until loaded or chosen
  uint32_t m_outColour = 0xFF000000u;
};

class CInstColourToInt final : public CInst {
 public:
  using CInst::CInst;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
};

class CInstIntToColour final : public CInst {
 public:
  using CInst::CInst;
  uint32_t* R2L_GetColor(int32_t stamp, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;

 private:
  uint32_t m_colour = 0xFF000000u;
};

class CInstColourToHSV final : public CInst {
 public:
  using CInst::CInst;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
};

class CInstHSVToColour final : public CInst {
 public:
  using CInst::CInst;
  uint32_t* R2L_GetColor(int32_t stamp, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;

 private:
  uint32_t m_colour = 0xFF000000u;
};

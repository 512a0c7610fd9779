#pragma once
// The colour matrix (373), built from a text of 25 numbers, and the matrix entry setter (374). A
// matrix is 25 floats, row-major 5 x 5 (rows: source red, green, blue, alpha, 1; columns: the
// result's red, green, blue, alpha and an ignored fifth); each pull hands out a copy that the
// receiver may change. Parses run on the triggering thread, each with its own value table.
#include <array>
#include <cstdint>
#include <string>

#include "model/inst.h"

namespace draw {

using ColourMatrixValues = std::array<float, 25>;
inline constexpr ColourMatrixValues kIdentityMatrix = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0,
                                                       0, 0, 0, 1, 0, 0, 0, 0, 0, 1};

}  // namespace draw

class CInstColourMatrix final : public CInst {
 public:
  CInstColourMatrix(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void ReLinkStreamInputs() override;
  float* R2L_GetColourMatrix(int32_t stamp, int16_t index) override;
  bool R2L_GetBoolean(int32_t stamp, int16_t index) override;

  // 25 numbers separated by commas (a trailing comma allowed), white space between them. The
  // values read go into the matrix, the entries a rejected text did not reach are the identity's;
  // then output 1 is sent. True when the whole text was accepted.
  bool Parse(const std::string& text);
  // The same reading without a component: accepted or not, and the 25 values.
  static bool ParseText(const std::string& text, draw::ColourMatrixValues& values);

  const draw::ColourMatrixValues& GetMatrix() const { return m_matrix; }
  bool IsParsedOk() const { return m_parsedOk; }

 private:
  void PullAndParse(int32_t stamp);
  draw::ColourMatrixValues m_matrix = draw::kIdentityMatrix;
  draw::ColourMatrixValues m_pullCopy = draw::kIdentityMatrix;
  bool m_parsedOk = false;
};

class CInstColourMatrixSet final : public CInst {
 public:
  using CInst::CInst;
  float* R2L_GetColourMatrix(int32_t stamp, int16_t index) override;
};

#pragma once
// The second-order low-pass: the coefficient block (41, double 1158) turns a cutoff (a fraction of
// half the sample rate) and a Q into a0, a1, a2, b1, b2 on every 4th sample index and holds them
// between; the filter (40, double 1157) runs a direct-form-II section on a signal with those five
// coefficient streams. Each lane filters on its own.
//
// Kept as the stored schematics expect: Q = 0 makes the coefficients not numbers, and a filter fed
// them carries not-a-number values until its state is reset (a data pass or a voice start). The
// float filter flushes a decaying state far below 1e-18 to 0; the double filter has no such guard
// and its state may become denormal.
#include "dsp/gen_base.h"

#define QX_BIQUAD_CLASS(NAME)                                           \
  class NAME final : public CInstStreamGenBase {                     \
   public:                                                              \
    NAME(int typeId, CSynth* engine, CInstCustom* parent, int x, int y) \
        : CInstStreamGenBase(#NAME, typeId, engine, parent, x, y) {}    \
  };
QX_BIQUAD_CLASS(CInstStreamBiquadCoefs)
QX_BIQUAD_CLASS(CInstStreamBiquadCoefsDouble)
QX_BIQUAD_CLASS(CInstStreamBiquad)
QX_BIQUAD_CLASS(CInstStreamBiquadDouble)
#undef QX_BIQUAD_CLASS

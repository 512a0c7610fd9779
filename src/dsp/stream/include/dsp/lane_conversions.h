#pragma once
// The lane and precision conversions: four mono streams packed into the lanes of one packed
// stream and back (single and double), and a stream widened to or narrowed from double. Each is
// a fixed template run lane by lane on the x87 unit; the key is the class name.
#include "dsp/stream_base.h"

// The template text of a conversion class, null for a name that is none.
const char* FindLaneConversionTemplate(const char* className);

class CInstStreamLaneConversion : public CInstStreamBase {
 protected:
  CInstStreamLaneConversion(const char* className, int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
};

#define QX_CONVERSION_CLASS(NAME)                                          \
  class NAME final : public CInstStreamLaneConversion {                    \
   public:                                                                 \
    NAME(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)    \
        : CInstStreamLaneConversion(#NAME, typeId, engine, parent, x, y) {} \
  };
QX_CONVERSION_CLASS(CInstStreamPack)
QX_CONVERSION_CLASS(CInstStreamPackDouble)
QX_CONVERSION_CLASS(CInstStreamUnpack)
QX_CONVERSION_CLASS(CInstStreamUnpackDouble)
QX_CONVERSION_CLASS(CInstStreamToDouble)
QX_CONVERSION_CLASS(CInstStreamDoubleToStream)
#undef QX_CONVERSION_CLASS

#pragma once
// The lane-wise maths, comparison, selection, rounding and phase-function stream components,
// single and double precision. Each is its template: the constructor picks a key and a text by
// the type id (a retired id compiles the text of its current id and the component bears the
// current id), the base assembles the text once per key and every component runs a clone.
#include <string>
#include <vector>

#include "dsp/stream_base.h"

// The cache key and the template text of a class for a type id (as asked for, retired ids too);
// an empty key when the class does not make the id.
struct LaneTemplate {
  std::string key;
  std::string text;
};
LaneTemplate FindLaneTemplate(const std::string& className, int typeId);
// Every class name and the type ids it makes (current ids only), for tests and tools.
struct LaneClassIds {
  const char* className;
  std::vector<int> ids;
};
const std::vector<LaneClassIds>& LaneMathsClasses();

class CInstStreamLaneFunction : public CInstStreamBase {
 protected:
  CInstStreamLaneFunction(const char* className, int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
};

#define QX_LANE_CLASS(NAME)                                                    \
  class NAME final : public CInstStreamLaneFunction {                          \
   public:                                                                     \
    NAME(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)        \
        : CInstStreamLaneFunction(#NAME, typeId, engine, parent, x, y) {}      \
  };
QX_LANE_CLASS(CInstStreamMath)
QX_LANE_CLASS(CInstStreamMathDouble)
QX_LANE_CLASS(CInstStreamCompare)
QX_LANE_CLASS(CInstStreamCompareDouble)
QX_LANE_CLASS(CInstStreamSelect)
QX_LANE_CLASS(CInstStreamSelectDouble)
QX_LANE_CLASS(CInstStreamRound)
QX_LANE_CLASS(CInstStreamRoundDouble)
QX_LANE_CLASS(CInstStreamSin1)
QX_LANE_CLASS(CInstStreamSin1Double)
QX_LANE_CLASS(CInstStreamCos1)
QX_LANE_CLASS(CInstStreamCos1Double)
QX_LANE_CLASS(CInstStreamTan1)
QX_LANE_CLASS(CInstStreamTan1Double)
#undef QX_LANE_CLASS

// The templates of the lane and precision conversions.
#include "dsp/lane_conversions.h"

#include <cstring>

namespace {

// Pairs a class name with its template text; both are string literals, so the table holds only
// pointers and needs no construction at run time.
struct ConversionTemplate {
  const char* className;
  const char* text;
};

constexpr ConversionTemplate kTemplates[] = {
    {"CInstStreamPack", "fld in0[0];fstp out0[0];fld in1[0];fstp out0[1];fld in2[0];fstp out0[2];fld in3[0];fstp out0[3];"},
    {"CInstStreamPackDouble",
     "streamdoublein in0;streamdoublein in1;streamdoublein in2;streamdoublein in3;streamdoubleout out0;dfld in0[0];"
     "dfstp out0[0];dfld in1[0];dfstp out0[1];dfld in2[0];dfstp out0[2];dfld in3[0];dfstp out0[3];"},
    {"CInstStreamUnpack", "fld in0[0];fstp out0[0];fld in0[1];fstp out1[0];fld in0[2];fstp out2[0];fld in0[3];fstp out3[0];"},
    {"CInstStreamUnpackDouble",
     "streamdoublein in0;streamdoubleout out0;streamdoubleout out1;streamdoubleout out2;streamdoubleout out3;"
     "dfld in0[0];dfstp out0[0];dfld in0[1];dfstp out1[0];dfld in0[2];dfstp out2[0];dfld in0[3];dfstp out3[0];"},
    {"CInstStreamToDouble",
     "streamin in0;streamdoubleout out0;fld in0[0];dfstp out0[0];fld in0[1];dfstp out0[1];fld in0[2];dfstp out0[2];"
     "fld in0[3];dfstp out0[3];"},
    {"CInstStreamDoubleToStream",
     "streamdoublein in0;streamout out0;dfld in0[0];fstp out0[0];dfld in0[1];fstp out0[1];dfld in0[2];fstp out0[2];"
     "dfld in0[3];fstp out0[3];"},
};

}  // namespace

// A linear search comparing the names' text with strcmp; an unknown name gives nullptr.
const char* FindLaneConversionTemplate(const char* className) {
  for (const ConversionTemplate& t : kTemplates)
    if (std::strcmp(t.className, className) == 0) return t.text;
  return nullptr;
}

CInstStreamLaneConversion::CInstStreamLaneConversion(const char* className, int typeId, CSynth* engine,
                                                     CInstCustom* parent, int x, int y)
    : CInstStreamBase(typeId, engine, parent, x, y) {
  // An unknown class name attaches no template, so the component is built without code.
  if (const char* text = FindLaneConversionTemplate(className)) AttachTemplate(className, text);
}

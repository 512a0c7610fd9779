// The lane-function templates by class and type id, and the constructor that attaches them.
#include "dsp/lane_maths.h"

#include <cstring>

#include "model/factory.h"
#include "platform/crt.h"

namespace {

using plat::Format;

// The four float lanes of in0 and in1 fit one xmm register, so one packed op computes every lane:
// with addps, (1,2,3,4) and (10,20,30,40) give (11,22,33,44).
std::string MathSingle(const char* op) { return Format("movaps xmm0,in0;%s xmm0,in1;movaps out0,xmm0;", op); }

// Four doubles need two xmm registers: in0[0] holds lanes 0 and 1 and in0[2] lanes 2 and 3, so op
// runs twice and each half is stored on its own.
std::string MathDouble(const char* op) {
  return Format(
      "streamdoublein in0;streamdoublein in1;streamdoubleout out0;movapd xmm0,in0[0];movapd xmm1,in0[2];"
      "%s xmm0,in1[0];%s xmm1,in1[2];movapd out0[0],xmm0;movapd out0[2],xmm1;",
      op, op);
}

// Precondition for body: it must leave lanes 0 and 1 in xmm0 and lanes 2 and 3 in xmm1, which the
// appended stores write to out0.
std::string OneDouble(const char* body) {
  return Format("streamdoublein in0;streamdoubleout out0;%smovapd out0[0],xmm0;movapd out0[2],xmm1;", body);
}

// cmpps sets each lane to all one bits where the predicate holds and to zero otherwise, so the
// output is a lane mask rather than a number.
std::string CompareSingle(int predicate) {
  return Format("movaps xmm0,in0;cmpps xmm0,in1,%d;movaps out0,xmm0;", predicate);
}

// Each cmppd yields two 64-bit masks; shufps then gathers one 32-bit half of each of the four
// masks into xmm0, so a single movaps stores them.
std::string CompareDouble(int predicate) {
  return Format(
      "streamdoublein in0;streamdoublein in1;streamdoubleout out0;movapd xmm0,in0[0]; movapd xmm1,in0[2];"
      "cmppd xmm0,in1[0],%d; cmppd xmm1,in1[2],%d;shufps xmm0,xmm1,136;movaps out0,xmm0;",
      predicate, predicate);
}

// Phase functions: the table index of each lane into tmp, then one x87 load per lane (the table
// named in brackets on x86_32, through a register on x86_64), stores in reverse lane order.
constexpr int kTableSize = 65536;
constexpr int kTableMask = 65535;

// The x86_32 section names the table in each address; the x86_64 section first loads its address
// into rcx, and the second table's into rdx, because a 64-bit address does not fit an
// instruction's 32-bit displacement. rcx and rdx are pushed and popped around the loads, so the
// surrounding code keeps their values.
std::string LoadLanes(bool wide, const char* table, const char* second) {
  std::string t = "x86_32;";
  const char* load = wide ? "dfld" : "fld";
  for (int lane = 0; lane < 4; ++lane) {
    t += Format("mov eax,tmp[%d];", lane);
    // Narrow indices count floats, so the address scales them by 4; wide indices are already byte
    // offsets from PhaseDouble, so they are added unscaled.
    t += wide ? Format("%s [eax+%s];", load, table) : Format("%s [eax*4+%s];", load, table);
    if (second) t += wide ? Format("%s [eax+%s];", load, second) : Format("%s [eax*4+%s];", load, second);
  }
  t += Format("x86_64;push rcx;push rdx;mov rcx,%s;", table);
  if (second) t += Format("mov rdx,%s;", second);
  for (int lane = 0; lane < 4; ++lane) {
    t += Format("mov eax,tmp[%d];", lane);
    t += wide ? Format("%s [rax+rcx];", load) : Format("%s [rax*4+rcx];", load);
    if (second) t += wide ? Format("%s [rax+rdx];", load) : Format("%s [rax*4+rdx];", load);
  }
  t += "pop rdx;pop rcx;x86;";
  return t;
}

// Lanes were pushed 0 to 3 onto the x87 stack, so lane 3 is on top and is stored first. With
// divide, each lane holds two values, the second table's on top, and fdivp folds the pair into one
// before the store.
std::string StoreLanes(bool wide, bool divide) {
  std::string t;
  for (int lane = 3; lane >= 0; --lane) {
    if (divide) t += wide ? "dfdivp;" : "fdivp;";
    t += Format("%s out0[%d];", wide ? "dfstp" : "fstp", lane);
  }
  return t;
}

std::string PhaseSingle(const char* table, const char* second) {
  std::string t = Format("float fTABLESIZE=%d;int iTABLEMASK=%d;int tmp=0;", kTableSize, kTableMask);
  // Worked index: a phase of 0.25 gives 0.25 × 65536 = 16384; a phase of 1.25 gives 81920, which
  // the mask cuts to 16384; -0.25 gives 49152. Phases therefore wrap by whole periods.
  t += "movaps xmm0,in0;mulps xmm0,fTABLESIZE;cvtps2dq xmm0,xmm0;andps xmm0,iTABLEMASK;movaps tmp,xmm0;";
  return t + LoadLanes(false, table, second) + StoreLanes(false, second != nullptr);
}

std::string PhaseDouble(const char* table, const char* second) {
  std::string t = "streamdoublein in0;streamdoubleout out0;";
  t += Format("double dTABLESIZE=%d;int iTABLEMASK=%d;int tmp=0;", kTableSize, kTableMask);
  // cvtpd2dq leaves two ints in the low half of each register; shufps joins the four into xmm0,
  // and pslld by 3 multiplies each masked index by 8, the byte size of a double.
  t += "movapd xmm0,in0[0];mulpd xmm0,dTABLESIZE;movapd xmm1,in0[2];mulpd xmm1,dTABLESIZE;"
       "cvtpd2dq xmm0,xmm0;cvtpd2dq xmm1,xmm1;shufps xmm0,xmm1,68;andps xmm0,iTABLEMASK;pslld xmm0,3;"
       "movaps tmp,xmm0;";
  return t + LoadLanes(true, table, second) + StoreLanes(true, second != nullptr);
}

// One template of a class: the ids (current first, then the retired ones that compile it), the
// key suffix and the text.
struct Row {
  const char* className;
  std::vector<int> ids;
  const char* suffix;
  // A function rather than a string, so each text is built by Format only when FindLaneTemplate
  // asks for it.
  std::string (*text)();
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"CInstStreamMath", {15, 298}, ":add", [] { return MathSingle("addps"); }},
      {"CInstStreamMath", {295, 297}, ":sub", [] { return MathSingle("subps"); }},
      {"CInstStreamMath", {20, 78}, ":mul", [] { return MathSingle("mulps"); }},
      {"CInstStreamMath", {294, 296}, ":div", [] { return MathSingle("divps"); }},
      {"CInstStreamMath", {86, 307}, ":min", [] { return MathSingle("minps"); }},
      {"CInstStreamMath", {85, 308}, ":max", [] { return MathSingle("maxps"); }},
      {"CInstStreamMath", {38}, ":rcp", [] { return std::string("rcpps xmm0,in0;movaps out0,xmm0;"); }},
      {"CInstStreamMath", {1133}, ":abs",
       [] { return std::string("float mask=0x7fffffff;movaps xmm0,mask;andps xmm0,in0;movaps out0,xmm0;"); }},
      {"CInstStreamMath", {1135}, ":inv",
       [] { return std::string("xorps xmm0,xmm0;subps xmm0,in0;movaps out0,xmm0;"); }},
      {"CInstStreamMath", {1137}, ":sqrt", [] { return std::string("sqrtps xmm0,in0;movaps out0,xmm0;"); }},
      {"CInstStreamMathDouble", {522}, ":add", [] { return MathDouble("addpd"); }},
      {"CInstStreamMathDouble", {524}, ":sub", [] { return MathDouble("subpd"); }},
      {"CInstStreamMathDouble", {525}, ":mul", [] { return MathDouble("mulpd"); }},
      {"CInstStreamMathDouble", {1114}, ":div", [] { return MathDouble("divpd"); }},
      {"CInstStreamMathDouble", {1118}, ":min", [] { return MathDouble("minpd"); }},
      {"CInstStreamMathDouble", {1119}, ":max", [] { return MathDouble("maxpd"); }},
      {"CInstStreamMathDouble", {1132}, ":rcp",
       [] { return OneDouble("double f1=1;movapd xmm0,f1;movapd xmm1,xmm0;divpd xmm0,in0[0];divpd xmm1,in0[2];"); }},
      {"CInstStreamMathDouble", {1134}, ":abs",
       [] {
         // The mask clears only the sign bit of each double, so -2.5 becomes 2.5.
         return OneDouble(
             "double mask=0x7fffffffffffffff;movapd xmm0,mask;movapd xmm1,xmm0;andpd xmm0,in0[0];andpd xmm1,in0[2];");
       }},
      {"CInstStreamMathDouble", {1136}, ":inv",
       [] { return OneDouble("xorpd xmm0,xmm0;xorpd xmm1,xmm1;subpd xmm0,in0[0];subpd xmm1,in0[2];"); }},
      {"CInstStreamMathDouble", {1138}, ":sqrt", [] { return OneDouble("sqrtpd xmm0,in0[0];sqrtpd xmm1,in0[2];"); }},
      {"CInstStreamCompare", {318, 322}, ":lt", [] { return CompareSingle(1); }},
      {"CInstStreamCompare", {319, 323}, ":lte", [] { return CompareSingle(2); }},
      {"CInstStreamCompare", {320, 324}, ":gt", [] { return CompareSingle(6); }},
      {"CInstStreamCompare", {321, 325}, ":gte", [] { return CompareSingle(5); }},
      {"CInstStreamCompare", {1123}, ":eq", [] { return CompareSingle(0); }},
      {"CInstStreamCompareDouble", {1125}, ":lt", [] { return CompareDouble(1); }},
      {"CInstStreamCompareDouble", {1126}, ":lte", [] { return CompareDouble(2); }},
      {"CInstStreamCompareDouble", {1127}, ":gt", [] { return CompareDouble(6); }},
      {"CInstStreamCompareDouble", {1128}, ":gte", [] { return CompareDouble(5); }},
      {"CInstStreamCompareDouble", {1124}, ":eq", [] { return CompareDouble(0); }},
      {"CInstStreamSelect", {1139}, "",
       [] {
         // The mask is (0 != in2), from predicate 4, not equal. A lane with a nonzero condition
         // takes in1, and a zero one takes in0, through the inverted mask, and, and or.
         return std::string(
             "float mask=0xffffffff;xorps xmm2,xmm2;cmpps xmm2,in2,4;movaps xmm0,mask;xorps xmm0,xmm2;andps xmm0,in0; "
             "movaps xmm1,xmm2;andps xmm1,in1;orps xmm1,xmm0;movaps out0,xmm1;");
       }},
      {"CInstStreamSelectDouble", {1140}, "",
       [] {
         // The float conditions are widened to doubles in two halves: cvtps2pd takes lanes 0 and
         // 1, and shufps moves lanes 2 and 3 down for the second half.
         return std::string(
             "streamdoublein in0;streamdoublein in1;streamboolin in2;streamdoubleout out0;float mask=0xffffffff;"
             "xorpd xmm3,xmm3;"
             "cvtps2pd xmm2,in2;cmppd xmm2,xmm3,4;movaps xmm0,mask;xorps xmm0,xmm2;andpd xmm0,in0[0];"
             "andpd xmm2,in1[0];orpd xmm2,xmm0;movapd out0[0],xmm2;"
             "movaps xmm2,in2;shufps xmm2,xmm2,14;cvtps2pd xmm2,xmm2;cmppd xmm2,xmm3,4;movaps xmm0,mask;"
             "xorps xmm0,xmm2;andpd xmm0,in0[2];andpd xmm2,in1[2];orpd xmm2,xmm0;movapd out0[2],xmm2;");
       }},
      {"CInstStreamRound", {1121}, ":nearest",
       [] { return std::string("cvtps2dq xmm0,in0;cvtdq2ps xmm0,xmm0;movaps out0,xmm0;"); }},
      {"CInstStreamRound", {1122}, ":floor",
       [] { return std::string("cvttps2dq xmm0,in0;cvtdq2ps xmm0,xmm0;movaps out0,xmm0;"); }},
      {"CInstStreamRoundDouble", {523}, ":nearest",
       [] {
         return std::string(
             "streamdoublein in0;streamdoubleout out0;cvtpd2dq xmm0,in0[0];cvtpd2dq xmm1,in0[2];cvtdq2pd xmm0,xmm0;"
             "cvtdq2pd xmm1,xmm1;movapd out0[0],xmm0;movapd out0[2],xmm1;");
       }},
      {"CInstStreamRoundDouble", {1120}, ":floor",
       [] {
         // cvttpd2dq truncates toward zero, so 2.7 becomes 2, while the nearest row's cvtpd2dq
         // follows the rounding mode.
         return std::string(
             "streamdoublein in0;streamdoubleout out0;cvttpd2dq xmm0,in0[0];cvttpd2dq xmm1,in0[2];"
             "cvtdq2pd xmm0,xmm0;cvtdq2pd xmm1,xmm1;movapd out0[0],xmm0;movapd out0[2],xmm1;");
       }},
      {"CInstStreamSin1", {42}, "", [] { return PhaseSingle("sine", nullptr); }},
      {"CInstStreamCos1", {43}, "", [] { return PhaseSingle("cosine", nullptr); }},
      {"CInstStreamTan1", {44}, "", [] { return PhaseSingle("sine", "cosine"); }},
      {"CInstStreamSin1Double", {1145}, "", [] { return PhaseDouble("dsine", nullptr); }},
      {"CInstStreamCos1Double", {1146}, "", [] { return PhaseDouble("dcosine", nullptr); }},
      {"CInstStreamTan1Double", {1147}, "", [] { return PhaseDouble("dsine", "dcosine"); }},
  };
  return rows;
}

// Returns the row of the class whose id list holds typeId, remembering the class's first row on
// the way; e.g. CInstStreamMath with the retired id 298 finds the :add row.
const Row* FindRow(const std::string& className, int typeId) {
  const Row* first = nullptr;
  for (const Row& row : Rows()) {
    if (className != row.className) continue;
    if (!first) first = &row;
    for (int id : row.ids)
      if (id == typeId) return &row;
  }
  // The rounding classes choose the truncating text for its own id and the nearest one otherwise.
  if (className == "CInstStreamRound" || className == "CInstStreamRoundDouble") return first;
  return nullptr;
}

}  // namespace

// The key is the class name plus the row's suffix: CInstStreamCompare with 320 gives key
// CInstStreamCompare:gt and the cmpps text with predicate 6.
LaneTemplate FindLaneTemplate(const std::string& className, int typeId) {
  const Row* row = FindRow(className, typeId);
  if (!row) return {};
  return {className + row->suffix, row->text()};
}

// Lists each class once, with only the first, current id of each of its rows, so retired ids never
// appear here although FindLaneTemplate still accepts them.
const std::vector<LaneClassIds>& LaneMathsClasses() {
  static const std::vector<LaneClassIds> classes = [] {
    std::vector<LaneClassIds> list;
    for (const Row& row : Rows()) {
      // A new entry starts only when the name differs from the previous row's, so a class's rows
      // must stay adjacent in Rows() or it is listed twice.
      if (list.empty() || std::strcmp(list.back().className, row.className) != 0) list.push_back({row.className, {}});
      list.back().ids.push_back(row.ids.front());
    }
    return list;
  }();
  return classes;
}

CInstStreamLaneFunction::CInstStreamLaneFunction(const char* className, int typeId, CSynth* engine,
                                                 CInstCustom* parent, int x, int y)
    : CInstStreamBase(ComponentBorneTypeId(typeId), engine, parent, x, y) {
  // The lookup uses typeId as received, while the base gets ComponentBorneTypeId(typeId); with no
  // matching row, no template is attached.
  const LaneTemplate t = FindLaneTemplate(className, typeId);
  if (!t.key.empty()) AttachTemplate(t.key, t.text);
}

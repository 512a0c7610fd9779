// The biquad coefficient and filter templates.
#include "gen_texts.h"

#include "platform/crt.h"

namespace {

using plat::Format;

// A quarter of the sine period: entry c x 16384 is the angle c x pi/2.
constexpr int kQuarterTable = 16384;

// Sine and cosine of every lane's index in tmp into the variables sin and cos, one x87 load each.
std::string LoadSinCos(bool wide) {
  const char* load = wide ? "dfld" : "fld";
  const char* store = wide ? "dfstp" : "fstp";
  std::string t = "x86_32;";
  for (int lane = 0; lane < 4; ++lane) {
    t += Format("mov eax,tmp[%d];", lane);
    t += wide ? Format("%s [eax+dsine];%s sin[%d];%s [eax+dcosine];%s cos[%d];", load, store, lane, load, store, lane)
              : Format("%s [eax*4+sine];%s sin[%d];%s [eax*4+cosine];%s cos[%d];", load, store, lane, load, store,
                       lane);
  }
  t += wide ? "x86_64;push rcx;push rdx;mov rcx,dsine;mov rdx,dcosine;"
            : "x86_64;push rcx;push rdx;mov rcx,sine;mov rdx,cosine;";
  for (int lane = 0; lane < 4; ++lane) {
    t += Format("mov eax,tmp[%d];", lane);
    t += wide ? Format("%s [rax+rcx];%s sin[%d];%s [rax+rdx];%s cos[%d];", load, store, lane, load, store, lane)
              : Format("%s [rax*4+rcx];%s sin[%d];%s [rax*4+rdx];%s cos[%d];", load, store, lane, load, store, lane);
  }
  return t + "pop rdx;pop rcx;x86;";
}

// Only on sample indices with the two low bits clear: the clamped cutoff to a table index, the
// tangent K from the table, then b2, a0, a2, a1 and b1 over the norm 1 / (1 + K^2 + K/Q) (the
// reciprocal estimate).
std::string CoefsText() {
  std::string t = Format("float fQUARTERTABLESIZE=%d;", kQuarterTable);
  t += "float fONE=1;float fMAXCUTOFF=0.997;float fMINCUTOFF=0.01;float sin;float cos;int tmp=0;"
       "mov eax,ecx;and eax,3;cmp eax,0;jnz end;"
       "movaps xmm0,in0;minps xmm0,fMAXCUTOFF;maxps xmm0,fMINCUTOFF;mulps xmm0,fQUARTERTABLESIZE;"
       "cvtps2dq xmm0,xmm0;movaps tmp,xmm0;";
  t += LoadSinCos(false);
  return t + "movaps xmm1,sin;divps xmm1,cos;movaps xmm2,xmm1;mulps xmm2,xmm1;divps xmm1,in1;"
             "movaps xmm3,fONE;addps xmm3,xmm2;movaps xmm4,xmm3;addps xmm3,xmm1;rcpps xmm3,xmm3;"
             "subps xmm4,xmm1;mulps xmm4,xmm3;movaps out4,xmm4;"
             "mulps xmm2,xmm3;movaps out0,xmm2;movaps out2,xmm2;addps xmm2,xmm2;movaps out1,xmm2;"
             "addps xmm3,xmm3;subps xmm2,xmm3;movaps out3,xmm2;"
             "end:";
}

// The double block: both halves' indices joined into one four-lane vector of byte offsets; the
// norm by an exact division.
std::string CoefsDoubleText() {
  std::string t =
      "streamdoublein in0;streamdoublein in1;streamdoubleout out0;streamdoubleout out1;streamdoubleout out2;"
      "streamdoubleout out3;streamdoubleout out4;";
  t += Format("double dQUARTERTABLESIZE=%d;", kQuarterTable);
  t += "double dONE=1;double dMAXCUTOFF=0.997;double dMINCUTOFF=0.01;double sin;double cos;int tmp=0;"
       "mov eax,ecx;and eax,3;cmp eax,0;jnz end;"
       "movapd xmm0,in0[0];minpd xmm0,dMAXCUTOFF;maxpd xmm0,dMINCUTOFF;mulpd xmm0,dQUARTERTABLESIZE;"
       "movapd xmm1,in0[2];minpd xmm1,dMAXCUTOFF;maxpd xmm1,dMINCUTOFF;mulpd xmm1,dQUARTERTABLESIZE;"
       "cvtpd2dq xmm0,xmm0;cvtpd2dq xmm1,xmm1;shufps xmm0,xmm1,68;pslld xmm0,3;movaps tmp,xmm0;";
  t += LoadSinCos(true);
  for (int half : {0, 2})
    t += Format(
        "movapd xmm1,sin[%d];divpd xmm1,cos[%d];movapd xmm2,xmm1;mulpd xmm2,xmm1;divpd xmm1,in1[%d];"
        "movapd xmm3,dONE;addpd xmm3,xmm2;movapd xmm4,xmm3;addpd xmm3,xmm1;movapd xmm5,dONE;divpd xmm5,xmm3;"
        "subpd xmm4,xmm1;mulpd xmm4,xmm5;movapd out4[%d],xmm4;"
        "mulpd xmm2,xmm5;movapd out0[%d],xmm2;movapd out2[%d],xmm2;addpd xmm2,xmm2;movapd out1[%d],xmm2;"
        "addpd xmm5,xmm5;subpd xmm2,xmm5;movapd out3[%d],xmm2;",
        half, half, half, half, half, half, half, half);
  return t + "end:";
}

// Direct form II: w = x - b1 d1 - b2 d2, y = a0 w + a1 d1 + a2 d2; the old d1 moves into d2
// through the denormal guard.
const char* kFilterText =
    "float d1=0;float d2=0;float DENORM=1e-18;"
    "movaps xmm0,in4;mulps xmm0,d1;movaps xmm1,in0;subps xmm1,xmm0;movaps xmm0,in5;mulps xmm0,d2;subps xmm1,xmm0;"
    "movaps xmm2,in1;mulps xmm2,xmm1;movaps xmm3,in2;mulps xmm3,d1;addps xmm2,xmm3;movaps xmm3,in3;mulps xmm3,d2;"
    "addps xmm2,xmm3;movaps out0,xmm2;"
    "movaps xmm3,d1;addps xmm3,DENORM;subps xmm3,DENORM;movaps d2,xmm3;movaps d1,xmm1;";

std::string FilterDoubleText() {
  std::string t =
      "streamdoublein in0;streamdoublein in1;streamdoublein in2;streamdoublein in3;streamdoublein in4;"
      "streamdoublein in5;streamdoubleout out0;double d1=0;double d2=0;";
  for (int half : {0, 2})
    t += Format(
        "movapd xmm0,in4[%d];mulpd xmm0,d1[%d];movapd xmm1,in0[%d];subpd xmm1,xmm0;movapd xmm0,in5[%d];"
        "mulpd xmm0,d2[%d];subpd xmm1,xmm0;"
        "movapd xmm2,in1[%d];mulpd xmm2,xmm1;movapd xmm3,in2[%d];mulpd xmm3,d1[%d];addpd xmm2,xmm3;"
        "movapd xmm3,in3[%d];mulpd xmm3,d2[%d];addpd xmm2,xmm3;movapd out0[%d],xmm2;"
        "movapd xmm3,d1[%d];movapd d2[%d],xmm3;movapd d1[%d],xmm1;",
        half, half, half, half, half, half, half, half, half, half, half, half, half, half);
  return t;
}

}  // namespace

namespace gentext {
std::string Coefs() { return CoefsText(); }
std::string CoefsDouble() { return CoefsDoubleText(); }
std::string Filter() { return kFilterText; }
std::string FilterDouble() { return FilterDoubleText(); }
}  // namespace gentext

// The registrar of the stream components of this library.
#include "dsp/stream_components.h"

#include <mutex>

#include "dsp/lane_conversions.h"
#include "dsp/lane_maths.h"
#include "dsp/mono_to_poly.h"
#include "dsp/pitch_to_freq.h"
#include "dsp/transport_streams.h"
#include "dsp/stream_end_points.h"
#include "dsp/stream_envelope.h"
#include "model/factory.h"

// Maps each registered name to the creator of its class. The factory looks components up by that
// exact name, so a name changed here no longer matches.
void RegisterStreamComponentCreators(ComponentFactory& factory) {
  // Most components come as a float and a Double pair, each registered under its own name.
  factory.Register("CInstStreamMath", &CreateComponent<CInstStreamMath>);
  factory.Register("CInstStreamMathDouble", &CreateComponent<CInstStreamMathDouble>);
  factory.Register("CInstStreamCompare", &CreateComponent<CInstStreamCompare>);
  factory.Register("CInstStreamCompareDouble", &CreateComponent<CInstStreamCompareDouble>);
  factory.Register("CInstStreamSelect", &CreateComponent<CInstStreamSelect>);
  factory.Register("CInstStreamSelectDouble", &CreateComponent<CInstStreamSelectDouble>);
  factory.Register("CInstStreamRound", &CreateComponent<CInstStreamRound>);
  factory.Register("CInstStreamRoundDouble", &CreateComponent<CInstStreamRoundDouble>);
  factory.Register("CInstStreamSin1", &CreateComponent<CInstStreamSin1>);
  factory.Register("CInstStreamSin1Double", &CreateComponent<CInstStreamSin1Double>);
  factory.Register("CInstStreamCos1", &CreateComponent<CInstStreamCos1>);
  factory.Register("CInstStreamCos1Double", &CreateComponent<CInstStreamCos1Double>);
  factory.Register("CInstStreamTan1", &CreateComponent<CInstStreamTan1>);
  factory.Register("CInstStreamTan1Double", &CreateComponent<CInstStreamTan1Double>);
  // ToFloat and ToFloatArray are the end points that carry stream values out to the event side.
  factory.Register("CInstStreamToFloat", &CreateComponent<CInstStreamToFloat>);
  factory.Register("CInstStreamToFloatArray", &CreateComponent<CInstStreamToFloatArray>);
  factory.Register("CInstStreamEnvelope", &CreateComponent<CInstStreamEnvelope>);
  factory.Register("CInstStreamMonoToPoly", &CreateComponent<CInstStreamMonoToPoly>);
  factory.Register("CInstStreamPitchToFreq", &CreateComponent<CInstStreamPitchToFreq>);
  factory.Register("CInstStreamPitchToFreqDouble", &CreateComponent<CInstStreamPitchToFreqDouble>);
  factory.Register("CInstStreamTempo", &CreateComponent<CInstStreamTempo>);
  factory.Register("CInstStreamTempoDouble", &CreateComponent<CInstStreamTempoDouble>);
  factory.Register("CInstStreamPPQPos", &CreateComponent<CInstStreamPPQPos>);
  factory.Register("CInstStreamPPQPosDouble", &CreateComponent<CInstStreamPPQPosDouble>);
  factory.Register("CInstStreamBarStartPos", &CreateComponent<CInstStreamBarStartPos>);
  factory.Register("CInstStreamBarStartPosDouble", &CreateComponent<CInstStreamBarStartPosDouble>);
  factory.Register("CInstStreamTimeSignature", &CreateComponent<CInstStreamTimeSignature>);
  factory.Register("CInstStreamTimeSignatureDouble", &CreateComponent<CInstStreamTimeSignatureDouble>);
  // IsPlaying is the only transport stream here with no Double variant.
  factory.Register("CInstStreamIsPlaying", &CreateComponent<CInstStreamIsPlaying>);
  factory.Register("CInstStreamSamplePos", &CreateComponent<CInstStreamSamplePos>);
  factory.Register("CInstStreamSamplePosDouble", &CreateComponent<CInstStreamSamplePosDouble>);
  factory.Register("CInstStreamMidiAftertouch", &CreateComponent<CInstStreamMidiAftertouch>);
  factory.Register("CInstStreamMidiCC", &CreateComponent<CInstStreamMidiCC>);
  factory.Register("CInstStreamMidiPitchBend", &CreateComponent<CInstStreamMidiPitchBend>);
  factory.Register("CInstStreamPack", &CreateComponent<CInstStreamPack>);
  factory.Register("CInstStreamPackDouble", &CreateComponent<CInstStreamPackDouble>);
  factory.Register("CInstStreamUnpack", &CreateComponent<CInstStreamUnpack>);
  factory.Register("CInstStreamUnpackDouble", &CreateComponent<CInstStreamUnpackDouble>);
  factory.Register("CInstStreamToDouble", &CreateComponent<CInstStreamToDouble>);
  factory.Register("CInstStreamDoubleToStream", &CreateComponent<CInstStreamDoubleToStream>);
}

// Adds the registrar, not the creators.
void InstallStreamComponents() {
  static std::once_flag once;
  // call_once makes repeated or concurrent calls add the registrar once only.
  std::call_once(once, [] { ComponentFactory::AddRegistrar(&RegisterStreamComponentCreators); });
}

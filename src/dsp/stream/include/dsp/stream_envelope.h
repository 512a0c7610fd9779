#pragma once
// The stream envelope (481): the stage keeper of a voice. Per lane and sample it outputs its
// stage (output 0) and the fast-release mask (output 1), then steps the stage: 1 (just started)
// becomes 3 (running), 4 (released, written by the sound process) stays, and a lane where input 0
// is true jumps to 5 (finished). It registers the stage cell of every lane with the sound process
// (in the bank input 1 chooses: true = the bank that decides when a voice has ended) and joins
// the envelope list of its poly section's voice set-up, so that a voice started in a lane
// registers the lane's cell anew.
//
// Threads: the compiling thread under g_engineMutex for the passes; OnVoiceStart comes from the
// voice source's thread under g_engineMutex.
#include <cstdint>

#include "dsp/stream_base.h"
#include "model/stream_walk.h"

class CInstStreamEnvelope : public CInstStreamBase, public IPolyEnvelope {
 public:
  static const char kTemplate[];

  CInstStreamEnvelope(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);

  void R2L_InitSound(int32_t pass, CPolyVoiceSetup* setup, int16_t index) override;
  void R2L_InitData(int32_t pass, CSoundProcess* process, int16_t index) override;
  // IPolyEnvelope
  void OnVoiceStart(int32_t stamp, CSoundProcess* process, int lane) override;

 private:
  // The lane's stage cell (and fast-release cell) registered with the process once.
  void RegisterLane(CSoundProcess* process, int lane, bool decidesEnd);

  int32_t m_releasePass = -1;
};

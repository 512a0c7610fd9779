#pragma once
// Event-rate values as streams: the host transport (tempo, musical position, bar start, time
// signature, playing), the engine's frame position and three MIDI controller values (channel
// aftertouch, one control change, pitch bend). Each template copies one value cell, read through
// a named address patched into the component's code, into every lane of its output.
//
// Threads: the transport cells are written by the host's process call, the frame position by the
// main output section, the MIDI blocks by the thread that delivers MIDI; all are read by the
// stream code on the audio thread. A frame-position component's cell is repointed under
// g_engineMutex when it activates or the main sound process changes.
#include <cstdint>
#include <string>

#include "dsp/stream_base.h"
#include "engine/host_transport.h"
#include "engine/listeners.h"

// The template text of a transport, frame-position or MIDI value class (empty for any other).
std::string TransportStreamTemplate(const std::string& className);

// A transport value of one category (two for the time signature), float or double copy.
class CInstStreamTransportValue : public CInstStreamBase, public IPlaybackInfoListener {
 public:
  ~CInstStreamTransportValue() override;
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  void Activate() override;
  void Deactivate() override;
  // The musical-position classes with their Float output: the position's double copy.
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  void PlaybackInfoChanged(int category, int32_t changeId) override;

 protected:
  CInstStreamTransportValue(const char* className, int category, bool isDouble, int typeId, CSynth* engine,
                            CInstCustom* parent, int x, int y);

 private:
  bool TellsPosition() const { return m_category == kTransportProjectTime && m_outputs.size() >= 2; }
  const int m_category;
  bool m_listening = false;
};

#define QX_TRANSPORT_CLASS(NAME, CATEGORY, DOUBLE)                                  \
  class NAME final : public CInstStreamTransportValue {                             \
   public:                                                                          \
    NAME(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)             \
        : CInstStreamTransportValue(#NAME, CATEGORY, DOUBLE, typeId, engine, parent, x, y) {} \
  };
QX_TRANSPORT_CLASS(CInstStreamTempo, kTransportTempo, false)
QX_TRANSPORT_CLASS(CInstStreamTempoDouble, kTransportTempo, true)
QX_TRANSPORT_CLASS(CInstStreamPPQPos, kTransportProjectTime, false)
QX_TRANSPORT_CLASS(CInstStreamPPQPosDouble, kTransportProjectTime, true)
QX_TRANSPORT_CLASS(CInstStreamBarStartPos, kTransportBarStart, false)
QX_TRANSPORT_CLASS(CInstStreamBarStartPosDouble, kTransportBarStart, true)
QX_TRANSPORT_CLASS(CInstStreamTimeSignature, kTransportNumerator, false)
QX_TRANSPORT_CLASS(CInstStreamTimeSignatureDouble, kTransportNumerator, true)
QX_TRANSPORT_CLASS(CInstStreamIsPlaying, kTransportPlaying, false)
#undef QX_TRANSPORT_CLASS

// The engine's frame position (lane 0 of the main sound process's frame cell). Each component
// has a pointer cell of its own, so that instances of other engines never read a process that
// has gone.
class CInstStreamSamplePosBase : public CInstStreamBase, public IMainSoundProcessListener {
 public:
  ~CInstStreamSamplePosBase() override;
  void Activate() override;
  void Deactivate() override;
  void MainSoundProcessChanged(CSoundProcess* process) override;
  const float* GetCell() const { return m_cell; }

 protected:
  CInstStreamSamplePosBase(const char* className, int typeId, CSynth* engine, CInstCustom* parent, int x, int y);

 private:
  void Repoint(CSoundProcess* process);
  const float* m_cell;
};

class CInstStreamSamplePos final : public CInstStreamSamplePosBase {
 public:
  CInstStreamSamplePos(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstStreamSamplePosBase("CInstStreamSamplePos", typeId, engine, parent, x, y) {}
};
class CInstStreamSamplePosDouble final : public CInstStreamSamplePosBase {
 public:
  CInstStreamSamplePosDouble(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstStreamSamplePosBase("CInstStreamSamplePosDouble", typeId, engine, parent, x, y) {}
};

// A MIDI value in a 16-byte block of the component, every lane the same.
class CInstStreamMidiValue : public CInstStreamBase {
 public:
  const float* GetBlock() const { return m_block; }

 protected:
  CInstStreamMidiValue(const char* className, int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void SetBlock(float value);

 private:
  alignas(16) float m_block[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// Channel pressure: data1 / 127.
class CInstStreamMidiAftertouch final : public CInstStreamMidiValue {
 public:
  CInstStreamMidiAftertouch(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_Midi(int32_t stamp, const MidiMessage& message, int16_t index) override;
};

// The control change of the controller input 1 names (0 until read): data2 / 127.
class CInstStreamMidiCC final : public CInstStreamMidiValue {
 public:
  CInstStreamMidiCC(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_Midi(int32_t stamp, const MidiMessage& message, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void ReLinkStreamInputs() override;
  int32_t GetController() const { return m_controller; }

 private:
  int32_t m_controller = 0;
};

// Pitch bend: (data1 + 128 data2) / 8192 - 1.
class CInstStreamMidiPitchBend final : public CInstStreamMidiValue {
 public:
  CInstStreamMidiPitchBend(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_Midi(int32_t stamp, const MidiMessage& message, int16_t index) override;
};

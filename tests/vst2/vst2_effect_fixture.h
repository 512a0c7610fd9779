/*
 * FakeHost holds what the callback answers and everything the effect sends back, and HostCallback
 * reaches it through g_host because the VST2 callback carries no user pointer. Vst2Effect::SetUp
 * points g_host at its own host and builds the default stream. Make loads bytes into the global
 * schematic stream and creates an effect through the real entry point, and Call, Text, Events and
 * Block then drive the AEffect record. Every effect Make returns is kept in made, and TearDown
 * closes them all before it resets the entry, transport and start-up state and clears g_host.
 */
#pragma once
// The VST2 effect tests' host: a host callback that answers and records what the effect asks,
// and a test base that makes effects from a stream as the entry point finds it and drives them
// through their AEffect record.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/app_settings.h"
#include "engine/component_install.h"
#include "engine/container.h"
#include "engine/host_transport.h"
#include "engine/midi_message.h"
#include "engine/run_state.h"
#include "engine/runtime_registry.h"
#include "engine/startup.h"
#include "engine/synth.h"
#include "model/module.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "user_world.h"
#include "vst2/vst2_entry.h"
#include "vst2/vst2_synth.h"
#include "vst2_fixture.h"


// What the host side of the tests answers and records.
struct FakeHost {
  // Answered to audioMasterVersion; the entry test sets it to 0 and expects no effect to be made.
  VstIntPtr version = 2400;
  // When false, audioMasterGetTime answers 0, as a host that gives no time info does.
  bool giveTime = true;
  // Handed out by address, so flags changed between blocks are what the next block reads.
  VstTimeInfo time{};
  // Copied with strcpy into the effect's buffer; a test sets a WaveLab name to change how speaker
  // arrangements are answered.
  std::string product = "qxtest";
  std::vector<VstMidiEvent> received;
  bool keepReceived = true;  // off: the events the effect sends are only counted
  // Counts every audioMasterProcessEvents call, whether or not its events are kept.
  int eventBlocks = 0;
  std::vector<std::pair<VstInt32, float>> automated;
  std::vector<std::pair<VstInt32, VstIntPtr>> sized;  // sizeWindow calls
};
// Null outside a test; HostCallback dereferences it unchecked, so the callback may only run
// between SetUp and the end of TearDown.
inline FakeHost* g_host = nullptr;

inline VstIntPtr HostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  FakeHost& h = *g_host;
  switch (opcode) {
    case audioMasterVersion: return h.version;
    case audioMasterAutomate: h.automated.emplace_back(index, opt); return 1;
    case audioMasterGetTime: return h.giveTime ? reinterpret_cast<VstIntPtr>(&h.time) : 0;
    case audioMasterProcessEvents: {
      auto* block = static_cast<VstEvents*>(ptr);
      ++h.eventBlocks;
      // Returning before any push_back keeps the host's own storage out of allocation counts.
      if (!h.keepReceived) return 1;
      VstEvent* const* list = block->events;
      // Each event is copied by value, so the record stays intact after the effect reuses its
      // list.
      for (VstInt32 i = 0; i < block->numEvents; ++i) h.received.push_back(*reinterpret_cast<VstMidiEvent*>(list[i]));
      return 1;
    }
    case audioMasterGetProductString: std::strcpy(static_cast<char*>(ptr), h.product.c_str()); return 1;
    case audioMasterGetVendorString: std::strcpy(static_cast<char*>(ptr), "tests"); return 1;
    case audioMasterGetVendorVersion: return 3;
    // Every capability query is answered yes.
    case audioMasterCanDo: return 1;
    // index is the width and value the height the effect asks for.
    case audioMasterSizeWindow: h.sized.emplace_back(index, value); return 1;
    default: return 0;
  }
}

class Vst2Effect : public UserWorldTest {
 protected:
  void SetUp() override {
    UserWorldTest::SetUp();
    // Installed before Fixture builds the default stream below.
    InstallBuiltComponents();
    g_host = &host;
    host.time.sampleRate = 44100;
    host.time.tempo = 120;
    // Changed without playing, so the transport starts stopped and the first processed block sends
    // one sound off.
    host.time.flags = kVstTransportChanged | kVstTempoValid;
    stream = Fixture(false).Stream(Settings());
  }
  void TearDown() override {
    // Effects are closed while g_host still points at this host, before the global state they use
    // is reset.
    for (AEffect* e : made) e->dispatcher(e, effClose, 0, 0, nullptr, 0);
    made.clear();
    delete g_schematicStream;
    g_schematicStream = nullptr;
    ResetVst2EntryForTests();
    ResetHostTransportForTests();
    ResetStartupForTests();
    g_host = nullptr;
    UserWorldTest::TearDown();
  }
  // The stream as the entry point finds it after the container was read.
  void UseStream(const std::vector<uint8_t>& bytes) {
    delete g_schematicStream;
    g_schematicStream = new CMemFile;
    if (!bytes.empty()) g_schematicStream->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    // Rewound so the entry point reads from the first byte; empty bytes leave an empty stream.
    g_schematicStream->SeekToBegin();
    g_resourcesLoaded = true;
  }
  AEffect* Make(const std::vector<uint8_t>& bytes) {
    UseStream(bytes);
    AEffect* e = CreateVst2Effect(&HostCallback);
    // A refused stream gives null, which is returned but not kept for closing.
    if (e) made.push_back(e);
    return e;
  }
  AEffect* Make() { return Make(stream); }
  // object holds an AudioEffect pointer, so the void pointer is cast to that type first and only
  // then down to CVst2Synth.
  static CVst2Synth* Of(AEffect* e) { return static_cast<CVst2Synth*>(static_cast<AudioEffect*>(e->object)); }
  static VstIntPtr Call(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                        float opt = 0) {
    return e->dispatcher(e, opcode, index, value, ptr, opt);
  }
  static std::string Text(AEffect* e, VstInt32 opcode, VstInt32 index = 0) {
    // Zeroed, so an opcode that writes nothing yields an empty string.
    char buffer[256] = {};
    Call(e, opcode, index, 0, buffer);
    return buffer;
  }
  void Events(AEffect* e, const std::vector<std::pair<int32_t, uint8_t>>& offsetsAndStatus) {
    std::vector<VstMidiEvent> midi(offsetsAndStatus.size());
    // Room for the header plus one pointer per event, so the events array can run past its
    // declared length.
    std::vector<uint8_t> block(sizeof(VstEvents) + midi.size() * sizeof(VstEvent*));
    auto* events = reinterpret_cast<VstEvents*>(block.data());
    events->numEvents = static_cast<VstInt32>(midi.size());
    VstEvent** slots = events->events;
    for (size_t i = 0; i < midi.size(); ++i) {
      midi[i].type = kVstMidiType;
      midi[i].byteSize = sizeof(VstMidiEvent);
      midi[i].deltaFrames = offsetsAndStatus[i].first;
      midi[i].midiData[0] = static_cast<char>(offsetsAndStatus[i].second);
      midi[i].midiData[1] = 60;
      midi[i].midiData[2] = 100;
      slots[i] = reinterpret_cast<VstEvent*>(&midi[i]);
    }
    EXPECT_EQ(Call(e, effProcessEvents, 0, 0, events), 1);
  }
  void Block(AEffect* e, int frames, bool replacing = true) {
    // Four channels of frames floats each, three inputs then the output, all 1.0; at least one
    // float, so a zero-frame block still has valid pointers. At 64 frames the inputs start at 0,
    // 64 and 128 and the output at 192.
    buffers.assign(static_cast<size_t>(4 * std::max(frames, 1)), 1.0f);
    float* in[3] = {&buffers[0], &buffers[static_cast<size_t>(frames)], &buffers[static_cast<size_t>(2 * frames)]};
    float* out[1] = {&buffers[static_cast<size_t>(3 * frames)]};
    if (replacing)
      e->processReplacing(e, in, out, frames);
    else
      e->process(e, in, out, frames);
  }
  std::vector<float> Output(int frames) const {
    // The fourth channel as the last Block call left it; frames must match that call.
    return std::vector<float>(buffers.begin() + 3 * frames, buffers.begin() + 4 * frames);
  }
  int SoundOffsReceived() const {
    int n = 0;
    for (const VstMidiEvent& m : host.received)
      n += static_cast<uint8_t>(m.midiData[0]) == 0xB0 && m.midiData[1] == 120 && m.midiData[2] == 0;
    return n;
  }

  FakeHost host;
  std::vector<uint8_t> stream;
  std::vector<AEffect*> made;
  std::vector<float> buffers;
};

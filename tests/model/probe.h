/*
 * A test component whose connectors are made by hand and which records what reaches it. Pulls are
 * answered from public preset fields or from optional callbacks, and counters and hit lists record
 * triggers, MIDI, mouse events, relinks and pulls. ModelFixture supplies an engine with one module
 * under its root, where the probes are placed. The connector type constants are the values the
 * tests pass for those connectors.
 */
#pragma once
// A test component with hand-made connectors that records what reaches it and answers pulls
// with preset values.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/midi_message.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "model/inst.h"
#include "model/link.h"
#include "model/module.h"
#include "platform/archive.h"
#include "symbols/primitive_symbol.h"

class Probe : public CInst {
 public:
  // Input i sits at (0, 2i) and output i at (9, 2i), each with the given type. Type id 0 and no
  // engine; the probe appends itself to parent when one is given.
  Probe(CInstCustom* parent, std::vector<int> inputTypes, std::vector<int> outputTypes)
      : CInst(0, nullptr, parent, 0, 0) {
    for (size_t i = 0; i < inputTypes.size(); ++i) {
      auto* c = new CConnectorIn(this, static_cast<int>(i), 0, static_cast<int>(2 * i));
      c->SetType(inputTypes[i]);
      m_inputs.push_back(c);
    }
    for (size_t i = 0; i < outputTypes.size(); ++i) {
      auto* c = new CConnectorOut(this, static_cast<int>(i), 9, static_cast<int>(2 * i));
      c->SetType(outputTypes[i]);
      m_outputs.push_back(c);
    }
    if (parent) parent->GetContents().AppendChild(this);
  }

  CConnectorIn* In(int i) { return m_inputs[static_cast<size_t>(i)]; }
  CConnectorOut* Out(int i) { return m_outputs[static_cast<size_t>(i)]; }

  void L2R_TriggerId(int32_t stamp, int16_t index) override {
    triggers.push_back({stamp, index});
    if (onTrigger) onTrigger(stamp, index);
  }
  // Records the stamp and index and keeps its own copy of the message, since the message is only
  // lent for the call.
  void L2R_Midi(int32_t stamp, const MidiMessage& m, int16_t index) override {
    midi.push_back({stamp, index});
    lastMidi.reset();
    lastMidi.emplace(m);
  }
  bool IsMidiSender() override { return midiSender; }
  bool R2L_GetBoolean(int32_t, int16_t) override {
    ++pulls;
    return boolValue;
  }
  int32_t R2L_GetInt(int32_t, int16_t) override {
    ++pulls;
    return intValue;
  }
  // A set onFloat callback takes precedence over floatValue; pulls counts the call either way.
  float R2L_GetFloat(int32_t stamp, int16_t index) override {
    ++pulls;
    return onFloat ? onFloat(stamp, index) : floatValue;
  }
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override {
    ++pulls;
    if (onString) {
      onString(out, stamp, index);
    } else {
      out = stringValue;
    }
  }
  CFloatArray* R2L_GetFloatArray(int32_t stamp, int16_t) override {
    ++pulls;
    // The callback takes precedence; otherwise floats is returned only while hasFloats is set, and
    // nullptr otherwise.
    return onFloatArray ? onFloatArray(stamp) : (hasFloats ? &floats : nullptr);
  }
  // Unlike the other getters, the int and string array getters do not count pulls.
  CIntArray* R2L_GetIntArray(int32_t, int16_t) override { return hasInts ? &ints : nullptr; }
  CStringArray* R2L_GetStringArray(int32_t, int16_t) override { return hasStrings ? &strings : nullptr; }
  void R2L_CaptureMouse(int32_t, CLink* link, int16_t) override { captureLink = link; }
  void L2R_Mouse(int32_t, CMouseEvent&, int16_t) override {
    ++mouseEvents;
    if (onMouse) onMouse();
  }
  int32_t L2R_GetInputType(int32_t, int16_t) override { return inputType; }
  CSchematicControlArea* R2L_GetWndArea(int32_t, const CRectF&, float, int16_t) override { return wndArea; }
  bool L2R_StreamIsActive(int32_t, int16_t) override {
    ++pulls;
    return active;
  }
  // Counts the call, then runs the base relink so the normal resolution still happens.
  void L2R_ReLink(int32_t stamp, int16_t index) override {
    ++relinks;
    CInst::L2R_ReLink(stamp, index);
  }

  struct Hit {
    int32_t stamp;
    int16_t index;
  };
  std::vector<Hit> triggers;
  std::vector<Hit> midi;
  std::optional<MidiMessage> lastMidi;  // a copy of the last message lent to it
  std::function<void(int32_t, int16_t)> onTrigger;
  std::function<float(int32_t, int16_t)> onFloat;
  std::function<void(std::string&, int32_t, int16_t)> onString;
  std::function<CFloatArray*(int32_t)> onFloatArray;
  std::function<void()> onMouse;
  bool midiSender = false;
  // Counts the boolean, int, float, string and float-array pulls and the stream-activity queries.
  int pulls = 0;
  bool boolValue = false;
  int32_t intValue = 0;
  float floatValue = 0;
  std::string stringValue;
  bool hasFloats = false, hasInts = false, hasStrings = false;
  CFloatArray floats;
  CIntArray ints;
  CStringArray strings;
  CLink* captureLink = nullptr;
  int mouseEvents = 0;
  int relinks = 0;
  int32_t inputType = 0;
  CSchematicControlArea* wndArea = nullptr;
  bool active = false;
};

// An engine with one module inside its root module, where the tests build their graphs.
struct ModelFixture {
  CSynth synth;
  CInstCustom* module;
  ModelFixture() {
    // The module is placed at (20, 20) inside the root and appended, so its parent lists it.
    module = new CInstCustom(1, &synth, synth.GetRootModule(), 20, 20);
    synth.GetRootModule()->GetContents().AppendChild(module);
  }
  Probe* Add(std::vector<int> ins, std::vector<int> outs) { return new Probe(module, std::move(ins), std::move(outs)); }
  CLink* Connect(Probe* from, int out, Probe* to, int in) { return module->ConnectChildren(from, to, out, in); }
};

constexpr int kString = 1, kFloat = 2, kInt = 3, kTrigger = 9, kBoolean = 15, kFloatArray = 23,
              kIntArray = 24, kStringArray = 33, kStream = 39, kValue = 51;

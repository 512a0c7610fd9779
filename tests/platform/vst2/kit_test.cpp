// The VST 2.4 kit as a host sees it through the effect record.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/vst2/audioeffectx.h"

namespace {

// Records what the effect asks of the host, so the tests can check the opcodes sent, the last
// automated value and the time record handed back.
struct HostLog {
  std::vector<VstInt32> opcodes;
  float lastAutomate = -1;
  VstTimeInfo time{};
} g_host;

// Host callback given to the effect. It logs every opcode and keeps the float argument of
// audioMasterAutomate. It answers 2400 for the version, a pointer to g_host.time for
// audioMasterGetTime, 1 for every can-do query and 0 for anything else.
VstIntPtr Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float opt) {
  g_host.opcodes.push_back(opcode);
  if (opcode == audioMasterVersion) return 2400;
  if (opcode == audioMasterAutomate) g_host.lastAutomate = opt;
  if (opcode == audioMasterGetTime) return reinterpret_cast<VstIntPtr>(&g_host.time);
  if (opcode == audioMasterCanDo) return 1;
  return 0;
}

// Editor with a fixed rectangle whose right edge is at 300. getRect hands out a pointer to this
// member, and the effEditGetRect check compares against it.
struct Editor : AEffEditor {
  using AEffEditor::AEffEditor;
  ERect rect{0, 0, 200, 300};
  bool getRect(ERect** r) override {
    *r = &rect;
    return true;
  }
};

// Test effect with zero programs and three parameters. alive counts live instances, so the tests
// can see effClose delete one. zodIz keeps the text it gets and answers 1 only for
// receiveVstMidiEvent, -1 otherwise.
struct Effect : AudioEffectX {
  static inline int alive = 0;
  float value = 0;
  bool resumed = false;
  std::string lastCanDo;
  Effect() : AudioEffectX(Host, 0, 3) { ++alive; }
  ~Effect() override { --alive; }
  // Fills only the first output channel with the current parameter value. Inputs are never read,
  // so the test passes nullptr for them.
  void processReplacing(float**, float** out, VstInt32 n) override {
    for (VstInt32 i = 0; i < n; ++i) out[0][i] = value;
  }
  void setParameter(VstInt32, float v) override { value = v; }
  float getParameter(VstInt32) override { return value; }
  void getParameterName(VstInt32, char* text) override { std::strcpy(text, "Level"); }
  VstInt32 zodIz(char* text) override {
    lastCanDo = text;
    return lastCanDo == "receiveVstMidiEvent" ? 1 : -1;
  }
  void resume() override {
    resumed = true;
    // Chaining to the base resume matters: the mains-on check expects audioMasterWantMidi in the
    // host log.
    AudioEffectX::resume();
  }
  void suspend() override { resumed = false; }
};

// Calls the dispatcher through the effect record as a host would, with the unused arguments
// defaulted to zero or null.
VstIntPtr Call(AEffect* e, VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
  return e->dispatcher(e, op, index, value, ptr, opt);
}

}  // namespace

TEST(Vst2Kit, EffectRecordAndDispatcher) {
  auto* effect = new Effect;
  AEffect* e = effect->getAeffect();
  EXPECT_EQ(e->magic, kEffectMagic);
  EXPECT_EQ(e->object, effect);
  EXPECT_EQ(e->numPrograms, 1);  // 0 is raised to 1
  EXPECT_EQ(e->numParams, 3);
  EXPECT_EQ(e->ioRatio, 1.f);
  EXPECT_EQ(Call(e, effGetVstVersion), 2400);
  EXPECT_EQ(Call(e, effIdentify), kEffectIdentify);
  char can[] = "receiveVstMidiEvent";
  EXPECT_EQ(Call(e, effCanDo, 0, 0, can), 1);
  EXPECT_EQ(effect->lastCanDo, "receiveVstMidiEvent");
  EXPECT_EQ(Call(e, effCanDo), 0);  // no text: nothing is called
  char name[64] = {};
  Call(e, effGetParamName, 1, 0, name);
  EXPECT_STREQ(name, "Level");
  EXPECT_EQ(Call(e, effGetParamName, 1), 0);  // null buffer is ignored
  EXPECT_EQ(Call(e, effGetPlugCategory), kPlugCategUnknown);
  // isSynth changes the category that the dispatcher reports.
  effect->isSynth();
  EXPECT_EQ(Call(e, effGetPlugCategory), kPlugCategSynth);
  // The value argument, 777, comes back as the result.
  EXPECT_EQ(Call(e, effSetTotalSampleToProcess, 0, 777), 777);
  EXPECT_EQ(Call(e, 1234), 0);  // unknown opcodes answer 0

  // Mains on resumes and asks the host for MIDI (a synth); the process call reaches the effect.
  g_host.opcodes.clear();
  // A value of 1 switches mains on. The later call with 0 switches it off and reaches suspend.
  Call(e, effMainsChanged, 0, 1);
  EXPECT_TRUE(effect->resumed);
  EXPECT_EQ(g_host.opcodes, std::vector<VstInt32>{audioMasterWantMidi});
  e->setParameter(e, 0, 0.75f);
  EXPECT_EQ(e->getParameter(e, 0), 0.75f);
  std::vector<float> out(4, 0.f);
  float* outs[] = {out.data()};
  // The single output channel gets the parameter value 0.75 in each of its four samples.
  e->processReplacing(e, nullptr, outs, 4);
  EXPECT_EQ(out[3], 0.75f);
  // Sets the effect's value and also tells the host through audioMasterAutomate, whose float
  // argument the host log keeps.
  effect->setParameterAutomated(0, 0.25f);
  EXPECT_EQ(effect->value, 0.25f);
  EXPECT_EQ(g_host.lastAutomate, 0.25f);
  EXPECT_EQ(effect->getTimeInfo(kVstTempoValid), &g_host.time);
  EXPECT_EQ(effect->getMasterVersion(), 2400);
  Call(e, effMainsChanged, 0, 0);
  EXPECT_FALSE(effect->resumed);

  // An editor sets the flag; effEditGetRect hands out the editor's own rectangle.
  EXPECT_EQ(Call(e, effEditGetRect), 0);
  // setEditor also raises effFlagsHasEditor in the record.
  effect->setEditor(new Editor(effect));
  EXPECT_TRUE(e->flags & effFlagsHasEditor);
  ERect* rect = nullptr;
  // The rectangle pointer is written through ptr, so rect ends up pointing at the editor's own
  // member.
  EXPECT_EQ(Call(e, effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->right, 300);
  EXPECT_EQ(Call(e, effEditOpen, 0, 0, reinterpret_cast<void*>(0x42)), 0);  // the kit's open answers false
  EXPECT_TRUE(effect->getEditor()->isOpen());
  Call(e, effEditClose);
  EXPECT_FALSE(effect->getEditor()->isOpen());

  // effClose deletes the effect (and its editor).
  EXPECT_EQ(Effect::alive, 1);
  // effClose answers 1 and deletes the effect, so e must not be used after this call.
  EXPECT_EQ(Call(e, effClose), 1);
  EXPECT_EQ(Effect::alive, 0);
}

TEST(Vst2Kit, ChunksAndSpeakerQueriesGuardNullPointers) {
  struct Chunky : Effect {
    std::vector<char> data{'a', 'b'};
    VstInt32 setSize = -1;
    // Hands out a pointer into data together with its size, 2.
    VstInt32 getChunk(void** d, bool) override {
      *d = data.data();
      return 2;
    }
    // The comma operator stores the size and then returns 1.
    VstInt32 setChunk(void*, VstInt32 size, bool) override { return setSize = size, 1; }
  };
  auto* effect = new Chunky;
  AEffect* e = effect->getAeffect();
  void* chunk = nullptr;
  EXPECT_EQ(Call(e, effGetChunk, 0, 0, &chunk), 2);
  EXPECT_EQ(chunk, effect->data.data());
  EXPECT_EQ(Call(e, effGetChunk), 0);
  EXPECT_EQ(Call(e, effSetChunk, 1, 2, effect->data.data()), 1);
  EXPECT_EQ(effect->setSize, 2);
  EXPECT_EQ(Call(e, effSetChunk, 1, -5, effect->data.data()), 0);  // a negative size never reaches the effect
  EXPECT_EQ(Call(e, effSetChunk, 1, 2, nullptr), 0);
  // Both pointers start at a non-null marker, so the check can see the dispatcher overwrite in
  // with nullptr.
  VstSpeakerArrangement* in = reinterpret_cast<VstSpeakerArrangement*>(1);
  VstSpeakerArrangement* out = reinterpret_cast<VstSpeakerArrangement*>(1);
  // The value argument carries the address of in, and ptr carries the address of out.
  EXPECT_EQ(Call(e, effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 0);
  EXPECT_EQ(in, nullptr);
  EXPECT_EQ(Call(e, effGetSpeakerArrangement), 0);
  // With a null properties pointer the dispatcher returns 0.
  EXPECT_EQ(Call(e, effGetInputProperties, 0), 0);
  // effClose deletes the Chunky instance as well.
  Call(e, effClose);
}

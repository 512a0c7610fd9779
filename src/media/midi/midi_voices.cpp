// The MIDI-to-voices components (365, 492): note handling, stealing, stolen notes, sustain,
// all notes off, the report text, the layer ranges of the multi-voice form and the registrar.
#include "media/midi_voices.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "engine/midi_message.h"
#include "engine/synth.h"
#include "engine/voices_to_poly.h"
#include "model/connector.h"
#include "model/factory.h"
#include "platform/archive.h"
#include "platform/crt.h"
#include "platform/engine_lock.h"

namespace {

// The limit used when input 1 is unlinked.
constexpr int32_t kNoLimit = 1000000;
constexpr int32_t kMultiVoiceRecordTag = 2063;
// The capacity reserved in each list, so note handling does not allocate until a list grows past
// it.
constexpr size_t kReserved = 256;
// Room for the report text of that many voices and stolen notes.
constexpr size_t kReportReserved = 64 + 2 * kReserved * 32;

// Process-wide: each class numbers its voices from 1.
std::atomic<int32_t> g_midiToVoicesNextId{1};
std::atomic<int32_t> g_multiVoiceNextId{1};

}  // namespace

// Only the counters are reset; voices already in instances keep their ids.
void ResetMidiVoiceIdsForTests() {
  g_midiToVoicesNextId = 1;
  g_multiVoiceNextId = 1;
}

// ---- the shared part ----

CInstMidiVoicesBase::CInstMidiVoicesBase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, bool multi,
                                         Inputs inputs)
    : CInst(typeId, engine, parent, x, y), IPreCompileListener(GetSynth()), m_multi(multi), m_in(inputs) {
  m_voices.reserve(kReserved);
  m_stolen.reserve(kReserved);
  m_sustained.reserve(kReserved);
  m_layers.reserve(64);
  m_playing.reserve(kReserved);
  m_report.reserve(kReportReserved);
  m_reportScratch.reserve(kReportReserved);
  // Registering the listener makes BeforeCompile forget all voices before each compile.
  IPreCompileListener::Register();
  RegisterInParent();
}

CInstMidiVoicesBase::~CInstMidiVoicesBase() {
  // Taken so that destruction never interleaves with a note or a voice end on another thread.
  CEngineLock lock;
  if (GetSynth()) {
    // The lanes of its voices may outlive it: no voice end may reach it afterwards.
    ForgetVoiceOwnerInEngine(GetSynth(), this);
    ForgetAllVoices();
    IPreCompileListener::Unregister();
  }
}

void CInstMidiVoicesBase::Activate() {
  CInst::Activate();
  IPreCompileListener::Register();
}

// Deactivate forgets the voices and unregisters the listener; Activate registers it again.
// RemoveFromSchematic and InsertIntoSchematic pair these with the base calls.
void CInstMidiVoicesBase::Deactivate() {
  if (GetSynth()) {
    CEngineLock lock;
    ForgetAllVoices();
    IPreCompileListener::Unregister();
  }
  CInst::Deactivate();
}

void CInstMidiVoicesBase::RemoveFromSchematic() {
  CInst::RemoveFromSchematic();
  Deactivate();
}

void CInstMidiVoicesBase::InsertIntoSchematic() {
  CInst::InsertIntoSchematic();
  Activate();
}

bool CInstMidiVoicesBase::ReadBool(int32_t stamp, int input) {
  // An input index past the inputs reads as false, which turns that option off.
  return static_cast<size_t>(input) < m_inputs.size() && m_inputs[static_cast<size_t>(input)]->R2L_GetBoolean(stamp);
}

// The pedal and its deferred note-offs change under the engine lock too, so that a note-off that
// the allocator's thread sees and the pedal's list never disagree.
void CInstMidiVoicesBase::L2R_Midi(int32_t stamp, const MidiMessage& message, int16_t) {
  // Both data bytes are masked to 7 bits, so the note always indexes m_held[128] within range.
  const uint8_t data1 = message.m_data1 & 0x7F;
  const uint8_t data2 = message.m_data2 & 0x7F;
  CEngineLock lock;
  switch (message.m_status) {
    case 0x90:
      // A note on with velocity 0 falls through into the note-off path with velocity 0.
      if (data2 > 0) {
        // With fresh repeat under sustain, this note's deferred offs are copied out, removed from
        // the list and then issued before the new note on, so NoteOn starts with the key marked
        // down.
        if (m_sustain && ReadBool(stamp, m_in.freshRepeatSustained)) {
          std::vector<HeldNoteOff> due;
          for (const HeldNoteOff& off : m_sustained)
            if (off.note == data1) due.push_back(off);
          std::erase_if(m_sustained, [&](const HeldNoteOff& off) { return off.note == data1; });
          for (const HeldNoteOff& off : due) NoteOff(stamp, off.note, off.velocity);
        }
        NoteOn(stamp, data1, data2);
        return;
      }
      [[fallthrough]];
    case 0x80:
      // While the pedal is down, the off is only stored and m_held stays true; it is issued when
      // the pedal comes up.
      if (m_sustain) {
        m_sustained.push_back({data1, message.m_status == 0x90 ? uint8_t{0} : data2});
      } else {
        NoteOff(stamp, data1, message.m_status == 0x90 ? uint8_t{0} : data2);
      }
      return;
    case 0xB0:
      // Controller 64 is the pedal: 64 and above press it, a lower value releases it.
      if (data1 == 64) {
        if (data2 >= 64) {
          m_sustain = 1;
        } else if (m_sustain) {
          m_sustain = 0;
          std::vector<HeldNoteOff> due;
          // The deferred list is swapped out before it is issued. The vector with the reserved
          // capacity is then swapped back into m_sustained.
          due.swap(m_sustained);
          for (const HeldNoteOff& off : due) NoteOff(stamp, off.note, off.velocity);
          due.clear();
          if (m_sustained.empty()) m_sustained.swap(due);  // keep the reserved room
        }
      } else if (data1 == 123) {
        AllNotesOff(stamp);
      }
      return;
    default:
      return;
  }
}

void CInstMidiVoicesBase::L2R_MidiAllNotesOff(int32_t stamp, int16_t) {
  CEngineLock lock;
  AllNotesOff(stamp);
}

void CInstMidiVoicesBase::SendNew(const VoiceEntry& v) {
  if (m_outputs.empty()) return;
  // The velocity, stored as a float, is truncated to an integer and then to a byte.
  m_outputs[0]->L2R_VoiceNew(NewEventStamp(), v.id, v.note, static_cast<uint8_t>(static_cast<int32_t>(v.velocity)),
                             v.layer, this);
}

void CInstMidiVoicesBase::Send(bool attack, int32_t voice, int32_t note, int32_t velocity, int32_t layer) {
  if (m_outputs.empty()) return;
  const auto n = static_cast<uint8_t>(note & 0x7F);
  const auto v = static_cast<uint8_t>(velocity & 0x7F);
  if (attack) {
    m_outputs[0]->L2R_VoiceAttack(NewEventStamp(), voice, n, v, layer);
  } else {
    m_outputs[0]->L2R_VoiceUpdate(NewEventStamp(), voice, n, v, layer);
  }
}

void CInstMidiVoicesBase::SendRelease(int32_t voice, int32_t note, int32_t velocity, int32_t layer) {
  if (m_outputs.empty()) return;
  m_outputs[0]->L2R_VoiceRelease(NewEventStamp(), voice, static_cast<uint8_t>(note & 0x7F),
                                 static_cast<uint8_t>(velocity & 0x7F), layer);
}

void CInstMidiVoicesBase::VoicesOn(uint8_t note, std::vector<size_t>& out) const {
  out.clear();
  for (size_t i = 0; i < m_voices.size(); ++i)
    if (m_voices[i].note == note) out.push_back(i);
  // The multi form reverses the list, so these voices are visited newest first.
  if (m_multi) std::reverse(out.begin(), out.end());
}

void CInstMidiVoicesBase::NoteOn(int32_t stamp, uint8_t note, uint8_t velocity) {
  CSynth* engine = GetSynth();
  if (engine) engine->ClearAllSoundOffFlag();
  m_held[note] = true;

  int64_t limit = kNoLimit;
  // A linked limit below 0 counts as 0. With limit 0 and no voices, every layer is skipped and no
  // voice starts.
  if (m_inputs.size() > 1 && m_inputs[1]->IsLinked()) limit = std::max(0, m_inputs[1]->R2L_GetInt(stamp));

  m_layers.clear();
  MatchLayers(note, velocity, m_layers);

  // With fresh repeat, each voice already playing this note gets an update with velocity 0, and
  // the limit rises by one per such voice, so the new note gets new voices instead of stealing.
  // This is skipped when the stealing would take exactly those voices anyway. For example, in the
  // multi form with limit 4, 3 voices and 2 layers, taken = 1; if voices[0] plays this note, no
  // updates are sent.
  if (ReadBool(stamp, m_in.freshRepeat) || (m_sustain && ReadBool(stamp, m_in.freshRepeatSustained))) {
    VoicesOn(note, m_playing);
    const int64_t count = static_cast<int64_t>(m_voices.size());
    bool stealsThemAnyway;
    if (!m_multi) {
      stealsThemAnyway = count >= limit && !m_voices.empty() && m_voices.front().note == note;
    } else {
      const int64_t taken = count + static_cast<int64_t>(m_layers.size()) - limit;
      stealsThemAnyway = taken > 0 && taken <= count &&
                         std::all_of(m_voices.begin(), m_voices.begin() + taken,
                                     [&](const VoiceEntry& v) { return v.note == note; });
    }
    if (!stealsThemAnyway) {
      for (size_t i : m_playing) {
        Send(false, m_voices[i].id, note, 0, m_voices[i].layer);
        ++limit;
      }
    }
  }

  for (int32_t layer : m_layers) {
    // Below the limit, a new voice id is drawn and appended as the newest voice.
    if (static_cast<int64_t>(m_voices.size()) < limit) {
      m_voices.push_back({NextVoiceId(), note, static_cast<float>(velocity), layer});
      SendNew(m_voices.back());
      continue;
    }
    if (m_voices.empty()) continue;
    // The victim is the oldest voice whose key is up, or the oldest voice on this same note (and
    // in the multi form, on the same layer). Failing both, it is the oldest voice overall.
    auto victim = std::find_if(m_voices.begin(), m_voices.end(), [&](const VoiceEntry& v) {
      return !m_held[v.note] || (v.note == note && (!m_multi || v.layer == layer));
    });
    if (victim == m_voices.end()) victim = m_voices.begin();
    VoiceEntry entry = *victim;
    m_voices.erase(victim);
    const StolenNote old{entry.note, static_cast<int32_t>(entry.velocity) & 0xFF, entry.layer};
    entry.note = note;
    // The single form keeps the stolen voice's velocity and layer; the multi form takes the new
    // ones.
    if (m_multi) {
      entry.velocity = static_cast<float>(velocity);
      entry.layer = layer;
    }
    // The stolen voice moves to the end and becomes the newest.
    m_voices.push_back(entry);
    // The old note is remembered only when its key is still down and the remember input reads
    // true.
    if (m_held[old.note & 0x7F] && ReadBool(stamp, m_in.remember)) m_stolen.push_back(old);
    // The attackOnSteal input chooses between an attack and an update.
    Send(ReadBool(stamp, m_in.attackOnSteal), entry.id, note, velocity, layer);
  }
  UpdateReport();
}

void CInstMidiVoicesBase::NoteOff(int32_t stamp, uint8_t note, uint8_t velocity) {
  m_held[note] = false;
  // This note's stolen entries are dropped first, so releasing a key never gives that same note
  // back to a voice.
  std::erase_if(m_stolen, [&](const StolenNote& s) { return s.note == note; });
  VoicesOn(note, m_playing);
  // Ids, since a voice given back moves in the list.
  std::vector<int32_t> ids;
  ids.reserve(m_playing.size());
  for (size_t i : m_playing) ids.push_back(m_voices[i].id);
  for (int32_t id : ids) {
    auto it = std::find_if(m_voices.begin(), m_voices.end(), [&](const VoiceEntry& v) { return v.id == id; });
    if (it == m_voices.end()) continue;
    // With no stolen note left, the voice is released. Otherwise the newest stolen note returns on
    // this voice, which moves to the front of the list. For example, with limit 1, pressing 60 and
    // then 62 steals 60; releasing 62 returns the voice to 60, and releasing 60 then sends a
    // release.
    if (m_stolen.empty()) {
      SendRelease(id, note, velocity, it->layer);
      continue;
    }
    const StolenNote back = m_stolen.back();
    m_stolen.pop_back();
    VoiceEntry entry = *it;
    m_voices.erase(it);
    entry.note = static_cast<uint8_t>(back.note & 0x7F);
    if (m_multi) {
      entry.velocity = static_cast<float>(back.velocity);
      entry.layer = back.layer;
    }
    m_voices.insert(m_voices.begin(), entry);
    Send(ReadBool(stamp, m_in.attackOnReturn), id, back.note, back.velocity, back.layer);
  }
  UpdateReport();
}

// Voices on held keys, and every voice in the multi form, get a release. Voices on keys already up
// get an update with velocity 0. All of them stay listed until OnVoiceEnded.
void CInstMidiVoicesBase::AllNotesOff(int32_t) {
  for (size_t i = 0; i < m_voices.size(); ++i) {
    const VoiceEntry v = m_voices[i];
    if (m_multi || m_held[v.note]) {
      SendRelease(v.id, v.note, 0, 0);
    } else {
      Send(false, v.id, v.note, 0, 0);
    }
  }
  m_stolen.clear();
  std::fill(std::begin(m_held), std::end(m_held), false);
  UpdateReport();
}

// Sends no messages; used where the engine resets the lanes itself.
void CInstMidiVoicesBase::ForgetAllVoices() {
  m_voices.clear();
  m_stolen.clear();
  std::fill(std::begin(m_held), std::end(m_held), false);
}

// The engine reports a voice whose lane has ended; an unknown id is ignored.
void CInstMidiVoicesBase::OnVoiceEnded(int32_t voice) {
  CEngineLock lock;
  auto it = std::find_if(m_voices.begin(), m_voices.end(), [&](const VoiceEntry& v) { return v.id == voice; });
  if (it == m_voices.end()) return;
  m_voices.erase(it);
  UpdateReport();
}

void CInstMidiVoicesBase::UpdateReport() {
  // Built in the reserved scratch text and swapped with the report: no allocation while both
  // have room.
  std::string& text = m_reportScratch;
  text.clear();
  char line[48];
  if (!m_stolen.empty()) {
    text += "***** Stolen ***** \r\n";
    for (const StolenNote& s : m_stolen) {
      // At most "id=-2147483648 note=255\r\n", 25 characters, so each line fits in 48 bytes.
      std::snprintf(line, sizeof line, "note=%d\r\n", s.note);
      text += line;
    }
  }
  text += "***** Voices ***** \r\n";
  for (const VoiceEntry& v : m_voices) {
    std::snprintf(line, sizeof line, "id=%d note=%d\r\n", v.id, v.note);
    text += line;
  }
  // An unchanged report sends no trigger.
  if (text == m_report) return;
  m_report.swap(text);
  // The trigger on the output tells readers to fetch the new text through R2L_GetString, which
  // reads it under the engine lock.
  if (!m_outputs.empty()) m_outputs[0]->L2R_TriggerId(NewEventStamp());
}

void CInstMidiVoicesBase::R2L_GetString(std::string& out, int32_t, int16_t) {
  CEngineLock lock;
  out = m_report;
}

// ---- 365 ----

CInstMidiToVoices::CInstMidiToVoices(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstMidiVoicesBase(typeId, engine, parent, x, y, false, {2, 3, 4, 5, 6}) {}

// The single form always plays on layer 0.
void CInstMidiToVoices::MatchLayers(uint8_t, uint8_t, std::vector<int32_t>& layers) { layers.push_back(0); }

int32_t CInstMidiToVoices::NextVoiceId() { return g_midiToVoicesNextId.fetch_add(1); }

// ---- 492 ----

CInstMidiToMultiVoice::CInstMidiToMultiVoice(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstMidiVoicesBase(typeId, engine, parent, x, y, true, {6, 7, 8, 9, 10}) {
  for (auto& r : m_ranges) r.reserve(64);
  RegisterInSynthList();
}

int32_t CInstMidiToMultiVoice::NextVoiceId() { return g_multiVoiceNextId.fetch_add(1); }

// The layer count is the length of the longest of the four arrays. A shorter array does not limit
// layers past its end: with lowest notes [0, 60] and highest notes [59], there are 2 layers, and
// layer 1 has no upper note bound.
void CInstMidiToMultiVoice::CountLayers() {
  size_t count = 0;
  for (const auto& r : m_ranges) count = std::max(count, r.size());
  m_layerCount = static_cast<int32_t>(count);
}

void CInstMidiToMultiVoice::ReadRange(int32_t stamp, int input) {
  // Only inputs 2 to 5 hold ranges.
  if (input < 2 || input > 5 || static_cast<size_t>(input) >= m_inputs.size()) return;
  auto& range = m_ranges[input - 2];
  // A missing array clears that range.
  const CIntArray* values = m_inputs[static_cast<size_t>(input)]->R2L_GetIntArray(stamp);
  if (values) {
    range.assign(values->begin(), values->end());
  } else {
    range.clear();
  }
  CountLayers();
}

void CInstMidiToMultiVoice::L2R_TriggerId(int32_t stamp, int16_t index) {
  CEngineLock lock;
  ReadRange(stamp, index);
}

// The stamp is taken before the lock, and all four ranges are then re-read under it.
void CInstMidiToMultiVoice::ReLinkStreamInputs() {
  const int32_t stamp = NewEventStamp();
  CEngineLock lock;
  for (int input = 2; input <= 5; ++input) ReadRange(stamp, input);
}

void CInstMidiToMultiVoice::MatchLayers(uint8_t note, uint8_t velocity, std::vector<int32_t>& layers) {
  bool emptied = false;
  for (int i = 0; i < 4; ++i) {
    const size_t input = static_cast<size_t>(i + 2);
    // A range whose input has been unlinked is cleared at the next note.
    if (input < m_inputs.size() && !m_inputs[input]->IsLinked() && !m_ranges[i].empty()) {
      m_ranges[i].clear();
      emptied = true;
    }
  }
  if (emptied) CountLayers();
  // With no layers, the note plays on layer 0. With layers but no match, the list stays empty and
  // no voice starts: a layer with range 60 to 72 plays nothing for note 50.
  if (m_layerCount == 0) {
    layers.push_back(0);
    return;
  }
  auto within = [&](int range, int32_t layer, bool low, int32_t value) {
    const auto& r = m_ranges[range];
    if (static_cast<size_t>(layer) >= r.size()) return true;
    return low ? value >= r[static_cast<size_t>(layer)] : value <= r[static_cast<size_t>(layer)];
  };
  for (int32_t i = 0; i < m_layerCount; ++i)
    if (within(0, i, true, note) && within(1, i, false, note) && within(2, i, true, velocity) &&
        within(3, i, false, velocity))
      layers.push_back(i);
}

// Only the tag is written. LoadData reads and discards one integer when the version is above 110.
void CInstMidiToMultiVoice::SaveData(CArchive& ar) { ar << kMultiVoiceRecordTag; }

void CInstMidiToMultiVoice::LoadData(CArchive& ar, int32_t version) {
  if (version > 110) {
    int32_t ignored = 0;
    ar >> ignored;
  }
}

// ---- registrar ----

void RegisterMidiVoiceComponentCreators(ComponentFactory& factory) {
  // Each class is registered under its own class name.
  factory.Register("CInstMidiToVoices", &CreateComponent<CInstMidiToVoices>);
  factory.Register("CInstMidiToMultiVoice", &CreateComponent<CInstMidiToMultiVoice>);
}

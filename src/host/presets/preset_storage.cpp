// The preset storage: collecting the preset components and the preset chunk.
#include "host/preset_storage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <memory>
#include <utility>

#include "host/preset_components.h"
#include "model/connector.h"
#include "platform/archive.h"
#include "platform/crt.h"
#include "preset_io.h"

namespace {

// These three bytes open a chunk ahead of the version. A chunk that lacks them is read as
// untagged.
constexpr char kChunkTag[3] = {'/', 'C', '/'};

// The order value as the sorts compare it: a value that is not a number sorts last, so that the
// comparison stays a strict ordering.
float OrderKey(CInstPresetBase* p) {
  const float v = p->GetOrderValue();
  return std::isnan(v) ? std::numeric_limits<float>::infinity() : v;
}

// The stable sorts keep the collection order among components whose keys are equal.
bool ByOrderValue(CInstPresetBase* a, CInstPresetBase* b) { return OrderKey(a) < OrderKey(b); }

}  // namespace

CInstPresetStorage::CInstPresetStorage(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {}

CInstPresetStorage::~CInstPresetStorage() = default;

// Only instances reached through output 0 that are preset components are kept, in the order the
// connector reports them.
std::vector<CInstPresetBase*> CInstPresetStorage::CollectPresets() {
  std::vector<CInst*> reached;
  if (CConnectorOut* out = GetOutputConnector(0)) out->L2R_GetPresetInsts(reached);
  std::vector<CInstPresetBase*> presets;
  presets.reserve(reached.size());
  for (CInst* c : reached) {
    if (auto* p = dynamic_cast<CInstPresetBase*>(c)) presets.push_back(p);
  }
  return presets;
}

bool CInstPresetStorage::ComparePresetsByAutomationThenOrder(CInstPresetBase* a, CInstPresetBase* b) {
  const bool automatableA = a->IsAutomatable();
  const bool automatableB = b->IsAutomatable();
  // Automatable components sort before all others, and ties fall back to the order key.
  if (automatableA != automatableB) return automatableA;
  return ByOrderValue(a, b);
}

std::vector<CInstPresetBase*> CInstPresetStorage::CollectPresetsSorted() {
  std::vector<CInstPresetBase*> presets = CollectPresets();
  std::stable_sort(presets.begin(), presets.end(), &ComparePresetsByAutomationThenOrder);
  return presets;
}

std::vector<CInstPresetBase*> CInstPresetStorage::CollectPresetsOrdered() {
  std::vector<CInstPresetBase*> presets = CollectPresets();
  std::stable_sort(presets.begin(), presets.end(), &ByOrderValue);
  return presets;
}

// The value counts of the automatable components are summed in 64 bits and clamped to INT32_MAX.
int32_t CInstPresetStorage::CountParameters() {
  int64_t count = 0;
  for (CInstPresetBase* p : CollectPresets()) {
    if (p->IsAutomatable()) count += p->GetValueCount();
  }
  return static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
}

int32_t CInstPresetStorage::GetProgramCount() {
  const std::vector<CInstPresetBase*> presets = CollectPresetsOrdered();
  // The first component in order stands for all of them. With no components there are 0 programs.
  return presets.empty() ? 0 : presets[0]->GetStoredProgramCount();
}

int32_t CInstPresetStorage::GetParameterCount() { return CountParameters(); }

void CInstPresetStorage::WriteChunkHeader(CArchive& ar, int32_t version) {
  ar.Write(kChunkTag, sizeof kChunkTag);
  ar << version;
}

bool CInstPresetStorage::ReadChunkHeader(CArchive& ar, int32_t& version) {
  // The archive is flushed so that the file position matches what has been read. A missing tag
  // seeks back there, and the next reader sees those bytes again.
  ar.Flush();
  CFile* file = ar.GetFile();
  const uint64_t position = file ? file->GetPosition() : 0;
  char tag[sizeof kChunkTag];
  if (ar.Read(tag, sizeof tag) != sizeof tag || std::memcmp(tag, kChunkTag, sizeof tag) != 0) {
    ar.Flush();
    if (file) file->Seek(static_cast<int64_t>(position), CFile::begin);
    return false;
  }
  ar >> version;
  return true;
}

void CInstPresetStorage::SettleProgramNames(std::vector<std::string>& names, bool oneProgram, int32_t count,
                                            int32_t current) {
  // A single program takes the only name given, or else the name at the current index, or else
  // "Program".
  if (oneProgram) {
    std::string name = "Program";
    if (names.size() == 1) {
      name = names[0];
    } else if (current >= 0 && static_cast<size_t>(current) < names.size()) {
      name = names[static_cast<size_t>(current)];
    }
    names.assign(1, name);
    return;
  }
  // An all-program list is padded with labels up to the count and then cut to it. For example,
  // count 4 with 2 names adds "Program 2" and "Program 3". A count of 0 or less leaves the list
  // empty.
  for (int32_t i = static_cast<int32_t>(names.size()); i < count; ++i) names.push_back(plat::Format("Program %d", i));
  names.resize(static_cast<size_t>(std::max(count, 0)));
}

int32_t CInstPresetStorage::WritePrograms(CArchive& ar, std::vector<std::string>& names, bool oneProgram,
                                          bool liveForCurrent) {
  const std::vector<CInstPresetBase*> presets = CollectPresetsOrdered();
  const int32_t count = presets.empty() ? 0 : presets[0]->GetStoredProgramCount();
  const int32_t current = presets.empty() ? 0 : presets[0]->GetCurrentProgram();
  // The layout is: magic, format version, program count (1 for a single program), current program,
  // names, component count, then each component's kind followed by its values.
  ar.Write(oneProgram ? kOneProgramMagic : kAllProgramsMagic, 4);
  ar << kChunkFormatVersion << (oneProgram ? int32_t{1} : count) << current;
  SettleProgramNames(names, oneProgram, count, current);
  for (const std::string& name : names) ar << name;
  ar << static_cast<int32_t>(presets.size());
  for (CInstPresetBase* p : presets) {
    ar << p->GetPresetKind();
    p->SavePresetValues(ar, oneProgram, liveForCurrent);
  }
  return count;
}

int32_t CInstPresetStorage::ReadPrograms(CArchive& ar, std::vector<std::string>& names, bool oneProgram) {
  const std::vector<CInstPresetBase*> presets = CollectPresetsOrdered();
  const int32_t held = presets.empty() ? 0 : presets[0]->GetStoredProgramCount();
  int32_t result = presets.empty() ? 0 : presets[0]->GetCurrentProgram();

  // The snapshot puts back every component's stored values on any exception. The names are
  // appended only after everything has been read.
  CStoredValuesSnapshot snapshot(presets);
  std::vector<std::string> read;
  try {
    char magic[4];
    if (ar.Read(magic, sizeof magic) != sizeof magic ||
        std::memcmp(magic, oneProgram ? kOneProgramMagic : kAllProgramsMagic, sizeof magic) != 0) {
      FailPresetRead();
    }
    int32_t version, programs;
    ar >> version >> programs;
    // Version 2 carries the program to select. Version 1 keeps the first component's current
    // program as the result.
    if (version == 2) {
      ar >> result;
      // No program has a negative number, and -1 would read as a failure after the values were
      // taken.
      if (result < 0) FailPresetRead();
    } else if (version != 1) {
      FailPresetRead();
    }
    // A single-program chunk must hold exactly 1 program. Otherwise there must be from 1 to as
    // many programs as the components hold.
    if (oneProgram ? programs != 1 : (programs < 1 || programs > held)) FailPresetRead();
    for (int32_t i = 0; i < programs; ++i) {
      std::string name;
      ar >> name;
      read.push_back(std::move(name));
    }
    int32_t records;
    ar >> records;
    if (records < 0) FailPresetRead();
    // Components are matched to records by position and the kind must agree. Components left
    // without a record are reset, and records beyond the last component are not read.
    for (CInstPresetBase* p : presets) {
      if (records > 0) {
        int32_t kind;
        ar >> kind;
        if (kind != p->GetPresetKind()) FailPresetRead();
        p->LoadPresetValues(ar, oneProgram, version);
        --records;
      } else {
        p->ResetPresetValues(oneProgram);
      }
    }
  } catch (...) {
    snapshot.Restore();
    return -1;
  }
  names.insert(names.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
  return result;
}

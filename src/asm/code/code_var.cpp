/*
 * Keeps the variables of compiled assembler code. Each CVar has an offset into a process's
 * variable data memory and a list of use sites. Registering it with a process makes it write its
 * initial values there through InitLane. Scalars keep four lanes of raw bits. Arrays store four
 * interleaved lanes per element and fill them from lane constants, random numbers or a connected
 * input. Memory references write a record of pointers, sizes and last indices instead. Save and
 * Load write a head (type byte and name), the values, the offset and the use sites in a fixed
 * order, and read older archive versions in their earlier layouts.
 */
#include "asm/code_var.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/app_settings.h"
#include "platform/archive.h"
#include "platform/crt.h"
#include "platform/diagnostics.h"

namespace {
// Connector type codes that the array InitLane compares with IVarInput::VarConnectorType to choose
// which Pull method to call.
constexpr int32_t kMemType = 35;
constexpr int32_t kFloatArrayType = 23;
constexpr int32_t kIntArrayType = 24;

template <class T>
void Store(uint8_t* at, T value) {
  // Copying bytes means the target needs no alignment for T.
  std::memcpy(at, &value, sizeof(T));
}

// Frames of a block: 8 bytes a frame in stereo, 4 otherwise.
int32_t Frames(const VarMemBlock& b) { return b.channels == 2 ? b.size / 8 : b.size / 4; }

// The C library generator's range, 0 to 32767.
int RandomNumber() { return std::rand() & 0x7FFF; }

// Conversions of input values into array elements: floats go to ints truncated toward zero
// (out of range and NaN give the processor's "integer indefinite", as cvttss2si does).
template <class T>
T FromFloat(float f) {
  // Example: -2.7f gives -2; 3e9f and NaN give INT32_MIN. -2147483904 is the float just below
  // -2^31, so every float that truncates into range passes the test.
  if constexpr (std::is_same_v<T, int32_t>) {
    if (!(f > -2147483904.0f && f < 2147483648.0f)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(f);
  } else {
    return static_cast<T>(f);
  }
}
template <class T>
T FromInt(int32_t v) {
  return static_cast<T>(v);
}
}  // namespace

// ---------------------------------------------------------------- base

CVar::~CVar() { UnregisterAll(); }

// The buffer index is narrowed to uint8_t, so buffers above 255 wrap.
void CVar::AddUseSite(int32_t offset, int32_t addend, int buffer) {
  m_useSites.push_back(VarUseSite{offset, static_cast<uint8_t>(buffer), addend});
}

const VarUseSite* CVar::GetUseSite(int index) const {
  // An index outside 0..UseSiteCount()-1 gives nullptr instead of reading past the vector.
  if (index < 0 || index >= UseSiteCount()) return nullptr;
  return &m_useSites[index];
}

std::unique_ptr<CVar> CVar::Finish(std::unique_ptr<CVar> clone) const {
  // Only the offset and the use sites are copied. m_processes is not, so a clone starts registered
  // with no process.
  clone->m_offset = m_offset;
  clone->m_useSites = m_useSites;
  return clone;
}

uint8_t* CVar::Base(IVarProcess* process, int64_t bytes) const {
  // Returns a pointer only when all of [m_offset, m_offset + bytes) lies inside the process's
  // variable memory. Example: offset 64, 16 bytes, data size 72 gives nullptr.
  if (!process || bytes < 0 || m_offset < 0) return nullptr;
  uint8_t* data = process->VarDataMemory();
  if (!data || static_cast<int64_t>(m_offset) + bytes > process->VarDataSize()) return nullptr;
  return data + m_offset;
}

void CVar::InitLane(int32_t, int, IVarProcess*) {}
void CVar::Save(CArchive&) const {}
void CVar::Load(CArchive&, int) {}

void CVar::RegisterWithProcess(IVarOwner* owner, IVarProcess* process, int lane) {
  if (!process) return;
  // A process is added only once, but InitLane runs on every call. A missing owner gives stamp 0.
  if (std::find(m_processes.begin(), m_processes.end(), process) == m_processes.end()) {
    process->AddVar(this);
    m_processes.push_back(process);
  }
  InitLane(owner ? owner->NewEventStamp() : 0, lane, process);
}

void CVar::UnregisterAll() {
  // The list is swapped out before the loop, so changes to m_processes made during RemoveVar
  // cannot disturb the iteration.
  std::vector<IVarProcess*> processes;
  processes.swap(m_processes);
  for (IVarProcess* p : processes) p->RemoveVar(this);
}

void CVar::RemoveProcess(IVarProcess* process) {
  auto it = std::find(m_processes.begin(), m_processes.end(), process);
  if (it != m_processes.end()) m_processes.erase(it);
}

void CVar::SaveHead(CArchive& ar) const {
  ar << static_cast<uint8_t>(m_varType);
  ar << m_name;
}

void CVar::LoadName(CArchive& ar) { ar >> m_name; }
void CVar::SaveOffset(CArchive& ar) const { ar << m_offset; }
void CVar::LoadOffset(CArchive& ar) { ar >> m_offset; }

void CVar::SaveUseSites(CArchive& ar) const {
  // The count goes out as 16 bits, followed by each site's offset, buffer and addend in that
  // order.
  ar << static_cast<uint16_t>(m_useSites.size());
  for (const VarUseSite& s : m_useSites) ar << s.offset << s.buffer << s.addend;
}

void CVar::LoadUseSites(CArchive& ar, int version) {
  m_useSites.clear();
  int16_t count;
  ar >> count;
  for (int i = 0; i < count; ++i) {
    VarUseSite s;
    // Before version 140 a site stored its addend in units of four, as one byte. Example: quarter
    // 3 gives addend 12. The offset is 32 bits from version 39 and 16 bits before it.
    if (version >= 140) {
      ar >> s.offset >> s.buffer >> s.addend;
    } else {
      uint8_t quarter;
      if (version >= 39) {
        ar >> s.offset;
      } else {
        uint16_t offset;
        ar >> offset;
        s.offset = offset;
      }
      ar >> s.buffer >> quarter;
      s.addend = 4 * quarter;
    }
    m_useSites.push_back(s);
  }
}

std::string CVar::UseSitesText() const {
  if (m_useSites.empty()) return {};
  std::string t = "  ";
  // Example: sites (buffer 1, offset 20) and (0, 8) give "  1.20,0.8," and a line end.
  for (const VarUseSite& s : m_useSites) t += plat::Format("%d.%d,", s.buffer, s.offset);
  return t + "\r\n";
}

// A memory reference record is the head, the offset, the use sites and then the input index.
// LoadMemRecord reads it back from the name on.
void CVar::SaveMemRecord(CArchive& ar, int32_t inputIndex) const {
  SaveHead(ar);
  SaveOffset(ar);
  SaveUseSites(ar);
  ar << inputIndex;
}

void CVar::LoadMemRecord(CArchive& ar, int version, int32_t& inputIndex) {
  LoadName(ar);
  LoadOffset(ar);
  LoadUseSites(ar, version);
  ar >> inputIndex;
}

void WarnLargeArray(int32_t count) {
  CAppSettings& settings = GetAppSettings();
  // The warning appears once for as long as the settings flag stays set. The flag is set only
  // after the box is closed.
  if (settings.m_largeArrayWarningShown) return;
  AfxMessageBox(plat::Format("This array has %d elements. An array this large takes a great deal of memory in "
                             "every sound process that uses it.",
                             count)
                    .c_str(),
                MB_OK | MB_ICONWARNING);
  settings.m_largeArrayWarningShown = true;
}

// ---------------------------------------------------------------- scalars

namespace {
// Below version 142 a scalar stores one value for all four lanes.
template <class T, class Bits>
void LoadLanes(CArchive& ar, int version, std::array<Bits, 4>& lanes) {
  static_assert(sizeof(T) == sizeof(Bits));
  // Example: version 141 reads lane 0 only and copies it into lanes 1 to 3.
  const int stored = version < 142 ? 1 : 4;
  for (int i = 0; i < stored; ++i) {
    T v;
    ar >> v;
    std::memcpy(&lanes[i], &v, sizeof(T));
  }
  for (int i = stored; i < 4; ++i) lanes[i] = lanes[0];
}
template <class T, class Bits>
void SaveLanes(CArchive& ar, const std::array<Bits, 4>& lanes) {
  for (const Bits& b : lanes) {
    T v;
    std::memcpy(&v, &b, sizeof(T));
    ar << v;
  }
}
}  // namespace

template <class T, class Bits, int32_t kType>
void CVarScalar<T, Bits, kType>::InitLane(int32_t, int lane, IVarProcess* process) {
  if (lane < 0 || lane > 3) return;
  // The whole four-lane block must fit in the process memory, even though only this lane's slot at
  // sizeof(T) * lane is written.
  if (uint8_t* base = Base(process, 4 * sizeof(T))) Store(base + sizeof(T) * lane, m_bits[lane]);
}

template <class T, class Bits, int32_t kType>
void CVarScalar<T, Bits, kType>::Save(CArchive& ar) const {
  SaveHead(ar);
  // Load must read in this order. It begins at the name, because the type byte written by SaveHead
  // is not read here.
  SaveLanes<T>(ar, m_bits);
  SaveOffset(ar);
  SaveUseSites(ar);
}

template <class T, class Bits, int32_t kType>
void CVarScalar<T, Bits, kType>::Load(CArchive& ar, int version) {
  LoadName(ar);
  LoadLanes<T>(ar, version, m_bits);
  LoadOffset(ar);
  LoadUseSites(ar, version);
}

template <class T, class Bits, int32_t kType>
std::string CVarScalar<T, Bits, kType>::DeclarationText() const {
  if constexpr (std::is_same_v<T, int32_t>) {
    return plat::Format("%s={%d,%d,%d,%d}\r\n", Name().c_str(), Lane(0), Lane(1), Lane(2), Lane(3)) + UseSitesText();
  } else {
    return plat::Format("%s={%f,%f,%f,%f}\r\n", Name().c_str(), static_cast<double>(Lane(0)), static_cast<double>(Lane(1)),
                        static_cast<double>(Lane(2)), static_cast<double>(Lane(3))) +
           UseSitesText();
  }
}

template class CVarScalar<float, uint32_t, CVar::kFloat>;
template class CVarScalar<int32_t, int32_t, CVar::kInt>;
template class CVarScalar<double, uint64_t, CVar::kDouble>;

// ---------------------------------------------------------------- arrays

template <class T, int32_t kType>
void CVarArray<T, kType>::InitLane(int32_t stamp, int lane, IVarProcess* process) {
  // Element i of a lane sits at (4 * i + lane) * sizeof(T). Example: a float array with lane 2
  // writes at bytes 8, 24, 40 and so on. The whole array must fit in the process memory.
  if (lane < 0 || lane > 3 || m_count < 0) return;
  uint8_t* base = Base(process, 4 * static_cast<int64_t>(sizeof(T)) * m_count);
  if (!base) return;
  const size_t stride = 4 * sizeof(T);
  uint8_t* first = base + sizeof(T) * lane;
  auto put = [&](int32_t i, T v) { Store(first + stride * i, v); };
  auto fill = [&](T v) {
    for (int32_t i = 0; i < m_count; ++i) put(i, v);
  };
  switch (m_mode) {
    case kInitLanes:
      fill(m_lanes[lane]);
      return;
    case kInitRandom:
      for (int32_t i = 0; i < m_count; ++i) {
        const int r = RandomNumber();
        if constexpr (std::is_same_v<T, int32_t>) {
          // A range outside 1..2^31-1 (low above high, the full 32-bit span) takes no remainder.
          const int64_t range = static_cast<int64_t>(m_high) - m_low + 1;
          // Example: low 1, high 6 gives range 6 and values 1 to 6. With low 5, high 2 the range
          // is -2, so every element is 5. The full span INT32_MIN to INT32_MAX gives range 2^32,
          // so r is added as it is.
          const int64_t step = range >= 1 && range <= 2147483647 ? r % range : (range > 0 ? r : 0);
          put(i, static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(m_low) + step)));
        } else {
          // r / 32767 runs from 0 to 1, so values lie between m_low and m_high, both included.
          put(i, m_low + (m_high - m_low) * (static_cast<T>(r) / static_cast<T>(32767)));
        }
      }
      return;
    case kInitInput:
      break;
    default:
      fill(T(0));
      return;
  }
  // With no connector, a failed pull or an empty input, the array is zero-filled. When the input
  // holds fewer elements than m_count, only the first n are written.
  bool copied = false;
  if (IVarInput* input = Connector()) {
    switch (input->VarConnectorType()) {
      case kMemType: {
        VarMemBlock b;
        if (input->PullMem(stamp, b) && b.data && b.size >= 4) {
          // The block is read as 4-byte floats. Example: size 10 gives two elements.
          const int32_t n = std::min(m_count, b.size / 4);
          for (int32_t i = 0; i < n; ++i) {
            float f;
            std::memcpy(&f, static_cast<const uint8_t*>(b.data) + 4 * i, 4);
            put(i, FromFloat<T>(f));
          }
          copied = true;
        }
        break;
      }
      case kFloatArrayType: {
        std::vector<float> v;
        if (input->PullFloatArray(stamp, v) && !v.empty()) {
          const int32_t n = static_cast<int32_t>(std::min<size_t>(m_count, v.size()));
          for (int32_t i = 0; i < n; ++i) put(i, FromFloat<T>(v[i]));
          copied = true;
        }
        break;
      }
      case kIntArrayType: {
        std::vector<int32_t> v;
        if (input->PullIntArray(stamp, v) && !v.empty()) {
          const int32_t n = static_cast<int32_t>(std::min<size_t>(m_count, v.size()));
          for (int32_t i = 0; i < n; ++i) put(i, FromInt<T>(v[i]));
          copied = true;
        }
        break;
      }
      default:
        break;
    }
  }
  if (!copied) fill(T(0));
}

template <class T, int32_t kType>
void CVarArray<T, kType>::Save(CArchive& ar) const {
  SaveHead(ar);
  ar << m_count;
  SaveOffset(ar);
  SaveUseSites(ar);
  ar << m_mode;
  switch (m_mode) {
    case kInitLanes:
      for (T v : m_lanes) ar << v;
      break;
    case kInitRandom:
      ar << m_low << m_high;
      break;
    case kInitInput:
      ar << m_inputIndex;
      break;
    default:
      break;
  }
}

template <class T, int32_t kType>
void CVarArray<T, kType>::Load(CArchive& ar, int version) {
  constexpr bool kFloatArray = kType == CVar::kFloatArray;
  LoadName(ar);
  ar >> m_count;
  // A negative count or one above kMaxCount ends loading with a schema exception before any memory
  // is sized from it.
  if (m_count < 0 || m_count > kMaxCount) throw CArchiveException(CArchiveException::badSchema);
  LoadOffset(ar);
  LoadUseSites(ar, version);
  m_mode = kInitZero;
  // Float arrays before version 38 stored no mode and stay zero-initialized.
  if (kFloatArray && version < 38) return;
  ar >> m_mode;
  switch (m_mode) {
    case kInitLanes:
      // Before version 142 one lane value was stored and is copied into all four lanes.
      if (version < 142) {
        ar >> m_lanes[0];
        m_lanes[1] = m_lanes[2] = m_lanes[3] = m_lanes[0];
      } else {
        for (T& v : m_lanes) ar >> v;
      }
      break;
    case kInitRandom:
      ar >> m_low >> m_high;
      break;
    case kInitInput:
      // Float arrays before version 138 stored no input index, so m_inputIndex keeps its value.
      if (!kFloatArray || version >= 138) ar >> m_inputIndex;
      break;
    default:
      break;
  }
}

template <class T, int32_t kType>
std::string CVarArray<T, kType>::DeclarationText() const {
  std::string t = plat::Format("%s[%d]", Name().c_str(), m_count);
  constexpr bool kInt = std::is_same_v<T, int32_t>;
  switch (m_mode) {
    case kInitZero:
      t += "=Zero\r\n";
      break;
    case kInitLanes:
      if constexpr (kInt) {
        t += plat::Format("={%d,%d,%d,%d}\r\n", m_lanes[0], m_lanes[1], m_lanes[2], m_lanes[3]);
      } else {
        t += plat::Format("={%f,%f,%f,%f}\r\n", static_cast<double>(m_lanes[0]), static_cast<double>(m_lanes[1]),
                          static_cast<double>(m_lanes[2]), static_cast<double>(m_lanes[3]));
      }
      break;
    case kInitRandom:
      if constexpr (kInt) {
        t += plat::Format("=rand(%d,%d)\r\n", m_low, m_high);
      } else {
        t += plat::Format("=rand(%f,%f)\r\n", static_cast<double>(m_low), static_cast<double>(m_high));
      }
      break;
    default:
      break;
  }
  return t + UseSitesText();
}

template class CVarArray<float, CVar::kFloatArray>;
template class CVarArray<int32_t, CVar::kIntArray>;
template class CVarArray<double, CVar::kDoubleArray>;

// ---------------------------------------------------------------- memory references

void CVarMemRef::InitLane(int32_t stamp, int lane, IVarProcess* process) {
  // The record is written only for lane 0. It holds four 64-bit fields at 0, 8, 16 and 24: data
  // address, size in bytes, size / 4 and channels. Bytes 32 to 47 hold four floats.
  if (lane != 0) return;
  uint8_t* base = Base(process, 48);
  if (!base) return;
  VarMemBlock b;
  // Without a connector, or when the pull fails, the whole 48-byte record is zeroed.
  if (!Connector() || !Connector()->PullMem(stamp, b)) {
    std::memset(base, 0, 48);
    return;
  }
  Store<int64_t>(base, static_cast<int64_t>(reinterpret_cast<intptr_t>(b.data)));
  Store<int64_t>(base + 8, b.size);
  Store<int64_t>(base + 16, b.size / 4);
  Store<int64_t>(base + 24, b.channels);
  // The last frame index, repeated in four lanes. Example: a mono block of 400 bytes has 100
  // frames, giving 99.0.
  const float last = static_cast<float>(Frames(b) - 1);
  for (int i = 0; i < 4; ++i) Store(base + 32 + 4 * i, last);
}

std::unique_ptr<CVar> CVarMemRef::Clone() const {
  auto c = std::make_unique<CVarMemRef>(Name());
  c->m_inputIndex = m_inputIndex;
  return Finish(std::move(c));
}

void CVarMemArrayRef::InitLane(int32_t stamp, int lane, IVarProcess* process) {
  if (lane != 0) return;
  uint8_t* base = Base(process, 64);
  if (!base) return;
  std::vector<VarMemBlock> blocks;
  if (!Connector() || !Connector()->PullMemArray(stamp, blocks)) {
    std::memset(base, 0, 64);
    return;
  }
  // The tables are allocated on the first successful pull and then reused. The process memory
  // stores addresses into them, so those addresses stay valid only while m_tables lives.
  if (!m_tables) m_tables = std::make_unique<Tables>();
  // At most kTableEntries blocks are taken. Entries beyond n keep the values from an earlier call.
  const int32_t n = static_cast<int32_t>(std::min<size_t>(blocks.size(), kTableEntries));
  for (int32_t i = 0; i < n; ++i) {
    const VarMemBlock& b = blocks[i];
    // A block with no data or a size of zero or less is entered as all zeros.
    const bool empty = !b.data || b.size <= 0;
    m_tables->data[i] = empty ? 0 : static_cast<int64_t>(reinterpret_cast<intptr_t>(b.data));
    m_tables->channels[i] = empty ? 0 : b.channels;
    m_tables->sizes[i] = empty ? 0 : b.size;
    m_tables->lastIndex[i] = empty ? 0.0f : static_cast<float>(Frames(b) - 1);
  }
  // With no blocks, n is 0 and the last index is -1.0.
  const float last = static_cast<float>(n - 1);
  for (int i = 0; i < 4; ++i) {
    // The 64-byte record holds the block count in four int lanes at 0 and the last block index in
    // four float lanes at 16. The addresses of the four tables follow at 32, 40, 48 and 56.
    Store(base + 4 * i, n);
    Store(base + 16 + 4 * i, last);
  }
  auto address = [](const void* p) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(p)); };
  Store(base + 32, address(m_tables->channels));
  Store(base + 40, address(m_tables->data));
  Store(base + 48, address(m_tables->sizes));
  Store(base + 56, address(m_tables->lastIndex));
}

std::unique_ptr<CVar> CVarMemArrayRef::Clone() const {
  auto c = std::make_unique<CVarMemArrayRef>(Name());
  c->SetInputIndex(InputIndex());
  return Finish(std::move(c));
}

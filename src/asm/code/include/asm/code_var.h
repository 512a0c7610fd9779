#pragma once
// Code variables: named pieces of data memory that compiled code reads and writes, with the
// places in the machine code (use sites) that receive their data-memory offset.
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CArchive;
class CVar;

struct VarUseSite {
  int32_t offset = 0;  // byte position of the 4-byte field in its buffer
  uint8_t buffer = 0;  // stage buffer index 0..3
  int32_t addend = 0;  // displacement of the operand in bytes
};

// The data memory of a sound process as variables see it. The engine's sound process
// implements it; it keeps its own list of the variables registered with it.
class IVarProcess {
 public:
  virtual uint8_t* VarDataMemory() = 0;
  virtual int32_t VarDataSize() const = 0;
  virtual void AddVar(CVar* var) = 0;
  virtual void RemoveVar(CVar* var) = 0;

 protected:
  ~IVarProcess() = default;
};

// The component that owns a variable's code: it hands out event stamps for the pulls.
class IVarOwner {
 public:
  virtual int32_t NewEventStamp() = 0;

 protected:
  ~IVarOwner() = default;
};

// A memory block (the value of a Mem output) as variables read it.
struct VarMemBlock {
  const void* data = nullptr;  // the sample data
  int32_t size = 0;            // bytes
  int32_t channels = 0;        // 1 mono, 2 stereo
};

// The input connector that feeds an input-fed array or a memory reference. The model's
// connectors answer through it (R2L_GetMem, R2L_GetMemArray, R2L_GetFloatArray, R2L_GetIntArray);
// each pull returns false when it gives nothing.
class IVarInput {
 public:
  virtual int32_t VarConnectorType() const = 0;
  virtual bool PullMem(int32_t stamp, VarMemBlock& block) = 0;
  virtual bool PullMemArray(int32_t stamp, std::vector<VarMemBlock>& blocks) = 0;
  virtual bool PullFloatArray(int32_t stamp, std::vector<float>& values) = 0;
  virtual bool PullIntArray(int32_t stamp, std::vector<int32_t>& values) = 0;

 protected:
  ~IVarInput() = default;
};

// Arrays above this element count warn once per process that they are very large.
constexpr int32_t kLargeArrayCount = 6000000;

class CVar {
 public:
  enum Type : int32_t {
    kFloat = 1, kFloatArray = 2, kInt = 3, kDouble = 4, kDoubleArray = 5, kIntArray = 6,
    kMemRef = 7, kMemArrayRef = 8
  };

  CVar(std::string name, int32_t varType) : m_name(std::move(name)), m_varType(varType) {}
  // Tells every process the variable is registered with to drop it.
  virtual ~CVar();
  CVar(const CVar&) = delete;
  CVar& operator=(const CVar&) = delete;

  virtual void SetConnector(IVarInput* connector) { m_connector = connector; }
  // Writes the initial value of one lane at the variable's offset in the process's data memory.
  // Nothing is written when offset and size do not lie inside the data memory.
  virtual void InitLane(int32_t stamp, int lane, IVarProcess* process);
  // The whole record, beginning with the VarType byte.
  virtual void Save(CArchive& ar) const;
  // The record after the VarType byte (name first), in the form of the given schematic version.
  virtual void Load(CArchive& ar, int version);
  // A new variable of the same class with the same values, offset and use sites; no connector
  // and no processes.
  virtual std::unique_ptr<CVar> Clone() const { return nullptr; }
  virtual void AddUseSite(int32_t offset, int32_t addend, int buffer);
  virtual const VarUseSite* GetUseSite(int index) const;
  virtual int UseSiteCount() const { return static_cast<int>(m_useSites.size()); }
  virtual int LaneSize() const { return 0; }
  virtual int ByteSize() const { return 4 * LaneSize(); }
  virtual std::string DeclarationText() const { return "CVar\r\n" + UseSitesText(); }
  virtual void SaveUseSites(CArchive& ar) const;
  virtual void LoadUseSites(CArchive& ar, int version);
  virtual void CopyUseSites(CVar& target) const { target.m_useSites = m_useSites; }
  virtual std::string UseSitesText() const;

  // Adds the process (once), then writes the lane's initial value with a new stamp of the owner.
  void RegisterWithProcess(IVarOwner* owner, IVarProcess* process, int lane);
  // Tells every listed process to drop the variable and empties the list.
  void UnregisterAll();
  // Forgets the first occurrence of the process (the process calls it when torn down).
  void RemoveProcess(IVarProcess* process);

  const std::string& Name() const { return m_name; }
  int32_t VarType() const { return m_varType; }
  int32_t Offset() const { return m_offset; }
  void SetOffset(int32_t offset) { m_offset = offset; }
  IVarInput* Connector() const { return m_connector; }
  const std::vector<IVarProcess*>& Processes() const { return m_processes; }
  const std::vector<VarUseSite>& UseSites() const { return m_useSites; }

 protected:
  // Copies offset and use sites into a clone.
  std::unique_ptr<CVar> Finish(std::unique_ptr<CVar> clone) const;
  // Start of this variable's bytes in the process's data memory when offset + bytes fit, else null.
  uint8_t* Base(IVarProcess* process, int64_t bytes) const;
  void SaveHead(CArchive& ar) const;  // VarType byte and name
  void LoadName(CArchive& ar);
  void SaveOffset(CArchive& ar) const;
  void LoadOffset(CArchive& ar);
  // Record of the memory references: name, offset, use sites, input index.
  void SaveMemRecord(CArchive& ar, int32_t inputIndex) const;
  void LoadMemRecord(CArchive& ar, int version, int32_t& inputIndex);

 private:
  std::string m_name;
  int32_t m_varType;
  int32_t m_offset = 0;
  std::vector<VarUseSite> m_useSites;
  IVarInput* m_connector = nullptr;
  std::vector<IVarProcess*> m_processes;
};

// Four-lane scalars. Lane values are kept as bit patterns (Bits) so that "true" (all bits set)
// and NaN patterns survive unchanged; Lane reads them as T.
template <class T, class Bits, int32_t kType>
class CVarScalar : public CVar {
 public:
  static_assert(sizeof(T) == sizeof(Bits));
  CVarScalar(std::string name, std::array<Bits, 4> bits = {}) : CVar(std::move(name), kType), m_bits(bits) {}
  static std::array<Bits, 4> Splat(T v) {
    const Bits b = std::bit_cast<Bits>(v);
    return {b, b, b, b};
  }
  T Lane(int i) const { return std::bit_cast<T>(m_bits[i]); }
  Bits LaneBits(int i) const { return m_bits[i]; }
  void InitLane(int32_t stamp, int lane, IVarProcess* process) override;
  void Save(CArchive& ar) const override;
  void Load(CArchive& ar, int version) override;
  std::unique_ptr<CVar> Clone() const override { return Finish(std::make_unique<CVarScalar>(Name(), m_bits)); }
  int LaneSize() const override { return sizeof(T); }
  std::string DeclarationText() const override;

 private:
  std::array<Bits, 4> m_bits;
};

using CVarFloat = CVarScalar<float, uint32_t, CVar::kFloat>;
using CVarInt = CVarScalar<int32_t, int32_t, CVar::kInt>;
using CVarDouble = CVarScalar<double, uint64_t, CVar::kDouble>;

// Initial-value modes of the arrays.
enum : uint8_t { kInitZero = 0, kInitLanes = 1, kInitRandom = 2, kInitInput = 3 };

// Shows the large-array warning once per process (the settings object keeps the flag).
void WarnLargeArray(int32_t count);

// Four-lane arrays: element i of lane L at +16i + 4L (float, int) or +32i + 8L (double).
template <class T, int32_t kType>
class CVarArray : public CVar {
 public:
  // The most elements whose bytes an int32 data-memory size can hold.
  static constexpr int32_t kMaxCount = static_cast<int32_t>(INT32_MAX / (4 * sizeof(T)));

  CVarArray(std::string name, int32_t count) : CVar(std::move(name), kType), m_count(count) {
    if (count > kLargeArrayCount) WarnLargeArray(count);
  }
  int32_t Count() const { return m_count; }
  uint8_t Mode() const { return m_mode; }
  void SetMode(uint8_t mode) { m_mode = mode; }
  T Lane(int i) const { return m_lanes[i]; }
  void SetLanes(std::array<T, 4> lanes) { m_lanes = lanes; }
  T Low() const { return m_low; }
  T High() const { return m_high; }
  void SetRange(T low, T high) { m_low = low; m_high = high; }
  int32_t InputIndex() const { return m_inputIndex; }
  void SetInputIndex(int32_t index) { m_inputIndex = index; }
  void InitLane(int32_t stamp, int lane, IVarProcess* process) override;
  void Save(CArchive& ar) const override;
  void Load(CArchive& ar, int version) override;
  int LaneSize() const override { return sizeof(T); }
  int ByteSize() const override { return static_cast<int>(4 * static_cast<int64_t>(sizeof(T)) * m_count); }
  std::string DeclarationText() const override;
  std::unique_ptr<CVar> Clone() const override {
    // Initial values travel with the clone, so a cached template keeps its fills.
    auto c = std::make_unique<CVarArray>(Name(), 0);
    c->m_count = m_count;
    c->m_mode = m_mode;
    c->m_lanes = m_lanes;
    c->m_low = m_low;
    c->m_high = m_high;
    c->m_inputIndex = m_inputIndex;
    return Finish(std::move(c));
  }

 private:
  int32_t m_count;
  uint8_t m_mode = kInitZero;
  std::array<T, 4> m_lanes{};
  T m_low = T(0);
  T m_high = T(1);
  int32_t m_inputIndex = -1;
};

using CVarFloatArray = CVarArray<float, CVar::kFloatArray>;
using CVarIntArray = CVarArray<int32_t, CVar::kIntArray>;
using CVarDoubleArray = CVarArray<double, CVar::kDoubleArray>;

// References to wave memory fed by an input: a 48-byte block view or a 64-byte array view.
// Addresses are written as full 64-bit pointers.
class CVarMemRef : public CVar {
 public:
  explicit CVarMemRef(std::string name) : CVar(std::move(name), kMemRef) {}
  int32_t InputIndex() const { return m_inputIndex; }
  void SetInputIndex(int32_t index) { m_inputIndex = index; }
  void InitLane(int32_t stamp, int lane, IVarProcess* process) override;
  void Save(CArchive& ar) const override { SaveMemRecord(ar, m_inputIndex); }
  void Load(CArchive& ar, int version) override { LoadMemRecord(ar, version, m_inputIndex); }
  std::unique_ptr<CVar> Clone() const override;
  int LaneSize() const override { return 8; }
  int ByteSize() const override { return 48; }
  std::string DeclarationText() const override { return Name() + "\r\n" + UseSitesText(); }

 private:
  int32_t m_inputIndex = -1;
};

class CVarMemArrayRef : public CVar {
 public:
  static constexpr int kTableEntries = 256;
  explicit CVarMemArrayRef(std::string name) : CVar(std::move(name), kMemArrayRef) {}
  int32_t InputIndex() const { return m_inputIndex; }
  void SetInputIndex(int32_t index) { m_inputIndex = index; }
  void InitLane(int32_t stamp, int lane, IVarProcess* process) override;
  void Save(CArchive& ar) const override { SaveMemRecord(ar, m_inputIndex); }
  void Load(CArchive& ar, int version) override { LoadMemRecord(ar, version, m_inputIndex); }
  std::unique_ptr<CVar> Clone() const override;
  int LaneSize() const override { return 8; }
  int ByteSize() const override { return 64; }
  std::string DeclarationText() const override { return Name() + "\r\n" + UseSitesText(); }

  // The side tables (null until the first fill); shared by every process of the variable.
  const int64_t* DataAddressTable() const { return m_tables ? m_tables->data : nullptr; }
  const int32_t* ChannelTable() const { return m_tables ? m_tables->channels : nullptr; }
  const int32_t* SizeTable() const { return m_tables ? m_tables->sizes : nullptr; }
  const float* LastIndexTable() const { return m_tables ? m_tables->lastIndex : nullptr; }

 private:
  struct alignas(16) Tables {
    int64_t data[kTableEntries] = {};
    int32_t channels[kTableEntries] = {};
    int32_t sizes[kTableEntries] = {};
    float lastIndex[kTableEntries] = {};
  };
  int32_t m_inputIndex = -1;
  std::unique_ptr<Tables> m_tables;
};

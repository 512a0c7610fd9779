#pragma once
// Code variables: named pieces of data memory that compiled code reads and writes, with the
// places in the machine code (use sites) that receive their data-memory offset.
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct VarUseSite {
  int32_t offset = 0;  // byte position of the 4-byte field in its buffer
  uint8_t buffer = 0;  // stage buffer index 0..3
  int32_t addend = 0;  // displacement of the operand in bytes
};

class CVar {
 public:
  enum Type : int32_t {
    kFloat = 1, kFloatArray = 2, kInt = 3, kDouble = 4, kDoubleArray = 5, kIntArray = 6,
    kMemRef = 7, kMemArrayRef = 8
  };

  CVar(std::string name, int32_t varType) : m_name(std::move(name)), m_varType(varType) {}
  virtual ~CVar() = default;
  CVar(const CVar&) = delete;
  CVar& operator=(const CVar&) = delete;

  // A new variable of the same class with the same values, offset and use sites.
  virtual std::unique_ptr<CVar> Clone() const { return nullptr; }
  virtual int LaneSize() const { return 0; }
  virtual int ByteSize() const { return 4 * LaneSize(); }

  void AddUseSite(int32_t offset, int32_t addend, int buffer);
  const VarUseSite* GetUseSite(int index) const;
  int UseSiteCount() const { return static_cast<int>(m_useSites.size()); }
  void CopyUseSites(CVar& target) const { target.m_useSites = m_useSites; }

  const std::string& Name() const { return m_name; }
  int32_t VarType() const { return m_varType; }
  int32_t Offset() const { return m_offset; }
  void SetOffset(int32_t offset) { m_offset = offset; }

 protected:
  // Copies offset and use sites into a clone.
  std::unique_ptr<CVar> Finish(std::unique_ptr<CVar> clone) const;

 private:
  std::string m_name;
  int32_t m_varType;
  int32_t m_offset = 0;
  std::vector<VarUseSite> m_useSites;
};

// Four-lane scalars. Lane values are kept as bit patterns so that "true" (all bits set) and
// NaN patterns survive unchanged.
class CVarFloat : public CVar {
 public:
  CVarFloat(std::string name, std::array<uint32_t, 4> bits = {})
      : CVar(std::move(name), kFloat), m_bits(bits) {}
  static std::array<uint32_t, 4> Splat(float v) { uint32_t b = std::bit_cast<uint32_t>(v); return {b, b, b, b}; }
  float Lane(int i) const { return std::bit_cast<float>(m_bits[i]); }
  uint32_t LaneBits(int i) const { return m_bits[i]; }
  std::unique_ptr<CVar> Clone() const override;
  int LaneSize() const override { return 4; }

 private:
  std::array<uint32_t, 4> m_bits;
};

class CVarInt : public CVar {
 public:
  CVarInt(std::string name, std::array<int32_t, 4> lanes = {})
      : CVar(std::move(name), kInt), m_lanes(lanes) {}
  int32_t Lane(int i) const { return m_lanes[i]; }
  std::unique_ptr<CVar> Clone() const override;
  int LaneSize() const override { return 4; }

 private:
  std::array<int32_t, 4> m_lanes;
};

class CVarDouble : public CVar {
 public:
  CVarDouble(std::string name, std::array<uint64_t, 4> bits = {})
      : CVar(std::move(name), kDouble), m_bits(bits) {}
  static std::array<uint64_t, 4> Splat(double v) { uint64_t b = std::bit_cast<uint64_t>(v); return {b, b, b, b}; }
  double Lane(int i) const { return std::bit_cast<double>(m_bits[i]); }
  uint64_t LaneBits(int i) const { return m_bits[i]; }
  std::unique_ptr<CVar> Clone() const override;
  int LaneSize() const override { return 8; }

 private:
  std::array<uint64_t, 4> m_bits;
};

// Initial-value modes of the arrays.
enum : uint8_t { kInitZero = 0, kInitLanes = 1, kInitRandom = 2, kInitInput = 3 };

// Four-lane arrays: element i of lane L at +16i + 4L (float, int) or +32i + 8L (double).
template <class T, int32_t kType>
class CVarArray : public CVar {
 public:
  CVarArray(std::string name, int32_t count) : CVar(std::move(name), kType), m_count(count) {}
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
  int LaneSize() const override { return sizeof(T); }
  int ByteSize() const override { return 4 * LaneSize() * m_count; }
  std::unique_ptr<CVar> Clone() const override {
    // Initial values travel with the clone, so a cached template keeps its fills.
    auto c = std::make_unique<CVarArray>(Name(), m_count);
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
template <int32_t kType>
class CVarMemView : public CVar {
 public:
  explicit CVarMemView(std::string name) : CVar(std::move(name), kType) {}
  int32_t InputIndex() const { return m_inputIndex; }
  void SetInputIndex(int32_t index) { m_inputIndex = index; }
  int LaneSize() const override { return 8; }
  int ByteSize() const override { return kType == CVar::kMemRef ? 48 : 64; }
  std::unique_ptr<CVar> Clone() const override {
    auto c = std::make_unique<CVarMemView>(Name());
    c->m_inputIndex = m_inputIndex;
    return Finish(std::move(c));
  }

 private:
  int32_t m_inputIndex = -1;
};

using CVarMemRef = CVarMemView<CVar::kMemRef>;
using CVarMemArrayRef = CVarMemView<CVar::kMemArrayRef>;

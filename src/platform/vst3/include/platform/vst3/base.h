/*
 * Declares the binary VST3 interface that a Linux x86_64 module and its host share: fixed-width
 * aliases, result codes, 16-byte interface ids and the abstract FUnknown hierarchy for the plug-in
 * base, the factory and byte streams. Each interface carries a static iid built by
 * VST_DECLARE_IID. A queryInterface implementation compares the requested id with that iid through
 * iidEqual and, on a match, hands out a pointer. The factory structures are fixed-size records
 * whose field order and sizes make up the binary layout, so their fields must not be reordered or
 * resized.
 */
#pragma once
// VST3 binary interface for Linux x86_64: basic types, result codes, ids, FUnknown, the plug-in
// base, the factory and the byte stream. Written from the interface tables of this project;
// the layouts are checked with static_assert in the tests.
#include <cstdint>
#include <cstring>

#define PLUGIN_API

namespace Vst {

using int8 = char;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using TSize = int64;
using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using String128 = TChar[128];
using FIDString = const char8*;
using CString = const char8*;
using TUID = char[16];

// Result codes of the Linux (non-COM) build.
enum : tresult {
  kNoInterface = -1,
  kResultOk = 0,
  // kResultOk and kResultTrue share the value 0, so a test for kResultOk also accepts a true
  // answer, while kResultFalse (1) is a separate, non-zero answer.
  kResultTrue = 0,
  kResultFalse = 1,
  kInvalidArgument = 2,
  kNotImplemented = 3,
  kInternalError = 4,
  kNotInitialized = 5,
  kOutOfMemory = 6,
};

// The 16 id bytes of the Linux build: each 32-bit word big-endian, one after the other.
#define VST_UID_BYTES(l1, l2, l3, l4)                                                              \
  {                                                                                                \
    char((l1) >> 24), char((l1) >> 16), char((l1) >> 8), char(l1), char((l2) >> 24),               \
        char((l2) >> 16), char((l2) >> 8), char(l2), char((l3) >> 24), char((l3) >> 16),           \
        char((l3) >> 8), char(l3), char((l4) >> 24), char((l4) >> 16), char((l4) >> 8), char(l4) \
  }
// The ## pasting turns each hex word into an unsigned literal, so 22888DDB becomes 0x22888DDBu,
// and the first id byte is then char(0x22888DDBu >> 24), which is 0x22.
#define VST_DECLARE_IID(l1, l2, l3, l4) \
  static constexpr ::Vst::TUID iid = VST_UID_BYTES(0x##l1##u, 0x##l2##u, 0x##l3##u, 0x##l4##u)

// A null pointer on either side gives false without comparing anything; otherwise exactly 16 bytes
// are read from each pointer, so both must point at complete ids.
inline bool iidEqual(const void* a, const void* b) { return a && b && std::memcmp(a, b, 16) == 0; }

class FUnknown {
 public:
  // The interface's pointer is handed back through obj, and kResultOk signals that the interface
  // is offered.
  virtual tresult PLUGIN_API queryInterface(const TUID iid, void** obj) = 0;
  virtual uint32 PLUGIN_API addRef() = 0;
  virtual uint32 PLUGIN_API release() = 0;
  VST_DECLARE_IID(00000000, 00000000, C0000000, 00000046);
};

class IPluginBase : public FUnknown {
 public:
  virtual tresult PLUGIN_API initialize(FUnknown* context) = 0;
  virtual tresult PLUGIN_API terminate() = 0;
  VST_DECLARE_IID(22888DDB, 156E45AE, 8358B348, 08190625);
};

// Factory structures.
struct PFactoryInfo {
  enum FactoryFlags : int32 {
    kNoFlags = 0,
    kClassesDiscardable = 1 << 0,
    kLicenseCheck = 1 << 1,
    kComponentNonDiscardable = 1 << 3,
    kUnicode = 1 << 4,
  };
  // By default a factory reports only the kUnicode bit (1 << 4, which is 16) and none of the other
  // flags.
  static constexpr int32 kDefaultFactoryFlags = kUnicode;
  char8 vendor[64];
  char8 url[256];
  char8 email[128];
  int32 flags;
};

struct PClassInfo {
  // This is the largest int32, placed in cardinality.
  static constexpr int32 kManyInstances = 0x7FFFFFFF;
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
};

// These bits combine with |, so a class with both flags stores 3 in classFlags.
enum ComponentFlags : uint32 { kDistributable = 1 << 0, kSimpleModeSupported = 1 << 1 };

struct PClassInfo2 {
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
  uint32 classFlags;
  char8 subCategories[128];
  char8 vendor[64];
  char8 version[64];
  char8 sdkVersion[64];
};

// Mirrors PClassInfo2 field by field, except that name, vendor, version and sdkVersion hold UTF-16
// text; category and subCategories stay 8-bit.
struct PClassInfoW {
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char16 name[64];
  uint32 classFlags;
  char8 subCategories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdkVersion[64];
};

class IPluginFactory : public FUnknown {
 public:
  virtual tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) = 0;
  virtual int32 PLUGIN_API countClasses() = 0;
  virtual tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) = 0;
  // cid and iid are plain char pointers to 16 id bytes laid out as in a TUID.
  virtual tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) = 0;
  VST_DECLARE_IID(7A4D811C, 52114A1F, AED9D2EE, 0B43BF9F);
};

// Each newer factory adds its methods after those of its base, so the IPluginFactory part of the
// table keeps its layout.
class IPluginFactory2 : public IPluginFactory {
 public:
  virtual tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) = 0;
  VST_DECLARE_IID(0007B650, F24B4C0B, A464EDB9, F00B2ABB);
};

class IPluginFactory3 : public IPluginFactory2 {
 public:
  virtual tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
  virtual tresult PLUGIN_API setHostContext(FUnknown* context) = 0;
  VST_DECLARE_IID(4555A2AB, C1234E57, 9B122910, 36878931);
};

class IBStream : public FUnknown {
 public:
  enum IStreamSeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
  // numBytesRead and numBytesWritten may be left null when the caller does not need the count.
  virtual tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead = nullptr) = 0;
  virtual tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten = nullptr) = 0;
  // mode takes one of the IStreamSeekMode values; result, when given, receives the position.
  virtual tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result = nullptr) = 0;
  virtual tresult PLUGIN_API tell(int64* pos) = 0;
  VST_DECLARE_IID(C3BF6EA2, 30994752, 9B6BF990, 1EE33E9B);
};

class ISizeableStream : public FUnknown {
 public:
  // The size comes back through the reference rather than the return value, which carries only the
  // result code.
  virtual tresult PLUGIN_API getStreamSize(int64& size) = 0;
  virtual tresult PLUGIN_API setStreamSize(int64 size) = 0;
  VST_DECLARE_IID(04F9549E, E02F4E6E, 87E86A87, 47F4E17F);
};

// Module entry points of a Linux VST3 module (C linkage, default visibility).
using ModuleEntryFunc = bool (*)(void*);
using ModuleExitFunc = bool (*)();
using GetFactoryProc = IPluginFactory* (*)();

// Class category strings and the SDK version text this project's plug-ins report.
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";
inline constexpr const char* kVstComponentControllerClass = "Component Controller Class";

}  // namespace Vst

/*
 * Implements a plugin factory that stores each registered class in both 8-bit and UTF-16
 * description forms and creates instances by class ID. Each registerClass overload converts its
 * input into the other form once, so the getClassInfo calls return stored copies without
 * converting again. createInstance scans the entries in registration order, builds the object
 * through the stored create function and hands back the requested interface. The factory also
 * keeps a reference to the host's run loop, taken in setHostContext and released when it is
 * replaced or the factory is destroyed.
 */
#include "platform/vst3/factory.h"

#include <cstring>

namespace Vst {
namespace {

// Reads src up to its first NUL or srcSize bytes, whichever comes first, converts it from UTF-8 to
// UTF-16 and copies it into dst, which holds size units.
void Widen(char16_t* dst, size_t size, const char* src, size_t srcSize) {
  plat::CopyUtf16(dst, size, plat::Utf8ToUtf16(std::string_view(src, strnlen(src, srcSize))));
}

// Reverse of Widen: reads src up to the length plat::Utf16Length gives for srcSize units, converts
// it to UTF-8 and passes the result to plat::CopyAscii for a dst of size bytes.
void Narrow(char* dst, size_t size, const char16_t* src, size_t srcSize) {
  plat::CopyAscii(dst, size, plat::Utf16ToUtf8(std::u16string_view(src, plat::Utf16Length(src, srcSize))));
}

// Category and subcategories are copied byte for byte because both structs keep them as 8-bit
// text. Only name, vendor, version and sdkVersion are converted, each into 64 UTF-16 units.
PClassInfoW ToWide(const PClassInfo2& in) {
  PClassInfoW out;
  std::memset(&out, 0, sizeof out);
  std::memcpy(out.cid, in.cid, 16);
  out.cardinality = in.cardinality;
  std::memcpy(out.category, in.category, sizeof out.category);
  Widen(out.name, 64, in.name, sizeof in.name);
  out.classFlags = in.classFlags;
  std::memcpy(out.subCategories, in.subCategories, sizeof out.subCategories);
  Widen(out.vendor, 64, in.vendor, sizeof in.vendor);
  Widen(out.version, 64, in.version, sizeof in.version);
  Widen(out.sdkVersion, 64, in.sdkVersion, sizeof in.sdkVersion);
  return out;
}

PClassInfo2 ToNarrow(const PClassInfoW& in) {
  PClassInfo2 out;
  std::memset(&out, 0, sizeof out);
  std::memcpy(out.cid, in.cid, 16);
  out.cardinality = in.cardinality;
  std::memcpy(out.category, in.category, sizeof out.category);
  Narrow(out.name, sizeof out.name, in.name, 64);
  out.classFlags = in.classFlags;
  std::memcpy(out.subCategories, in.subCategories, sizeof out.subCategories);
  Narrow(out.vendor, sizeof out.vendor, in.vendor, 64);
  Narrow(out.version, sizeof out.version, in.version, 64);
  Narrow(out.sdkVersion, sizeof out.sdkVersion, in.sdkVersion, 64);
  return out;
}

}  // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo_(info) {}

CPluginFactory::~CPluginFactory() {
  if (runLoop_) runLoop_->release();
}

// Promotes the basic info to a PClassInfo2 with the extra fields zeroed, then stores it through
// the PClassInfo2 overload.
bool CPluginFactory::registerClass(const PClassInfo* info, CreateFunc createFunc, void* context) {
  if (!info || !createFunc) return false;
  PClassInfo2 info2;
  std::memset(&info2, 0, sizeof info2);
  std::memcpy(info2.cid, info->cid, 16);
  info2.cardinality = info->cardinality;
  std::memcpy(info2.category, info->category, sizeof info2.category);
  std::memcpy(info2.name, info->name, sizeof info2.name);
  return registerClass(&info2, createFunc, context);
}

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunc createFunc, void* context) {
  if (!info || !createFunc) return false;
  // There is no duplicate check: a second class with the same cid is stored too, but
  // createInstance stops at the first entry whose cid matches.
  classes_.push_back({*info, ToWide(*info), createFunc, context});
  return true;
}

bool CPluginFactory::registerClass(const PClassInfoW* info, CreateFunc createFunc, void* context) {
  if (!info || !createFunc) return false;
  classes_.push_back({ToNarrow(*info), *info, createFunc, context});
  return true;
}

// Compares against the 8-bit copy, whose cid is filled by every registerClass overload.
bool CPluginFactory::isClassRegistered(const TUID cid) const {
  for (const Entry& e : classes_)
    if (iidEqual(e.info8.cid, cid)) return true;
  return false;
}

void CPluginFactory::removeAllClasses() { classes_.clear(); }

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID queryIid, void** obj) {
  if (!obj) return kInvalidArgument;
  VST_QUERY(IPluginFactory3)
  VST_QUERY(IPluginFactory2)
  VST_QUERY(IPluginFactory)
  VST_QUERY_VIA(FUnknown, IPluginFactory)
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info) {
  if (!info) return kInvalidArgument;
  *info = factoryInfo_;
  return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses() { return static_cast<int32>(classes_.size()); }

// Fills only cid, cardinality, category and name from the stored 8-bit copy; the rest of *info is
// zeroed.
tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info) {
  if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
  const PClassInfo2& c = classes_[index].info8;
  std::memset(info, 0, sizeof *info);
  std::memcpy(info->cid, c.cid, 16);
  info->cardinality = c.cardinality;
  std::memcpy(info->category, c.category, sizeof info->category);
  std::memcpy(info->name, c.name, sizeof info->name);
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
  if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
  *info = classes_[index].info8;
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
  *info = classes_[index].info16;
  return kResultOk;
}

// *obj is cleared before the other checks, so every failure path leaves it null.
tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!cid || !iid) return kInvalidArgument;
  for (const Entry& e : classes_) {
    if (!iidEqual(e.info8.cid, cid)) continue;
    FUnknown* instance = nullptr;
    try {
      instance = e.create(e.context);
    } catch (...) {
      instance = nullptr;  // a failed construction must not reach the host as an exception
    }
    if (!instance) return kNoInterface;
    // Under FUnknown reference counting, a successful query adds the caller's reference, so
    // releasing the creation reference leaves the object reachable through *obj. On failure, this
    // release gives up the factory's only handle to it.
    const tresult r = instance->queryInterface(iid, obj);
    instance->release();
    if (r == kResultOk) return kResultOk;
    *obj = nullptr;
    return kNoInterface;
  }
  // Unknown class IDs give kNoInterface, the same code as a failed creation or an unsupported
  // interface.
  return kNoInterface;
}

// A null context, or one without IRunLoop, clears the stored run loop; any previous run loop is
// released first. The call reports kResultTrue in every case.
tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* context) {
  Linux::IRunLoop* loop = nullptr;
  if (context && context->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) != kResultOk)
    loop = nullptr;
  if (runLoop_) runLoop_->release();
  runLoop_ = loop;
  return kResultTrue;
}

}  // namespace Vst

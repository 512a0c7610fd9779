#pragma once
// Reference-counted object base of the VST3 helper classes, interface queries and the UTF-16
// string helpers that the VST3 structures need.
#include <atomic>
#include <string>
#include <string_view>

#include "platform/vst3/base.h"

namespace Vst {

// A new object starts with one reference, owned by its creator; it deletes itself when the
// last reference goes.
class FObject {
 public:
  FObject() = default;
  virtual ~FObject() = default;
  FObject(const FObject&) = delete;
  FObject& operator=(const FObject&) = delete;

  uint32 refAdd() { return refCount_.fetch_add(1) + 1; }
  uint32 refRelease() {
    const uint32 n = refCount_.fetch_sub(1) - 1;
    if (n == 0) delete this;
    return n;
  }
  uint32 getRefCount() const { return refCount_.load(); }

 private:
  std::atomic<uint32> refCount_{1};
};

// Holds one reference to an interface or object; `adopt` takes over the caller's reference.
template <class T>
class IPtr {
 public:
  IPtr() = default;
  IPtr(T* p, bool adopt) : p_(p) {
    if (p_ && !adopt) p_->addRef();
  }
  IPtr(const IPtr& o) : p_(o.p_) {
    if (p_) p_->addRef();
  }
  IPtr(IPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  IPtr& operator=(IPtr o) noexcept {
    T* t = p_;
    p_ = o.p_;
    o.p_ = t;
    return *this;
  }
  ~IPtr() { reset(); }
  void reset() {
    if (T* t = p_) {
      p_ = nullptr;
      t->release();
    }
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // The pointer's address for an out-parameter that hands over one reference.
  void** out() {
    reset();
    return reinterpret_cast<void**>(&p_);
  }

 private:
  T* p_ = nullptr;
};

// Queries interface I from an object; null when it is not offered.
template <class I>
IPtr<I> queryInterfacePtr(FUnknown* unknown) {
  void* p = nullptr;
  if (!unknown || unknown->queryInterface(I::iid, &p) != kResultOk) p = nullptr;
  return IPtr<I>(static_cast<I*>(p), true);
}

}  // namespace Vst

// addRef/release of a class that derives from FObject and from one or more interfaces.
#define VST_REFCOUNT_METHODS                                                    \
  ::Vst::uint32 PLUGIN_API addRef() override { return this->refAdd(); }        \
  ::Vst::uint32 PLUGIN_API release() override { return this->refRelease(); }

// Inside queryInterface(const TUID queryIid, void** obj): hands out the pointer converted to
// interface I (through base Path where I is an ambiguous base) with one reference.
#define VST_QUERY_VIA(I, Path)                                                  \
  if (::Vst::iidEqual(queryIid, I::iid)) {                                      \
    I* p_ = static_cast<I*>(static_cast<Path*>(this));                          \
    p_->addRef();                                                               \
    *obj = p_;                                                                  \
    return ::Vst::kResultOk;                                                    \
  }
#define VST_QUERY(I) VST_QUERY_VIA(I, I)

namespace plat {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// Length of a NUL-terminated UTF-16 text, reading at most `limit` units.
size_t Utf16Length(const char16_t* text, size_t limit = SIZE_MAX);
// Copies text into a fixed UTF-16 field of `size` units: cut to size - 1, zero-filled.
void CopyUtf16(char16_t* dst, size_t size, std::u16string_view text);
inline void CopyToString128(Vst::String128 dst, std::u16string_view text) { CopyUtf16(dst, 128, text); }
inline void CopyToString128(Vst::String128 dst, const char16_t* text) {
  CopyUtf16(dst, 128, text ? std::u16string_view(text, Utf16Length(text, 128)) : std::u16string_view());
}
// Copies 8-bit text into a fixed field of `size` bytes: cut to size - 1, zero-filled.
void CopyAscii(char* dst, size_t size, std::string_view text);

}  // namespace plat

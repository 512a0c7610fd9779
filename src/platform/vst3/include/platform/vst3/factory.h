#pragma once
// The plug-in side factory: a registry of classes, each with its create function.
#include <vector>

#include "platform/vst3/fobject.h"
#include "platform/vst3/view.h"

namespace Vst {

class CPluginFactory : public FObject, public IPluginFactory3 {
 public:
  // Returns a new object with one reference (or null); `context` is the registration's.
  using CreateFunc = FUnknown* (*)(void* context);

  explicit CPluginFactory(const PFactoryInfo& info);
  ~CPluginFactory() override;

  bool registerClass(const PClassInfo* info, CreateFunc createFunc, void* context = nullptr);
  bool registerClass(const PClassInfo2* info, CreateFunc createFunc, void* context = nullptr);
  bool registerClass(const PClassInfoW* info, CreateFunc createFunc, void* context = nullptr);
  bool isClassRegistered(const TUID cid) const;
  void removeAllClasses();
  // The run loop that the host context offered, or null.
  Linux::IRunLoop* getRunLoop() const { return runLoop_; }

  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override;
  VST_REFCOUNT_METHODS

  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override;
  int32 PLUGIN_API countClasses() override;
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override;
  tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override;
  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override;
  tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override;
  tresult PLUGIN_API setHostContext(FUnknown* context) override;

 private:
  struct Entry {
    PClassInfo2 info8;
    PClassInfoW info16;
    CreateFunc create;
    void* context;
  };
  PFactoryInfo factoryInfo_;
  std::vector<Entry> classes_;
  Linux::IRunLoop* runLoop_ = nullptr;
};

}  // namespace Vst

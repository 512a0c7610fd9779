#pragma once
// Shared helpers of the front-panel tests: record bytes written independently of the archive,
// archive round trips and a module whose children come from the component factory.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/synth.h"
#include "gui/module_gui.h"
#include "model/factory.h"
#include "model/module.h"
#include "platform/archive.h"
#include "record_bytes.h"
#include "platform/file.h"



// Reads the bytes and answers how many were left unread.
inline size_t Read(const Bytes& bytes, const std::function<void(CArchive&)>& read) {
  CMemFile file(const_cast<uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size()));
  CArchive ar(&file, CArchive::load, 4096);
  read(ar);
  uint8_t rest[4096];
  size_t left = 0;
  for (;;) {
    const unsigned got = ar.Read(rest, sizeof rest);
    left += got;
    if (got < sizeof rest) break;
  }
  return left;
}

// Children come from the component factory with the front-panel classes registered.
struct PanelFixture {
  CSynth synth;
  CInstCustom* module;
  PanelFixture() {
    InstallFrontPanelComponents();
    SetComponentCreator(&ComponentFactory::Create);
    module = new CInstCustom(1, &synth, synth.GetRootModule(), 20, 20);
    synth.GetRootModule()->GetContents().AppendChild(module);
  }
  ~PanelFixture() { SetComponentCreator(nullptr); }
  CInstModuleGui* AddGui(int typeId, CInstCustom* in = nullptr) {
    return static_cast<CInstModuleGui*>((in ? in : module)->AddChild(typeId, 2, 2));
  }
  void Remove(CInst* c) {
    c->GetParent()->GetContents().RemoveChild(c);
    delete c;
  }
};

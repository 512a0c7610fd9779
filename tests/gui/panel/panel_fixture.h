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
#include "platform/file.h"

using Bytes = std::vector<uint8_t>;

// Little-endian record bytes.
struct Rec {
  Bytes b;
  Rec& u8(unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Rec& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  Rec& i32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return u16(u & 0xFFFF).u16(u >> 16);
  }
  Rec& f32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return i32(static_cast<int32_t>(u));
  }
  Rec& str(const std::string& s) {
    u8(static_cast<unsigned>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Rec& add(const Rec& r) {
    b.insert(b.end(), r.b.begin(), r.b.end());
    return *this;
  }
};

inline Bytes Write(const std::function<void(CArchive&)>& write) {
  CMemFile file(1024);
  {
    CArchive ar(&file, CArchive::store, 4096);
    write(ar);
    ar.Close();
  }
  const auto n = static_cast<size_t>(file.GetLength());
  Bytes out(n);
  file.SeekToBegin();
  file.Read(out.data(), static_cast<unsigned>(n));
  return out;
}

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

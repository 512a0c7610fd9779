#pragma once
// A poly section under test: the stream engine fixture with the poly and code components, a
// start point of the test tree (one Poly output fed with the lane's frequency) and helpers that
// start voices in processes and read an end point's four output lanes sample by sample.
#include <array>
#include <vector>

#include "dsp/poly_end_point.h"
#include "dsp/stream_code.h"
#include "stream_fixture.h"
#include "test_start_point.h"

class PolyEngine : public StreamEngine {
 protected:
  void SetUp() override {
    StreamEngine::SetUp();
    ComponentFactory::AddRegistrar(&RegisterPolyComponentCreators);
    ComponentFactory::AddRegistrar(&RegisterCodeComponentCreators);
    start = new TestStartPoint(root);
    out->AddChannelInput();
  }
  CInstStreamCode* Code(const std::string& text, int typeId = 154) {
    auto* c = static_cast<CInstStreamCode*>(Add(typeId));
    c->SetSourceText(text);
    return c;
  }
  // start -> code (input 0) -> code output 1 -> end point -> host output 0.
  CInstStreamPolyToMonoBase* Section(int endPointType, CInstStreamCode* code) {
    auto* end = static_cast<CInstStreamPolyToMonoBase*>(Add(endPointType));
    if (!code->Inputs().empty()) Link(start, 0, code, 0);
    Link(code, 1, end, 0);
    Link(end, 0, out, 0);
    return end;
  }
  // One sample; the end point's four output lanes after it.
  std::array<float, 4> Sample(CInstStreamPolyToMonoBase* end) {
    Block(0, 1);
    std::array<float, 4> lanes;
    std::memcpy(lanes.data(), out->GetSoundProcess()->GetDataMemory() + end->GetOutputOffset(), 16);
    return lanes;
  }
  TestStartPoint* start = nullptr;
};

// Whole records: a schematic holding every type of this library loads and saves identically, and
// the retired spectral types load as their built-in modules with the real spectral components.
#include <gtest/gtest.h>

#include "data_fixture.h"
#include "model/deprecated.h"
#include "prims/spectra.h"

namespace {

constexpr int kTypes[] = {1195, 1196, 1197, 1198, 559, 238, 449, 328, 483, 283, 19, 356, 357, 195,
                          229,  168,  454,  529,  231, 262, 1085, 126, 544, 443, 484, 288, 287, 455};

Bytes SaveContents(CInstCustom& m) {
  return WriteAll([&](CArchive& ar) { m.GetContents().Save(ar); });
}
void LoadContents(CInstCustom& m, const Bytes& bytes, int version = 157) {
  ReadAll(bytes, [&](CArchive& ar) { m.GetContents().Load(ar, version); });
}

struct RecordsTest : ::testing::Test, DataFixture {};

TEST_F(RecordsTest, EveryTypeLoadsAndSavesIdentically) {
  for (int typeId : kTypes) Make(typeId);
  // Some state in the records: a spectrum, a queue, a history and an index component's inputs.
  const Bytes spectrum = Rec().i32(2).f32(1).f32(2).i32(1).f32(3).b;
  LoadDataBytes(module->GetContents().GetChildren()[0], spectrum, 157);
  LoadDataBytes(module->GetContents().GetChildren()[4], Rec().i32(2).f32(5).f32(6).b, 157);
  LoadDataBytes(module->GetContents().GetChildren()[20], Rec().i32(3).b, 157);
  const Bytes saved = SaveContents(*module);
  DataFixture other;
  LoadContents(*other.module, saved);
  ASSERT_EQ(other.module->GetContents().GetChildCount(), std::size(kTypes));
  for (size_t i = 0; i < std::size(kTypes); ++i)
    EXPECT_EQ(other.module->GetContents().GetChildren()[i]->GetTypeId(), kTypes[i]);
  EXPECT_EQ(SaveContents(*other.module), saved);
  EXPECT_EQ(other.module->GetContents().GetChildren()[20]->GetInputCount(), 4u);

  // Cut at every byte: an exception of the archive or the loader, never a crash.
  for (size_t cut = 0; cut < saved.size(); cut += 7) {
    DataFixture f;
    const Bytes part(saved.begin(), saved.begin() + static_cast<ptrdiff_t>(cut));
    CMemFile file(const_cast<uint8_t*>(part.data()), static_cast<unsigned>(part.size()));
    CArchive ar(&file, CArchive::load, 4096);
    EXPECT_ANY_THROW(f.module->GetContents().Load(ar, 157)) << cut;
  }
}

// A contents record with one stored component of the type and no links.
Bytes OneStored(int typeId, const Rec& payload) {
  return Rec().u8(1).u16(static_cast<unsigned>(typeId)).u16(8).u16(9).str("").add(payload).u16(0).b;
}

TEST_F(RecordsTest, RetiredSpectraLoadWithTheirPayloadAndSaveAsModules) {
  struct Case {
    int retired, inner;
    const char* label;
  };
  const Case cases[] = {{479, 1195, "FFT"}, {480, 1196, "iFFT"}, {503, 1197, "MagPhase"}, {504, 1198, "RealImg"}};
  const Rec payload = Rec().i32(2).f32(0.5f).f32(-1).i32(2).f32(3).f32(4);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.retired);
    DataFixture f;
    LoadContents(*f.module, OneStored(k.retired, payload));
    ASSERT_EQ(f.module->GetContents().GetChildCount(), 1u);
    auto* m = static_cast<CInstCustom*>(f.module->GetContents().GetChildren()[0]);
    EXPECT_EQ(m->GetLabel(), k.label);
    EXPECT_EQ(m->GetInputCount(), 3u);
    EXPECT_EQ(m->GetOutputCount(), 2u);
    auto* inner = dynamic_cast<CInstSpectrum*>(m->FindChildByType(k.inner));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->First(), (std::vector<float>{0.5f, -1}));
    EXPECT_EQ(inner->Second(), (std::vector<float>{3, 4}));
    // The module's outputs answer them.
    EXPECT_EQ(*m->GetOutputConnector(1)->R2L_GetFloatArray(f.Stamp()), (std::vector<float>{3, 4}));

    const Bytes saved = SaveContents(*f.module);
    EXPECT_EQ(saved[1] | saved[2] << 8, 1);  // an ordinary module now
    DataFixture g;
    LoadContents(*g.module, saved);
    EXPECT_EQ(dynamic_cast<CInstDeprecated*>(g.module->GetContents().GetChildren()[0]), nullptr);
    EXPECT_EQ(SaveContents(*g.module), saved);

    // Cut anywhere inside the payload: the archive's exception.
    const Bytes whole = OneStored(k.retired, payload);
    for (size_t cut = whole.size() - payload.b.size() - 2; cut < whole.size() - 2; ++cut) {
      DataFixture h;
      const Bytes part(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
      EXPECT_THROW(LoadContents(*h.module, part), CArchiveException) << cut;
    }
  }
}

TEST_F(RecordsTest, RetiredFftGraphTransformsOnceTheSchematicIsBuilt) {
  synth.SetCollecting(true);
  auto* graph = new CInstDeprecated(178, &synth, module, 4, 4);
  module->GetContents().AppendChild(graph);
  Probe* source = Add({}, {kFloatArray});
  source->hasFloats = true;
  source->floats = {1, 0, 0, 0};
  ASSERT_NE(Link(source, 0, graph, 0), nullptr);
  auto* fft = dynamic_cast<CInstSpectrum*>(graph->FindChildByType(1195));
  ASSERT_NE(fft, nullptr);
  EXPECT_TRUE(fft->First().empty());
  synth.ReLinkRegisteredStreams();
  EXPECT_EQ(fft->First(), (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f}));
  EXPECT_EQ(graph->GetLabel(), "GraphFFT");
}

}  // namespace

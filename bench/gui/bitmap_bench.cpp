// The bitmap store's costs. Loading a bitmap record of 20 PNGs of 256 x 256: under 40 ms. Adding
// a picture to a store of 50 pictures of 512 x 512 that each differ from it in the last pixel
// only (a full pixel comparison per entry, the worst case): under 10 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/run_state.h"
#include "gui/bitmap_store.h"
#include "platform/archive.h"
#include "platform/file.h"

namespace {

// A w x h premultiplied picture of a colour pattern; `last` is the colour of its last pixel.
std::unique_ptr<Gdiplus::Bitmap> Pattern(int w, int h, uint32_t seed, uint32_t last) {
  auto b = std::make_unique<Gdiplus::Bitmap>(w, h, Gdiplus::PixelFormat32bppPARGB);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->SetPixel(x, y, Gdiplus::Color(0xFF000000u | (seed + uint32_t(x * 7 + y * 131)) & 0xFFFFFFu));
  b->SetPixel(w - 1, h - 1, Gdiplus::Color(last));
  return b;
}

std::vector<uint8_t> RecordOf20Pngs() {
  CBitmapStore store;
  for (uint32_t i = 0; i < 20; ++i) store.Add(new CPXBitmap(Pattern(256, 256, i * 0x10101u, 0xFF000000u | i).release()));
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    store.Save(ar);
    ar.Close();
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetLength()));
  file.SeekToBegin();
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

void BM_LoadRecordOf20Pngs256(benchmark::State& state) {
  std::vector<uint8_t> bytes = RecordOf20Pngs();
  for (auto _ : state) {
    CBitmapStore store;
    CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    store.Load(ar, GetSchematicVersion());
    benchmark::DoNotOptimize(store.GetCount());
  }
  state.counters["record_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_LoadRecordOf20Pngs256)->Unit(benchmark::kMillisecond);

void BM_AddAgainst50Pictures512(benchmark::State& state) {
  SetRunMode(3);  // a released picture is deleted at once
  CBitmapStore store;
  for (uint32_t i = 0; i < 50; ++i) store.Add(new CPXBitmap(Pattern(512, 512, 0x123456, 0xFF000000u | (i + 1)).release()));
  std::unique_ptr<Gdiplus::Bitmap> model = Pattern(512, 512, 0x123456, 0xFF000000u);
  for (auto _ : state) {
    state.PauseTiming();
    auto* picture = new CPXBitmap(model->Clone(0, 0, 512, 512, Gdiplus::PixelFormat32bppPARGB));
    state.ResumeTiming();
    CPXBitmap* added = store.Add(picture);
    state.PauseTiming();
    store.Release(added);
    state.ResumeTiming();
  }
  ResetRunStateForTests();
}
BENCHMARK(BM_AddAgainst50Pictures512)->Unit(benchmark::kMillisecond);

}  // namespace

// The bitmap store: sharing equal pictures, references and their release by run mode, positions
// across DropUnused and RestoreList, and the bitmap record read and written, with damaged records.
#include <gtest/gtest.h>

#include "allocation_probe.h"
#include "engine/run_state.h"
#include "gui/bitmap_store.h"
#include "png_bytes.h"
#include "record_bytes.h"

namespace {

using png_bytes::Pattern;
using png_bytes::Rgba;

CPXBitmap* NewPicture(uint32_t w, uint32_t h, uint32_t seed) {
  const auto png = Rgba(w, h, Pattern(w, h, seed));
  return CPXBitmap::FromPng(png.data(), png.size()).release();
}

uint32_t PixelAt(const CPXBitmap* b, int x, int y) {
  Gdiplus::Color c;
  b->GetDrawImage()->GetPixel(x, y, &c);
  return c.GetValue();
}

// Count 3: a 3 x 4 picture (120 bytes), an entry without a picture, a 2 x 3 picture (95 bytes).
Rec ThreeEntryRecord() {
  const auto first = Rgba(3, 4, Pattern(3, 4, 0x112233));
  const auto third = Rgba(2, 3, Pattern(2, 3, 0x445566));
  EXPECT_EQ(first.size(), 120u);
  EXPECT_EQ(third.size(), 95u);
  Rec r;
  r.i32(3).i32(120);
  r.b.insert(r.b.end(), first.begin(), first.end());
  r.i32(0).i32(95);
  r.b.insert(r.b.end(), third.begin(), third.end());
  return r;
}

struct Store : ::testing::Test {
  CBitmapStore store;
  void TearDown() override { ResetRunStateForTests(); }
};

TEST_F(Store, AnEqualPictureIsSharedAndReleasedByRunMode) {
  CPXBitmap* a = store.Add(NewPicture(4, 4, 1));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetRefCount(), 1);
  EXPECT_EQ(store.Add(NewPicture(4, 4, 1)), a);  // the second copy is deleted (ASan sees a leak otherwise)
  EXPECT_EQ(a->GetRefCount(), 2);
  CPXBitmap* b = store.Add(NewPicture(4, 4, 2));
  EXPECT_NE(b, a);
  EXPECT_EQ(store.GetCount(), 2);
  EXPECT_EQ(store.Add(nullptr), nullptr);
  EXPECT_EQ(store.AddFromFile(""), nullptr);
  // Pictures without pixels are never shared.
  CPXBitmap* none = store.Add(new CPXBitmap());
  EXPECT_NE(store.Add(new CPXBitmap()), none);
  EXPECT_EQ(store.GetCount(), 4);

  // Run mode 0 keeps a released picture listed with count 0.
  EXPECT_FALSE(store.Release(a));
  EXPECT_EQ(a->GetRefCount(), 1);
  EXPECT_TRUE(store.Release(a));
  EXPECT_EQ(store.IndexOf(a), 0);
  EXPECT_FALSE(store.Release(a));  // nobody holds it any more
  EXPECT_EQ(a->GetRefCount(), 0);
  // Run mode 3 deletes it at once.
  SetRunMode(3);
  EXPECT_TRUE(store.Release(b));
  EXPECT_EQ(store.IndexOf(b), -1);
  EXPECT_EQ(store.GetCount(), 3);
  CPXBitmap stranger;
  EXPECT_FALSE(store.Release(&stranger));
}

TEST_F(Store, PositionsLookUpsAndGetAtBounds) {
  CPXBitmap* a = store.Add(NewPicture(2, 2, 7));
  CPXBitmap* b = store.Add(NewPicture(2, 2, 8));
  EXPECT_EQ(store.IndexOf(b), 1);
  EXPECT_EQ(store.IndexOf(nullptr), -1);
  for (int32_t bad : {-1, 2, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(store.GetAt(bad), nullptr) << bad;
    EXPECT_EQ(store.GetImageAt(bad), nullptr) << bad;
  }
  EXPECT_EQ(a->GetRefCount(), 1);
  EXPECT_EQ(b->GetRefCount(), 1);
  EXPECT_EQ(store.GetAt(1), b);
  EXPECT_EQ(b->GetRefCount(), 2);
  EXPECT_EQ(store.GetImageAt(0), a->GetDrawImage());
  EXPECT_EQ(a->GetRefCount(), 1);

  std::unique_ptr<CPXBitmap> twin(NewPicture(2, 2, 8));
  EXPECT_EQ(store.FindImage(twin->GetDrawImage()), 1);
  std::unique_ptr<CPXBitmap> other(NewPicture(2, 2, 9));
  EXPECT_EQ(store.FindImage(other->GetDrawImage()), -1);
  EXPECT_EQ(store.FindImage(nullptr), -1);
}

TEST_F(Store, ARecordOfThreeEntriesLoadsAndTheUnusedOnesGoAfterTheModule) {
  ReadAll(ThreeEntryRecord().b, [&](CArchive& ar) { store.Load(ar, 157); });
  ASSERT_EQ(store.GetCount(), 3);
  const CPXBitmap* first = store.EntryAt(0);
  EXPECT_EQ(first->GetWidth(), 3);
  EXPECT_EQ(first->GetHeight(), 4);
  EXPECT_EQ(PixelAt(first, 2, 3), Pattern(3, 4, 0x112233)[11]);
  EXPECT_EQ(store.EntryAt(1)->GetDrawImage(), nullptr);
  EXPECT_EQ(store.EntryAt(1)->GetWidth(), 0);
  EXPECT_EQ(store.EntryAt(2)->GetWidth(), 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(store.EntryAt(i)->GetRefCount(), 0);

  // A component of the module takes the third entry; the loader then deletes what nobody took.
  CPXBitmap* held = store.GetAt(2);
  store.RemoveUnused(true);
  ASSERT_EQ(store.GetCount(), 1);
  EXPECT_EQ(store.EntryAt(0), held);
  EXPECT_EQ(PixelAt(held, 1, 2), Pattern(2, 3, 0x445566)[5]);
}

TEST_F(Store, AfterDropUnusedTheRecordHoldsTheHeldPicturesAtTheirNewPositions) {
  CPXBitmap* a = store.Add(NewPicture(3, 3, 1));
  CPXBitmap* unused = store.Add(NewPicture(3, 3, 2));
  CPXBitmap* c = store.Add(NewPicture(3, 3, 3));
  store.Release(unused);  // run mode 0: listed with count 0
  store.DropUnused();
  EXPECT_EQ(store.IndexOf(c), 1);  // what the component holding it writes
  const Bytes record = WriteAll([&](CArchive& ar) { store.Save(ar); });
  store.RestoreList();
  EXPECT_EQ(store.IndexOf(unused), 1);
  EXPECT_EQ(store.IndexOf(c), 2);

  CBitmapStore loaded;
  ReadAll(record, [&](CArchive& ar) { loaded.Load(ar, 157); });
  ASSERT_EQ(loaded.GetCount(), 2);
  EXPECT_TRUE(loaded.EntryAt(0)->IsEqual(*a));
  EXPECT_TRUE(loaded.EntryAt(1)->IsEqual(*c));
  EXPECT_EQ(record[0], 2);

  // Entries without a picture or without a holder are written as length 0, at their position.
  store.Add(new CPXBitmap());
  EXPECT_EQ(WriteAll([&](CArchive& ar) {
              CBitmapStore empty;
              empty.Add(new CPXBitmap());
              empty.Save(ar);
            }),
            Rec{}.i32(1).i32(0).b);
  store.RestoreList();  // a second RestoreList changes nothing
  EXPECT_EQ(store.GetCount(), 4);
}

TEST_F(Store, CountsOfZeroOrLessReadNothingFurther) {
  for (int32_t count : {0, -1, INT32_MIN}) {
    Rec r;
    r.i32(count).i32(77);
    CMemFile file(r.b.data(), static_cast<unsigned>(r.b.size()));
    CArchive ar(&file, CArchive::load);
    store.Load(ar, 157);
    int32_t next = 0;
    ar >> next;
    EXPECT_EQ(next, 77) << count;
    EXPECT_EQ(store.GetCount(), 0);
  }
}

TEST_F(Store, DamagedRecordsRaiseTheArchiveErrorAddNothingAndAllocateNothingBeyondTheInput) {
  Bytes png = Rgba(2, 2, Pattern(2, 2, 5));
  const struct {
    const char* what;
    Rec record;
  } bad[] = {
      {"negative length", Rec{}.i32(1).i32(-1)},
      {"huge length", Rec{}.i32(1).i32(INT32_MAX).fill(16)},
      {"length beyond the data", Rec{}.i32(1).i32(100).fill(99)},
      {"huge count", Rec{}.i32(INT32_MAX).i32(0).i32(0)},
      {"count beyond the entries", Rec{}.i32(3).i32(0).i32(0)},
  };
  for (const auto& c : bad) {
    Bytes bytes = c.record.b;
    CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    size_t largest = 0;
    {
      CLargestAllocation probe(largest);
      EXPECT_THROW(store.Load(ar, 157), CArchiveException) << c.what;
    }
    EXPECT_LT(largest, 8192u) << c.what;
    EXPECT_EQ(store.GetCount(), 0) << c.what;
  }

  // The good record cut at every byte: an error, never a half record.
  const Bytes whole = ThreeEntryRecord().b;
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    Bytes bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
    CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    EXPECT_THROW(store.Load(ar, 157), CArchiveException) << cut;
    ASSERT_EQ(store.GetCount(), 0) << cut;
  }

  // Bytes that are no picture, or a PNG with a bad checksum, give an entry without a picture.
  Bytes badCrc = Rgba(2, 2, Pattern(2, 2, 5), true);
  Rec r;
  r.i32(3).i32(4).u8('a').u8('b').u8('c').u8('d').i32(static_cast<int32_t>(badCrc.size()));
  r.b.insert(r.b.end(), badCrc.begin(), badCrc.end());
  r.i32(static_cast<int32_t>(png.size()));
  r.b.insert(r.b.end(), png.begin(), png.end());
  ReadAll(r.b, [&](CArchive& ar) { store.Load(ar, 157); });
  ASSERT_EQ(store.GetCount(), 3);
  EXPECT_EQ(store.EntryAt(0)->GetDrawImage(), nullptr);
  EXPECT_EQ(store.EntryAt(1)->GetDrawImage(), nullptr);
  EXPECT_NE(store.EntryAt(2)->GetDrawImage(), nullptr);
}

}  // namespace

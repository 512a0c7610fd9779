// CBitmapStore: shared pictures by position, the references components hold, and the bitmap record
// of an exported stream.
#include "gui/bitmap_store.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/run_state.h"
#include "platform/archive.h"

// One store shared by the whole process.
CBitmapStore g_globalBitmapStore;

namespace {

[[noreturn]] void ThrowEndOfFile() { throw CArchiveException(CArchiveException::endOfFile); }

// Pictures are deleted on their last release only in run modes 1 to 3; in any other mode they stay
// listed with a count of zero.
bool DeletesReleasedBitmaps() {
  const int mode = GetRunMode();
  return mode >= 1 && mode <= 3;
}

}  // namespace

CBitmapStore::~CBitmapStore() { Clear(); }

// A new picture is matched by pointer or by pixels. A duplicate object is deleted and the existing
// entry is returned with one more reference, so callers must use the returned pointer. A new entry
// starts with a count of one.
CPXBitmap* CBitmapStore::Add(CPXBitmap* bitmap) {
  if (!bitmap) return nullptr;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (CPXBitmap* entry : m_bitmaps) {
    if (entry == bitmap || entry->IsEqual(*bitmap)) {
      if (entry != bitmap) delete bitmap;
      ++entry->m_refCount;
      return entry;
    }
  }
  m_bitmaps.push_back(bitmap);
  bitmap->m_refCount = 1;
  return bitmap;
}

CPXBitmap* CBitmapStore::AddFromFile(const std::string& path) {
  if (path.empty()) return nullptr;
  return Add(new CPXBitmap(path));
}

// Adds a reference that the caller must give back through Release; EntryAt and GetImageAt add
// none.
CPXBitmap* CBitmapStore::GetAt(int32_t index) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (index < 0 || static_cast<size_t>(index) >= m_bitmaps.size()) return nullptr;
  CPXBitmap* entry = m_bitmaps[static_cast<size_t>(index)];
  ++entry->m_refCount;
  return entry;
}

int32_t CBitmapStore::IndexOf(const CPXBitmap* bitmap) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = std::find(m_bitmaps.begin(), m_bitmaps.end(), bitmap);
  return bitmap && it != m_bitmaps.end() ? static_cast<int32_t>(it - m_bitmaps.begin()) : -1;
}

// Pixels are compared against each entry's draw image, and the first match's position is returned.
int32_t CBitmapStore::FindImage(Gdiplus::Bitmap* image) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (size_t i = 0; i < m_bitmaps.size(); ++i) {
    Gdiplus::Bitmap* drawn = m_bitmaps[i]->GetDrawImage();
    if (drawn && BitmapsEqual(drawn, image)) return static_cast<int32_t>(i);
  }
  return -1;
}

Gdiplus::Bitmap* CBitmapStore::GetImageAt(int32_t index) const {
  const CPXBitmap* entry = EntryAt(index);
  return entry ? entry->GetDrawImage() : nullptr;
}

const CPXBitmap* CBitmapStore::EntryAt(int32_t index) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (index < 0 || static_cast<size_t>(index) >= m_bitmaps.size()) return nullptr;
  return m_bitmaps[static_cast<size_t>(index)];
}

int32_t CBitmapStore::GetCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int32_t>(m_bitmaps.size());
}

// The caller must hold the mutex. The pointer is removed from the backup as well, so RestoreList
// cannot bring back a deleted entry.
void CBitmapStore::TakeOut(CPXBitmap* bitmap) {
  std::erase(m_bitmaps, bitmap);
  std::erase(m_backup, bitmap);
}

// Returns true only when this call drops the count to zero. Pictures not in the store, or already
// at zero, are left alone.
bool CBitmapStore::Release(CPXBitmap* bitmap) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!bitmap || std::find(m_bitmaps.begin(), m_bitmaps.end(), bitmap) == m_bitmaps.end()) return false;
  if (bitmap->m_refCount <= 0) return false;  // nobody holds it: nothing to give back
  if (--bitmap->m_refCount > 0) return false;
  if (DeletesReleasedBitmaps()) {
    TakeOut(bitmap);
    delete bitmap;
  }
  return true;
}

// Each unused entry is collected once, so a pointer listed twice is not deleted twice. Without
// deletion the entry only leaves m_bitmaps; the backup still holds it for RestoreList.
void CBitmapStore::RemoveUnused(bool deleteThem) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<CPXBitmap*> unused;
  for (CPXBitmap* entry : m_bitmaps)
    if (entry->m_refCount == 0 && std::find(unused.begin(), unused.end(), entry) == unused.end()) unused.push_back(entry);
  for (CPXBitmap* entry : unused) {
    if (deleteThem) {
      TakeOut(entry);
      delete entry;
    } else {
      std::erase(m_bitmaps, entry);
    }
  }
}

void CBitmapStore::DropUnused() {
  {
    // The lock is released before RemoveUnused, which takes the same non-recursive mutex itself.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_backup = m_bitmaps;
    m_hasBackup = true;
  }
  RemoveUnused(false);
}

// The backup order comes first, then entries added since are appended: backup {A, B, C} with
// current {A, D} gives {A, B, C, D}. The backup is kept, so this can be repeated.
void CBitmapStore::RestoreList() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_hasBackup) return;
  std::vector<CPXBitmap*> list = m_backup;
  for (CPXBitmap* entry : m_bitmaps)
    if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(entry);
  m_bitmaps = std::move(list);
}

// Every entry in either list is deleted exactly once.
void CBitmapStore::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<CPXBitmap*> all = m_bitmaps;
  for (CPXBitmap* entry : m_backup)
    if (std::find(all.begin(), all.end(), entry) == all.end()) all.push_back(entry);
  m_bitmaps.clear();
  m_backup.clear();
  m_hasBackup = false;
  for (CPXBitmap* entry : all) delete entry;
}

void CBitmapStore::Load(CArchive& ar, int32_t /*version*/) {
  int32_t count;
  ar >> count;
  if (count <= 0) return;
  // Before any allocation, the archive is asked to hold count four-byte length fields.
  ar.RequireBytesLeft(static_cast<uint64_t>(count), sizeof(int32_t));
  std::vector<std::unique_ptr<CPXBitmap>> read;
  std::vector<uint8_t> bytes;
  // A negative length throws, and a zero length gives an empty picture. The pictures are held in
  // unique_ptrs, so an exception partway through frees them and leaves the store unchanged.
  for (int32_t i = 0; i < count; ++i) {
    int32_t length;
    ar >> length;
    if (length < 0) ThrowEndOfFile();
    if (length == 0) {
      read.push_back(std::make_unique<CPXBitmap>());
      continue;
    }
    ar.RequireBytesLeft(static_cast<uint64_t>(length), 1);
    bytes.resize(static_cast<size_t>(length));
    if (ar.Read(bytes.data(), static_cast<unsigned>(length)) != static_cast<unsigned>(length)) ThrowEndOfFile();
    read.push_back(CPXBitmap::FromPng(bytes.data(), bytes.size()));
  }
  // The new pictures are added after the existing entries with a count of zero, so their positions
  // start at the previous size.
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& entry : read) {
    entry->m_refCount = 0;
    m_bitmaps.push_back(entry.release());
  }
}

void CBitmapStore::Save(CArchive& ar) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  Gdiplus::CLSID png;
  const bool encodes = GetEncoderClsid(u"image/png", &png) >= 0;
  // One length is written per entry, so positions keep their meaning on load. Entries with no
  // references, no draw image, no PNG encoder, a failed encode or more than INT32_MAX bytes are
  // written as length 0, which Load reads back as an empty picture. The source image is written
  // when it exists.
  ar << static_cast<int32_t>(m_bitmaps.size());
  std::vector<Gdiplus::BYTE> bytes;
  for (const CPXBitmap* entry : m_bitmaps) {
    bytes.clear();
    if (encodes && entry->GetDrawImage() && entry->GetRefCount() > 0) {
      // A picture made from an image alone has no source image yet: its draw image is written.
      Gdiplus::Bitmap* image = entry->GetSourceImage() ? entry->GetSourceImage() : entry->GetDrawImage();
      if (image->SaveToMemory(bytes, &png) != Gdiplus::Ok || bytes.size() > INT32_MAX) bytes.clear();
    }
    ar << static_cast<int32_t>(bytes.size());
    if (!bytes.empty()) ar.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  }
}

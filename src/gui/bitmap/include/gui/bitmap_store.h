#pragma once
// The bitmap store: the shared pictures (CPXBitmap) of one engine. Components take a picture from
// the store and give it back; equal pictures are stored once; positions in the list are what
// components save, and the store itself is written as the bitmap record of an exported stream,
// ahead of the module:
//   int32 count (0 or less: no entries), then per entry an int32 length and that many bytes of a
//   complete PNG file (length 0: an entry without a picture).
//
// Every engine (CSynth) owns one store; g_globalBitmapStore serves components without an engine.
// Each operation takes the store's own mutex (a leaf: nothing else is taken under it), so the
// process-wide store may be used from any host thread; the engine's store is used while an
// instance loads or is exported and by component triggers on the UI thread.
#include <cstdint>
#include <mutex>
#include <vector>

#include "gui/bitmap.h"

class CArchive;

class CBitmapStore {
 public:
  CBitmapStore() = default;
  // Deletes every entry (Clear).
  ~CBitmapStore();
  CBitmapStore(const CBitmapStore&) = delete;
  CBitmapStore& operator=(const CBitmapStore&) = delete;

  // Takes the new bitmap: at the first stored entry that IsEqual to it, the new one is deleted and
  // that entry's count raised; otherwise it is appended with count 1. Use the returned pointer.
  // Null gives null.
  CPXBitmap* Add(CPXBitmap* bitmap);
  // Add of a bitmap loaded from the stored path; an empty path gives null, an unreadable file a
  // picture-less entry.
  CPXBitmap* AddFromFile(const std::string& path);
  // The entry at the position with its count raised; null out of range (no count changes).
  CPXBitmap* GetAt(int32_t index);
  // The position of that very entry; -1 when it is not listed.
  int32_t IndexOf(const CPXBitmap* bitmap) const;
  // The position of the first entry whose draw image BitmapsEqual the image; -1 when none.
  int32_t FindImage(Gdiplus::Bitmap* image) const;
  // The draw image at the position (null out of range); counts are not changed.
  Gdiplus::Bitmap* GetImageAt(int32_t index) const;
  // The entry at the position without taking a reference (null out of range).
  const CPXBitmap* EntryAt(int32_t index) const;
  int32_t GetCount() const;

  // Gives a reference back: false when the bitmap is not listed or its count stays above 0
  // (a count already at 0 stays there). At 0 the entry is removed and deleted in run modes 1 to
  // 3; in the other run modes it stays listed with count 0. True whenever the count reached 0.
  bool Release(CPXBitmap* bitmap);
  // Takes every entry of count 0 out of the list; with deleteThem they are also deleted.
  void RemoveUnused(bool deleteThem);
  // Keeps a copy of the list, then takes out the entries of count 0 without deleting them (the
  // export writes the list left behind).
  void DropUnused();
  // Puts back the list kept by DropUnused (entries added since stay, after it). Nothing without a
  // DropUnused before.
  void RestoreList();
  // Deletes every entry.
  void Clear();

  // Reads a bitmap record and appends its entries with count 0, all or none: a negative count
  // reads nothing further; a negative length, or a count or length the bytes left cannot hold,
  // raises the archive's end-of-file error before anything is allocated for it. Bytes that do not
  // decode give a picture-less entry at their position. The version is not used.
  void Load(CArchive& ar, int32_t version);
  // Writes the bitmap record of the list: every entry in list order, its source image as PNG when
  // it has a draw image and a count above 0, else length 0.
  void Save(CArchive& ar) const;

 private:
  void TakeOut(CPXBitmap* bitmap);  // from both lists; caller holds the mutex

  mutable std::mutex m_mutex;
  std::vector<CPXBitmap*> m_bitmaps;  // owned
  std::vector<CPXBitmap*> m_backup;   // the list kept by DropUnused
  bool m_hasBackup = false;
};

// The store of components without an engine; lives as long as the process. Tests empty it with
// Clear.
extern CBitmapStore g_globalBitmapStore;

/*
 * Checks the record format of CPluginInfo against hand-written bytes. Sample and Golden describe
 * the same info, so Save must produce Golden exactly and Load must read it back; the later tests
 * change or cut Golden at known offsets, and refuse Load or Save on an archive going the other
 * way.
 */
#include "engine/plugin_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "helpers.h"

namespace {

CPluginInfo Sample() {
  CPluginInfo info;
  info.m_category = 19;
  info.m_name = "Synth";
  info.m_email = "a@b";
  info.m_url = "http://x";
  info.m_version = 3;
  for (int i = 0; i < 16; ++i) info.m_classId[i] = static_cast<uint8_t>(i * 17);
  info.m_hostEditorResizing = true;
  info.m_displayScale = 1.5f;
  info.m_triggerLimitMode = 1;
  return info;
}

Bytes Golden() {
  Bytes b = {19, 5, 'S', 'y', 'n', 't', 'h', 0, 3, 'a', '@', 'b', 8, 'h', 't', 't', 'p', ':', '/', '/', 'x',
             3, 0, 0, 0};
  for (int i = 0; i < 16; ++i) b.push_back(static_cast<uint8_t>(i * 17));
  for (uint8_t v : {1, 0, 0x00, 0x00, 0xC0, 0x3F, 1, 0, 0, 0}) b.push_back(v);
  return b;
}

// info is taken by value so a test can preset fields and see which ones a failed Load leaves as
// they were.
CPluginInfo LoadFrom(const Bytes& bytes, CPluginInfo info = {}) {
  CMemFile f;
  f.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  f.SeekToBegin();
  CArchive ar(&f, CArchive::load);
  info.Load(ar);
  return info;
}

}  // namespace

TEST(PluginInfo, DefaultsAndGoldenBytes) {
  const CPluginInfo d;
  EXPECT_EQ(d.m_category, 0);
  EXPECT_EQ(d.m_version, 1);
  EXPECT_EQ(d.m_displayScale, 0.0f);
  EXPECT_EQ(d.m_triggerLimitMode, 0);

  const CPluginInfo info = Sample();
  EXPECT_EQ(ArchiveBytes([&](CArchive& ar) { info.Save(ar); }), Golden());

  const CPluginInfo back = LoadFrom(Golden());
  EXPECT_EQ(back.m_category, 19);
  EXPECT_EQ(back.m_name, "Synth");
  EXPECT_EQ(back.m_vendor, "");
  EXPECT_EQ(back.m_email, "a@b");
  EXPECT_EQ(back.m_url, "http://x");
  EXPECT_EQ(back.m_version, 3);
  EXPECT_EQ(std::memcmp(back.m_classId, info.m_classId, 16), 0);
  EXPECT_TRUE(back.m_hostEditorResizing);
  EXPECT_FALSE(back.m_spareFlag);
  EXPECT_EQ(back.m_triggerLimitMode, 1);
  EXPECT_EQ(back.FormatVersion(), "1.3.0.0");
  EXPECT_EQ(back.GetSubCategories(), "Instrument");
}

TEST(PluginInfo, DisplayScaleKeepsItsBitsAndFlagBytesNormalise) {
  Bytes b = Golden();
  // A nonzero flag byte other than 1 still reads as true, and is saved back as 1.
  b[41] = 2;  // host editor resizing
  // A float just above one third, so comparing its four bytes after saving shows the bits came
  // through unchanged.
  const float odd = std::nextafter(1.0f / 3.0f, 1.0f);
  std::memcpy(&b[43], &odd, 4);
  const CPluginInfo info = LoadFrom(b);
  EXPECT_TRUE(info.m_hostEditorResizing);
  const Bytes again = ArchiveBytes([&](CArchive& ar) { info.Save(ar); });
  EXPECT_EQ(again[41], 1);
  EXPECT_EQ(std::memcmp(&again[43], &odd, 4), 0);
}

TEST(PluginInfo, SubCategoryTexts) {
  EXPECT_EQ(GetVst3SubCategories(0), "");
  EXPECT_EQ(GetVst3SubCategories(1), "Fx|Analyzer");
  EXPECT_EQ(GetVst3SubCategories(13), "Fx|Pitch Shift");
  EXPECT_EQ(GetVst3SubCategories(25), "Instrument|Synth|Sampler");
  EXPECT_EQ(GetVst3SubCategories(26), "");
  EXPECT_EQ(GetVst3SubCategories(-1), "");
}

TEST(PluginInfo, TruncatedRecordRaisesEndOfFileKeepingWhatWasRead) {
  const Bytes golden = Golden();
  // Cuts at the empty record, after the category byte, after the email's length byte, inside the
  // class id and before the last byte; each must raise endOfFile.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{9}, size_t{30}, golden.size() - 1}) {
    CPluginInfo old;
    old.m_triggerLimitMode = 77;
    old.m_name = "old";
    try {
      old = LoadFrom(Bytes(golden.begin(), golden.begin() + cut), old);
      ADD_FAILURE() << "no error at " << cut;
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << cut;
    }
  }
  // Fields before the cut take their new values, the rest keep theirs.
  CPluginInfo info;
  info.m_triggerLimitMode = 77;
  CMemFile f;
  // Two bytes short ends inside the trigger limit mode: the fields up to displayScale are read in
  // while that one keeps 77, so Load stores each field as it reads it.
  f.Write(golden.data(), static_cast<unsigned>(golden.size() - 2));
  f.SeekToBegin();
  CArchive ar(&f, CArchive::load);
  EXPECT_THROW(info.Load(ar), CArchiveException);
  EXPECT_EQ(info.m_name, "Synth");
  EXPECT_EQ(info.m_displayScale, 1.5f);
  EXPECT_EQ(info.m_triggerLimitMode, 77);
}

TEST(PluginInfo, WrongDirectionIsRefused) {
  CMemFile f;
  CArchive storing(&f, CArchive::store);
  CPluginInfo info;
  try {
    // Load on a storing archive must raise writeOnly, and Save on a loading one below must raise
    // readOnly.
    info.Load(storing);
    ADD_FAILURE();
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
  }
  storing.Abort();
  const Bytes golden = Golden();
  CMemFile g;
  g.Write(golden.data(), static_cast<unsigned>(golden.size()));
  g.SeekToBegin();
  CArchive loading(&g, CArchive::load);
  try {
    info.Save(loading);
    ADD_FAILURE();
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
  }
}

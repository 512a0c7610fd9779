#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/archive.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Everything in a memory file, from its start; the position is left at the end.
Bytes Contents(CMemFile& f) {
  Bytes b(f.GetLength());
  f.SeekToBegin();
  EXPECT_EQ(f.Read(b.data(), static_cast<unsigned>(b.size())), b.size());
  return b;
}

Bytes Store(void (*write)(CArchive&)) {
  CMemFile f(1024);
  {
    CArchive ar(&f, CArchive::store);
    write(ar);
    ar.Close();
  }
  return Contents(f);
}

// A memory file holding a copy of the bytes (the file owns its block).
void Fill(CMemFile& f, const Bytes& b) {
  if (!b.empty()) f.Write(b.data(), static_cast<unsigned>(b.size()));
  f.SeekToBegin();
}

std::string Text(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 0x41) & 0xFF);  // includes bytes >= 0x80
  return s;
}

struct StringCase {
  size_t length;
  Bytes prefix;  // written out by hand from the format
};

const StringCase kStringCases[] = {
    {0, {0x00}},
    {254, {0xFE}},
    {255, {0xFF, 0xFF, 0x00}},
    {65533, {0xFF, 0xFD, 0xFF}},
    {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
    {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
    {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
};

TEST(Archive, StringPrefixesBothDirections) {
  for (const auto& c : kStringCases) {
    SCOPED_TRACE(c.length);
    std::string text = Text(c.length);
    Bytes expected = c.prefix;
    expected.insert(expected.end(), text.begin(), text.end());
    expected.push_back(0x5A);  // a byte after the string

    CMemFile out(1024);
    {
      CArchive ar(&out, CArchive::store);
      ar << text << static_cast<uint8_t>(0x5A);
    }  // the destructor closes and flushes
    EXPECT_EQ(Contents(out), expected);

    CMemFile in;
    Fill(in, expected);
    CArchive ar(&in, CArchive::load);
    std::string back;
    uint8_t after = 0;
    ar >> back >> after;
    EXPECT_EQ(back, text);
    EXPECT_EQ(after, 0x5A);
  }
}

TEST(Archive, IntegersAndFloatsLittleEndian) {
  const Bytes expected = {
      0xAB,                                            // uint8
      0xFE, 0xFF,                                      // int16 -2
      0xEF, 0xBE,                                      // uint16 0xBEEF
      0xEB, 0x32, 0xA4, 0xF8,                          // int32 -123456789
      0x78, 0x56, 0x34, 0x12,                          // uint32 0x12345678
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // int64 -1
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // uint64
      0x00, 0x00, 0xC0, 0x3F,                          // float 1.5
      0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0xBF,  // double -0.1
      0x01,                                            // bool
      0x80,                                            // signed char -128
  };
  Bytes got = Store([](CArchive& ar) {
    ar << static_cast<uint8_t>(0xAB) << static_cast<int16_t>(-2) << static_cast<uint16_t>(0xBEEF)
       << static_cast<int32_t>(-123456789) << static_cast<uint32_t>(0x12345678u) << static_cast<int64_t>(-1)
       << static_cast<uint64_t>(0x0102030405060708ull) << 1.5f << -0.1 << true << static_cast<signed char>(-128);
  });
  EXPECT_EQ(got, expected);

  CMemFile in;
  Fill(in, expected);
  CArchive ar(&in, CArchive::load);
  uint8_t u8;
  int16_t i16;
  uint16_t u16;
  int32_t i32;
  uint32_t u32;
  int64_t i64;
  uint64_t u64;
  float f;
  double d;
  bool b;
  signed char sc;
  ar >> u8 >> i16 >> u16 >> i32 >> u32 >> i64 >> u64 >> f >> d >> b >> sc;
  EXPECT_EQ(u8, 0xAB);
  EXPECT_EQ(i16, -2);
  EXPECT_EQ(u16, 0xBEEF);
  EXPECT_EQ(i32, -123456789);
  EXPECT_EQ(u32, 0x12345678u);
  EXPECT_EQ(i64, -1);
  EXPECT_EQ(u64, 0x0102030405060708ull);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(d, -0.1);
  EXPECT_TRUE(b);
  EXPECT_EQ(sc, -128);
}

TEST(Archive, ReadsUtf16MarkerFormAsAnsi) {
  auto utf16 = [](std::initializer_list<char16_t> units) {
    Bytes b;
    for (char16_t u : units) b.push_back(u & 0xFF), b.push_back(u >> 8);
    return b;
  };
  // Short form: FF FE FF, then a one-byte length in UTF-16 units.
  Bytes shortForm = {0xFF, 0xFE, 0xFF, 0x04};
  Bytes text = utf16({u'A', 0x20AC, 0x00E9, 0x03A9});  // A, euro sign, e acute, omega (not in the code page)
  shortForm.insert(shortForm.end(), text.begin(), text.end());
  // Long form: after the marker the length escapes again to 16 bits.
  Bytes longForm = {0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01};  // 300 units
  for (int i = 0; i < 300; ++i) longForm.push_back('x'), longForm.push_back(0);

  CMemFile in;
  Bytes all = shortForm;
  all.insert(all.end(), longForm.begin(), longForm.end());
  Fill(in, all);
  CArchive ar(&in, CArchive::load);
  std::string a, b;
  ar >> a >> b;
  EXPECT_EQ(a, "A\x80\xE9?");
  EXPECT_EQ(b, std::string(300, 'x'));
}

TEST(Archive, ShortReadsRaiseEndOfFile) {
  const std::vector<Bytes> truncated = {
      {},                                  // nothing at all
      {0x01, 0x02, 0x03},                  // 3 bytes of an int32
      {0x0A, 'a', 'b', 'c', 'd', 'e'},     // string of 10 with 5 bytes
      {0xFF, 0x00},                        // 16-bit length cut in half
      {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00},  // 32-bit length 65536, no text
  };
  for (size_t i = 0; i < truncated.size(); ++i) {
    SCOPED_TRACE(i);
    CMemFile in;
    Fill(in, truncated[i]);
    CArchive ar(&in, CArchive::load);
    try {
      if (i == 1) {
        int32_t v;
        ar >> v;
      } else {
        std::string s;
        ar >> s;
      }
      ADD_FAILURE() << "no exception";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
  }
  // Read() itself reports how much there was.
  CMemFile in;
  Fill(in, {1, 2, 3});
  CArchive ar(&in, CArchive::load);
  uint8_t buf[8];
  EXPECT_EQ(ar.Read(buf, sizeof buf), 3u);
}

TEST(Archive, WrongDirectionRaises) {
  CMemFile f;
  CArchive store(&f, CArchive::store);
  int32_t v = 0;
  std::string s;
  char c;
  auto cause = [](auto&& op) {
    try {
      op();
    } catch (const CArchiveException& e) {
      return e.m_cause;
    }
    return -1;
  };
  EXPECT_EQ(cause([&] { store >> v; }), CArchiveException::writeOnly);
  EXPECT_EQ(cause([&] { store >> s; }), CArchiveException::writeOnly);
  EXPECT_EQ(cause([&] { store.Read(&c, 1); }), CArchiveException::writeOnly);

  CMemFile g;
  Fill(g, {1, 2, 3, 4});
  CArchive load(&g, CArchive::load);
  EXPECT_EQ(cause([&] { load << v; }), CArchiveException::readOnly);
  EXPECT_EQ(cause([&] { load << s; }), CArchiveException::readOnly);
  EXPECT_EQ(cause([&] { load.Write(&c, 1); }), CArchiveException::readOnly);
}

TEST(Archive, BuffersInBlocksAndFlushRepositions) {
  // Storing: nothing reaches the file until a 4096-byte buffer is full or Flush runs.
  CMemFile f;
  {
    CArchive ar(&f, CArchive::store);
    for (int i = 0; i < 5000; ++i) ar << static_cast<uint8_t>(i);
    EXPECT_EQ(f.GetLength(), 4096u);
    ar.Flush();
    EXPECT_EQ(f.GetLength(), 5000u);
    ar << static_cast<int32_t>(7);
    EXPECT_EQ(f.GetLength(), 5000u);
  }
  EXPECT_EQ(f.GetLength(), 5004u);

  // Loading reads ahead; Flush gives back what was not used, so the file position is the
  // archive's own position.
  f.SeekToBegin();
  CArchive ar(&f, CArchive::load);
  int32_t first;
  ar >> first;
  EXPECT_EQ(f.GetPosition(), 4096u);
  ar.Flush();
  EXPECT_EQ(f.GetPosition(), 4u);
  uint8_t next;
  ar >> next;
  EXPECT_EQ(next, 4);
  // Bulk reads through the buffer and past it agree with the bytes.
  std::vector<uint8_t> rest(5000);
  EXPECT_EQ(ar.Read(rest.data(), 5000), 4999u);
  EXPECT_EQ(rest[0], 5);
  EXPECT_EQ(rest[4090], static_cast<uint8_t>(4095));
}

TEST(MemFile, GrowsInStepsAndDetaches) {
  CMemFile f(100000);
  EXPECT_EQ(f.GetBufferSize(), 0u);
  uint8_t one = 0x11;
  f.Write(&one, 1);
  EXPECT_EQ(f.GetBufferSize(), 100000u);
  std::vector<uint8_t> more(100000, 0x22);
  f.Write(more.data(), static_cast<unsigned>(more.size()));
  EXPECT_EQ(f.GetBufferSize(), 200000u);
  EXPECT_EQ(f.GetLength(), 100001u);

  uint8_t* block = f.Detach();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], 0x11);
  EXPECT_EQ(block[100000], 0x22);
  EXPECT_EQ(f.GetLength(), 0u);
  EXPECT_EQ(f.GetBufferSize(), 0u);
  std::free(block);

  // The file is usable again after a detach.
  f.Write(&one, 1);
  EXPECT_EQ(f.GetLength(), 1u);
}

// Written in small pieces, the block doubles: a few copies, not one per growth step.
TEST(MemFile, GrowsGeometrically) {
  CMemFile f(2000000);
  const std::vector<uint8_t> piece(1000, 7);
  int grown = 0;
  uint64_t last = 0;
  for (int i = 0; i < 32000; ++i) {
    f.Write(piece.data(), static_cast<unsigned>(piece.size()));
    if (f.GetBufferSize() != last) ++grown, last = f.GetBufferSize();
  }
  EXPECT_EQ(f.GetLength(), 32000000u);
  EXPECT_EQ(grown, 5);  // 2, 4, 8, 16, 32 MB (16 fixed steps before)
  EXPECT_EQ(f.GetBufferSize(), 32000000u);
}

TEST(MemFile, AttachedBlocks) {
  uint8_t block[4] = {1, 2, 3, 4};
  {
    // Growth 0: the block is the file and cannot grow.
    CMemFile f(block, sizeof block);
    EXPECT_EQ(f.GetLength(), 4u);
    CArchive ar(&f, CArchive::load);
    int32_t v;
    ar >> v;
    EXPECT_EQ(v, 0x04030201);
    f.SeekToBegin();
    uint8_t b[5] = {9, 9, 9, 9, 9};
    f.Write(b, 4);
    EXPECT_EQ(block[0], 9);
    EXPECT_THROW(f.Write(b, 1), CMemoryException);
  }
  {
    // Growing: starts empty and moves out to a block of its own; the caller's block is untouched.
    uint8_t small[2] = {7, 7};
    CMemFile f(small, sizeof small, 64);
    EXPECT_EQ(f.GetLength(), 0u);
    uint8_t b[3] = {1, 2, 3};
    f.Write(b, 3);
    EXPECT_EQ(f.GetLength(), 3u);
    EXPECT_EQ(small[0], 7);
    EXPECT_EQ(f.GetBufferSize(), 66u);
  }
  EXPECT_EQ(block[3], 9);  // never freed or changed by the destructor
  CMemFile f;
  EXPECT_THROW(f.Seek(-1, CFile::begin), CFileException);
}

class DiskFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("qx_file_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Path(const char* name) const { return (dir / name).string(); }
  std::filesystem::path dir;
};

TEST_F(DiskFile, FailedOpensThrow) {
  auto cause = [](const std::string& path, unsigned flags) {
    try {
      CFile f(path.c_str(), flags);
    } catch (const CFileException& e) {
      EXPECT_EQ(e.m_strFileName, path);
      return e.m_cause;
    }
    return -1;
  };
  EXPECT_EQ(cause(Path("missing.bin"), CFile::modeRead | CFile::typeBinary), CFileException::fileNotFound);
  EXPECT_EQ(cause(Path("missing.bin"), CFile::modeWrite | CFile::shareDenyWrite), CFileException::fileNotFound);
  EXPECT_EQ(cause(Path("no/such/folder.bin"), CFile::modeCreate | CFile::modeWrite), CFileException::badPath);
  EXPECT_EQ(cause(dir.string(), CFile::modeRead), CFileException::accessDenied);

  CFile f;
  CFileException error;
  EXPECT_FALSE(f.Open(Path("missing.bin").c_str(), CFile::modeRead, &error));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(DiskFile, ModesAndArchiveRoundTrip) {
  std::string path = Path("data.bin");
  {
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary | CFile::shareExclusive);
    CArchive ar(&f, CArchive::store);
    ar << std::string("hello") << static_cast<int32_t>(42);
    ar.Close();
    // Written for writing only: reading is refused by the system.
    uint8_t b;
    f.SeekToBegin();
    EXPECT_THROW(f.Read(&b, 1), CFileException);
  }
  {
    // No truncation: the old bytes stay, a write at the end appends.
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
    EXPECT_EQ(f.GetLength(), 10u);
    f.SeekToEnd();
    uint8_t tail = 0xEE;
    f.Write(&tail, 1);
  }
  {
    CFile f(path.c_str(), CFile::modeRead | CFile::shareDenyNone);
    EXPECT_THROW(f.Write("x", 1), CFileException);
    CArchive ar(&f, CArchive::load);
    std::string s;
    int32_t v;
    uint8_t tail;
    ar >> s >> v >> tail;
    EXPECT_EQ(s, "hello");
    EXPECT_EQ(v, 42);
    EXPECT_EQ(tail, 0xEE);
    // A short read of the disk file itself is not an error; the archive makes it one.
    EXPECT_EQ(ar.Read(&tail, 1), 0u);
    EXPECT_THROW(ar >> tail, CArchiveException);
  }
  {
    // modeCreate alone truncates.
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
    EXPECT_EQ(f.GetLength(), 0u);
  }
}

}  // namespace

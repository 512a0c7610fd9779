/*
 * Tests CSchematicZipArchive in both directions. Store writes plain bytes through it into memory;
 * Load reads a stream back through its Archive, which takes either a one-entry zip, starting "PK",
 * or plain bytes. Storing keeps the zip only when it is smaller, large data must survive many
 * reads, and zips must pass both ways with an independent tool. Entries the reader refuses give a
 * LoadError message and an archive that throws on the first read.
 */
#include "engine/schematic_zip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "helpers.h"

namespace {

Bytes Compressible(size_t n) {
  Bytes b(n);
  // Repeats an 18-character phrase and adds 0, 1 or 2 to each byte in runs of 5000, so the text is
  // not one exact cycle: byte 5000 is 'r' plus 1, an 's'.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>("schematic records "[i % 18] + (i / 5000) % 3);
  return b;
}

Bytes Noise(size_t n, unsigned seed) {
  // A fixed seed gives the same bytes on every run, and random bytes do not compress.
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& v : b) v = static_cast<uint8_t>(gen());
  return b;
}

// Stores plain through the zip archive into a memory stream and returns the stream's bytes.
Bytes Store(const Bytes& plain) {
  CMemFile target;
  {
    CSchematicZipArchive zip(&target, false);
    zip.Archive().Write(plain.data(), static_cast<unsigned>(plain.size()));
    // The zip is closed and destroyed before the target's bytes are taken, so everything it wrote
    // is in them.
    zip.Close();
  }
  return FileBytes(target);
}

// Everything the archive of a loading zip archive yields.
Bytes Drain(CArchive& ar) {
  Bytes out;
  uint8_t buf[65536];
  // Reads until Read returns 0; at 65536 bytes per call, large inputs take many calls.
  for (unsigned n; (n = ar.Read(buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
  return out;
}

Bytes Load(const Bytes& stored) {
  CMemFile stream;
  stream.Write(stored.data(), static_cast<unsigned>(stored.size()));
  stream.SeekToBegin();
  CSchematicZipArchive zip(&stream, true);
  return Drain(zip.Archive());
}

// std::system returns 0 only when python3 ran and exited normally.
bool HavePython() { return std::system("python3 -c pass > /dev/null 2>&1") == 0; }

}  // namespace

TEST(SchematicZip, KeepsTheZipOnlyWhenStrictlySmaller) {
  const Bytes text = Compressible(20000);
  const Bytes zipped = Store(text);
  ASSERT_GE(zipped.size(), 2u);
  EXPECT_EQ(zipped[0], 'P');
  EXPECT_EQ(zipped[1], 'K');
  EXPECT_LT(zipped.size(), text.size());
  EXPECT_EQ(Load(zipped), text);

  const Bytes noise = Noise(300, 1);
  // 300 random bytes would grow once zipped, so they are written unchanged; empty input writes
  // nothing.
  EXPECT_EQ(Store(noise), noise);  // a zip would be larger: stored plain
  EXPECT_EQ(Store(Bytes{}), Bytes{});
}

TEST(SchematicZip, LargeSchematicArrivesCompleteAcrossChunks) {
  // 2.5 MB of text plus 400 KB of noise, many times one 65536-byte read.
  Bytes big = Compressible(2500000);
  const Bytes noise = Noise(400000, 2);
  big.insert(big.end(), noise.begin(), noise.end());
  const Bytes zipped = Store(big);
  ASSERT_EQ(zipped[0], 'P');
  EXPECT_EQ(Load(zipped), big);
}

TEST(SchematicZip, DamagedZipYieldsNothing) {
  Bytes zipped = Store(Compressible(50000));
  Bytes flipped = zipped;
  flipped[60] ^= 0x55;  // inside the compressed data: a checksum or inflate error
  // A bare signature with four bytes after it, a flipped data byte, and the first half of the zip.
  const Bytes cases[] = {Bytes{'P', 'K', 1, 2, 3, 4}, flipped, Bytes(zipped.begin(), zipped.begin() + zipped.size() / 2)};
  for (const Bytes& c : cases) {
    CMemFile stream;
    stream.Write(c.data(), static_cast<unsigned>(c.size()));
    stream.SeekToBegin();
    CSchematicZipArchive zip(&stream, true);
    int32_t v;
    // Reading even one int32 must throw, so none of the damaged data reaches the reader.
    EXPECT_THROW(zip.Archive() >> v, CArchiveException);
  }
}

TEST(SchematicZip, InteroperatesWithAnIndependentZipTool) {
  if (!HavePython()) GTEST_SKIP() << "python3 not available";
  TempDir dir;
  const Bytes plain = Compressible(123456);
  WriteBytes(dir / "plain.bin", plain);
  // A zip made by the other tool, its entry under another name.
  const std::string make = "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED); "
                           "z.write(sys.argv[2],'other-name.bin'); z.close()\" " +
                           (dir / "made.zip") + " " + (dir / "plain.bin");
  ASSERT_EQ(std::system(make.c_str()), 0);
  // The reader ignores the entry's name; both the file path and a stream of the zip's bytes must
  // yield plain.
  auto fromFile = CSchematicZipArchive::FromZipFile(dir / "made.zip", true);
  EXPECT_EQ(Drain(fromFile->Archive()), plain);
  EXPECT_EQ(Load(ReadBytes(dir / "made.zip")), plain);

  // Our zip read by the other tool: one entry "schematic.qvm" with a sound checksum.
  WriteBytes(dir / "ours.zip", Store(plain));
  // The other tool must find exactly one entry named "schematic.qvm", a checksum that tests clean,
  // and contents equal to plain.
  const std::string check =
      "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
      "assert z.namelist()==['schematic.qvm'], z.namelist(); assert z.testzip() is None; "
      "open(sys.argv[2],'wb').write(z.read('schematic.qvm'))\" " +
      (dir / "ours.zip") + " " + (dir / "back.bin");
  ASSERT_EQ(std::system(check.c_str()), 0);
  EXPECT_EQ(ReadBytes(dir / "back.bin"), plain);
}

// Zips the reader refuses, each with the reason it gives; the archive then yields nothing.
TEST(SchematicZip, RefusedEntriesLoadAsNothingWithTheirReason) {
  const Bytes plain = Compressible(30000);
  const ZipEntryFields good = DeflatedEntry(plain);
  // Copies the good entry and applies one change, so each case differs from a loadable zip in one
  // field.
  auto with = [&](auto change) {
    ZipEntryFields e = good;
    change(e);
    return e;
  };
  // 4 MB of zeros deflate to a few kilobytes.
  const Bytes zeros(4 << 20, 0);
  // With true sizes this entry declares 4194304 bytes; the cases below set a limit under that, or
  // make it declare less.
  const ZipEntryFields bomb = DeflatedEntry(zeros);
  // 0x50000000 is 1342177280, over the default limit of 268435456. Producing more than the
  // declared size is refused for deflated and stored data alike; producing less, a cut stream or a
  // checksum off by one bit all read as damaged.
  const struct {
    const char* what;
    ZipEntryFields entry;
    int64_t limit;
    const char* error;
  } cases[] = {
      {"method 12 (bzip2)", with([](ZipEntryFields& e) { e.method = 12; }), kDefaultSchematicSizeLimit,
       "The zipped schematic uses compression method 12 (only 0, stored, and 8, deflate, are read)"},
      {"method 14 over plain bytes", ZipEntryFields{14, 0, plain, 30000, Crc32(plain)}, kDefaultSchematicSizeLimit,
       "The zipped schematic uses compression method 14 (only 0, stored, and 8, deflate, are read)"},
      {"encrypted", with([](ZipEntryFields& e) { e.flags = 1; }), kDefaultSchematicSizeLimit,
       "The zipped schematic is encrypted"},
      {"encrypted stored", ZipEntryFields{0, 1, plain, 30000, Crc32(plain)}, kDefaultSchematicSizeLimit,
       "The zipped schematic is encrypted"},
      {"declared above the default limit", with([](ZipEntryFields& e) { e.declaredSize = 0x50000000; }),
       kDefaultSchematicSizeLimit,
       "The zipped schematic declares 1342177280 bytes, more than the limit of 268435456"},
      {"declared above a set limit", bomb, 1 << 20,
       "The zipped schematic declares 4194304 bytes, more than the limit of 1048576"},
      {"bomb declaring little", with([&](ZipEntryFields& e) { e = bomb, e.declaredSize = 1000; }),
       kDefaultSchematicSizeLimit, "The zipped schematic inflates past its declared size of 1000 bytes"},
      {"stored bytes beyond the declared size", ZipEntryFields{0, 0, plain, 29999, Crc32(plain)},
       kDefaultSchematicSizeLimit, "The zipped schematic inflates past its declared size of 29999 bytes"},
      {"shorter than declared", with([](ZipEntryFields& e) { e.declaredSize = 30001; }), kDefaultSchematicSizeLimit,
       "The zipped schematic is damaged"},
      {"deflate stream cut short", with([](ZipEntryFields& e) { e.data.resize(e.data.size() / 2); }),
       kDefaultSchematicSizeLimit, "The zipped schematic is damaged"},
      {"wrong checksum", with([](ZipEntryFields& e) { e.crc ^= 1; }), kDefaultSchematicSizeLimit,
       "The zipped schematic is damaged"},
  };
  for (const auto& c : cases) {
    const Bytes zip = OneEntryZip(c.entry);
    CMemFile stream;
    stream.Write(zip.data(), static_cast<unsigned>(zip.size()));
    stream.SeekToBegin();
    // The third argument sets the size limit; LoadError already holds the reason right after
    // construction.
    CSchematicZipArchive archive(&stream, true, c.limit);
    EXPECT_EQ(archive.LoadError(), c.error) << c.what;
    int32_t v;
    EXPECT_THROW(archive.Archive() >> v, CArchiveException) << c.what;
  }
  // The same fields, honest, load: deflated, stored, and a bomb within its declared size.
  for (const ZipEntryFields& e : {good, ZipEntryFields{0, 0, plain, 30000, Crc32(plain)}}) {
    const Bytes zip = OneEntryZip(e);
    CMemFile stream;
    stream.Write(zip.data(), static_cast<unsigned>(zip.size()));
    stream.SeekToBegin();
    CSchematicZipArchive archive(&stream, true);
    EXPECT_EQ(archive.LoadError(), "");
    EXPECT_EQ(Drain(archive.Archive()), plain);
  }
  // Declaring its true 4194304 bytes, under the default limit, the bomb inflates in full.
  EXPECT_EQ(Load(OneEntryZip(bomb)), zeros);
}


/*
 * Checks the container appended to a module file. CContainerWriter copies a template and appends
 * entries, ReadAppendedContainer reads the directory at the file's end, and CContainerReader turns
 * schematic entries into streams and dll entries into a map. Assemble and Rotated build container
 * bytes without the writer, so the reader is also checked against the layout itself. Entries read
 * back in reverse order of writing. A damaged directory throws CFileException, while a file with
 * no container makes the read return false.
 */
#include "engine/container.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "helpers.h"

namespace {

// The test's own layout code: payloads, then per entry offset, size, name, name length; count;
// magic.
struct RawEntry {
  std::string name;
  Bytes stored;  // as it stands in the file
};

// Payloads follow the prefix in order, so each offset is the file size just before that payload.
// The directory then lists the entries in the same order.
Bytes Assemble(const Bytes& prefix, const std::vector<RawEntry>& entries) {
  Bytes file = prefix;
  std::vector<int32_t> offsets;
  for (const RawEntry& e : entries) {
    offsets.push_back(static_cast<int32_t>(file.size()));
    file.insert(file.end(), e.stored.begin(), e.stored.end());
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    PutInt32(file, offsets[i]);
    PutInt32(file, static_cast<int32_t>(entries[i].stored.size()));
    file.insert(file.end(), entries[i].name.begin(), entries[i].name.end());
    PutInt32(file, static_cast<int32_t>(entries[i].name.size()));
  }
  PutInt32(file, static_cast<int32_t>(entries.size()));
  for (char c : std::string("QXRA")) file.push_back(static_cast<uint8_t>(c));
  return file;
}

// Rotates each byte left by the low three bits of kPayloadRotation at the byte's position modulo
// 4; a rotation of zero leaves the byte as it is.
Bytes Rotated(const Bytes& plain) {
  Bytes out = plain;
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned r = kPayloadRotation[i % 4] & 7;
    out[i] = static_cast<uint8_t>(r ? (out[i] << r) | (out[i] >> (8 - r)) : out[i]);
  }
  return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Repeatable bytes that differ by seed, so that payloads can be told apart.
Bytes Sample(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 37);
  return b;
}

}  // namespace

// Only the ending decides, and case matters: .vqx is a schematic even with no stem, and lower-case
// .dll is a dll, folders or not. Any other case or ending is ignored.
TEST(ContainerKinds, EndingDecidesCaseSensitively) {
  const struct {
    const char* name;
    ContainerEntryKind kind;
  } cases[] = {
      {"mod.vqx", ContainerEntryKind::schematic}, {".vqx", ContainerEntryKind::schematic},
      {"C:\\x\\y.dll", ContainerEntryKind::dll},   {"Y.DLL", ContainerEntryKind::ignored},
      {"y.Dll", ContainerEntryKind::ignored},      {"info.inf", ContainerEntryKind::ignored},
      {"vqx", ContainerEntryKind::ignored},        {"mod.vqx2", ContainerEntryKind::ignored},
  };
  for (const auto& c : cases) EXPECT_EQ(GetContainerEntryKind(c.name), c.kind) << c.name;
}

TEST(Container, WriterOutputReadsBackInReverseOrder) {
  TempDir dir;
  const Bytes templ = Text("template module bytes");
  WriteBytes(dir / "runtime.so", templ);
  const Bytes a = Sample(1000, 1), b = Sample(300, 2), c = Sample(77, 3);
  WriteBytes(dir / "extra.inf", b);
  CMemFile sa, sc;
  sa.Write(a.data(), static_cast<unsigned>(a.size()));
  sc.Write(c.data(), static_cast<unsigned>(c.size()));
  sa.SeekToBegin();
  sc.SeekToBegin();
  WriteBytes(dir / "tempdll.dll", Text("not mine"));

  CContainerWriter writer(dir / "runtime.so", dir.path());
  ASSERT_TRUE(writer.AddStream(&sa, "first.vqx"));
  ASSERT_TRUE(writer.AddFile(dir / "extra.inf"));
  ASSERT_TRUE(writer.AddStream(&sc, "mod.vqx"));
  // 0 means success; the failure test shows the other codes.
  ASSERT_EQ(writer.WriteTo(dir / "out.so"), 0);

  const Bytes out = ReadBytes(dir / "out.so");
  ASSERT_GE(out.size(), templ.size());
  // The template comes first, unchanged, followed by the payloads in the order they were added.
  EXPECT_TRUE(std::equal(templ.begin(), templ.end(), out.begin()));
  // The file entry is stored as it is, the streams rotated.
  EXPECT_EQ(Bytes(out.begin() + templ.size(), out.begin() + templ.size() + a.size()), Rotated(a));
  EXPECT_EQ(Bytes(out.begin() + templ.size() + a.size(), out.begin() + templ.size() + a.size() + b.size()), b);

  CFile f((dir / "out.so").c_str(), CFile::modeRead);
  std::list<CContainerEntry> entries;
  ASSERT_TRUE(ReadAppendedContainer(f, entries));
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  // The directory reads back with the last-added entry first. A file entry keeps the full path it
  // was added with as its name.
  EXPECT_EQ(names, (std::vector<std::string>{"mod.vqx", dir / "extra.inf", "first.vqx"}));
  // The last entry is the first one added: it starts right after the template and has size 1000.
  EXPECT_EQ(entries.back().offset, static_cast<int32_t>(templ.size()));
  EXPECT_EQ(entries.back().size, 1000);
  f.Close();

  CContainerReader reader(dir / "out.so");
  // Only the two .vqx entries become streams, and their bytes come back unrotated; extra.inf is
  // ignored.
  ASSERT_EQ(reader.m_streams.size(), 2u);
  EXPECT_EQ(FileBytes(*reader.m_streams.front()), c);  // the entry written last comes first
  EXPECT_EQ(FileBytes(*reader.m_streams.back()), a);
  EXPECT_TRUE(reader.m_dlls.empty());

  // Nothing left behind beside the destination, and no fixed-name file touched.
  EXPECT_EQ(ReadBytes(dir / "tempdll.dll"), Text("not mine"));
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  // Four files: the template, extra.inf, tempdll.dll and out.so.
  EXPECT_EQ(files, 4);
}

TEST(Container, IndependentlyAssembledContainerIsRead) {
  TempDir dir;
  const Bytes schematic = Sample(500, 9);
  const Bytes dll = Text("not an image");
  // Two schematics, one dll and one .inf that is ignored; the later schematic is read first.
  WriteBytes(dir / "m.so", Assemble(Text("ELF-ish prefix"), {{"old.vqx", Rotated(Sample(10, 4))},
                                                              {"helper.dll", dll},
                                                              {"a.inf", Text("x")},
                                                              {"mod.vqx", Rotated(schematic)}}));
  CContainerReader reader(dir / "m.so");
  ASSERT_EQ(reader.m_streams.size(), 2u);
  EXPECT_EQ(FileBytes(*reader.m_streams.front()), schematic);
  EXPECT_EQ(FileBytes(*reader.m_streams.back()), Sample(10, 4));
  ASSERT_EQ(reader.m_dlls.count("helper.dll"), 1u);
  EXPECT_EQ(reader.m_dlls["helper.dll"], nullptr);  // not a loadable image: stored as null
}

TEST(Container, DamagedOrForeignFilesFailCleanly) {
  const Bytes good = Assemble(Text("prefix"), {{"mod.vqx", Rotated(Sample(40, 1))}});
  // The directory starts after the 6-byte prefix and the 40-byte payload.
  const size_t dirStart = 6 + 40;
  auto patched = [&](size_t at, int32_t v) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    return b;
  };
  // From the end come the 4-byte magic and the 4-byte count, so the count sits 8 bytes from the
  // end. The only entry's name length sits 12 bytes from the end. Its offset is at dirStart and
  // its size 4 bytes later.
  const size_t countAt = good.size() - 8, nameLenAt = good.size() - 12, sizeAt = dirStart + 4, offsetAt = dirStart;
  enum Outcome { none, damaged };
  // Files with no container return false, and damaged directories throw; either way entries stay
  // empty. A size of 41 makes the payload end at 6 + 41 = 47, one byte into the directory at 46.
  const struct {
    const char* what;
    Bytes bytes;
    Outcome outcome;
  } cases[] = {
      {"no magic", Text("just some bytes without a container"), none},
      {"shorter than the tail", Text("QXRA"), none},
      {"empty", Bytes{}, none},
      {"count 0", Assemble(Text("p"), {}), none},
      {"negative count", patched(countAt, -1), damaged},
      {"count beyond the file", patched(countAt, 1000), damaged},
      {"negative name length", patched(nameLenAt, -5), damaged},
      {"name length beyond the file", patched(nameLenAt, 0x7FFFFFF0), damaged},
      {"entry reaching into the directory", patched(sizeAt, 41), damaged},
      {"huge entry size", patched(sizeAt, 0x7FFFFFFF), damaged},
      {"negative offset", patched(offsetAt, -1), damaged},
  };
  for (const auto& c : cases) {
    CMemFile f;
    // An empty case writes nothing, so the memory file has length 0.
    if (!c.bytes.empty()) f.Write(c.bytes.data(), static_cast<unsigned>(c.bytes.size()));
    std::list<CContainerEntry> entries;
    if (c.outcome == none) {
      EXPECT_FALSE(ReadAppendedContainer(f, entries)) << c.what;
    } else {
      EXPECT_THROW(ReadAppendedContainer(f, entries), CFileException) << c.what;
    }
    EXPECT_TRUE(entries.empty()) << c.what;
  }
  // The unpatched file is sound.
  CMemFile f;
  f.Write(good.data(), static_cast<unsigned>(good.size()));
  CContainerReader reader;
  // ReadFrom works on a file that is already open, here a memory file.
  reader.ReadFrom(f);
  ASSERT_EQ(reader.m_streams.size(), 1u);
  EXPECT_EQ(FileBytes(*reader.m_streams.front()), Sample(40, 1));
}

// WriteTo returns 1 when it has no entries. It returns 2 for a missing template or an output
// folder that does not exist, and 4 when an added file is gone by write time. AddStream rejects a
// null stream, and AddFile rejects a missing file.
TEST(Container, WriterFailuresLeaveNothingBehind) {
  TempDir dir;
  WriteBytes(dir / "runtime.so", Text("template"));
  CMemFile s;
  s.Write("abc", 3);
  s.SeekToBegin();
  auto count = [&] {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++n;
    return n;
  };
  {
    CContainerWriter w(dir / "runtime.so", dir.path());
    EXPECT_EQ(w.WriteTo(dir / "out.so"), 1);
    EXPECT_FALSE(w.AddStream(nullptr, "x.vqx"));
    EXPECT_FALSE(w.AddFile(dir / "missing.dll"));
  }
  {
    CContainerWriter w(dir / "missing-template.so", dir.path());
    w.AddStream(&s, "mod.vqx");
    EXPECT_EQ(w.WriteTo(dir / "out.so"), 2);
  }
  {
    WriteBytes(dir / "gone.dll", Text("MZ"));
    CContainerWriter w(dir / "runtime.so", dir.path());
    w.AddStream(&s, "mod.vqx");
    ASSERT_TRUE(w.AddFile(dir / "gone.dll"));
    std::filesystem::remove(dir / "gone.dll");
    EXPECT_EQ(w.WriteTo(dir / "out.so"), 4);
  }
  // None of the failed writes left an output or any other file beside the template.
  EXPECT_EQ(count(), 1);  // only the template
  {
    CContainerWriter w(dir / "runtime.so", dir.path());
    w.AddStream(&s, "mod.vqx");
    EXPECT_EQ(w.WriteTo(dir / "no-such-folder/out.so"), 2);
  }
  EXPECT_EQ(count(), 1);
}

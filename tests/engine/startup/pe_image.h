#pragma once
// Builds small synthetic 32-bit PE DLL images, with the test's own layout code.
#include <cstdint>
#include <cstring>
#include <string>

#include "helpers.h"

struct PeImage {
  Bytes file;

  void Put32(size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); }
  void Put16(size_t at, uint16_t v) { std::memcpy(&file[at], &v, 2); }
  void PutText(size_t at, const std::string& s) { std::memcpy(&file[at], s.c_str(), s.size() + 1); }
  uint32_t Get32(size_t at) const {
    uint32_t v;
    std::memcpy(&v, &file[at], 4);
    return v;
  }

  // File offsets of the headers.
  static constexpr size_t kNt = 0x40, kFh = kNt + 4, kOh = kFh + 20, kDirs = kOh + 96, kSections = kOh + 224;
  // Section layout: .text RVA 0x1000 (file 0x200, 0x200 bytes), .rdata RVA 0x2000 (file 0x400,
  // 0x400 bytes), .reloc RVA 0x3000 (file 0x800, 0x200 bytes).
  static constexpr size_t kText = 0x200, kRdata = 0x400, kReloc = 0x800;
  static size_t FileOf(uint32_t rva) {
    const size_t starts[] = {0, kText, kRdata, kReloc};
    return starts[rva >> 12] + (rva & 0xFFF);
  }

  // A DLL with an entry point at 0x1000, two relocated addresses in .text (at 0x1010 and 0x1014),
  // imports "GetAnswer" by name and ordinal 7 from "helper.dll", and exports Alpha (0x1020) and
  // Beta (0x1030).
  static PeImage Dll(uint32_t imageBase, bool withEntry = true) {
    PeImage p;
    p.file.assign(0xA00, 0);
    p.Put16(0, 0x5A4D);
    p.Put32(0x3C, kNt);
    p.Put32(kNt, 0x00004550);
    p.Put16(kFh + 0, 0x014C);
    p.Put16(kFh + 2, 3);
    p.Put16(kFh + 16, 224);
    p.Put16(kFh + 18, 0x2102);
    p.Put16(kOh + 0, 0x010B);
    p.Put32(kOh + 8, 0x600);                        // size of initialised data
    p.Put32(kOh + 16, withEntry ? 0x1000 : 0);      // entry point
    p.Put32(kOh + 28, imageBase);
    p.Put32(kOh + 32, 0x1000);                      // section alignment
    p.Put32(kOh + 36, 0x200);                       // file alignment
    p.Put32(kOh + 56, 0x4000);                      // size of image
    p.Put32(kOh + 60, 0x200);                       // size of headers
    p.Put32(kOh + 92, 16);
    p.Put32(kDirs + 0 * 8, 0x2100), p.Put32(kDirs + 0 * 8 + 4, 0x100);  // exports
    p.Put32(kDirs + 1 * 8, 0x2000), p.Put32(kDirs + 1 * 8 + 4, 40);     // imports
    p.Put32(kDirs + 5 * 8, 0x3000), p.Put32(kDirs + 5 * 8 + 4, 24);     // base relocations
    auto section = [&](int i, const char* name, uint32_t rva, uint32_t raw, uint32_t ptr, uint32_t flags) {
      const size_t s = kSections + 40 * i;
      std::memcpy(&p.file[s], name, std::strlen(name));
      p.Put32(s + 8, raw);
      p.Put32(s + 12, rva);
      p.Put32(s + 16, raw);
      p.Put32(s + 20, ptr);
      p.Put32(s + 36, flags);
    };
    section(0, ".text", 0x1000, 0x200, kText, 0x60000020);
    section(1, ".rdata", 0x2000, 0x400, kRdata, 0x40000040);
    section(2, ".reloc", 0x3000, 0x200, kReloc, 0x42000040);
    // .text
    p.file[FileOf(0x1000)] = 0xC3;
    p.Put32(FileOf(0x1010), imageBase + 0x2200);
    p.Put32(FileOf(0x1014), imageBase + 0x1000);
    p.Put32(FileOf(0x1018), 0xAABBCCDD);  // covered by a relocation of another type: left alone
    // imports
    p.Put32(FileOf(0x2000), 0x2040);
    p.Put32(FileOf(0x2000) + 12, 0x2060);
    p.Put32(FileOf(0x2000) + 16, 0x2050);
    for (uint32_t table : {0x2040u, 0x2050u}) {
      p.Put32(FileOf(table), 0x2070);
      p.Put32(FileOf(table) + 4, 0x80000007);
    }
    p.PutText(FileOf(0x2060), "helper.dll");
    p.PutText(FileOf(0x2072), "GetAnswer");
    // exports
    const size_t e = FileOf(0x2100);
    p.Put32(e + 20, 2);
    p.Put32(e + 24, 2);
    p.Put32(e + 28, 0x2140);
    p.Put32(e + 32, 0x2150);
    p.Put32(e + 36, 0x2160);
    p.Put32(FileOf(0x2140), 0x1020);
    p.Put32(FileOf(0x2144), 0x1030);
    p.Put32(FileOf(0x2150), 0x2180);
    p.Put32(FileOf(0x2154), 0x2190);
    p.Put16(FileOf(0x2160), 0);
    p.Put16(FileOf(0x2162), 1);
    p.PutText(FileOf(0x2180), "Alpha");
    p.PutText(FileOf(0x2190), "Beta");
    p.PutText(FileOf(0x2200), "data");
    // relocations: one block for page 0x1000, then the end block
    p.Put32(FileOf(0x3000), 0x1000);
    p.Put32(FileOf(0x3000) + 4, 16);
    p.Put16(FileOf(0x3008), 0x3010);
    p.Put16(FileOf(0x300A), 0x3014);
    p.Put16(FileOf(0x300C), 0xA018);
    p.Put16(FileOf(0x300E), 0x0000);
    return p;
  }
};

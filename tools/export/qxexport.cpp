// qxexport: turns a schematic file into a VST3 plug-in bundle or a VST2 plug-in.
//   qxexport SCHEMATIC OUT_FOLDER --name NAME [--vendor TEXT] [--email TEXT] [--url TEXT]
//            [--version N] [--class-id 32HEX] [--category N] [--compress] [--runtime FILE]
//            [--vst2 [--id ABCD] [--instrument]]
// The schematic file holds one module record as the project's writer saves it (its type id
// first). The bundle is OUT_FOLDER/NAME.vst3/Contents/x86_64-linux/NAME.so: the run-time file
// cirrak_64 with the exported stream appended. With --vst2 the plug-in is OUT_FOLDER/NAME.so:
// the run-time file bemmo_64 with the stream appended, its unique id the four characters of
// --id, an instrument with --instrument. Errors are one line on stderr and exit status 1
// (2 for wrong arguments).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "editor/export.h"
#include "engine/app_settings.h"
#include "engine/component_install.h"
#include "engine/synth.h"
#include "model/module.h"
#include "model/records.h"
#include "platform/archive.h"
#include "platform/diagnostics.h"
#include "platform/file.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: qxexport SCHEMATIC OUT_FOLDER --name NAME [--vendor TEXT] [--email TEXT] [--url TEXT]\n"
    "                [--version N] [--class-id 32HEX] [--category N] [--compress] [--runtime FILE]\n"
    "                [--vst2 [--id ABCD] [--instrument]]\n"
    "Writes OUT_FOLDER/NAME.vst3/Contents/x86_64-linux/NAME.so, or OUT_FOLDER/NAME.so with --vst2.\n";

struct Failure {
  std::string message;
  int code = 1;
};
[[noreturn]] void Fail(const std::string& message, int code = 1) { throw Failure{message, code}; }

int Integer(const std::string& option, const std::string& text, int lo, int hi) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != 0 || v < lo || v > hi)
    Fail(option + " expects a whole number from " + std::to_string(lo) + " to " + std::to_string(hi), 2);
  return static_cast<int>(v);
}

// 32 hexadecimal digits: the 16 bytes of the class id as hosts see them, in order.
GUID ClassId(const std::string& text) {
  if (text.size() != 32) Fail("--class-id expects 32 hexadecimal digits", 2);
  uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) {
    unsigned v = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = text[static_cast<size_t>(2 * i + k)];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) Fail("--class-id expects 32 hexadecimal digits", 2);
      v = v * 16 + static_cast<unsigned>(d);
    }
    bytes[i] = static_cast<uint8_t>(v);
  }
  GUID id{};
  static_assert(sizeof id == sizeof bytes);
  std::memcpy(&id, bytes, sizeof id);
  return id;
}

// The bundle name: the plug-in name without the characters a file name cannot hold.
std::string BundleName(const std::string& name) {
  std::string out;
  for (char c : name)
    if (!std::strchr("\\/:*?\"<>|", c) && static_cast<unsigned char>(c) >= 0x20) out += c;
  if (out.empty() || out == "." || out == "..") out = "noname";
  return out;
}

int Run(int argc, char** argv) {
  if (argc < 3) Fail(std::string("missing ") + (argc < 2 ? "schematic file" : "output folder") + " (see qxexport --help)", 2);
  const std::string schematic = argv[1], outFolder = argv[2];
  std::string runtime = QX_CIRRAK_PATH;
  CVst3ExportSettings settings;
  settings.m_exportType = 2;  // effect
  settings.m_vendorName = "Vantrelle user";
  settings.m_classId = GUID{0x51584558, 0x0001, 0x0001, {0x51, 0x58, 0x56, 0x53, 0x54, 0x33, 0x00, 0x01}};
  CVst2ExportSettings vst2;
  vst2.m_pluginId = "QxV2";
  bool named = false, asVst2 = false, runtimeGiven = false;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail(a + " needs a value", 2);
      return argv[++i];
    };
    if (a == "--name") {
      settings.m_pluginName = value();
      named = true;
    } else if (a == "--vendor") settings.m_vendorName = value();
    else if (a == "--email") settings.m_vendorEmail = value();
    else if (a == "--url") settings.m_vendorUrl = value();
    else if (a == "--version") settings.m_pluginVersion = Integer(a, value(), 0, 1000000);
    else if (a == "--category") settings.m_exportType = Integer(a, value(), 0, 255);
    else if (a == "--class-id") settings.m_classId = ClassId(value());
    else if (a == "--runtime") {
      runtime = value();
      runtimeGiven = true;
    } else if (a == "--vst2") asVst2 = true;
    else if (a == "--id") {
      vst2.m_pluginId = value();
      if (vst2.m_pluginId.size() != 4) Fail("--id expects four characters", 2);
    } else if (a == "--instrument") vst2.m_exportType = 1;
    else if (a == "--compress") GetAppSettings().m_fileCompression = true;
    else Fail("unknown option " + a + " (see qxexport --help)", 2);
  }
  if (!named || settings.m_pluginName.empty()) Fail("--name is required", 2);
  if (asVst2 && !runtimeGiven) runtime = QX_BEMMO_PATH;
  std::error_code ec;
  if (!fs::is_regular_file(schematic, ec)) Fail("no schematic file " + schematic);
  if (!fs::is_regular_file(runtime, ec)) Fail("no run-time file " + runtime);

  InstallBuiltComponents();
  auto engine = std::make_unique<CSynth>();
  CInstCustom* module = nullptr;
  try {
    CFile file(schematic.c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load, 4096);
    module = LoadExportedModule(*engine, ar);
    ar.Close();
  } catch (const CArchiveException&) {
    Fail(schematic + ": the schematic is cut short or damaged");
  } catch (const CFileException&) {
    Fail("cannot read " + schematic);
  } catch (const std::exception& e) {
    Fail(schematic + ": " + e.what());
  }
  if (CInstPresetStorage* storage = module->FindPresetStorage()) module->SetPresetStorage(storage);

  const std::string name = BundleName(settings.m_pluginName);
  if (asVst2) {
    vst2.m_pluginName = settings.m_pluginName;
    vst2.m_vendorName = settings.m_vendorName;
    vst2.m_pluginVersion = settings.m_pluginVersion;
    fs::create_directories(outFolder, ec);
    const fs::path target = fs::path(outFolder) / (name + ".so");
    const int result = WriteVst2Plugin(*module, runtime, target.string(), vst2, 2);
    if (result != kExportWritten) Fail("the plug-in could not be written (export result " + std::to_string(result) + ")");
    std::printf("%s\n", target.string().c_str());
    return 0;
  }
  const fs::path binaryFolder = fs::path(outFolder) / (name + ".vst3") / "Contents" / "x86_64-linux";
  fs::create_directories(binaryFolder, ec);
  if (ec) Fail("cannot create " + binaryFolder.string() + ": " + ec.message());
  const fs::path target = binaryFolder / (name + ".so");
  const int result = WriteVst3Plugin(*module, runtime, target.string(), settings, 2);
  if (result != kExportWritten) Fail("the bundle could not be written (export result " + std::to_string(result) + ")");
  std::printf("%s\n", (fs::path(outFolder) / (name + ".vst3")).string().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  try {
    return Run(argc, argv);
  } catch (const Failure& f) {
    std::fprintf(stderr, "qxexport: %s\n", f.message.c_str());
    return f.code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qxexport: %s\n", e.what());
    return 1;
  }
}

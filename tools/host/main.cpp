// qxhost: the project's command-line plug-in host.
//   qxhost info PLUGIN [--class N]
//   qxhost render PLUGIN [options]
//   qxhost editor PLUGIN --png FILE [--wait MS] [--x11] [--events FILE] [--blocks N and render options]
//   qxhost check PLUGIN [--class N]
// Errors are one line on stderr and a non-zero exit. The plug-in runs in a child process: a plug-in
// that crashes ends the command with one line naming it and the call (contain.h).
#include <dlfcn.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>

#include "contain.h"
#include "midi_input.h"
#include "plugin.h"
#include "png.h"
#include "wav.h"

namespace fs = std::filesystem;
using namespace qxhost;

namespace {

constexpr const char* kUsage =
    "usage: qxhost info PLUGIN [--class N]\n"
    "       qxhost render PLUGIN [--in FILE.wav] [--out FILE.wav] [--rate HZ] [--block N]\n"
    "              [--seconds S | --samples N] [--midi FILE.mid] [--notes FILE.txt]\n"
    "              [--param NAME_OR_ID=VALUE]... [--tempo BPM] [--time-sig N/D] [--stopped]\n"
    "              [--offline] [--load-state FILE] [--save-state FILE] [--bits 16|24|32f]\n"
    "              [--class N] [--progress] [--midi-out FILE.txt]\n"
    "       qxhost editor PLUGIN --png FILE [--wait MS] [--x11] [--events FILE] [--blocks N] [render options]\n"
    "       qxhost check PLUGIN [--class N]\n"
    "PLUGIN is a VST3 bundle (NAME.vst3), a VST3 module or a VST2 shared object.\n"
    "--midi-out writes the MIDI the plug-in sends, one event a line: FRAME on|off|cc CHANNEL DATA1 DATA2.\n"
    "editor --blocks N first renders N blocks with the render options (silence unless --in).\n"
    "check runs the host contract (initialize and terminate, buses, state, parameters, processing,\n"
    "names) and prints one line per check; restartComponent requests are printed as they come.\n"
    "--events sends input to the editor before the picture, one event a line (client pixels; # starts\n"
    "a comment): move X Y | press X Y [left|right|middle] | release X Y [BUTTON] | double X Y [BUTTON]\n"
    "| wheel X Y DELTA (120 a notch) | keydown VK | keyup VK | drop X Y FILE (the rest of the line) |\n"
    "wait MS.\n"
    "Exit status: 0 done, 1 failed, 2 wrong arguments, 3 the plug-in crashed.\n";

// Carries an error line and an exit status up to the catch in RunCommand or main: 1 for failures,
// 2 for wrong arguments.
struct Failure {
  std::string message;
  int code = 1;
};

[[noreturn]] void Fail(const std::string& message, int code = 1) { throw Failure{message, code}; }

// The whole text must parse, and the value must be finite. For example, "12" gives 12, while
// "12ms", "" and "inf" fail with status 2.
double Number(const std::string& option, const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != 0 || !std::isfinite(v)) Fail(option + " expects a number, not '" + text + "'", 2);
  return v;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) Fail("cannot open " + path);
  // Reads the whole file as raw bytes; the extra parentheses keep the first argument from being
  // parsed as a function declaration.
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f || !f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    Fail("cannot write " + path);
}

// The defaults below double as "not given" markers: rate 0, seconds -1 and samples -1 are resolved
// later in Render.
struct Options {
  std::string command, plugin, in, out, midi, notes, loadState, saveState, png, midiOut, events;
  std::vector<std::pair<std::string, double>> params;
  double rate = 0, seconds = -1, tempo = 120;
  int64_t samples = -1;
  int block = 512, classIndex = 0, sigNum = 4, sigDen = 4, waitMs = 100, blocks = 0;
  bool stopped = false, offline = false, progress = false, x11 = false;
  WavFormat format = WavFormat::kFloat32;
};

Options Parse(int argc, char** argv) {
  Options o;
  // Tells an option the user gave apart from its default, so an explicit "--seconds -1" is
  // rejected while the default -1 means unset.
  auto given = [&](const char* option) {
    for (int i = 3; i < argc; ++i)
      if (std::strcmp(argv[i], option) == 0) return true;
    return false;
  };
  if (argc < 3) Fail(std::string("missing ") + (argc < 2 ? "command" : "plug-in path") + " (see qxhost --help)", 2);
  o.command = argv[1];
  o.plugin = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    // Advances `i` past the value it consumes, so the loop's next step looks at the following
    // option.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail(a + " needs a value", 2);
      return argv[++i];
    };
    if (a == "--in") o.in = value();
    else if (a == "--out") o.out = value();
    else if (a == "--midi") o.midi = value();
    else if (a == "--notes") o.notes = value();
    else if (a == "--load-state") o.loadState = value();
    else if (a == "--save-state") o.saveState = value();
    else if (a == "--png") o.png = value();
    else if (a == "--wait") o.waitMs = static_cast<int>(Number(a, value()));
    else if (a == "--blocks") o.blocks = static_cast<int>(std::clamp(Number(a, value()), -1.0, 1e9));
    else if (a == "--events") o.events = value();
    else if (a == "--midi-out") o.midiOut = value();
    else if (a == "--rate") o.rate = Number(a, value());
    else if (a == "--block") o.block = static_cast<int>(Number(a, value()));
    else if (a == "--seconds") o.seconds = Number(a, value());
    else if (a == "--samples") o.samples = static_cast<int64_t>(Number(a, value()));
    else if (a == "--tempo") o.tempo = Number(a, value());
    else if (a == "--class") o.classIndex = static_cast<int>(Number(a, value()));
    else if (a == "--stopped") o.stopped = true;
    else if (a == "--offline") o.offline = true;
    else if (a == "--progress") o.progress = true;
    else if (a == "--x11") o.x11 = true;
    else if (a == "--bits") {
      const std::string b = value();
      if (b == "16") o.format = WavFormat::kPcm16;
      else if (b == "24") o.format = WavFormat::kPcm24;
      else if (b == "32f") o.format = WavFormat::kFloat32;
      else Fail("--bits expects 16, 24 or 32f", 2);
    } else if (a == "--time-sig") {
      const std::string s = value();
      // Both numbers must be read: "3/4" gives 3 and 4, while "3" or "x/4" fails.
      if (std::sscanf(s.c_str(), "%d/%d", &o.sigNum, &o.sigDen) != 2 || o.sigNum < 1 || o.sigDen < 1)
        Fail("--time-sig expects N/D, e.g. 3/4", 2);
    } else if (a == "--param") {
      const std::string s = value();
      // The split is at the last '=', so a name that contains '=' keeps it: "a=b=0.5" gives the
      // name "a=b" and the value 0.5. An empty name (eq 0) is rejected.
      const size_t eq = s.rfind('=');
      if (eq == std::string::npos || eq == 0) Fail("--param expects NAME_OR_ID=VALUE", 2);
      const double v = Number("--param", s.substr(eq + 1));
      if (v < 0 || v > 1) Fail("--param values are normalised (0 to 1): " + s, 2);
      o.params.emplace_back(s.substr(0, eq), v);
    } else {
      Fail("unknown option " + a + " (see qxhost --help)", 2);
    }
  }
  if (o.classIndex < 0) Fail("--class must not be negative", 2);
  if (o.command == "editor" && o.png.empty()) Fail("editor needs --png FILE", 2);
  if (o.waitMs < 0 || o.waitMs > 600000) Fail("--wait must be 0 to 600000 milliseconds", 2);
  // --blocks was clamped to -1..1e9 while parsing, so its conversion to int stays in range and any
  // negative value arrives here as -1.
  if (o.blocks < 0 || o.blocks > 100000) Fail("--blocks must be 0 to 100000", 2);
  if (given("--seconds") && o.seconds < 0) Fail("--seconds must not be negative", 2);
  if (given("--samples") && o.samples < 0) Fail("--samples must not be negative", 2);
  if (o.block < 1 || o.block > 65536) Fail("--block must be 1 to 65536", 2);
  // Zero means no --rate was given; Render then takes the input file's rate or 44100.
  if (o.rate < 0 || (o.rate > 0 && (o.rate < 1000 || o.rate > 768000))) Fail("--rate must be 1000 to 768000", 2);
  if (o.tempo <= 0 || o.tempo > 1000) Fail("--tempo must be above 0 and at most 1000", 2);
  // The limits are one day of seconds or 2^40 samples.
  if (o.seconds > 24 * 3600.0 || o.samples > int64_t(1) << 40) Fail("render length too long", 2);
  return o;
}

}  // namespace

namespace qxhost {

// Resolves the path to a module file, loads it, and chooses the VST3 or VST2 opener by the entry
// symbol it exports. On failure it sets `error` and returns null.
std::unique_ptr<Plugin> OpenPlugin(const std::string& path, int classIndex, std::string& error) {
  fs::path p(path);
  std::error_code ec;
  if (fs::is_directory(p, ec)) {
    // NAME.vst3/Contents/<arch>-linux/NAME.so
    utsname u{};
    uname(&u);
    // A trailing slash leaves the filename empty, so both the stem and the base come from the
    // parent path. For example, "Synth.vst3/" on an x86_64 machine gives
    // Synth.vst3/Contents/x86_64-linux/Synth.so.
    const std::string stem = p.filename().empty() ? p.parent_path().stem().string() : p.stem().string();
    const fs::path base = p.filename().empty() ? p.parent_path() : p;
    p = base / "Contents" / (std::string(u.machine) + "-linux") / (stem + ".so");
    if (!fs::exists(p, ec)) {
      error = "no module " + p.string() + " in the bundle";
      return nullptr;
    }
  } else if (!fs::exists(p, ec)) {
    error = "no such plug-in: " + path;
    return nullptr;
  }
  // A name without a folder is a file here, not one for the loader to look for elsewhere.
  const fs::path absolute = fs::absolute(p, ec);
  // Named before dlopen, so a crash while the module's static initialisers run still reports this
  // module.
  NotePluginPath(p.string());
  // Uses the relative path only when making it absolute failed.
  void* handle = QX_PLUGIN_CALL("dlopen", dlopen((ec ? p : absolute).c_str(), RTLD_LAZY | RTLD_LOCAL));
  if (!handle) {
    const char* e = dlerror();
    error = "cannot load " + p.string() + ": " + (e ? e : "unknown error");
    return nullptr;
  }
  // A VST3 factory is looked for first; VST2 is tried only when it is absent.
  if (dlsym(handle, "GetPluginFactory")) return OpenVst3(handle, p.string(), classIndex, error);
  if (dlsym(handle, "VSTPluginMain") || dlsym(handle, "main")) return OpenVst2(handle, p.string(), error);
  // Closing the module can run its finalisers, so it is marked as a plug-in call too.
  QX_PLUGIN_CALL("dlclose", dlclose(handle));
  error = p.string() + " is neither a VST3 nor a VST2 plug-in";
  return nullptr;
}

}  // namespace qxhost

namespace {

// Writes only note-on, note-off and controller messages and skips the rest. The channel is printed
// 1-based from the status byte's low nibble, and frames are the absolute ones Render collected.
void WriteMidiList(const std::string& path, const std::vector<MidiEvent>& events) {
  std::ofstream f(path, std::ios::trunc);
  for (const MidiEvent& m : events) {
    const int kind = m.data[0] & 0xF0;
    const char* name = kind == 0x90 ? "on" : kind == 0x80 ? "off" : kind == 0xB0 ? "cc" : nullptr;
    if (!name) continue;
    f << m.frame << ' ' << name << ' ' << (m.data[0] & 0x0F) + 1 << ' ' << int(m.data[1]) << ' ' << int(m.data[2]) << '\n';
  }
  // Stream errors are sticky, so one check after the loop covers every write.
  if (!f) Fail("cannot write " + path);
}

// `beforeStop`, when given, runs once every block is processed, with the plug-in still started.
int Render(const Options& o, Plugin& plugin, const std::function<void()>& beforeStop = {}) {
  std::string error;
  WavData input;
  if (!o.in.empty() && !ReadWav(o.in, input, error)) Fail(error);
  // If an input file is given, its rate decides: a different --rate fails, and no --rate takes the
  // file's rate. With no input and no --rate, the rate is 44100.
  double rate = o.rate;
  if (!o.in.empty()) {
    if (rate > 0 && int(rate) != input.sampleRate)
      Fail(o.in + " is " + std::to_string(input.sampleRate) + " Hz, the render runs at " +
           std::to_string(int(rate)) + " Hz");
    rate = input.sampleRate;
  }
  if (rate <= 0) rate = 44100;
  std::vector<MidiEvent> midi;
  if (!o.midi.empty() && !ReadMidiFile(o.midi, rate, midi, error)) Fail(error);
  if (!o.notes.empty()) {
    std::vector<MidiEvent> more;
    if (!ReadNoteList(o.notes, rate, more, error)) Fail(error);
    midi.insert(midi.end(), more.begin(), more.end());
    // The stable sort merges the file's and the list's events by frame and keeps the file's events
    // first when frames tie.
    std::stable_sort(midi.begin(), midi.end(), [](const MidiEvent& a, const MidiEvent& b) { return a.frame < b.frame; });
  }
  // Length precedence: --samples, then --seconds, then the input's length, then the last MIDI
  // event plus one second, then one second. For example, at 48000 Hz with the last event at frame
  // 96000, the length is 144000.
  int64_t total = 0;
  if (o.samples >= 0) total = o.samples;
  else if (o.seconds >= 0) total = static_cast<int64_t>(std::llround(o.seconds * rate));
  else if (!o.in.empty()) total = static_cast<int64_t>(input.frames());
  else if (!midi.empty()) total = midi.back().frame + static_cast<int64_t>(rate);  // one second of tail
  else total = static_cast<int64_t>(rate);

  // State is loaded before the --param values, so the named parameters override the loaded state;
  // both happen before start.
  if (!o.loadState.empty() && !plugin.loadState(ReadFile(o.loadState), error)) Fail(o.loadState + ": " + error);
  for (const auto& [name, value] : o.params)
    if (!plugin.setParameter(name, value, error)) Fail(error);

  std::vector<MidiEvent> sent, blockSent;
  // The plug-in fills blockSent during each process call; the loop below shifts those frames by
  // the block's start and collects them in `sent`.
  if (!o.midiOut.empty()) plugin.setMidiOutput(&blockSent);
  ProcessConfig config{rate, o.block, o.offline};
  if (!plugin.start(config, error)) Fail(error);
  const int ins = plugin.inputChannels(), outs = plugin.outputChannels();
  if (!o.out.empty() && outs == 0) Fail("the plug-in has no audio output to write");
  // The output is kept only when it is written, and must fit a WAV file.
  const int bytesPerSample = o.format == WavFormat::kPcm16 ? 2 : o.format == WavFormat::kPcm24 ? 3 : 4;
  // For example, 32f stereo needs 8 bytes a frame, so about 536.8 million frames fit, roughly 3.1
  // hours at 48000 Hz.
  if (!o.out.empty() && double(total) * outs * bytesPerSample > 4294967295.0 - 64)
    Fail("the render is too long for a WAV file");
  WavData output;
  output.sampleRate = static_cast<int>(rate);
  if (!o.out.empty()) output.channels.assign(outs, std::vector<float>(static_cast<size_t>(total), 0.f));
  // Buffers are sized to a full block once; a shorter last block uses only the first n samples.
  std::vector<std::vector<float>> inBuf(ins, std::vector<float>(o.block, 0.f));
  std::vector<std::vector<float>> outBuf(outs, std::vector<float>(o.block, 0.f));
  std::vector<float*> inPtr(ins), outPtr(outs);
  for (int c = 0; c < ins; ++c) inPtr[c] = inBuf[c].data();
  for (int c = 0; c < outs; ++c) outPtr[c] = outBuf[c].data();

  Transport transport;
  transport.playing = !o.stopped;
  transport.tempo = o.tempo;
  transport.timeSigNumerator = o.sigNum;
  transport.timeSigDenominator = o.sigDen;
  // With nothing to render one empty block still delivers the parameter changes.
  if (total == 0 && !plugin.process(inPtr.data(), outPtr.data(), 0, {}, transport, error)) Fail(error);
  // Progress appears when asked for, or when stderr is a terminal and the render is longer than
  // ten seconds of audio.
  const bool showProgress = o.progress || (isatty(2) && total > int64_t(rate * 10));
  auto lastShown = std::chrono::steady_clock::now();
  int lastPercent = -1;
  size_t nextEvent = 0;
  std::vector<MidiEvent> blockEvents;
  for (int64_t pos = 0; pos < total;) {
    const int n = static_cast<int>(std::min<int64_t>(o.block, total - pos));
    for (int c = 0; c < ins; ++c) {
      // Input channels wrap over the file's channels: a mono file feeds every plug-in input, and a
      // stereo file feeds four inputs as 0,1,0,1. With no file the source is empty and the block
      // is silence.
      const auto& src = input.channels.empty() ? std::vector<float>() : input.channels[c % input.channels.size()];
      for (int i = 0; i < n; ++i) inBuf[c][i] = size_t(pos + i) < src.size() ? src[pos + i] : 0.f;
    }
    blockEvents.clear();
    // Takes every event before this block's end and makes its frame block-relative. For example,
    // with pos 1024, an event at 1100 is sent at 76.
    while (nextEvent < midi.size() && midi[nextEvent].frame < pos + n) {
      MidiEvent e = midi[nextEvent++];
      e.frame = std::max<int64_t>(0, e.frame - pos);
      blockEvents.push_back(e);
    }
    if (!plugin.process(inPtr.data(), outPtr.data(), n, blockEvents, transport, error)) Fail(error);
    for (MidiEvent& m : blockSent) {
      m.frame += pos;
      sent.push_back(m);
    }
    blockSent.clear();
    if (!o.out.empty())
      for (int c = 0; c < outs; ++c) std::copy(outBuf[c].begin(), outBuf[c].begin() + n, output.channels[c].begin() + pos);
    pos += n;
    // continuousSamples always advances, while the song position moves only while playing;
    // `changed` is cleared after each processed block.
    transport.continuousSamples += n;
    if (transport.playing) transport.samplePosition += n;
    transport.changed = false;
    if (showProgress) {
      const int percent = static_cast<int>(100 * pos / std::max<int64_t>(total, 1));
      const auto now = std::chrono::steady_clock::now();
      // Redraws only when the percentage changes, and at most every 200 ms except at the end.
      if (percent != lastPercent && (pos == total || now - lastShown > std::chrono::milliseconds(200))) {
        std::fprintf(stderr, "\rqxhost: rendering %3d%%", percent);
        lastShown = now;
        lastPercent = percent;
      }
    }
  }
  // Ends the carriage-return line with a newline, so later messages start on their own line.
  if (showProgress) std::fprintf(stderr, "\rqxhost: rendering 100%%\n");
  // Runs before stop, so the editor picture is taken while the plug-in is still started.
  if (beforeStop) beforeStop();
  plugin.stop();
  if (!o.saveState.empty()) {
    std::vector<uint8_t> bytes;
    // State is saved after stop.
    if (!plugin.saveState(bytes, error)) Fail(error);
    WriteFile(o.saveState, bytes);
  }
  if (!o.out.empty() && !WriteWav(o.out, output, o.format, error)) Fail(error);
  if (!o.midiOut.empty()) WriteMidiList(o.midiOut, sent);
  return 0;
}

// The events script of `editor`; a line that is not an event fails with its number.
std::vector<EditorInputEvent> ReadEvents(const std::string& path) {
  // These caps bound the script: at most 100000 events and coordinates within ±100000.
  constexpr size_t kMaxEvents = 100000;
  constexpr int kMaxCoordinate = 100000;
  std::ifstream f(path);
  if (!f) Fail("cannot open " + path);
  std::vector<EditorInputEvent> events;
  std::string line;
  for (int number = 1; std::getline(f, line); ++number) {
    const std::string where = path + ":" + std::to_string(number) + ": ";
    // Everything from '#' on is dropped; a line left blank is skipped.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) continue;
    if (events.size() >= kMaxEvents) Fail(where + "more than 100000 events", 2);
    using K = EditorInputEvent::Kind;
    EditorInputEvent e;
    // The whole word must be a base-10 integer within [low, high]; "12px" or "1.5" fails with the
    // line's location.
    auto integer = [&](long low, long high) {
      std::string t;
      long v = 0;
      char* end = nullptr;
      if (!(in >> t) || (v = std::strtol(t.c_str(), &end, 10), *end != 0) || v < low || v > high)
        Fail(where + word + " expects whole numbers from " + std::to_string(low) + " to " + std::to_string(high), 2);
      return static_cast<int>(v);
    };
    auto point = [&] {
      e.x = integer(-kMaxCoordinate, kMaxCoordinate);
      e.y = integer(-kMaxCoordinate, kMaxCoordinate);
    };
    // A missing button word means left.
    auto button = [&] {
      std::string b;
      if (!(in >> b) || b == "left") e.button = 0;
      else if (b == "right") e.button = 1;
      else if (b == "middle") e.button = 2;
      else Fail(where + "the button is left, right or middle", 2);
    };
    // The comma expressions set the kind and then parse its operands in order.
    if (word == "move") e.kind = K::kMove, point();
    else if (word == "press") e.kind = K::kPress, point(), button();
    else if (word == "release") e.kind = K::kRelease, point(), button();
    else if (word == "double") e.kind = K::kDoubleClick, point(), button();
    else if (word == "wheel") e.kind = K::kWheel, point(), e.delta = integer(-32768, 32767);
    else if (word == "keydown") e.kind = K::kKeyDown, e.key = integer(1, 254);
    else if (word == "keyup") e.kind = K::kKeyUp, e.key = integer(1, 254);
    else if (word == "wait") e.kind = K::kWait, e.waitMs = integer(0, 600000);
    else if (word == "drop") {
      e.kind = K::kDrop;
      point();
      std::string name;
      // The file name is the rest of the line after leading whitespace, so spaces inside it are
      // kept.
      std::getline(in >> std::ws, name);
      if (name.empty()) Fail(where + "drop needs a file name", 2);
      e.files.push_back(name);
    } else {
      Fail(where + "unknown event '" + word + "'", 2);
    }
    std::string extra;
    // Any word left over makes the line fail; drop has already consumed its whole line.
    if (in >> extra) Fail(where + "unexpected '" + extra + "'", 2);
    events.push_back(std::move(e));
  }
  return events;
}

// The editor's picture as a PNG file.
int Editor(const Options& o, Plugin& plugin) {
  std::string error;
  EditorPicture picture;
  EditorRequest request;
  request.waitMs = o.waitMs;
  request.x11 = o.x11;
  request.renderBlocks = o.blocks;
  if (!o.events.empty()) request.events = ReadEvents(o.events);
  auto take = [&] {
    if (!plugin.editorPicture(request, picture, error)) Fail(error);
  };
  if (o.blocks > 0) {
    // The copy renders blocks×block samples. For example, --blocks 4 --block 512 gives 2048, and
    // the other render options such as --out still apply.
    Options render = o;  // the blocks, then the picture with the plug-in still processing
    render.samples = int64_t(o.blocks) * o.block;
    // `take` runs as beforeStop, after the last block and before stop.
    Render(render, plugin, take);
  } else {
    take();
  }
  if (!WritePng(o.png, picture.width, picture.height, picture.pixels, error)) Fail(error);
  std::printf("editor: %d x %d written to %s\n", picture.width, picture.height, o.png.c_str());
  return 0;
}

// Opens the plug-in and runs the command; errors become one line and an exit status.
int RunCommand(const Options& o) {
  // Runs inside the contained child, so the returned status becomes the child's exit status.
  try {
    std::string error;
    std::unique_ptr<Plugin> plugin = OpenPlugin(o.plugin, o.classIndex, error);
    if (!plugin) Fail(error);
    if (o.command == "info") {
      plugin->printInfo(std::cout);
      return 0;
    }
    if (o.command == "editor") return Editor(o, *plugin);
    // Any non-zero result from check becomes exit status 1.
    if (o.command == "check") return plugin->check(std::cout) == 0 ? 0 : 1;
    return Render(o, *plugin);
  } catch (const Failure& f) {
    std::fprintf(stderr, "qxhost: %s\n", f.message.c_str());
    return f.code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qxhost: %s\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // With no arguments, usage goes to stderr with status 2; --help prints it to stdout with status
  // 0.
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::cout << kUsage;
    return 0;
  }
  Options o;
  try {
    // Arguments are checked in the parent before any child starts, so a wrong argument never
    // reaches the plug-in.
    o = Parse(argc, argv);
    if (o.command != "info" && o.command != "render" && o.command != "editor" && o.command != "check")
      Fail("unknown command " + o.command + " (see qxhost --help)", 2);
  } catch (const Failure& f) {
    std::fprintf(stderr, "qxhost: %s\n", f.message.c_str());
    return f.code;
  }
  return RunContained(o.plugin, [&] { return RunCommand(o); });
}

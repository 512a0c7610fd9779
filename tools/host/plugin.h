#pragma once
// One loaded plug-in, VST3 or VST2, behind the calls the host's commands need.
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "midi_input.h"

namespace qxhost {

struct Transport {
  bool playing = true;
  double tempo = 120;
  int timeSigNumerator = 4;
  int timeSigDenominator = 4;
  int64_t samplePosition = 0;   // project position of the block (advances while playing)
  int64_t continuousSamples = 0;  // samples processed since start
  bool changed = true;          // first block, or the playing state changed
};

struct ProcessConfig {
  double sampleRate = 44100;
  int blockSize = 512;
  bool offline = false;
};

// One input event of an editor script, at a pixel point of the editor's client area.
struct EditorInputEvent {
  enum class Kind { kPress, kMove, kRelease, kDoubleClick, kWheel, kKeyDown, kKeyUp, kDrop, kWait };
  Kind kind = Kind::kMove;
  int x = 0, y = 0;
  int button = 0;    // 0 left, 1 right, 2 middle
  int delta = 0;     // wheel: multiples of 120 per notch
  int key = 0;       // key events: a virtual-key code
  int waitMs = 0;    // kWait: run-loop time to let pass
  std::vector<std::string> files;  // kDrop
};

// What `editor` does before it takes the picture.
struct EditorRequest {
  int waitMs = 100;                      // run-loop time after opening (and after the script)
  std::vector<EditorInputEvent> events;  // sent in order once the editor is open
  bool x11 = false;                      // a real X11 window instead of the headless host window
  int renderBlocks = 0;                  // blocks the host processed (render options) before opening
};

// The editor's picture: premultiplied ARGB, top row first.
struct EditorPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual void printInfo(std::ostream& out) = 0;
  virtual int inputChannels() const = 0;
  virtual int outputChannels() const = 0;
  // `name` is an id/index number or a parameter title; the value is normalised 0..1.
  virtual bool setParameter(const std::string& name, double value, std::string& error) = 0;
  virtual bool loadState(const std::vector<uint8_t>& bytes, std::string& error) = 0;
  virtual bool saveState(std::vector<uint8_t>& bytes, std::string& error) = 0;
  virtual bool start(const ProcessConfig& config, std::string& error) = 0;
  // Events carry frame offsets within the block.
  virtual bool process(float** inputs, float** outputs, int frames, const std::vector<MidiEvent>& events,
                       const Transport& transport, std::string& error) = 0;
  virtual void stop() = 0;
  // Where the MIDI the plug-in sends goes (frames within the block of each process call); null
  // (the default): dropped.
  virtual void setMidiOutput(std::vector<MidiEvent>* out) { (void)out; }
  // The host contract, one line per check on `out`, then "check: N passed, N failed". Answers
  // the number of failed checks.
  // Opens the plug-in's editor without a display, lets it run for `request.waitMs` milliseconds of
  // its run loop and takes its picture; false with a one-line error (no editor, zero size).
  virtual bool editorPicture(const EditorRequest& request, EditorPicture& picture, std::string& error) {
    (void)request;
    (void)picture;
    error = "this plug-in format has no headless editor";
    return false;
  }
  virtual int check(std::ostream& out) {
    out << "check: not available for this format\n";
    return 1;
  }
};

// Runs the checks in order, one line each on `out` ("check NAME: passed" or "check NAME: FAILED:
// why"), then "check: N passed, N failed"; answers the number of failed checks.
struct NamedCheck {
  const char* name;
  std::function<bool(std::string& why)> run;
};
inline int RunChecks(std::ostream& out, const std::vector<NamedCheck>& checks) {
  int passed = 0, failed = 0;
  for (const NamedCheck& c : checks) {
    std::string why;
    const bool ok = c.run(why);
    out << "check " << c.name << ": " << (ok ? "passed" : "FAILED: " + why) << "\n";
    ++(ok ? passed : failed);
  }
  out << "check: " << passed << " passed, " << failed << " failed\n";
  return failed;
}

// Opens a VST3 bundle or module, or a VST2 shared object. `classIndex` picks among the audio
// module classes of a VST3 factory.
std::unique_ptr<Plugin> OpenPlugin(const std::string& path, int classIndex, std::string& error);

std::unique_ptr<Plugin> OpenVst3(void* handle, const std::string& path, int classIndex, std::string& error);
std::unique_ptr<Plugin> OpenVst2(void* handle, const std::string& path, std::string& error);

// Quarter notes of a sample position at a tempo.
inline double QuarterNotes(int64_t samples, double sampleRate, double tempo) {
  return double(samples) / sampleRate * tempo / 60.0;
}
inline double BarStart(double ppq, int numerator, int denominator) {
  const double barLength = numerator * 4.0 / (denominator > 0 ? denominator : 4);
  return barLength > 0 ? double(int64_t(ppq / barLength)) * barLength : 0;
}

}  // namespace qxhost

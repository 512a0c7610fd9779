#pragma once
// System information and text files: the component without behaviour (126), the user's folders
// (544), the installed font families (443), the local date and time (484), loading (288) and
// saving (287) a text file, and opening a web address or document (455). They run on the thread
// that triggers or pulls them; file and launcher calls block it until they return. Nothing is
// locked here.
//
// Process-wide hooks (tests replace them; null restores the system's): the wall clock that the
// time component and the random seed read, and the launcher that opens addresses (by default
// xdg-open through posix_spawn with an argument list, never a shell, not waited for and reaped on
// a detached thread).
#include <cstdint>
#include <string>
#include <vector>

#include "model/inst.h"

namespace prims {

// The local date and time, as the platform's local-time record holds it.
struct LocalTime {
  uint16_t dayOfWeek = 0;  // 0 Sunday
  uint16_t day = 1, month = 1, year = 1970;
  uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};

class IWallClock {
 public:
  virtual ~IWallClock() = default;
  virtual int64_t SecondsSince1970() const = 0;
  virtual LocalTime Local() const = 0;
};
// Any thread. The clock must outlive its use.
void SetWallClockForTests(const IWallClock* clock);
int64_t WallClockSeconds();
LocalTime LocalNow();

// Opens an address or document; the answer is not looked at.
using Launcher = void (*)(const std::string& address);
void SetLauncherForTests(Launcher launcher);
// The default launcher: xdg-open with the address as its one argument. An address beginning
// with "-" (which xdg-open would read as an option) is not opened.
void OpenWithDesktop(const std::string& address);

// The file path of a text component: parsed, and with an engine made absolute against its
// program folder (a relative folder resolved, a bare name placed in it).
std::string ResolveComponentPath(CInst& owner, const std::string& text);
// Writes the bytes into a new file beside the target and renames it into place; false (the old
// file untouched) when any step fails.
bool ReplaceFileContents(const std::string& path, const std::string& bytes);

}  // namespace prims

class CInstSync final : public CInst {
 public:
  CInstSync(int typeId, CSynth* engine, CInstCustom* parent, int x, int y) : CInst(typeId, engine, parent, x, y) {}
};

// Output 0 the documents folder, 1 the application-data folder, 2 the folder of the shell number
// on input 0 (-1 the install folder).
class CInstSystemFolders final : public CInst {
 public:
  CInstSystemFolders(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void ReLinkStreamInputs() override;
};

// Output 0 the family names, 1 the names as CR LF lines, 2 the count. Filled at construction and
// on every trigger.
class CInstSystemFonts final : public CInst {
 public:
  CInstSystemFonts(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  CStringArray* R2L_GetStringArray(int32_t, int16_t) override { return &m_names; }
  int32_t R2L_GetInt(int32_t, int16_t) override { return static_cast<int32_t>(m_names.size()); }
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;

 private:
  void Fill();
  CStringArray m_names;
};

// Outputs 0 to 7: day of week, day, month, year, hour, minute, second, milliseconds. Records: the
// eight uint16 fields in that order, in every version.
class CInstSystemTime final : public CInst {
 public:
  CInstSystemTime(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;

 private:
  uint16_t m_fields[8];
  int32_t m_lastStamp = -1;
};

// Inputs 0 path, 1 load; outputs 0 the text (every byte of the file), 1 loaded.
class CInstTextLoad final : public CInst {
 public:
  CInstTextLoad(int typeId, CSynth* engine, CInstCustom* parent, int x, int y) : CInst(typeId, engine, parent, x, y) {}
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void R2L_GetString(std::string& out, int32_t, int16_t) override { out = m_text; }

 private:
  std::string m_text;
};

// Inputs 0 text, 1 path, 2 save; output 0 saved, sent only when every byte is in place.
class CInstTextSave final : public CInst {
 public:
  CInstTextSave(int typeId, CSynth* engine, CInstCustom* parent, int x, int y) : CInst(typeId, engine, parent, x, y) {}
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
};

// Inputs 0 address, 1 open.
class CInstWebURL final : public CInst {
 public:
  CInstWebURL(int typeId, CSynth* engine, CInstCustom* parent, int x, int y) : CInst(typeId, engine, parent, x, y) {}
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  bool TriggerInputOnLink(int32_t) override { return false; }
};

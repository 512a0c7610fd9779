#pragma once
// The one diagnostics sink: message boxes and debugger output.
//
// A message box never blocks and never shows a window: it is recorded (with its owner window and
// the answer it gave) and, when echoing is on (the plug-ins switch it on), written to stderr. It
// answers with its default button unless a test has scripted the answer. Debugger output is
// recorded and, when its echo is on, written to stderr too. The sink keeps the last kKeep entries
// of each kind. Thread-safe; callable from any thread.
#include <functional>
#include <string>
#include <vector>

// Message box styles and answers of the platform.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_CANCELTRYCONTINUE = 0x6;
constexpr unsigned MB_ICONHAND = 0x10;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONASTERISK = 0x40;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_DEFBUTTON1 = 0x000;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
constexpr unsigned MB_APPLMODAL = 0x0000;
constexpr unsigned MB_SYSTEMMODAL = 0x1000;
constexpr unsigned MB_TASKMODAL = 0x2000;
constexpr unsigned MB_TOPMOST = 0x40000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// Records the box with its owner window and answers with its default button (MB_DEFBUTTONn of its
// button set), as if the user had pressed Enter, or with the answer hook's answer.
int MessageBox(const void* window, const char* text, const char* caption, unsigned type);
inline int MessageBoxA(const void* window, const char* text, const char* caption, unsigned type) {
  return MessageBox(window, text, caption, type);
}
// The class library's form: the caption is the application's name (empty here).
int AfxMessageBox(const char* text, unsigned type = MB_OK, unsigned helpId = 0);
void OutputDebugString(const char* text);

namespace plat {

struct MessageBoxRecord {
  std::string text;
  std::string caption;
  unsigned type = 0;
  int answer = 0;
  const void* owner = nullptr;  // the owner window's handle (never dereferenced)
};

// Tests: scripts the answers. The hook sees each box (answer: its default) and returns the
// button pressed; 0, or a button the box does not have, keeps the default. Called outside the
// sink's lock, on the thread that shows the box. Empty: no hook.
using MessageBoxAnswerHook = std::function<int(const MessageBoxRecord& box)>;
void SetMessageBoxAnswerHook(MessageBoxAnswerHook hook);

constexpr size_t kDiagnosticsKeep = 256;

// Copies of what was recorded, oldest first.
std::vector<MessageBoxRecord> RecordedMessageBoxes();
std::vector<std::string> RecordedDebugOutput();
// Debugger output concatenated, as a debugger window would show it.
std::string RecordedDebugText();
// Clears both lists, removes the answer hook and switches both echoes off (for tests).
void ResetDiagnostics();
void SetMessageBoxEcho(bool toStderr);
void SetDebugOutputEcho(bool toStderr);

}  // namespace plat

/*
 * Records message boxes and debugger output in one process-wide sink under a single mutex, keeping
 * at most kDiagnosticsKeep entries of each kind and dropping the oldest first. A message box takes
 * its answer from the default-button table, or from a scripted hook that is read under the lock
 * but called outside it; the box is then echoed if asked and recorded. The plat functions return
 * copies, switch the echoes, install the hook, or clear everything.
 */
#include "platform/diagnostics.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>

namespace {

// All fields are read and written only while lock is held.
struct Sink {
  std::mutex lock;
  std::deque<plat::MessageBoxRecord> boxes;
  std::deque<std::string> debug;
  bool echoBoxes = false;
  bool echoDebug = false;
  // Held by shared_ptr so that a box already calling the hook keeps it alive even if another
  // thread replaces or resets it.
  std::shared_ptr<const plat::MessageBoxAnswerHook> answerHook;
};

Sink& TheSink() {
  static Sink* sink = new Sink;  // never destroyed: diagnostics may come from threads at exit
  return *sink;
}

template <class T>
void Keep(std::deque<T>& list, T value) {
  // At the limit the oldest entry goes first, so the list never holds more than kDiagnosticsKeep
  // items.
  if (list.size() >= plat::kDiagnosticsKeep) list.pop_front();
  list.push_back(std::move(value));
}

// One row per button set, indexed by the low four style bits; each row holds the answers of
// default buttons 1 to 3, repeating the last button where a set has fewer than three.
const int kButtons[][3] = {
      {IDOK, IDOK, IDOK},                     // MB_OK
      {IDOK, IDCANCEL, IDCANCEL},             // MB_OKCANCEL
      {IDABORT, IDRETRY, IDIGNORE},           // MB_ABORTRETRYIGNORE
      {IDYES, IDNO, IDCANCEL},                // MB_YESNOCANCEL
      {IDYES, IDNO, IDNO},                    // MB_YESNO
      {IDRETRY, IDCANCEL, IDCANCEL},          // MB_RETRYCANCEL
      {IDCANCEL, IDTRYAGAIN, IDCONTINUE},     // MB_CANCELTRYCONTINUE
};

unsigned ButtonSet(unsigned type) {
  unsigned set = type & 0xF;
  // Unknown sets fall back to row 0, so they answer IDOK.
  return set > 6 ? 0 : set;
}

int DefaultAnswer(unsigned type) {
  // MB_DEFBUTTONn sits in bits 8 to 11; for example 0x104 (MB_YESNO | MB_DEFBUTTON2) gives set 4
  // and index 1, so IDNO.
  unsigned def = (type >> 8) & 0xF;
  if (def > 2) def = 0;
  return kButtons[ButtonSet(type)][def];
}

// 0 appears in no row, so a hook returning 0 keeps the default.
bool HasButton(unsigned type, int answer) {
  for (int b : kButtons[ButtonSet(type)])
    if (b == answer) return true;
  return false;
}

}  // namespace

int MessageBox(const void* window, const char* text, const char* caption, unsigned type) {
  plat::MessageBoxRecord r{text ? text : "", caption ? caption : "", type, DefaultAnswer(type), window};
  Sink& s = TheSink();
  std::shared_ptr<const plat::MessageBoxAnswerHook> hook;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // The hook is only copied under the lock; calling it there would deadlock if it called back
    // into the sink.
    hook = s.answerHook;
  }
  if (hook) {
    int scripted = (*hook)(r);
    if (HasButton(type, scripted)) r.answer = scripted;
  }
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.echoBoxes) std::fprintf(stderr, "[message] %s: %s\n", r.caption.c_str(), r.text.c_str());
  int answer = r.answer;
  Keep(s.boxes, std::move(r));
  return answer;
}

// helpId is ignored and the caption is always empty.
int AfxMessageBox(const char* text, unsigned type, unsigned) { return MessageBox(nullptr, text, "", type); }

void OutputDebugString(const char* text) {
  Sink& s = TheSink();
  std::lock_guard<std::mutex> guard(s.lock);
  std::string t = text ? text : "";
  // Written as given, with no newline added.
  if (s.echoDebug) std::fprintf(stderr, "%s", t.c_str());
  Keep(s.debug, std::move(t));
}

namespace plat {

std::vector<MessageBoxRecord> RecordedMessageBoxes() {
  Sink& s = TheSink();
  std::lock_guard<std::mutex> guard(s.lock);
  return {s.boxes.begin(), s.boxes.end()};
}

std::vector<std::string> RecordedDebugOutput() {
  Sink& s = TheSink();
  std::lock_guard<std::mutex> guard(s.lock);
  return {s.debug.begin(), s.debug.end()};
}

std::string RecordedDebugText() {
  Sink& s = TheSink();
  std::lock_guard<std::mutex> guard(s.lock);
  std::string all;
  for (const auto& t : s.debug) all += t;
  return all;
}

void ResetDiagnostics() {
  Sink& s = TheSink();
  std::lock_guard<std::mutex> guard(s.lock);
  s.boxes.clear();
  s.debug.clear();
  s.echoBoxes = s.echoDebug = false;
  s.answerHook.reset();
}

void SetMessageBoxAnswerHook(MessageBoxAnswerHook hook) {
  Sink& s = TheSink();
  // An empty function is stored as no hook; the shared copy is made before taking the lock.
  auto shared = hook ? std::make_shared<const MessageBoxAnswerHook>(std::move(hook)) : nullptr;
  std::lock_guard<std::mutex> guard(s.lock);
  s.answerHook = std::move(shared);
}

void SetMessageBoxEcho(bool toStderr) {
  Sink& s = TheSink();
  std::lock_guard<std::mutex> guard(s.lock);
  s.echoBoxes = toStderr;
}

void SetDebugOutputEcho(bool toStderr) {
  Sink& s = TheSink();
  std::lock_guard<std::mutex> guard(s.lock);
  s.echoDebug = toStderr;
}

}  // namespace plat

// The DSP code component's saved record (the current form and the legacy forms), the rewrite of
// old texts and the code-save settings of the exporters.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "asm/asm_compiler.h"
#include "asm/compiled_code.h"
#include "dsp/stream_code.h"
#include "model/connector.h"
#include "platform/archive.h"
#include "platform/engine_lock.h"

namespace {

// Shared by all components and guarded by the mutex. CCodeSaveScope swaps the settings in and
// restores the previous ones, so nested scopes unwind in reverse order.
std::mutex g_saveSettingsLock;
CCodeSaveSettings g_saveSettings;

// Line-flag maps hold one entry per line of a text; a count beyond this is damage.
constexpr int32_t kMaxLineFlags = 1 << 20;
constexpr int32_t kTemplateType = 20;

// Prepended to sources whose record version is below 139.
const char kCompatibilityLine[] = "# COMPATIBILITY_3_0_8 // remove this line and check for errors\r\n";

std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const size_t last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// The search resumes after the inserted text, so a replacement that contains the piece is not
// rescanned. An empty piece changes nothing.
void ReplaceAll(std::string& text, const std::string& piece, const std::string& with) {
  if (piece.empty()) return;
  for (size_t pos = text.find(piece); pos != std::string::npos; pos = text.find(piece, pos + with.size()))
    text.replace(pos, piece.size(), with);
}

// NaN, infinities and values of 10000 or more fall back to the default. Negative values pass
// through, and ResizeInSchematic then bounds them.
float SaneSize(float value, float fallback) { return std::isfinite(value) && value < 10000.0f ? value : fallback; }

[[noreturn]] void ThrowDamaged() { throw CArchiveException(CArchiveException::badIndex); }

}  // namespace

CCodeSaveSettings GetCodeSaveSettings() {
  std::lock_guard<std::mutex> lock(g_saveSettingsLock);
  return g_saveSettings;
}

CCodeSaveScope::CCodeSaveScope(CCodeSaveSettings settings) {
  std::lock_guard<std::mutex> lock(g_saveSettingsLock);
  m_previous = g_saveSettings;
  g_saveSettings = settings;
}

CCodeSaveScope::~CCodeSaveScope() {
  std::lock_guard<std::mutex> lock(g_saveSettingsLock);
  g_saveSettings = m_previous;
}

// Up to version 112, each stage call whose argument trims to "1" is rewritten. In DSP code "stage(
// 1 )" becomes "stage(2)"; in assembler "stage 1;" becomes "stage2;". ReplaceAll rewrites every
// identical spelling at once, and the scan then moves on from just after the matched "stage".
void CInstStreamCode::RewriteForCompatibility(int32_t version) {
  if (version <= 112) {
    const bool dsp = m_mode == kDspCode;
    size_t pos = 0;
    while ((pos = m_source.find("stage", pos)) != std::string::npos) {
      size_t open = pos + 5;
      if (dsp) {
        while (open < m_source.size() && (m_source[open] == ' ' || m_source[open] == '\t')) ++open;
        if (open >= m_source.size() || m_source[open] != '(') {
          pos += 5;
          continue;
        }
        ++open;
      }
      const size_t close = m_source.find(dsp ? ')' : ';', open);
      if (close == std::string::npos) break;
      if (Trim(m_source.substr(open, close - open)) == "1") {
        const std::string piece = m_source.substr(pos, close - pos + 1);
        ReplaceAll(m_source, piece, dsp ? "stage(2)" : "stage2;");
      }
      pos += 5;
    }
  }
  if (version < 139) m_source = kCompatibilityLine + m_source;
}

void CInstStreamCode::AddPlaceholders(int inputs, int outputs) {
  while (static_cast<int>(m_inputs.size()) < inputs) AddInputConnector(kTemplateType);
  while (static_cast<int>(m_outputs.size()) < outputs + 1) AddOutputConnector(kTemplateType);
}

// The map in key order; each entry is read from the input before it is stored.
void CInstStreamCode::LoadLineFlags(CArchive& ar) {
  // The count is checked before any entry is read. A line that appears twice keeps its last flags.
  m_lineFlags.clear();
  int32_t count;
  ar >> count;
  if (count < 0 || count > kMaxLineFlags) ThrowDamaged();
  for (int32_t i = 0; i < count; ++i) {
    int32_t line, flags;
    ar >> line >> flags;
    m_lineFlags[line] = flags;
  }
}

// In the current form, every compiled object is read in full so the archive advances, but only the
// last valid one is kept, and only from kKeepCodeVersion on. The older forms read their compiled
// code and discard it.
void CInstStreamCode::LoadData(CArchive& ar, int32_t version) {
  ReplaceCode(nullptr);
  m_loadedCode = false;
  const bool exported = IsExported();
  std::unique_ptr<CCompiledCode> kept;
  if (version >= kNewRecordVersion) {
    float width, height;
    ar >> width >> height;
    ResizeInSchematic(SaneSize(width, 20.0f) + 4.0f, SaneSize(height, 18.0f) + 2.0f);
    uint8_t inputs, outputs;
    ar >> inputs >> outputs;
    AddPlaceholders(inputs, outputs);
    std::string source;
    ar >> source;
    m_source = exported ? std::string() : source;
    LoadLineFlags(ar);
    uint8_t objects;
    ar >> objects;
    for (int i = 0; i < objects; ++i) {
      auto code = std::make_unique<CCompiledCode>();
      const bool ok = code->Load(ar, version);
      if (ok && !code->Failed() && version >= kKeepCodeVersion) kept = std::move(code);
    }
  } else {
    uint8_t hasCode;
    ar >> hasCode;
    if (hasCode) CCompiledCode().Load(ar, version);
    std::string source;
    ar >> source;
    m_source = exported ? std::string() : source;
    RewriteForCompatibility(version);
    if (exported) m_source.clear();
    float width, height;
    ar >> width >> height;
    ResizeInSchematic(SaneSize(width, 20.0f) + 4.0f, SaneSize(height, 18.0f) + 2.0f);
    uint8_t inputs, outputs;
    ar >> inputs >> outputs;
    AddPlaceholders(inputs, outputs);
    std::string dropped;
    ar >> dropped;
    uint8_t skipped;
    ar >> skipped;
    if (version >= 86) {
      ar >> hasCode;
      if (hasCode) CCompiledCode().Load(ar, version);
    }
    if (version >= 153) {
      LoadLineFlags(ar);
    } else if (version >= 144) {
      m_lineFlags.clear();
      int32_t count;
      ar >> count;
      if (count < 0 || count > kMaxLineFlags) ThrowDamaged();
      for (int32_t i = 0; i < count; ++i) {
        int32_t flags;
        ar >> flags;
        if (flags != 0) m_lineFlags[i] = flags;
      }
    }
  }
  if (kept) {
    ReplaceCode(std::move(kept));
    m_loadedCode = true;
    // The surplus is kept so that placeholder connectors from the record stay in place while the
    // loaded code's declarations are applied.
    RebuildConnectors(true);
  }
  if (exported) m_codeText.clear();
  else RebuildCodeText();
  BindConnectorVariables();
}

void CInstStreamCode::SaveCode(CArchive& ar) {
  const CCodeSaveSettings settings = GetCodeSaveSettings();
  // An architecture of 0 means the build target. The own code object is written only when it is
  // valid and built for that target; otherwise the text is compiled for the target under the
  // engine lock.
  const int target = settings.architecture ? settings.architecture : CCompiledCode::BuildTarget();
  CCompiledCode* own = GetCode();
  if (own && !own->Failed() && own->TargetArchitecture() == target) {
    ar << static_cast<uint8_t>(1);
    own->Save(ar);
    return;
  }
  std::unique_ptr<CCompiledCode> other;
  if (!m_codeText.empty()) {
    CEngineLock lock;
    other = CAsmCompiler::Compile(m_codeText, target);
  }
  if (!other || other->Failed()) {
    // The leading byte is the object count that LoadData reads: 0 when no valid code exists,
    // otherwise 1 followed by the object.
    ar << static_cast<uint8_t>(0);
    return;
  }
  ar << static_cast<uint8_t>(1);
  other->Save(ar);
}

void CInstStreamCode::SaveData(CArchive& ar) {
  // Counted in one byte each: the assembler refuses more declarations and placeholders stop there.
  if (m_inputs.size() > kMaxConnectors || m_outputs.empty() || m_outputs.size() - 1 > kMaxConnectors) ThrowDamaged();
  // The width and height are written raw. LoadData adds 4 and 2 before ResizeInSchematic subtracts
  // them, so they round-trip.
  ar << m_width << m_height;
  ar << static_cast<uint8_t>(m_inputs.size()) << static_cast<uint8_t>(m_outputs.size() - 1);
  const bool omitSource = GetCodeSaveSettings().omitSource || IsExported();
  ar << (omitSource ? std::string() : m_source);
  ar << static_cast<int32_t>(m_lineFlags.size());
  for (const auto& [line, flags] : m_lineFlags) ar << line << flags;
  SaveCode(ar);
}

// The plain-text preset table of the preset storage: writing it and reading it back.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/utilities.h"
#include "host/preset_components.h"
#include "host/preset_storage.h"
#include "host/preset_text.h"
#include "platform/crt.h"
#include "preset_io.h"

namespace {

// A text made only of blanks gives an empty string.
std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// White space, then the word (any letter case), which is removed; the reader fails without it.
void TakeWord(std::string& text, const char* word) {
  SkipBlanks(text, true);
  if (!StartsWithNoCase(text, word)) FailPresetRead();
  // The number of characters removed is the word's own length, since the match ignores letter
  // case.
  text.erase(0, std::strlen(word));
}

// "<words> = N" with N at least 1.
void TakeCountLine(std::string& text, const char* words) {
  TakeWord(text, words);
  SkipBlanks(text, true);
  if (text.empty() || text[0] != '=') FailPresetRead();
  text.erase(0, 1);
  SkipBlanks(text, true);
  int32_t count;
  // The count is parsed and checked but not returned.
  ParseIntField(text, count, 0);
  if (count < 1) FailPresetRead();
}

// A row that no component takes: its values are passed over, a Float Array's "(N)" with its N
// element lines; a kind that is none of the three fails the read.
void SkipUnmatchedRow(std::string& text, const std::string& kind) {
  std::string lower = Trimmed(kind);
  // The kind is trimmed and lower-cased, so "FLOAT " matches as well.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string rest;
  if (lower == "float" || lower == "string") {
    TakeLine(text, rest, {});
  } else if (lower == "float array") {
    // A negative element count skips no lines.
    SkipArrayElementLines(text, std::max(TakeArrayRowCount(text), 0));
  } else {
    FailPresetRead();
  }
}

}  // namespace

std::vector<CInstPresetStorage::PresetEntry> CInstPresetStorage::BuildPresetEntryList(
    const std::vector<CInstPresetBase*>& presets) {
  std::vector<PresetEntry> entries;
  entries.reserve(presets.size());
  for (CInstPresetBase* p : presets) entries.push_back({p, p->GetPresetName()});
  return entries;
}

bool CInstPresetStorage::MatchesPresetEntry(const PresetEntry& entry, const std::string& name, const std::string& kind) {
  // Both the name and the kind must match exactly, letter case included.
  return entry.name == name && entry.component->GetPresetKindName() == kind;
}

int32_t CInstPresetStorage::ExportPresetTable(std::string& text, std::vector<std::string>& names, bool oneProgram) {
  const std::vector<CInstPresetBase*> presets = CollectPresetsOrdered();
  const int32_t count = presets.empty() ? 0 : presets[0]->GetStoredProgramCount();
  const int32_t current = presets.empty() ? 0 : presets[0]->GetCurrentProgram();
  const int32_t programs = oneProgram ? 1 : count;
  // For example, 3 programs with 2 components give "Number of programs = 3" and "Number of
  // parameters = 2".
  text = plat::Format("%s\r\nNumber of programs = %d\r\nNumber of parameters = %d\r\n", kTableTitle, programs,
                      static_cast<int>(presets.size()));
  // With no programs only the three header lines are written.
  if (count <= 0) return programs;
  text += "\r\nParameter\tType";
  SettleProgramNames(names, oneProgram, count, current);
  for (const std::string& name : names) {
    text += '\t';
    AppendEscapedText(text, name);
  }
  text += "\r\n";
  // Each row is the escaped name, a TAB, the kind, a TAB, then the component's values.
  for (CInstPresetBase* p : presets) {
    AppendEscapedText(text, p->GetPresetName());
    text += '\t';
    text += p->GetPresetKindName();
    text += '\t';
    p->WritePresetText(text, oneProgram);
    text += "\r\n";
  }
  return programs;
}

bool CInstPresetStorage::ImportPresetTable(std::string& text, std::vector<std::string>& names, bool oneProgram) {
  const std::vector<CInstPresetBase*> presets = CollectPresetsOrdered();
  CStoredValuesSnapshot snapshot(presets);
  std::vector<std::string> read;
  try {
    SkipBlanks(text, true);
    bool ordering = false;
    // The ordered title adds an Order column. Its values are parsed and dropped.
    if (StartsWithNoCase(text, kOrderedTableTitle)) {
      ordering = true;
      text.erase(0, std::strlen(kOrderedTableTitle));
    } else {
      TakeWord(text, kTableTitle);
    }
    // Both counts are only checked: the components say how many programs and rows there are.
    TakeCountLine(text, "Number of programs");
    TakeCountLine(text, "Number of parameters");
    TakeWord(text, "Parameter");
    TakeWord(text, "Type");
    if (ordering) TakeWord(text, "Order");
    // A table is refused when there is no component to take its rows.
    if (presets.empty()) FailPresetRead();

    const int32_t count = presets[0]->GetStoredProgramCount();
    std::string field;
    // One name field is read per program the components hold. Empty fields are dropped, so later
    // names move up a position, and the rest of the heading line is discarded.
    for (int32_t i = 0; i < count; ++i) {
      TakeField(text, field, {});
      if (!field.empty()) read.push_back(field);
    }
    TakeLine(text, field, {});

    std::vector<PresetEntry> entries = BuildPresetEntryList(presets);
    while (true) {
      SkipBlanks(text, true);
      std::string name;
      TakeField(text, name, {});
      name = Trimmed(name);
      // The rows end at the first empty name.
      if (name.empty()) break;
      std::string kind;
      TakeField(text, kind, {});
      if (ordering) {
        int32_t order;
        ParseIntField(text, order, 0);
      }
      // A spreadsheet may have turned the TAB between the kind and "(N)" into a space.
      static constexpr char kArrayKind[] = "Float Array ";
      if (StartsWithNoCase(kind, "Float Array (")) {
        // The text from position 12 of kind, for example "(4)" of "Float Array (4)", is put back
        // in front of the row.
        text.insert(0, kind, sizeof kArrayKind - 1);
        kind = "Float Array";
      }
      const auto entry = std::find_if(entries.begin(), entries.end(),
                                      [&](const PresetEntry& e) { return MatchesPresetEntry(e, name, kind); });
      if (entry == entries.end()) {
        SkipUnmatchedRow(text, kind);
        continue;
      }
      CInstPresetBase* component = entry->component;
      // The entry is removed once matched, so a second row with the same name and kind is skipped
      // as unmatched.
      entries.erase(entry);
      component->ReadPresetText(text, oneProgram, false);
    }
  } catch (...) {
    // A failure puts back all stored values and returns no names.
    snapshot.Restore();
    return false;
  }
  names.insert(names.end(), read.begin(), read.end());
  return true;
}

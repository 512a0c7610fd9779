#pragma once
// What the kinds with one value per program (Float, String) do alike with their stored values,
// their live value and their current program.
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "host/preset_text.h"
#include "platform/archive.h"
#include "preset_io.h"

template <class T>
struct ProgramValues {
  std::vector<T>& stored;
  T& live;
  int32_t& current;

  // The least number of bytes one value takes in a chunk.
  static constexpr uint64_t kLeastBytes = std::is_same_v<T, std::string> ? 1 : sizeof(T);

  bool HasValidProgram() const { return current >= 0 && static_cast<size_t>(current) < stored.size(); }

  // At least one program; new programs take the default.
  void SetCount(int32_t count, bool clear, const std::function<T()>& fallback) {
    const size_t n = static_cast<size_t>(count < 1 ? 1 : count);
    if (clear) stored.clear();
    if (stored.size() != n) stored.resize(n, n > stored.size() ? fallback() : T());
  }
  // True when the program became current (its value live): the caller fires the value outputs.
  bool Select(int32_t program, bool forced) {
    if (program < 0 || static_cast<size_t>(program) >= stored.size()) return false;
    if (program == current && !forced) return false;
    current = program;
    live = stored[static_cast<size_t>(program)];
    return true;
  }
  // The current program's value and the live value become the default; false without one.
  bool ClearCurrent(const T& value) {
    if (!HasValidProgram()) return false;
    stored[static_cast<size_t>(current)] = value;
    live = value;
    return true;
  }
  void SaveCurrent() {
    if (HasValidProgram()) stored[static_cast<size_t>(current)] = live;
  }

  void Save(CArchive& ar, bool oneProgram, bool liveForCurrent) const {
    if (oneProgram) {
      ar << live;
      return;
    }
    ar << static_cast<int32_t>(stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
      ar << (liveForCurrent && static_cast<int32_t>(i) == current ? live : stored[i]);
    }
  }
  // One program: into the current program (which must be valid); all programs: each program in
  // order while the record has entries, the default for the rest. Entries for programs this
  // component does not hold are passed over, so that the next record starts where it was written.
  void Load(CArchive& ar, bool oneProgram, const std::function<T()>& fallback) {
    if (oneProgram) {
      if (!HasValidProgram()) FailPresetRead();
      ar >> stored[static_cast<size_t>(current)];
      return;
    }
    const auto count = static_cast<size_t>(ReadBoundedCount(ar, kLeastBytes));
    const T rest = count < stored.size() ? fallback() : T();
    for (size_t i = 0; i < stored.size(); ++i) {
      if (i < count) {
        ar >> stored[i];
      } else {
        stored[i] = rest;
      }
    }
    T skipped;
    for (size_t i = stored.size(); i < count; ++i) ar >> skipped;
  }
  // The table values: one program the live value, all programs every stored value, TAB between.
  void WriteText(std::string& text, bool oneProgram, void (*append)(std::string&, const T&)) const {
    if (oneProgram) {
      append(text, live);
      return;
    }
    for (size_t i = 0; i < stored.size(); ++i) {
      if (i > 0) text += '\t';
      append(text, stored[i]);
    }
  }
  // One program: one field into the current program (which must be valid); all programs: one
  // field per program. A missing field gives the default; the rest of the line is dropped.
  void ReadText(std::string& text, bool oneProgram, const std::function<T()>& fallback,
                T (*take)(std::string&, const T&)) {
    if (oneProgram && !HasValidProgram()) FailPresetRead();
    const T value = fallback();
    if (oneProgram) {
      stored[static_cast<size_t>(current)] = take(text, value);
    } else {
      for (T& v : stored) v = take(text, value);
    }
    std::string rest;
    TakeLine(text, rest, {});
  }
  void Reset(bool oneProgram, const std::function<T()>& fallback) {
    if (oneProgram && !HasValidProgram()) FailPresetRead();
    const T value = fallback();
    if (oneProgram) {
      stored[static_cast<size_t>(current)] = value;
      return;
    }
    for (T& v : stored) v = value;
  }
};

#pragma once
// Process-wide state that the grammar writes itself, per action provider: the two name tables,
// the architecture section and the compatibility mode. Free of the parser library, so the
// driver can reset it without including the grammar.
#include <set>
#include <string>
#include <string_view>

// Names are identifiers, so "the longest entry that is a prefix of the text" is found by
// trying the prefixes of the identifier at that place, longest first.
class AsmNameTable {
 public:
  void Clear() { m_names.clear(); }
  void Add(std::string_view name) { m_names.emplace(name); }
  bool Contains(std::string_view name) const { return m_names.find(name) != m_names.end(); }
  // Length of the longest entry that is a prefix of [p, p + identLength), 0 for none.
  size_t LongestPrefix(const char* p, size_t identLength) const {
    for (size_t n = identLength; n > 0; --n) {
      if (Contains(std::string_view(p, n))) return n;
    }
    return 0;
  }

 private:
  std::set<std::string, std::less<>> m_names;
};

template <class Provider>
struct AsmGrammarState {
  enum CompatibilityMode { kCompatibilityOff = 0, kCompatibilityOn = 1 };
  static inline AsmNameTable declaredNames;
  static inline AsmNameTable namedAddresses;
  static inline int section = 3;
  static inline int compatibilityMode = kCompatibilityOff;
  // Cleared while a statement of an inactive section is matched: actions do not run.
  static inline bool actionsOn = true;
};

// Runs the grammar over the text [first, last); *stop receives where matching ended.
// Instantiated for CAsmCompiler in asm_grammar.cpp.
template <class Provider>
bool RunAsmGrammar(const char* first, const char* last, const char** stop);

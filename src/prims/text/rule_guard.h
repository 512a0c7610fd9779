#pragma once
// Guards of the rule graphs, per thread: how much stack is left, and the chain of rule references
// that a parse has entered, so that a rule re-entered at the same text position (a graph that
// reaches itself without consuming input) fails, and a parse that runs too deep fails as a whole
// before the stack runs out.
#include <cstddef>
#include <cstdint>

namespace prims::rules {

struct RuleNode;

// The stack that a build or a parse leaves free for whatever the actions trigger.
inline constexpr size_t kStackReserve = 128 * 1024;
// At most this many nested rule references in one parse.
inline constexpr int kMaxReferenceDepth = 100000;

// More than `reserve` bytes of the calling thread's stack are left.
bool StackHasRoom(size_t reserve = kStackReserve);

// One rule reference entered by a parse, from its construction to its destruction (on the stack).
class ReferenceFrame {
 public:
  ReferenceFrame(const RuleNode* node, const char* position);
  ~ReferenceFrame();
  ReferenceFrame(const ReferenceFrame&) = delete;
  ReferenceFrame& operator=(const ReferenceFrame&) = delete;
  // False when the rule was refused: re-entered at the same position, or the parse ran too deep.
  bool Entered() const { return m_entered; }

 private:
  const RuleNode* m_node;
  const char* m_position;
  const ReferenceFrame* m_previous;
  bool m_entered = false;
};

// A parse on this thread: a fresh chain (a parse started by an action nests its own), restored
// when it ends.
class ParseScope {
 public:
  ParseScope();
  ~ParseScope();
  ParseScope(const ParseScope&) = delete;
  ParseScope& operator=(const ParseScope&) = delete;
  // Some reference of this parse was refused for depth: the parse fails.
  bool RanTooDeep() const;

 private:
  const ReferenceFrame* m_outerTop;
  int m_outerDepth;
  bool m_outerTooDeep;
};

}  // namespace prims::rules

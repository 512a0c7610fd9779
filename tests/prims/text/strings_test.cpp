// The string components (249, 435, 437, 436, 433, 589, 590) and the string arrays (338, 273, 493,
// 494, 441, 573, 438, 572): their tables, zero bytes kept, upper case by the ANSI code page.
#include <gtest/gtest.h>

#include "prims/string_arrays.h"
#include "prims/strings.h"
#include "text_fixture.h"

namespace {

using namespace std::string_literals;
using Items = std::vector<std::string>;

TEST(StringPrimitives, FindOverwriteAndSubString) {
  struct Find {
    std::string text, sought;
    bool matchCase, fromEnd;
    int32_t at;
  };
  // The result is where the match starts, and fromEnd picks the last match (o at 7); an empty
  // sought string gives -1; with matchCase false a byte above 127 also matches its case partner; a
  // zero byte inside the text is searched past like any other.
  for (const Find& c : std::vector<Find>{{"hello world", "lo", true, false, 3},
                                         {"hello world", "lo", true, true, 3},
                                         {"hello world", "o", true, false, 4},
                                         {"hello world", "o", true, true, 7},
                                         {"hello world", "O", false, false, 4},
                                         {"hello world", "O", true, false, -1},
                                         {"abc", "ab", true, true, 0},
                                         {"abc", "ax", true, true, -1},
                                         {"abc", "", true, false, -1},
                                         {"abc", "", true, true, -1},
                                         {"caf\xE9", "\xC9", false, false, 3},
                                         {"a\0b"s, "b", true, false, 2}})
    EXPECT_EQ(prims::FindInString(c.text, c.sought, c.matchCase, c.fromEnd), c.at) << c.text << "/" << c.sought;
  struct Over {
    int32_t at;
    std::string with, result;
  };
  // The text never grows: XYZ at 4 keeps only XY, and a start at the end or below 0, or an empty
  // replacement, leaves it unchanged.
  for (const Over& c : std::vector<Over>{
           {2, "XY", "abXYef"}, {4, "XYZ", "abcdXY"}, {6, "X", "abcdef"}, {-1, "X", "abcdef"}, {0, "", "abcdef"}})
    EXPECT_EQ(prims::OverwriteString("abcdef", c.at, c.with), c.result) << c.at;
  // SubString takes a start and a count; a count past the end is clipped, and a negative count or
  // a start at the end gives an empty string.
  EXPECT_EQ(prims::SubString("abcdef", 2, 3), "cde");
  EXPECT_EQ(prims::SubString("abcdef", 2, 100), "cdef");
  EXPECT_EQ(prims::SubString("abcdef", 2, -1), "");
  EXPECT_EQ(prims::SubString("abcdef", 6, 1), "");
  EXPECT_EQ(prims::SubString("a\0b"s, 0, 3), "a\0b"s);
}

TEST(StringPrimitives, ComponentsPullTheirInputs) {
  TextFixture f;
  CInst* newLine = f.Make(249);
  EXPECT_EQ(f.Str(newLine), "\r\n");
  CInst* find = f.Make(435);
  f.Text(find, 0, "hello world");
  f.Text(find, 1, "O");
  f.Flag(find, 3, true);
  // With flag input 3 set, the result 7 is the last o of the text, found without regard to case.
  EXPECT_EQ(f.Int(find), 7);
  CInst* sub = f.Make(433);
  f.Text(sub, 0, "a\0bc"s);
  f.Number(sub, 2, 3);
  // The unlinked input 1 reads 0, so the three bytes are taken from the front, zero byte included.
  EXPECT_EQ(f.Str(sub), "a\0b"s);

  CInst* split = f.Make(436);
  f.Text(split, 0, "abcdef");
  Probe* at = f.Number(split, 1, 2);
  // The split point is clamped to the text: 10 puts everything on the left and -3 everything on
  // the right.
  for (auto [p, left, right] : std::vector<std::tuple<int32_t, std::string, std::string>>{
           {2, "ab", "cdef"}, {0, "", "abcdef"}, {10, "abcdef", ""}, {-3, "", "abcdef"}}) {
    at->intValue = p;
    EXPECT_EQ(f.Str(split, 0), left) << p;
    EXPECT_EQ(f.Str(split, 1), right) << p;
  }
  f.SinkAll(split);
  const int32_t s = f.Stamp();
  split->L2R_TriggerId(s, 0);
  // Each trigger sends both outputs, and the second input passes its trigger on even though the
  // stamp is the same.
  split->L2R_TriggerId(s, 1);
  EXPECT_EQ(f.TakeSent(), "0101");
}

TEST(StringPrimitives, QueueAndStack) {
  TextFixture f;
  CInst* queue = f.Make(589);
  CInst* stack = f.Make(590);
  for (CInst* c : {queue, stack}) {
    Probe* v = f.Text(c, 0, "a");
    f.SinkAll(c);
    // Popping an empty queue or stack sends nothing.
    f.Fire(c, 2);  // pop on empty: nothing
    EXPECT_EQ(f.TakeSent(), "");
    // Each push sends outputs 0, 1 and 2.
    f.Fire(c, 1);
    v->stringValue = "b";
    f.Fire(c, 1);
    EXPECT_EQ(f.TakeSent(), "012012");
  }
  EXPECT_EQ(f.Str(queue), "a");
  // Output 2 lists the queue front first and the stack top first.
  EXPECT_EQ(*queue->R2L_GetStringArray(f.Stamp(), 2), (Items{"a", "b"}));
  EXPECT_EQ(f.Str(stack), "b");
  EXPECT_EQ(*stack->R2L_GetStringArray(f.Stamp(), 2), (Items{"b", "a"}));
  f.Fire(queue, 2);
  EXPECT_EQ(f.Str(queue), "b");
  // After the pop, output 1 counts the one string left.
  EXPECT_EQ(f.Int(queue, 1), 1);
}

TEST(StringArrays, EditableArrayAndElementPicker) {
  TextFixture f;
  CInst* array = f.Make(338);
  f.Text(array, 0, "a\0b"s);
  f.Number(array, 1, 2);
  f.SinkAll(array);
  // Writing index 2 grows the array to three with empty new elements; output 2 then counts 3, and
  // the string output is the written element.
  f.Fire(array, 2);
  EXPECT_EQ(f.TakeSent(), "012");
  const Items expected{"", "", "a\0b"s};
  EXPECT_EQ(*array->R2L_GetStringArray(f.Stamp(), 0), expected);
  EXPECT_EQ((*array->R2L_GetStringArray(f.Stamp(), 0))[2].size(), 3u);
  EXPECT_EQ(f.Int(array, 2), 3);
  EXPECT_EQ(f.Str(array), "a\0b"s);

  CInst* pick = f.Make(273);
  f.Strings(pick, 0, {"x", "y"});
  Probe* index = f.Number(pick, 1, 1);
  f.SinkAll(pick);
  // An index out of range gives an empty string but still sends outputs 0 and 1.
  for (auto [i, element] : std::vector<std::pair<int32_t, std::string>>{{1, "y"}, {2, ""}, {-1, ""}}) {
    index->intValue = i;
    f.Fire(pick, 2);
    EXPECT_EQ(f.TakeSent(), "01");
    EXPECT_EQ(f.Str(pick), element) << i;
  }
}

TEST(StringArrays, FindSplitJoinAndCut) {
  const Items letters{"a", "b", "B", "b"};
  // The arguments after the sought text are matchCase and fromEnd: ignoring case, B matches the b
  // at 1, or the one at 3 from the end.
  EXPECT_EQ(prims::FindInStringArray(letters, "B", false, false), 1);
  EXPECT_EQ(prims::FindInStringArray(letters, "B", false, true), 3);
  EXPECT_EQ(prims::FindInStringArray(letters, "B", true, false), 2);
  EXPECT_EQ(prims::FindInStringArray(letters, "B", true, true), 2);
  EXPECT_EQ(prims::FindInStringArray(letters, "z", false, false), -1);
  EXPECT_EQ(prims::FindInStringArray({"\xE9t\xE9"}, "\xC9T\xC9", false, false), 0);
  // Unlike FindInString, an empty sought string matches an empty element.
  EXPECT_EQ(prims::FindInStringArray({"a", ""}, "", true, false), 1);

  struct Cut {
    std::string text, separator;
    int32_t piece;
    Items items;
  };
  // Pieces around the separator lose their spaces and empty pieces are kept; a piece length above
  // 0 cuts longer pieces into chunks (abcde gives ab, cd, e), a length of 0 or of at least the
  // text's length keeps the text whole, and text of only spaces gives no items.
  for (const Cut& c : std::vector<Cut>{{" a, b ,,c, ", ",", 0, {"a", "b", "", "c", ""}},
                                       {"abcde,f", ",", 2, {"ab", "cd", "e", "f"}},
                                       {"abcde", "", 2, {"ab", "cd", "e"}},
                                       {"abcde", "", 0, {"abcde"}},
                                       {"abcde", "", 5, {"abcde"}},
                                       {"", "", 2, {""}},
                                       {"   ", ",", 2, {}}}) {
    // The stale item checks that the output is cleared before the cut.
    Items out{"stale"};
    prims::CutString(c.text, c.separator, c.piece, out);
    EXPECT_EQ(out, c.items) << c.text;
  }

  TextFixture f;
  CInst* split = f.Make(494);
  f.Strings(split, 0, {"a", "b", "c"});
  Probe* count = f.Number(split, 1, 1);
  // The count is clamped: 0 or below puts everything in the tail, and 5 puts everything in the
  // head.
  for (auto [n, head, tail] : std::vector<std::tuple<int32_t, Items, Items>>{
           {1, {"a"}, {"b", "c"}}, {0, {}, {"a", "b", "c"}}, {5, {"a", "b", "c"}, {}}, {-2, {}, {"a", "b", "c"}}}) {
    count->intValue = n;
    EXPECT_EQ(*split->R2L_GetStringArray(f.Stamp(), 0), head) << n;
    EXPECT_EQ(*split->R2L_GetStringArray(f.Stamp(), 1), tail) << n;
  }
  // With no array linked, the output is null.
  EXPECT_EQ(f.Make(494)->R2L_GetStringArray(f.Stamp(), 0), nullptr);

  CInst* join = f.Make(573);
  Probe* items = f.Strings(join, 0, {"a", "b", "c"});
  f.Text(join, 1, ", ");
  EXPECT_EQ(f.Str(join), "a, b, c");
  items->strings = {"a"};
  // A single item gets no separator.
  EXPECT_EQ(f.Str(join), "a");
  items->strings = {};
  EXPECT_EQ(f.Str(join), "");
  CInst* concat = f.Make(441);
  f.Strings(concat, 0, {"ab", "\0"s, "c"});
  // The concatenation keeps the zero-byte item.
  EXPECT_EQ(f.Str(concat), "ab\0c"s);

  CInst* bytes = f.Make(438);
  Probe* text = f.Text(bytes, 0, "a\0c"s);
  // Each byte, the zero byte included, becomes its own element.
  EXPECT_EQ(*bytes->R2L_GetStringArray(f.Stamp(), 0), (Items{"a", "\0"s, "c"}));
  text->stringValue = "";
  EXPECT_TRUE(bytes->R2L_GetStringArray(f.Stamp(), 0)->empty());
}

}  // namespace

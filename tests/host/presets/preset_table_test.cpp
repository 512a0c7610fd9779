// The plain-text preset table: the text written for the chain, the forms read back, and tables
// that are refused whole.
#include <gtest/gtest.h>

#include <cmath>

#include "host/preset_text.h"
#include "preset_probes.h"

namespace {

// The chain with names: the Float "Gain", the Float Array "Env", the String "Text".
struct NamedChain : ProbedChain {
  // Each Source links a String probe to the component's name input (input 2 of the Float and
  // String, input 4 of the Array). Linking a value input sends it once, so the names are in place
  // before any table is read or written.
  NamedChain() {
    Source(f, 2, kString, [](Probe& p) { p.stringValue = "Gain"; });
    Source(a, 4, kString, [](Probe& p) { p.stringValue = "Env"; });
    Source(t, 2, kString, [](Probe& p) { p.stringValue = "Text"; });
  }
  // Forwards to the storage's reader with this chain's names vector, which receives the program
  // names read from the table. one selects the one-program form, which reads into the current
  // program only.
  bool Import(std::string text, bool one = false) { return storage->ImportPresetTable(text, names, one); }
  std::vector<std::string> names;
};

// A header for 3 programs named A, B and C that cases append rows to. Its parameter count is not
// checked against the rows that follow, as the cases with one or two rows show.
const char* const kHeader =
    "Preset Table Format\r\nNumber of programs = 3\r\nNumber of parameters = 3\r\n\r\n"
    "Parameter\tType\tA\tB\tC\r\n";

// Two names are given for three programs, so the third column gets the default "Program 2" and the
// vector grows to three. The return value is the program count. An Array is written as a row with
// its size in parentheses, then one line per element numbered from 1 with an empty Type field.
TEST(PresetTable, WrittenTextOfTheChain) {
  NamedChain c;
  std::vector<std::string> names{"One", "Two"};
  std::string text = "replaced";
  // The text starts as "replaced" to show that the writer overwrites it rather than appending.
  EXPECT_EQ(c.storage->ExportPresetTable(text, names, false), 3);
  EXPECT_EQ(text,
            "Preset Table Format\r\nNumber of programs = 3\r\nNumber of parameters = 3\r\n\r\n"
            "Parameter\tType\tOne\tTwo\tProgram 2\r\n"
            "Gain\tFloat\t0.100000\t0.200000\t0.300000\r\n"
            "Env\tFloat Array\t(4)"
            "\r\n1\t\t0.100000\t1.100000\t2.100000\r\n2\t\t0.200000\t1.200000\t2.200000"
            "\r\n3\t\t0.300000\t1.300000\t2.300000\r\n4\t\t0.400000\t1.400000\t2.400000\r\n"
            "Text\tString\ta\tb\tc\r\n");
  EXPECT_EQ(names, (std::vector<std::string>{"One", "Two", "Program 2"}));

  // With program 1 current, the one-program form writes a single column: program 1's values and
  // the name "Two". It returns 1 and cuts the names vector to that one name.
  c.storage->GetOutputConnector(0)->L2R_SetCurrentProg(1, false);
  names = {"One", "Two"};
  EXPECT_EQ(c.storage->ExportPresetTable(text, names, true), 1);
  EXPECT_EQ(text,
            "Preset Table Format\r\nNumber of programs = 1\r\nNumber of parameters = 3\r\n\r\n"
            "Parameter\tType\tTwo\r\n"
            "Gain\tFloat\t0.200000\r\n"
            "Env\tFloat Array\t(4)\r\n1\t\t1.100000\r\n2\t\t1.200000\r\n3\t\t1.300000\r\n4\t\t1.400000\r\n"
            "Text\tString\tb\r\n");
  EXPECT_EQ(names, std::vector<std::string>{"Two"});

  // Removing the link on input 0 of each component leaves the storage with no components. The
  // count is then 0, and the text stops after the two count lines, with no blank line or Parameter
  // row.
  for (CInst* p : std::vector<CInst*>{c.f, c.a, c.t}) p->GetInputConnector(0)->DeleteAllLinks();
  EXPECT_EQ(c.storage->ExportPresetTable(text, names, false), 0);
  EXPECT_EQ(text, "Preset Table Format\r\nNumber of programs = 0\r\nNumber of parameters = 0\r\n");
}

TEST(PresetTable, EditedTextChangesExactlyTheEditedValues) {
  NamedChain c;
  c.Source(c.t, 1, kString, [](Probe& p) { p.stringValue = "tab\there"; });  // program 0's text
  std::vector<std::string> names;
  std::string text;
  c.storage->ExportPresetTable(text, names, false);
  // The tab in the stored text is written as a backslash and a t, so the row keeps its field
  // separators intact.
  EXPECT_NE(text.find("\ttab\\there\t"), std::string::npos);
  // The first "1.200000" is Env's element 2 in program 1, stored at a[1][1]. Replacing those 8
  // characters with "7.5" must change that one value and nothing else.
  const size_t at = text.find("1.200000");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 8, "7.5");
  PresetChain::Stored expected = c.GetStored();
  expected.a[1][1] = 7.5f;
  EXPECT_TRUE(c.Import(text));
  EXPECT_EQ(c.GetStored(), expected);
  EXPECT_EQ(c.t->GetStoredTexts()[0], "tab\there");
  // The names vector was empty at export, so every column got its default name, and reading back
  // gives those names.
  EXPECT_EQ(c.names, (std::vector<std::string>{"Program 0", "Program 1", "Program 2"}));
}

TEST(PresetTable, ReadVariants) {
  // The Float's stored values from the fixture, expected wherever a table has no Gain row.
  const std::vector<float> f{0.1f, 0.2f, 0.3f};
  const struct {
    const char* what;
    std::string table;
    std::vector<float> f;       // the Float's stored values afterwards
    std::vector<std::string> t;  // the String's
    float env = 0;              // program 1, element 0 of the Array; 0: as it was (1.1)
  } cases[] = {
      {"any letter case, blank lines, no blanks around =",
       "\r\n \r\n\tpreset TABLE format\r\nnumber of programs=3\r\nNUMBER OF PARAMETERS =3\r\n\r\n"
       "parameter\ttype\tA\tB\tC\r\nGain\tFloat\t1\t2\t3\r\n",
       {1, 2, 3}, {"a", "b", "c"}},
      {"with Ordering",
       "Preset Table Format with Ordering\r\nNumber of programs = 3\r\nNumber of parameters = 1\r\n\r\n"
       "Parameter\tType\tOrder\tA\tB\tC\r\nGain\tFloat\t5\t7\t8\t9\r\nText\tString\t2\tx\ty\tz\r\n",
       {7, 8, 9}, {"x", "y", "z"}},
      {"a space in place of the TAB before (N)",
       std::string(kHeader) + "Env\tFloat Array (1)\r\n1\t\t4\t5\t6\r\n", f, {"a", "b", "c"}, 5},
      {"escaped control characters", std::string(kHeader) + "Text\tString\ta\\tb\tx\\\\y\tline\\r\\n\r\n", f,
       {"a\tb", "x\\y", "line\r\n"}},
      {"CR only", "Preset Table Format\rNumber of programs = 3\rNumber of parameters = 3\r\rParameter\tType\tA\r"
                  "Gain\tFloat\t1\t2\t3\rText\tString\tp\rEnv\tFloat Array\t(1)\r1\t\t4\t5\t6\r",
       {1, 2, 3}, {"p", "", ""}, 5},
      {"LF only", "Preset Table Format\nNumber of programs = 3\nNumber of parameters = 3\n\nParameter\tType\tA\n"
                  "Gain\tFloat\t1\t2\t3\nText\tString\tp\nEnv\tFloat Array\t(1)\n1\t\t4\t5\t6\n",
       {1, 2, 3}, {"p", "", ""}, 5},
      {"short and long rows: defaults, surplus fields dropped",
       std::string(kHeader) + "Gain\tFloat\t1\r\nText\tString\tu\tv\tw\tsurplus\tmore\r\n", {1, 0, 0}, {"u", "v", "w"}},
      {"rows of no component are passed over, a Float Array's with its lines",
       std::string(kHeader) + "Gone\tFloat Array\t(2)\r\n1\t\t9\r\n2\t\t9\r\nGone\tString\tq\r\nGone\tFloat\t9\r\n"
                              "Gain\tFloat\t1\t2\t3\r\n",
       {1, 2, 3}, {"a", "b", "c"}},
      {"element lines beyond the Array's elements are passed over",
       std::string(kHeader) + "Env\tFloat Array\t(6)\r\n1\t\t4\t5\t6\r\n2\r\n3\r\n4\r\n5\t\t9\r\n6\t\t9\r\n"
                              "Gain\tFloat\t1\t2\t3\r\n",
       {1, 2, 3}, {"a", "b", "c"}, 5},
  };
  // Each case reads into a fresh chain. The program count comes from the "Number of programs"
  // line, not from the header row. In the CR-only and LF-only cases the header row names one
  // program, yet three values per row are read, and Text's missing fields become empty strings.
  for (const auto& k : cases) {
    NamedChain c;
    EXPECT_TRUE(c.Import(k.table)) << k.what;
    EXPECT_EQ(c.f->GetStoredValues(), k.f) << k.what;
    EXPECT_EQ(c.t->GetStoredTexts(), k.t) << k.what;
    EXPECT_FLOAT_EQ(c.a->GetStoredArrays()[1][0], k.env != 0 ? k.env : 1.1f) << k.what;
  }
}

// A second Float named "Gain" is linked to the storage. Gain rows go to the Floats in turn: the
// first row to the chain's Float, the second to the added one. The third row, with no component
// left, is passed over.
TEST(PresetTable, RowsOfOneNameAndKindFillTheComponentsInOrder) {
  NamedChain c;
  CSchematicBuilder b(*c.module);
  auto& second = dynamic_cast<CInstPresetFloat&>(b.Add(189, 30, 1));
  b.Link(*c.storage, 0, second, 0);
  c.Source(&second, 2, kString, [](Probe& p) { p.stringValue = "Gain"; });
  // The count of 3 programs is sent again over the storage's output after the new component is
  // linked.
  c.storage->GetOutputConnector(0)->L2R_SetNProgs(3, false);
  EXPECT_TRUE(c.Import(std::string(kHeader) + "Gain\tFloat\t1\t2\t3\r\nGain\tFloat\t4\t5\t6\r\nGain\tFloat\t7\r\n"));
  EXPECT_EQ(c.f->GetStoredValues(), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(second.GetStoredValues(), (std::vector<float>{4, 5, 6}));
  EXPECT_EQ(c.names, (std::vector<std::string>{"A", "B", "C"}));
}

// With program 1 current, a one-program read puts its single column into program 1 only, so Gain's
// other programs keep 0.1 and 0.3.
TEST(PresetTable, OneProgramFormChangesTheCurrentProgramOnly) {
  NamedChain c;
  c.storage->GetOutputConnector(0)->L2R_SetCurrentProg(1, false);
  const std::string one =
      "Preset Table Format\r\nNumber of programs = 1\r\nNumber of parameters = 2\r\n\r\nParameter\tType\tMine\r\n"
      "Gain\tFloat\t5\r\nEnv\tFloat Array\t(4)\r\n1\t\t1\r\n2\t\t2\r\n3\t\t3\r\n4\t\t4\r\n";
  EXPECT_TRUE(c.Import(one, true));
  EXPECT_EQ(c.f->GetStoredValues(), (std::vector<float>{0.1f, 5, 0.3f}));
  EXPECT_EQ(c.a->GetStoredArrays()[1], (CFloatArray{1, 2, 3, 4}));
  EXPECT_EQ(c.names, std::vector<std::string>{"Mine"});
  NamedChain all;
  // The same text read in the all-programs form is a one-program table. Program 0 gets 5, and the
  // programs with no column get 0.
  EXPECT_TRUE(all.Import(one, false));
  EXPECT_EQ(all.f->GetStoredValues(), (std::vector<float>{5, 0, 0}));
}

TEST(PresetTable, ABadTableIsRefusedWholeWithNothingChanged) {
  const std::string rows = "Gain\tFloat\t1\t2\t3\r\n";
  const struct {
    const char* what;
    std::string table;
  } cases[] = {
      {"no title", "Number of programs = 3\r\n"},
      {"0 programs", "Preset Table Format\r\nNumber of programs = 0\r\nNumber of parameters = 3\r\n\r\n"
                     "Parameter\tType\tA\r\n" + rows},
      {"no count", "Preset Table Format\r\nNumber of programs = \r\nNumber of parameters = 3\r\n"},
      {"no equals sign", "Preset Table Format\r\nNumber of programs 3\r\n"},
      {"misspelt word", "Preset Table Format\r\nNumber of programs = 3\r\nNumber of paramters = 3\r\n"},
      {"no Type", "Preset Table Format\r\nNumber of programs = 3\r\nNumber of parameters = 3\r\n\r\nParameter\tA\r\n"},
      {"no Order with ordering", "Preset Table Format with Ordering\r\nNumber of programs = 3\r\n"
                                 "Number of parameters = 3\r\n\r\nParameter\tType\tA\r\n" + rows},
      {"unknown kind", std::string(kHeader) + rows + "Gain\tInteger\t1\r\n"},
      {"array row without (N)", std::string(kHeader) + rows + "Env\tFloat Array\t4\r\n"},
      {"unmatched array row without (N)", std::string(kHeader) + rows + "Gone\tFloat Array\t(4\r\n"},
      {"empty", ""},
  };
  for (const auto& k : cases) {
    NamedChain c;
    // Each bad table is read into a fresh chain whose stored values and names are noted first.
    // Refusal must leave both as they were, even when the fault lies on a row whose name matches
    // no component.
    const PresetChain::Stored before = c.GetStored();
    c.names = {"kept"};
    EXPECT_FALSE(c.Import(k.table)) << k.what;
    EXPECT_EQ(c.GetStored(), before) << k.what;
    EXPECT_EQ(c.names, std::vector<std::string>{"kept"}) << k.what;
  }
  NamedChain c;
  for (CInst* p : std::vector<CInst*>{c.f, c.a, c.t}) p->GetInputConnector(0)->DeleteAllLinks();
  EXPECT_FALSE(c.Import(std::string(kHeader) + rows));  // no components
  // A one-program read while the current program is not one of the components' programs.
  NamedChain cut;
  // Program 2 is made current, then the count is cut to 2. The current program now lies outside
  // 0..1, so the one-program read is refused.
  cut.storage->GetOutputConnector(0)->L2R_SetCurrentProg(2, false);
  cut.storage->GetOutputConnector(0)->L2R_SetNProgs(2, false);
  const PresetChain::Stored before = cut.GetStored();
  EXPECT_FALSE(cut.Import(std::string(kHeader) + rows, true));
  EXPECT_EQ(cut.GetStored(), before);
}

// ParseFloatField skips spaces and tabs but not a line break, consumes what it reads, and leaves
// the fallback when no number is there. "-\t1" consumes only the sign, "abc" consumes nothing, and
// "1e999" overflows to infinity.
TEST(PresetText, NumbersAndFieldsAtTheFrontOfTheText) {
  const struct {
    std::string text;
    float value;  // NaN: the fallback
    std::string left;
  } floats[] = {
      {"  1.5e2\tx", 150, "\tx"}, {"\t-0.25", -0.25f, ""}, {"-\t1", NAN, "\t1"},
      {"abc", NAN, "abc"},        {"1e999", INFINITY, ""}, {"   \r\n7", NAN, "\r\n7"},
  };
  for (const auto& k : floats) {
    std::string text = k.text;
    float out = 0;
    ParseFloatField(text, out, -9.0f);
    // A NaN entry in the table means the fallback -9 is expected, since NaN never compares equal.
    EXPECT_FLOAT_EQ(out, std::isnan(k.value) ? -9.0f : k.value) << k.text;
    EXPECT_EQ(text, k.left) << k.text;
  }
  std::string text = "  +12-3x";
  int32_t n = 0;
  // The integer read takes "+12", and the text left is "x", so the "-3" after the number is
  // consumed as well.
  ParseIntField(text, n, -1);
  EXPECT_EQ(n, 12);
  EXPECT_EQ(text, "x");
  text = "99999999999";
  ParseIntField(text, n, -1);
  // A value beyond the 32-bit range gives INT32_MAX.
  EXPECT_EQ(n, INT32_MAX);

  std::string field;
  text = " \t \r\nnext";
  // A field of blanks gives the fallback and stops before the line break, leaving it in the text.
  TakeField(text, field, "fallback");
  EXPECT_EQ(field, "fallback");
  EXPECT_EQ(text, "\r\nnext");
  text = "last";
  // A last line with no line break gives the fallback and empties the text.
  TakeLine(text, field, "none");
  EXPECT_EQ(field, "none");
  EXPECT_EQ(text, "");
}

}  // namespace

// The modulation matrix at the value level: the routing text and its bad forms, sources and
// outputs that grow with their links, the Stream type for value sources, and the record.
#include "platform/archive.h"
#include "platform/file.h"
#include "prims/mod_matrix.h"
#include "route_fixture.h"

namespace {

// Load version for the records below.
constexpr int kVersion = 157;
using Routes = std::vector<std::vector<int32_t>>;

// A matrix with its routing text from a probe, `sources` linked Mono sources and `outputs`
// linked Mono destinations.
struct MatrixWorld : RouteFixture {
  CInstModMatrix* matrix = Make<CInstModMatrix>(541);
  Probe* text = Add({}, {kString});
  // Sources go to inputs 1 onward and sinks to outputs 0 onward, and the text is linked once they
  // exist; a pair only counts while its indices fall within the sources and outputs present.
  MatrixWorld(int sources, int outputs, const std::string& routing) {
    text->stringValue = routing;
    for (int s = 0; s < sources; ++s) Source(matrix, s + 1, kMono);
    for (int d = 0; d < outputs; ++d) Sink(matrix, d, kMono);
    Link(text, 0, matrix, 0);
  }
  void SetText(const std::string& routing) {
    text->stringValue = routing;
    text->Out(0)->L2R_TriggerId(Stamp());
  }
};

// Pairs are source,output with indices read by atoi: in 0,0,1,0,1,1 source 0 feeds output 0 and
// source 1 feeds outputs 0 and 1; the text itself is kept as given.
TEST(ModMatrix, TheRoutingTextKeepsInRangePairsOnly) {
  struct Case {
    std::string text;
    Routes destinations;
  };
  const std::vector<Case> cases = {
      {"0,0,1,0,1,1", {{0, 1}, {1}}},
      {"0, 1 ,\r\n1,0", {{1}, {0}}},
      {"1,1,1", {{}, {1}}},                               // a trailing number is ignored
      {"-1,0,0,-1,2,0,0,2", {{}, {}}},                   // negative and out-of-range indices
      {"x,1,1x,0", {{1}, {0}}},                          // atoi: no digits read as 0, leading digits
      {"99999999999999999999,0,0,99999999999999", {{}, {}}},
      {"0,0,0,0", {{0, 0}, {}}},                         // a repeated pair counts twice
      {"", {{}, {}}},
  };
  for (const Case& c : cases) {
    MatrixWorld w(2, 2, c.text);
    EXPECT_EQ(w.matrix->GetRoutingText(), c.text);
    EXPECT_EQ(w.matrix->GetDestinationRoutes(), c.destinations) << c.text;
  }
  MatrixWorld w(2, 2, "0,0,1,0,1,1");
  // Source routes are the same pairs seen from the source side: source 0 reaches {0}, source 1
  // reaches {0,1}.
  EXPECT_EQ(w.matrix->GetSourceRoutes(), (Routes{{0}, {0, 1}}));
}

TEST(ModMatrix, APairNamingALaterSourceCountsOnceThatSourceIsLinked) {
  // 5,0 names a sixth source that is not linked yet, so it is dropped until sources up to index 5
  // exist; the routes are worked out again as sources link.
  MatrixWorld w(2, 1, "5,0");
  EXPECT_EQ(w.matrix->GetDestinationRoutes(), (Routes{{}}));
  for (int s = 2; s < 7; ++s) w.Source(w.matrix, s + 1, kMono);
  EXPECT_EQ(w.matrix->SourceCount(), 7u);
  EXPECT_EQ(w.matrix->GetDestinationRoutes(), (Routes{{5}}));
}

TEST(ModMatrix, SourcesAndOutputsEndInOneFreeConnectorAndComeBackFromThePools) {
  MatrixWorld w(3, 2, "");
  // The name input, three sources and one free Template source make 5; two outputs and one free
  // make 3.
  EXPECT_EQ(w.matrix->GetInputCount(), 5u);
  EXPECT_EQ(w.matrix->GetOutputCount(), 3u);
  EXPECT_EQ(TypesOf(w.matrix->Inputs()), (std::vector<int>{kString, kMono, kMono, kMono, kTemplate}));
  EXPECT_EQ(TypesOf(w.matrix->Outputs()), (std::vector<int>{kMono, kMono, kTemplate}));
  CConnectorIn* third = w.matrix->Inputs()[3];
  CLink* link = third->GetLinks()[0];
  link->Disconnect(true);
  delete link;
  // Unlinking the last source trims it into the pool: the text, two sources and the free one
  // remain.
  EXPECT_EQ(w.matrix->GetInputCount(), 4u) << "the unlinked last source went into the pool";
  EXPECT_EQ(w.matrix->GetInputConnector(3), third) << "and comes back first";
}

TEST(ModMatrix, AValueSourceMakesTheConnectorsStream) {
  RouteFixture f;
  auto* matrix = f.Make<CInstModMatrix>(541);
  f.Source(matrix, 1, kFloat);
  // A Float source switches the matrix's in and out types, and its connectors, to Stream.
  EXPECT_EQ(matrix->GetInType(), kStream);
  EXPECT_EQ(matrix->GetOutType(), kStream);
  EXPECT_EQ(matrix->Inputs()[1]->GetType(), kStream);
  f.Sink(matrix, 0, kFloat);
  EXPECT_EQ(TypesOf(matrix->Outputs()), (std::vector<int>{kStream, kTemplate}));
}

TEST(ModMatrix, TheRecordHoldsTheTypeTheCountsAndTheText) {
  MatrixWorld w(3, 2, "0,0,2,1");
  const Bytes saved = SaveDataBytes(w.matrix);
  // Record: i32 type, i32 source count, i32 output count, then the routing text.
  EXPECT_EQ(saved, Rec().i32(kMono).i32(3).i32(2).str("0,0,2,1").b);
  auto* again = w.Make<CInstModMatrix>(541);
  LoadDataBytes(again, saved, kVersion);
  EXPECT_EQ(again->GetInputCount(), 5u);
  EXPECT_EQ(again->GetOutputCount(), 3u);
  EXPECT_EQ(TypesOf(again->Outputs()), (std::vector<int>{kMono, kMono, kTemplate}));
  // Reloaded pairs 0,0 and 2,1 give output 0 source 0 and output 1 source 2.
  EXPECT_EQ(again->GetDestinationRoutes(), (Routes{{0}, {2}}));
  EXPECT_EQ(SaveDataBytes(again), saved);

  for (size_t cut = 0; cut < saved.size(); ++cut) {
    auto* partial = w.Make<CInstModMatrix>(541);
    Bytes part(saved.begin(), saved.begin() + static_cast<long>(cut));
    CMemFile file(part.data(), static_cast<unsigned>(part.size()));
    CArchive ar(&file, CArchive::load, 4096);
    EXPECT_THROW(partial->LoadData(ar, kVersion), CArchiveException) << cut;
    // A component whose load threw can still be saved.
    SaveDataBytes(partial);
  }
  // Counts from outside are clamped; an unknown type reads as Template.
  auto* odd = w.Make<CInstModMatrix>(541);
  // Type 9999 reads as Template; counts -5 and -1 clamp to none, leaving the text input plus one
  // free input and one free output.
  LoadDataBytes(odd, Rec().i32(9999).i32(-5).i32(-1).str("").b, kVersion);
  EXPECT_EQ(odd->GetInputCount(), 2u);
  EXPECT_EQ(odd->GetOutputCount(), 1u);
  EXPECT_EQ(odd->GetInType(), kTemplate);
}

TEST(ModMatrix, AMillionPairsKeepOnlyTheValidOnes) {
  std::string text;
  text.reserve(8'000'000);
  // Half the pairs are 7,0 and name a source past the two linked, so only the 500,000 pairs 1,1
  // remain, all on output 1.
  for (int i = 0; i < 1'000'000; ++i) text += i % 2 ? "1,1," : "7,0,";
  MatrixWorld w(2, 2, text);
  EXPECT_TRUE(w.matrix->GetDestinationRoutes()[0].empty());
  EXPECT_EQ(w.matrix->GetDestinationRoutes()[1].size(), 500'000u);
}

}  // namespace

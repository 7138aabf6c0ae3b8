/*
 * Checks the complete pool lattice from whole builds down to its helpers. The build tests take a
 * run from the fixture, call build_complete_pool_lattice with one pair of switches and read what
 * reached the run's pools. The pruning, signature and path tests feed handmade states straight to
 * the helpers, with no provider involved. The last tests go through lattice_handout, which turns a
 * run's main pool into comparable strings, and pass one TkxLongPoolTransitions from key to key;
 * there the order of start_run, build, end_run and notifications decides which layers a later key
 * may take.
 */
#include "engine/solvers/kx_solvers_long_pool_lattice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/solvers/kx_solvers_long_pool_segments.h"
#include "engine/solvers/testing/kx_long_pool_fixture.h"

namespace kx {
namespace {

using testing::TkxLongPoolFixture;

using testing::find_record;

// Sets only what pruning needs to tell states apart. The segment count stays 0 and the
// predecessors stay -1, so a test that orders by segments must set the counts afterwards.
TkxCompletePoolLatticeState pool_state(std::u16string text, std::int64_t score, std::uint64_t signature) {
  TkxCompletePoolLatticeState s;
  s.text = std::move(text);
  s.score = score;
  s.signature_low = signature;
  return s;
}

TEST(LongPoolLattice, BaseVariantHandsTheBestSegmentationToBothPools) {
  TkxLongPoolFixture fx;
  auto run = fx.run();
  build_complete_pool_lattice(run, false, false);
  ASSERT_FALSE(run.main_pool.records.empty());
  const auto& top = run.main_pool.records[0];
  EXPECT_EQ(top.candidate.text, u"王小明去上学");
  EXPECT_EQ(top.segment_path, seg_path({u"王小明", u"去", u"上学"}));
  EXPECT_EQ(top.source_kind, lcps_exact_lattice);
  EXPECT_EQ(top.seed_rank, 1);
  // -1 marks a path of the base variant, which has no anchor; the model variant's test expects -2
  // and the retained one's a real start.
  EXPECT_EQ(top.anchor_start, -1);
  // 700 + 1200 x 9, 900 + 1200, 800 + 1200 x 4.
  EXPECT_EQ(top.candidate.score, 19200);
  // Eight is the number of paths the base variant may hand over. Both pools start empty and
  // receive the same paths, so their sizes must agree.
  EXPECT_LE(run.main_pool.records.size(), 8u);
  EXPECT_EQ(run.shadow_pool.records.size(), run.main_pool.records.size());
}

TEST(LongPoolLattice, APositionWithoutExactEntriesCutsEveryPath) {
  TkxLongPoolFixture fx;
  // The test relies on no longer word bridging this syllable: with its own list gone, no segment
  // can cover it and no path reaches the last layer.
  fx.provider->m_exact.erase(u"qu");
  auto run = fx.run();
  build_complete_pool_lattice(run, false, false);
  EXPECT_TRUE(run.main_pool.records.empty());
}

TEST(LongPoolLattice, RetainedVariantHandsOverOnlyPathsOnARetainedEdgeWithoutItsBonus) {
  TkxLongPoolFixture fx;
  auto run = fx.run();
  build_complete_pool_lattice(run, true, false);
  EXPECT_TRUE(run.main_pool.records.empty());  // no retained edge
  TkxLongRetainedExactEdge edge;
  edge.position = 0;
  edge.chunk_units = 3;
  edge.exact_rank = 1;
  edge.top_weight = 700;
  // The capitals must not keep the edge from being matched to its span, since every check below
  // needs paths built on it.
  edge.query_key = u"WangXiaoMing";
  edge.text = u"王小明";
  fx.e().long_search.m_runtime_long_retained_exact_edges = {edge};
  build_complete_pool_lattice(run, true, false);
  ASSERT_FALSE(run.main_pool.records.empty());
  for (const auto& r : run.main_pool.records) {
    EXPECT_EQ(r.source_kind, lcps_exact_edge_chain) << u8(r.candidate.text);
    // The anchor fields repeat the retained edge itself: start 0, three units, top weight 700.
    EXPECT_EQ(r.anchor_start, 0);
    EXPECT_EQ(r.anchor_units, 3);
    EXPECT_EQ(r.anchor_top_weight, 700);
    EXPECT_EQ(r.candidate.text.substr(0, 3), u"王小明");
  }
  // The same score as the base variant gives this segmentation: whatever the retained edge adds
  // while paths compete is taken off again before the sentence is pooled.
  EXPECT_EQ(run.main_pool.records[0].candidate.score, 19200);
  // Unlike the base variant, this one feeds the main pool alone.
  EXPECT_TRUE(run.shadow_pool.records.empty());
  build_complete_pool_lattice(run, true, true);  // both switches: nothing
}

TEST(LongPoolLattice, ModelVariantClampsScoresAndRecordsEdgeModelEvidence) {
  TkxLongPoolFixture fx;
  auto run = fx.run();
  // Gives every edge a score up front, so the result rests on these numbers and not on the
  // model's. The grid is wider than needed: it also holds spans that run past the sixth syllable.
  for (std::int32_t p = 0; p < 6; ++p)
    for (std::int32_t k = 1; k <= 5; ++k)
      for (std::int32_t r = 1; r <= 10; ++r) run.edge_model_scores[edge_score_key(p, k, r)] = 0.0;
  // The expected bonuses fit 250 x score - 2500 after the score is held to -8..8: 8 gives -500, 0
  // gives -2500 and -8 gives -4500.
  run.edge_model_scores[edge_score_key(0, 3, 1)] = 12.0;   // counts as 8: bonus -500
  run.edge_model_scores[edge_score_key(4, 2, 1)] = -20.0;  // counts as -8: bonus -4500
  build_complete_pool_lattice(run, false, true);
  const auto* r = find_record(run.main_pool, u"王小明去上学");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->anchor_start, -2);
  // 11500 - 500, 2100 - 2500, 5600 - 4500.
  EXPECT_EQ(r->candidate.score, 11700);
  // The evidence is kept in thousandths of the held score, so 12.0 is recorded as 8000 and not
  // 12000. Two of the three segments count as words: 8000 and -8000 give total 0 and mean 0, with
  // the two values as maximum and minimum.
  EXPECT_EQ(r->edge_model_anchor_count, 1);
  EXPECT_EQ(r->edge_model_score_total, 8000);
  EXPECT_EQ(r->edge_model_score_max, 8000);
  EXPECT_EQ(r->edge_model_word_count, 2);
  EXPECT_EQ(r->edge_model_word_score_total, 0);
  EXPECT_EQ(r->edge_model_word_score_min, -8000);
  EXPECT_EQ(r->edge_model_word_score_max, 8000);
  EXPECT_EQ(r->edge_model_word_score_mean, 0);
  EXPECT_TRUE(run.shadow_pool.records.empty());
}

TEST(LongPoolLattice, PruningLimitsASignatureToThreeInItsFirstPass) {
  std::vector<TkxCompletePoolLatticeState> layer;
  // Nine states with scores 100 down to 92 share one signature; 0x49 is 1 + (1 << 3) + (1 << 6),
  // three segments of length 1.
  for (int i = 0; i < 9; ++i) layer.push_back(pool_state(u"same" + int_to_text(i), 100 - i, 0x49));
  for (int i = 0; i < 3; ++i)
    layer.push_back(pool_state(u"other" + int_to_text(i), 50 - i, 0x52 + static_cast<std::uint64_t>(i)));
  // Its signature is its own, so only the comparison of texts without regard to case can keep it
  // out of the first pass.
  layer.push_back(pool_state(u"SAME0", 10, 0x1));  // a case variant of a chosen text
  // The highest score of the layer, so it would come first if a state without text were not
  // dropped.
  layer.push_back(pool_state(u"", 200, 0x1));      // no text
  prune_lattice_layer(layer, 8);
  std::vector<std::u16string> texts;
  for (const auto& s : layer) texts.push_back(s.text);
  // The first pass takes three of the shared signature and the three others, six in all; the
  // second fills the remaining two places with same3 and same4. The layer stays in the order of
  // choosing, so other2 with 48 stands before same3 with 97.
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"same0", u"same1", u"same2", u"other0", u"other1", u"other2", u"same3",
                                                u"same4"}));
}

TEST(LongPoolLattice, PruningOrdersByScoreThenSegmentsThenText) {
  std::vector<TkxCompletePoolLatticeState> layer{pool_state(u"b", 5, 1), pool_state(u"a", 5, 2), pool_state(u"c", 5, 3),
                                                 pool_state(u"d", 6, 4)};
  // The three states with score 5 differ here: c has fewer segments and goes first, while a and b
  // tie at 1 and fall back to the order of their texts. The signatures all differ, so the limit of
  // three plays no part.
  layer[2].segment_count = 0;
  layer[0].segment_count = 1;
  layer[1].segment_count = 1;
  prune_lattice_layer(layer, 8);
  std::vector<std::u16string> texts;
  for (const auto& s : layer) texts.push_back(s.text);
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"d", u"c", u"a", u"b"}));
}

TEST(LongPoolLattice, SignaturesEdgeIdsAndPaths) {
  TkxCompletePoolLatticeState s;
  add_lattice_signature(s, 0, 2);
  // Index 20 is the last one in the low word, at shift 60; index 21 starts the high word at shift
  // 0.
  add_lattice_signature(s, 20, 1);
  add_lattice_signature(s, 21, 3);
  EXPECT_EQ(s.signature_low, 2ULL | (1ULL << 60));
  EXPECT_EQ(s.signature_high, 3ULL);
  add_lattice_signature(s, 42, 5);  // shift 63: only the low bit of 5 fits
  EXPECT_EQ(s.signature_high, 3ULL | (1ULL << 63));
  // The shift wraps to 2, so the bits land among those of earlier segments. Signatures of more
  // than 42 segments can therefore coincide, which affects only the grouping in pruning.
  add_lattice_signature(s, 43, 4);  // shift 66 taken modulo 64
  EXPECT_EQ(s.signature_high, 3ULL | (1ULL << 63) | (4ULL << 2));

  EXPECT_EQ(lattice_edge_id(0, 1, 1), (1u << 8) | (1u << 5) | 1u);
  // The largest values allowed fill exactly 16 bits, 65535. As start + 1 is at least 1, no valid
  // edge gets the id 0, which is left to mean no edge.
  EXPECT_EQ(lattice_edge_id(254, 7, 31), (255u << 8) | (7u << 5) | 31u);
  EXPECT_EQ(lattice_edge_id(255, 1, 1), 0u);
  EXPECT_EQ(lattice_edge_id(0, 8, 1), 0u);
  EXPECT_EQ(lattice_edge_id(0, 1, 32), 0u);

  // Layer p holds the states that end at syllable p, so three syllables need four layers; layer 0
  // holds only the empty starting state.
  TkxCompletePoolLatticeLayers layers(4);
  layers[0].push_back({});
  TkxCompletePoolLatticeState first;
  first.segment_text = u"王小";
  first.segment_count = 1;
  first.predecessor_position = 0;
  first.predecessor_state_index = 0;
  layers[2].push_back(first);
  TkxCompletePoolLatticeState second;
  second.segment_text = u"明";
  second.segment_count = 2;
  second.predecessor_position = 2;
  second.predecessor_state_index = 0;
  layers[3].push_back(second);
  EXPECT_EQ(lattice_state_path(layers, 3, 0), seg_path({u"王小", u"明"}));
  // Layer 2 has a single state, so index 4 points outside it and the walk back must give up
  // instead of reading past the end.
  layers[3][0].predecessor_state_index = 4;
  EXPECT_EQ(lattice_state_path(layers, 3, 0), u"");
  layers[3][0].predecessor_state_index = 0;
  layers[2][0].predecessor_position = 1;  // the first segment does not start at 0
  EXPECT_EQ(lattice_state_path(layers, 3, 0), u"");
  // The starting state has no segment to spell, and layer 3 has no state at index 1; both give an
  // empty path.
  EXPECT_EQ(lattice_state_path(layers, 0, 0), u"");
  EXPECT_EQ(lattice_state_path(layers, 3, 1), u"");
}

// Types a key of the given syllables into a lattice of one kind: a run with
// the carried state when one is given (as the page's pool gets it), else one
// of its own. The lookup's build cache starts empty, as at every new lookup,
// so the provider hears every exact list the lattice reads.
struct TkxLatticeKind {
  bool retained = false;
  bool model = false;
};

// Returns one string per main pool record in pool order, joining text, score, path, source and
// word evidence, so comparing two results also compares the ranking.
std::vector<std::u16string> lattice_handout(TkxLongPoolFixture& fx, const std::vector<std::u16string>& syllables,
                                            TkxLatticeKind kind, TkxLongPoolTransitions* carried) {
  std::vector<TkxPinyinSyllable> parsed;
  std::u16string query;
  for (const std::u16string& text : syllables) {
    TkxPinyinSyllable syllable;
    syllable.text = text;
    parsed.push_back(syllable);
    query += text;
  }
  fx.e().lookup_caches.m_build_lookup_cache.clear();
  TkxLongCompletePoolRun run(TkxLongSearchServices(TkxPassReach(fx.e())), query, parsed,
                             static_cast<std::int32_t>(parsed.size()), carried);
  // Must come before the build: it moves the last run's transition values to where this run can
  // copy them from. end_run then drops that older set, unless this run asked nothing.
  if (carried != nullptr) carried->start_run();
  build_complete_pool_lattice(run, kind.retained, kind.model);
  if (carried != nullptr) carried->end_run();
  std::vector<std::u16string> handed;
  for (const auto& r : run.main_pool.records)
    handed.push_back(r.candidate.text + u"|" + int_to_text(r.candidate.score) + u"|" + r.segment_path + u"|" +
                     int_to_text(r.source_kind) + u"|" + int_to_text(r.edge_model_word_count) + u"|" +
                     int_to_text(r.edge_model_word_score_total));
  return handed;
}

TkxLongRetainedExactEdge retained_edge(std::int32_t position, std::u16string key, std::u16string text,
                                       std::int32_t rank, std::int32_t top_weight) {
  TkxLongRetainedExactEdge edge;
  edge.position = position;
  // Text size equals the syllable count here because each of these characters is one UTF-16 unit
  // and stands for one syllable.
  edge.chunk_units = static_cast<std::int32_t>(text.size());
  edge.exact_rank = rank;
  edge.top_weight = top_weight;
  edge.query_key = std::move(key);
  edge.text = std::move(text);
  return edge;
}

// A key after another of the same composition gets from the carried layers
// exactly what a run of its own builds: a layer is taken only while every
// syllable before it spells the same key (the model's also only for the same
// syllable count, the retained one's only for the same retained edges of its
// spans), and a change of the user data empties them. Where layers are
// taken, the run asks the provider for fewer exact lists than the same run
// with the carried transitions alone.
TEST(LongPoolLattice, CarriedLayersGiveWhatAFreshRunBuilds) {
  const std::vector<std::u16string> six{u"wang", u"xiao", u"ming", u"qu", u"shang", u"xue"};
  const std::vector<std::u16string> partial{u"wang", u"xiao", u"ming", u"qu", u"shang", u"xu"};
  const std::vector<std::u16string> five{u"wang", u"xiao", u"ming", u"qu", u"shang"};
  const std::vector<std::u16string> other_head{u"huang", u"xiao", u"ming", u"qu", u"shang", u"xue"};
  using TChange = std::function<void(TkxLongPoolFixture&, TkxLongPoolTransitions&)>;
  const TChange none = [](TkxLongPoolFixture&, TkxLongPoolTransitions&) {};
  const auto edges = [](std::vector<TkxLongRetainedExactEdge> list) -> TChange {
    return [list](TkxLongPoolFixture& fx, TkxLongPoolTransitions&) {
      fx.e().long_search.m_runtime_long_retained_exact_edges = list;
    };
  };
  const TkxLongRetainedExactEdge head = retained_edge(0, u"wangxiaoming", u"王小明", 1, 700);
  const TkxLongRetainedExactEdge tail = retained_edge(4, u"shangxue", u"上学", 1, 800);
  const TChange new_user_word = [](TkxLongPoolFixture& fx, TkxLongPoolTransitions& carried) {
    // Both steps are needed: the new word changes a list that layers were already built from, and
    // the notification makes the carried state drop those layers. Transition values stay.
    fx.provider->m_exact[u"wangxiao"] = {exact_entry(u"汪小", 5000)};
    notify_part(carried, TkxStateEvent::user_data_change);
  };
  struct Case {
    const char* note;
    std::vector<std::u16string> before;
    std::vector<std::u16string> after;
    TkxLatticeKind kind;
    TChange before_key;
    TChange between;
    bool takes_layers;
  };
  const Case cases[] = {
      {"a letter more on the last syllable", partial, six, {}, none, none, true},
      {"a new last syllable", five, six, {}, none, none, true},
      {"the same key again", six, six, {}, none, none, true},
      {"a key of fewer syllables", six, five, {}, none, none, true},
      {"an earlier syllable spelt otherwise", six, other_head, {}, none, none, false},
      {"back to the first syllable", other_head, six, {}, none, none, false},
      {"the model's lattice, a letter more", partial, six, {false, true}, none, none, true},
      {"the model's lattice, a new syllable (its scores read the count)", five, six, {false, true}, none, none, false},
      {"the retained lattice, the same edges", partial, six, {true, false}, edges({head}), none, true},
      {"the retained lattice, an edge added at the end",
       partial,
       six,
       {true, false},
       edges({head}),
       edges({head, tail}),
       true},
      {"the retained lattice, the edge moved to the head (two layers taken)",
       partial,
       six,
       {true, false},
       edges({tail}),
       edges({head}),
       true},
      {"a change of the user data", partial, six, {}, none, new_user_word, false},
  };
  for (const Case& c : cases) {
    TkxLongPoolFixture fx;
    // Gives the two extra syllables words of their own, since a position that no segment covers
    // would leave the pool empty.
    fx.provider->m_exact[u"xu"] = {exact_entry(u"须", 700)};
    fx.provider->m_exact[u"huang"] = {exact_entry(u"黄", 900)};
    TkxLongPoolTransitions carried;
    c.before_key(fx, carried);
    lattice_handout(fx, c.before, c.kind, &carried);
    c.between(fx, carried);
    // Copied before the second key runs, because that run rewrites the carried state. With only
    // the layers cleared, a difference in provider reads comes from the layers and not from the
    // transition values.
    TkxLongPoolTransitions transitions_alone = carried;
    transitions_alone.clear_lattice_layers();
    const auto& asked = fx.provider->m_exact_queries;
    std::size_t from = asked.size();
    const std::vector<std::u16string> taken = lattice_handout(fx, c.after, c.kind, &carried);
    const std::size_t reads_taken = asked.size() - from;
    from = asked.size();
    const std::vector<std::u16string> rebuilt = lattice_handout(fx, c.after, c.kind, &transitions_alone);
    const std::size_t reads_rebuilt = asked.size() - from;
    // Taking layers must show as strictly fewer reads; where none may be taken, the count must not
    // drop.
    EXPECT_EQ(reads_taken < reads_rebuilt, c.takes_layers) << c.note;
    EXPECT_FALSE(taken.empty()) << c.note;
    EXPECT_EQ(taken, rebuilt) << c.note;
    // A third build with nothing carried guards against both carried runs being wrong in the same
    // way.
    EXPECT_EQ(taken, lattice_handout(fx, c.after, c.kind, nullptr)) << c.note;
  }
}

// The carried layers go with the state's other memories at a reset and a
// dictionary change, and alone at a change of the user data; a new lookup
// keeps them (a composition's every key starts one).
TEST(LongPoolLattice, CarriedLayersAreEmptiedByResetsAndDataChanges) {
  struct Case {
    TkxStateEvent event;
    bool emptied;
  };
  const Case cases[] = {{TkxStateEvent::new_lookup, false},
                        {TkxStateEvent::reset, true},
                        {TkxStateEvent::dictionary_change, true},
                        {TkxStateEvent::user_data_change, true},
                        {TkxStateEvent::end_document, false}};
  for (const Case& c : cases) {
    TkxLongPoolFixture fx;
    TkxLongPoolTransitions carried;
    lattice_handout(fx, {u"wang", u"xiao", u"ming", u"qu", u"shang", u"xue"}, {}, &carried);
    // Without this check, the cases that expect emptied layers would pass even if the first run
    // had stored none. Index 0 is the plain kind, which the default switches build.
    ASSERT_TRUE(carried.lattice_layers[0].valid);
    notify_part(carried, c.event);
    EXPECT_EQ(!carried.lattice_layers[0].valid, c.emptied) << static_cast<int>(c.event);
  }
}

}  // namespace
}  // namespace kx

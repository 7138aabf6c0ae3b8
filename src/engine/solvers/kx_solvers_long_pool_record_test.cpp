/*
 * Pins down how complete sentences enter a pool and how the segment paths behind them are checked.
 * The merge tests call merge_into_pool on hand-built records, where one text holds one record and
 * a repeat is merged field by field. The admission tests go through add_pool_candidate and then
 * look at the main and shadow pools of a run. The remaining tests call the segment functions
 * directly, from span keys and exact lists up to path inference. Edits to the provider's entries
 * come before fx.run(), because an exact list is cached once it has been read.
 */
#include "engine/solvers/kx_solvers_long_pool_record.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "engine/solvers/kx_solvers_long_pool_segments.h"
#include "engine/solvers/testing/kx_long_pool_fixture.h"

namespace kx {
namespace {

using testing::pool_record;
using testing::TkxLongPoolFixture;

// The blanks around the second text do not make it a new one, so both records end up as one. The
// visible record takes over kind, path, rank and candidate because its source kind outranks the
// chain's, even with seed rank 3 against 1. The evidence of the loser survives: 700 beats 100, and
// the score total stays 90.
TEST(LongPoolRecord, SameTextKeepsHigherPrioritySeedAndLargestEvidence) {
  TkxLongCompletePool pool;
  auto chain = pool_record(u"王小明去上学", lcps_chain, 1);
  chain.pair_evidence = 700;
  chain.edge_model_score_total = 90;
  chain.segment_path = u"chain-path";
  auto visible = pool_record(u" 王小明去上学 ", lcps_visible, 3);
  visible.pair_evidence = 100;
  visible.segment_path = u"visible-path";
  // Set on the second record only, so the check on display_kind shows that the candidate itself
  // follows the winner, not just the fields around it.
  visible.candidate.display_kind = cdk_lm_compound;
  merge_into_pool(pool, chain);
  merge_into_pool(pool, visible);
  ASSERT_EQ(pool.records.size(), 1u);
  const auto& r = pool.records[0];
  EXPECT_EQ(r.source_kind, lcps_visible);
  EXPECT_EQ(r.segment_path, u"visible-path");
  EXPECT_EQ(r.seed_rank, 3);
  EXPECT_EQ(r.pair_evidence, 700);
  EXPECT_EQ(r.edge_model_score_total, 90);
  EXPECT_EQ(r.candidate.display_kind, cdk_lm_compound);
}

// Merging an rvalue has to leave the same pool as merging an lvalue. The incoming record wins by
// source kind but must take over the stored evidence, 300 over its own 100, so values flow both
// ways and a move made too early would show here.
TEST(LongPoolRecord, AMovedRecordMergesAsACopiedOne) {
  auto stored = pool_record(u"王小明去上学", lcps_exact_pair, 2);
  stored.pair_evidence = 300;
  auto incoming = pool_record(u"王小明去上学", lcps_chain, 4);
  incoming.pair_evidence = 100;
  incoming.segment_path = u"incoming";
  auto other = pool_record(u"Wang", lcps_existing, 1);
  TkxLongCompletePool copied;
  TkxLongCompletePool moved;
  // Both pools start from the same stored record, so a difference found later can only come from
  // how the next ones are passed.
  for (TkxLongCompletePool* pool : {&copied, &moved}) merge_into_pool(*pool, stored);
  merge_into_pool(copied, incoming);
  merge_into_pool(copied, other);
  // Each call wraps a fresh copy in a temporary, which leaves incoming and other intact for the
  // comparison.
  merge_into_pool(moved, TkxLongCompletePoolRuntimeCandidate(incoming));
  merge_into_pool(moved, TkxLongCompletePoolRuntimeCandidate(other));
  ASSERT_EQ(moved.records.size(), 2u);
  ASSERT_EQ(copied.records.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(moved.records[i].candidate.text, copied.records[i].candidate.text);
    EXPECT_EQ(moved.records[i].source_kind, copied.records[i].source_kind);
    EXPECT_EQ(moved.records[i].segment_path, copied.records[i].segment_path);
    EXPECT_EQ(moved.records[i].pair_evidence, copied.records[i].pair_evidence);
  }
  EXPECT_EQ(moved.records[0].source_kind, lcps_chain);
  EXPECT_EQ(moved.records[0].pair_evidence, 300);
  // The index maps a case-folded text to its position in records: Wang, added second, is found as
  // wang at position 1.
  EXPECT_EQ(moved.index.at(u"wang"), 1);
}

// With equal source kinds, a fixed order of comparisons picks the winner. In the first two rows
// the seed rank points the other way on purpose: zero substitutions beat one even with rank 9
// against 1, so the rank counts only after a tie on everything before it.
TEST(LongPoolRecord, EqualPriorityComparesUpdatedEvidenceThenSubstitutionsThenSeedRank) {
  struct Case {
    const char* note;
    std::int32_t stored_evidence, stored_subs, stored_rank;
    std::int32_t incoming_evidence, incoming_subs, incoming_rank;
    bool incoming_wins;
  };
  const Case cases[] = {
      // The stored evidence is raised to the incoming one first, so it only ties.
      {"higher evidence ties after the merge, more substitutions lose", 100, 0, 5, 600, 1, 1, false},
      {"tie on evidence, fewer substitutions win", 100, 1, 1, 100, 0, 9, true},
      {"tie on evidence and substitutions, lower seed rank wins", 100, 1, 4, 100, 1, 2, true},
      {"full tie keeps the stored record", 100, 1, 2, 100, 1, 2, false},
  };
  for (const Case& c : cases) {
    TkxLongCompletePool pool;
    auto stored = pool_record(u"王小明去上学", lcps_exact_pair, c.stored_rank);
    stored.pair_evidence = c.stored_evidence;
    stored.substitutions = c.stored_subs;
    // The paths serve as name tags here: whichever one is left in the pool tells which record won.
    stored.segment_path = u"stored";
    auto incoming = pool_record(u"王小明去上学", lcps_exact_pair, c.incoming_rank);
    incoming.pair_evidence = c.incoming_evidence;
    incoming.substitutions = c.incoming_subs;
    incoming.segment_path = u"incoming";
    merge_into_pool(pool, stored);
    merge_into_pool(pool, incoming);
    EXPECT_EQ(pool.records[0].segment_path, c.incoming_wins ? u"incoming" : u"stored") << c.note;
  }
}

// The three word fields describe one scoring, so they are replaced as a group when the incoming
// total is larger, not by a maximum per field. A total of 40 against 50 changes nothing although
// its count of 5 is higher; a total of 80 brings its own count and minimum, although the count
// drops from 2 to 1.
TEST(LongPoolRecord, EdgeModelWordFieldsMoveTogether) {
  TkxLongCompletePool pool;
  auto stored = pool_record(u"王小明去上学", lcps_chain);
  stored.edge_model_word_count = 2;
  stored.edge_model_word_score_total = 50;
  stored.edge_model_word_score_min = 10;
  auto weaker = stored;
  weaker.edge_model_word_count = 5;
  weaker.edge_model_word_score_total = 40;
  weaker.edge_model_word_score_min = 1;
  auto stronger = stored;
  stronger.edge_model_word_count = 1;
  stronger.edge_model_word_score_total = 80;
  stronger.edge_model_word_score_min = 80;
  merge_into_pool(pool, stored);
  merge_into_pool(pool, weaker);
  EXPECT_EQ(pool.records[0].edge_model_word_count, 2);
  EXPECT_EQ(pool.records[0].edge_model_word_score_min, 10);
  merge_into_pool(pool, stronger);
  EXPECT_EQ(pool.records[0].edge_model_word_count, 1);
  EXPECT_EQ(pool.records[0].edge_model_word_score_min, 80);
}

// The texts t0 to t192 are one more than fit, so t192 gets neither a record nor an index entry. A
// full pool still merges a text it holds: T5 folds to t5, which came in sixth and therefore sits
// at records[5].
TEST(LongPoolRecord, PoolHoldsAtMost192TextsButStillMergesKnownOnes) {
  TkxLongCompletePool pool;
  for (int i = 0; i < 193; ++i) merge_into_pool(pool, pool_record(u"t" + int_to_text(i), lcps_chain));
  EXPECT_EQ(pool.records.size(), 192u);
  EXPECT_EQ(pool.index.count(u"t192"), 0u);
  auto known = pool_record(u"T5", lcps_chain);
  known.pair_evidence = 9;
  merge_into_pool(pool, known);
  EXPECT_EQ(pool.records[5].pair_evidence, 9);
}

// A candidate gets in with a blank comment, a text that covers the six syllables, and a path whose
// segments have exact entries. With no proposed path the singles are expected rather than a path
// through 王小明, in line with resolve_pool_candidate_path, which tries the engine's infer_path
// before the pool's own search.
TEST(LongPoolRecord, AdmissionNeedsACompleteSentenceWithAVerifiedPath) {
  struct Case {
    const char* note;
    std::u16string text;
    std::u16string comment;
    std::u16string path;
    bool admitted;
    std::u16string stored_path;
    std::u16string signature;
  };
  const std::u16string singles = seg_path({u"王", u"小", u"明", u"去", u"上", u"学"});
  const Case cases[] = {
      {"the engine's all-single inference verifies first", u"王小明去上学", u"", u"", true, singles, u"1-1-1-1-1-1"},
      {"trailing blank is still complete", u"王小明去上学 ", u"", u"", true, singles, u"1-1-1-1-1-1"},
      {"proposed path verified as given", u"王小明去上学", u"", seg_path({u"王", u"小", u"明", u"去", u"上学"}), true,
       seg_path({u"王", u"小", u"明", u"去", u"上学"}), u"1-1-1-1-2"},
      {"a comment marks a partial sentence", u"王小明去上学", u"shang", u"", false, u"", u""},
      {"one character short", u"王小明去上", u"", u"", false, u"", u""},
      {"a character without an exact entry", u"王小明去上课", u"", u"", false, u"", u""},
  };
  for (const Case& c : cases) {
    TkxLongPoolFixture fx;
    auto run = fx.run();
    TkxCandidate candidate = testing::rule_candidate(c.text, 50, c.comment);
    add_pool_candidate(run, candidate, -1, c.path, lcps_chain, 0, -1, true, 0, -1, 0, 0, 0, -1, 0, 0, 0, true);
    // The fatal form ends the test on a wrong count, which keeps the read of records[0] below from
    // running on an empty pool.
    ASSERT_EQ(run.main_pool.records.size(), c.admitted ? 1u : 0u) << c.note;
    EXPECT_EQ(run.shadow_pool.records.size(), run.main_pool.records.size()) << c.note;
    if (!c.admitted) continue;
    const auto& r = run.main_pool.records[0];
    EXPECT_EQ(r.segment_path, c.stored_path) << c.note;
    EXPECT_EQ(r.segmentation_signature, c.signature) << c.note;
    EXPECT_EQ(r.seed_rank, 1) << c.note;  // raised from 0
    EXPECT_TRUE(r.candidate.comment.empty()) << c.note;
  }
}

// Without the ming list no path with 明 on its own can verify, so the search has to bridge it with
// 王小明. Only the head of the path is pinned: substr(0, 4) is three characters plus the separator.
// The confidence is 80 * 3 + 620 = 860.
TEST(LongPoolRecord, AdmissionFindsAPathWhenSinglesCannotSpellTheText) {
  TkxLongPoolFixture fx;
  fx.provider->m_exact.erase(u"ming");  // no single 明: only 王小明 spells it
  auto run = fx.run();
  add_pool_candidate(run, testing::rule_candidate(u"王小明去上学", 1), -1, u"", lcps_visible, 1, 0, true, 0, -1, 0, 0,
                     0, -1, 0, 0, 0, false);
  ASSERT_EQ(run.main_pool.records.size(), 1u);
  const auto& r = run.main_pool.records[0];
  EXPECT_EQ(r.segment_path.substr(0, 4), u"王小明\u0003");
  EXPECT_EQ(r.segmentation_signature.substr(0, 2), u"3-");
  EXPECT_EQ(r.proper_name_confidence, 860);
  TkxPoolPathCheck check;
  EXPECT_TRUE(check_pool_exact_path(run, u"王小明去上学", r.segment_path, check));
}

// The path still yields a name confidence, since the shape check works out signature and
// confidence without asking for entries. The second candidate differs from the path in its first
// character, 汪 for 王, so even the shape fails and the pool stays at one record.
TEST(LongPoolRecord, AnchoredLatticeSentencesSkipTheExactEntryTest) {
  TkxLongPoolFixture fx;
  auto run = fx.run();
  // 王小明去上课 has no exact entry for 课, but an anchored lattice sentence is
  // only checked for its shape.
  const std::u16string path = seg_path({u"王小明", u"去", u"上课"});
  add_pool_candidate(run, testing::rule_candidate(u"王小明去上课", 1), -1, path, lcps_exact_lattice, 1, -1, false, 0,
                     -1, 0, 0, 0, 0, 3, 1, 700, false);
  ASSERT_EQ(run.main_pool.records.size(), 1u);
  EXPECT_EQ(run.main_pool.records[0].proper_name_confidence, 860);
  EXPECT_TRUE(run.shadow_pool.records.empty());
  add_pool_candidate(run, testing::rule_candidate(u"汪小明去上课", 1), -1, path, lcps_exact_lattice, 1, -1, false, 0,
                     -1, 0, 0, 0, 0, 3, 1, 700, false);
  EXPECT_EQ(run.main_pool.records.size(), 1u);  // the path spells another text
}

// The query has six syllables, and a path must use them up exactly. 王小明, 去 stops at 4, while the
// path of the longer text reaches 3 + 1 + 2 + 1 = 7 and is refused at its last segment. Singles
// give confidence 0 because only segments of two or three characters are scored as names.
TEST(LongPoolSegments, PathChecksGiveSignatureAndProperNameConfidence) {
  struct Case {
    const char* note;
    std::u16string path;
    bool verified;
    std::u16string signature;
    std::int32_t confidence;
  };
  const Case cases[] = {
      {"three-character surname segment", seg_path({u"王小明", u"去", u"上学"}), true, u"3-1-2", 860},
      {"singles only", seg_path({u"王", u"小", u"明", u"去", u"上", u"学"}), true, u"1-1-1-1-1-1", 0},
      {"segment that is no exact word", seg_path({u"王小", u"明", u"去", u"上学"}), false, u"", 0},
      {"path too short", seg_path({u"王小明", u"去"}), false, u"", 0},
      {"empty path", u"", false, u"", 0},
      {"blanks around the segments", u" " + seg_path({u" 王小明", u"去 ", u"上学"}) + u" ", true, u"3-1-2", 860},
      {"an empty segment", seg_path({u"王小明", u"", u"去", u"上学"}), false, u"", 0},
      {"a path of a longer text", seg_path({u"王小明", u"去", u"上学", u"去"}), false, u"", 0},
  };
  for (const Case& c : cases) {
    // A new fixture for each row keeps the cached lists of one path from answering for the next.
    TkxLongPoolFixture fx;
    auto run = fx.run();
    TkxPoolPathCheck check;
    EXPECT_EQ(check_pool_exact_path(run, u"王小明去上学", c.path, check), c.verified) << c.note;
    // A failed check can leave a half-filled record: for 王小明, 去 the signature has already reached
    // 3-1. Its fields are therefore compared only after success.
    if (c.verified) {
      EXPECT_EQ(check.signature, c.signature) << c.note;
      EXPECT_EQ(check.proper_name_confidence, c.confidence) << c.note;
    }
  }
}

// One path gets two verdicts. Its shape passes, but the exact check also needs a usable entry for
// each segment, and 明 with weight 0 is not one, although 王小 with 500 is. The confidence is 80 * 2
// + 620 = 780.
TEST(LongPoolSegments, TwoCharacterSurnameSegmentGives780AndZeroWeightNeverVerifies) {
  TkxLongPoolFixture fx;
  fx.provider->m_exact[u"wangxiao"] = {testing::exact_entry(u"王小", 500)};
  fx.provider->m_exact[u"ming"] = {testing::exact_entry(u"明", 0)};
  auto run = fx.run();
  TkxPoolPathCheck check;
  EXPECT_TRUE(check_pool_path_shape(run, u"王小明去上学", seg_path({u"王小", u"明", u"去", u"上学"}), check));
  EXPECT_EQ(check.proper_name_confidence, 780);
  EXPECT_EQ(check.signature, u"2-1-1-2");
  EXPECT_FALSE(check_pool_exact_path(run, u"王小明去上学", seg_path({u"王小", u"明", u"去", u"上学"}), check));
  // The shape alone: the path must spell the text, ASCII case aside.
  EXPECT_FALSE(check_pool_path_shape(run, u"王小明去上学", seg_path({u"王小", u"明", u"去", u"上课"}), check));
  // The path covers six syllables but the text has five characters, so 上学 runs past its end.
  EXPECT_FALSE(check_pool_path_shape(run, u"王小明去上", seg_path({u"王小", u"明", u"去", u"上学"}), check));
  // The leading blank is trimmed off the text, and x, which matches X, stands for the sixth
  // syllable as a character of its own.
  EXPECT_TRUE(check_pool_path_shape(run, u" 王小明去上X", seg_path({u"王小", u"明", u"去", u"上", u"x"}), check));
}

// The length bonus of 1200 * k * k favours long segments: 3, 1 and 2 characters earn 1200 * 14 =
// 16800, six singles only 7200, with the entry weights added on top.
TEST(LongPoolSegments, InferredPathPrefersLongSegmentsAndCachesExactLists) {
  TkxLongPoolFixture fx;
  auto run = fx.run();
  std::u16string path;
  ASSERT_TRUE(infer_complete_pool_exact_path(run, u"王小明去上学", path));
  EXPECT_EQ(path, seg_path({u"王小明", u"去", u"上学"}));
  // Only single characters spell this one.
  ASSERT_TRUE(infer_complete_pool_exact_path(run, u"汪晓明曲尚雪", path));
  EXPECT_EQ(path, seg_path({u"汪", u"晓", u"明", u"曲", u"尚", u"雪"}));
  // Five characters cannot cover six syllables, so the search gives up before any lookup.
  EXPECT_FALSE(infer_complete_pool_exact_path(run, u"王小明去上", path));
  const auto asked = fx.provider->m_exact_queries.size();
  TkxCandidateList list;
  EXPECT_TRUE(lookup_pool_exact_candidates(run, u"wangxiaoming", list));
  // The inference above has already read the span of 王小明 under this key, so the provider's log
  // must not grow.
  EXPECT_EQ(fx.provider->m_exact_queries.size(), asked);
  EXPECT_EQ(fx.e().lookup_caches.m_build_lookup_cache.count(u"#exact#wangxiaoming"), 1u);
}

// Four of the six kexue entries are usable, and the first one of a text wins whatever the later
// weights are: 科学 resolves to the padded entry of 700 rather than 650, and aB to Ab with 300
// rather than ab with 200.
TEST(LongPoolSegments, ExactEntryIsTheFirstUsableEntryOfTheText) {
  TkxLongPoolFixture fx;
  // A key the fixture's lookup never asked for, so the provider answers it.
  TkxCandidate commented = testing::exact_entry(u"科学", 990);
  commented.comment = u"xue";
  TkxCandidate spaced = testing::exact_entry(u" 科学 ", 700);
  spaced.source = cs_user;
  fx.provider->m_exact[u"kexue"] = {testing::exact_entry(u"科学", 0),
                                    commented,
                                    spaced,
                                    testing::exact_entry(u"科学", 650),
                                    testing::exact_entry(u"Ab", 300),
                                    testing::exact_entry(u"ab", 200)};
  auto run = fx.run();
  const struct {
    const char* note;
    std::u16string text;
    std::int32_t units;
    bool found;
    std::int32_t weight;
  } cases[] = {
      {"zero weight and a comment are passed over; the trimmed text matches", u"科学", 2, true, 700},
      {"the text is trimmed too", u"  科学", 2, true, 700},
      {"another character count", u"科学", 3, false, 0},
      {"ASCII case aside, the first entry", u"aB", 2, true, 300},
      {"absent text", u"客学", 2, false, 0},
  };
  for (int round = 0; round < 2; ++round) {  // the second round is served from the run's memo
    for (const auto& c : cases) {
      TkxCandidate entry;
      EXPECT_EQ(find_pool_exact_entry(run, u"kexue", c.text, c.units, entry), c.found) << c.note;
      if (c.found) {
        EXPECT_EQ(entry.dict_weight, c.weight) << c.note;
      }
      // The same entry in place, inside the run's own list.
      const TkxCandidate* in_place = find_pool_exact_entry(run, u"kexue", std::u16string_view(c.text), c.units);
      ASSERT_EQ(in_place != nullptr, c.found) << c.note;
      if (in_place != nullptr) {
        const TkxCandidateList& list = pool_exact_list(run, u"kexue");
        // The two bounds on the address prove that the pointer leads into the cached list itself
        // and not to a copy.
        EXPECT_GE(in_place, list.data()) << c.note;
        EXPECT_LT(in_place, list.data() + list.size()) << c.note;
        EXPECT_EQ(in_place->dict_weight, c.weight) << c.note;
      }
    }
  }
  TkxCandidate entry;
  EXPECT_FALSE(find_pool_exact_entry(run, u"", u"科学", 2, entry));
  EXPECT_FALSE(find_pool_exact_entry(run, u"meiyou", u"科学", 2, entry));
  EXPECT_TRUE(pool_exact_list(run, u"").empty());
  EXPECT_EQ(&pool_exact_list(run, u"kexue"), &pool_exact_list(run, u"kexue"));
}

// With six syllables, start + count may reach 6 at most. The span 4 + 3 = 7 falls outside, as do a
// negative start and a count of zero, and each gives the empty key, which in turn gives the empty
// list.
TEST(LongPoolSegments, SpanKeysWeightsAndClamps) {
  TkxLongPoolFixture fx;
  auto run = fx.run();
  EXPECT_EQ(pool_span_key(run, 1, 3), u"xiaomingqu");
  EXPECT_EQ(pool_span_key(run, 4, 3), u"");
  EXPECT_EQ(pool_span_key(run, -1, 2), u"");
  EXPECT_EQ(pool_span_key(run, 0, 0), u"");
  EXPECT_EQ(&pool_span_key(run, 1, 3), &pool_span_key(run, 1, 3));  // held by the run, not spelt again
  // A span's list is its key's list, the same object every time.
  for (const auto& [start, count] : {std::pair{0, 3}, std::pair{4, 2}, std::pair{3, 1}, std::pair{0, 6}}) {
    const TkxCandidateList& by_span = pool_span_exact_list(run, start, count);
    EXPECT_EQ(&by_span, &pool_exact_list(run, pool_span_key(run, start, count))) << start << "+" << count;
    EXPECT_EQ(&by_span, &pool_span_exact_list(run, start, count)) << start << "+" << count;
  }
  EXPECT_EQ(pool_span_exact_list(run, 0, 3).size(), 1u);
  EXPECT_TRUE(pool_span_exact_list(run, 4, 3).empty());
  EXPECT_TRUE(pool_span_exact_list(run, -1, 2).empty());
  TkxCandidate user = testing::rule_candidate(u"王", 100);
  user.source = cs_user;
  // The floor for user entries lifts this one, built with 100, to 4096; the next shows a
  // dictionary weight of 5000 outdoing a score of 10.
  EXPECT_EQ(pool_candidate_weight(user), 4096);
  TkxCandidate weighted = testing::exact_entry(u"王", 5000);
  weighted.score = 10;
  EXPECT_EQ(pool_candidate_weight(weighted), 5000);
  EXPECT_EQ(clamp_to_integer(5000000000LL), 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, so the plain negative literal
  // would have a wider type.
  EXPECT_EQ(clamp_to_integer(-5000000000LL), -2147483647 - 1);
  EXPECT_EQ(edge_score_key(2, 3, 4), (2ULL << 32) | (3ULL << 24) | 4ULL);
}

}  // namespace
}  // namespace kx

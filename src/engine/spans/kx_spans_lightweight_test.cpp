/*
 * Checks the lightweight sentence search step by step, with tables of exact expected scores, so a
 * changed weight or threshold shows up as a failing row. Readings, dictionary entries and context
 * bonuses come from maps on the fixture's provider, which each test fills with just the words it
 * needs. Most tests drive the single steps of TkxLightSentenceContext through TLightRun, while the
 * beam tests use the public entry function and the repair tests hand a finished state to the
 * context. Where a test calls prepare(), settings and its first provider entries are in place
 * beforehand, since prepare() applies the gates that the later steps build on.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/spans/kx_spans_light_context.h"
#include "engine/spans/kx_spans_lightweight.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

// A run state prepared for the query: gates passed, pieces split, limits set.
struct TLightRun {
  // The settings are written before set_up() and before the run exists. prepare() is left to the
  // test, which can still switch a setting or fill the provider first.
  explicit TLightRun(const std::u16string& query, bool traditional = false) {
    if (traditional) f.e().settings.m_config.dictionary_variant = dv_traditional;
    f.e().settings.m_config.enable_segment_candidates = true;
    ctx = &f.set_up(query);
    run = std::make_unique<TkxLightSentenceContext>(*ctx, query, out);
  }
  // Member order matters: the run works on the context and on `out`, and as the last member it is
  // destroyed before both. It stays tied to this `out`, so a test may assign new contents to the
  // list but must keep the object in place.
  TkxLookupFixture f;
  TkxCandidateBuildContext* ctx = nullptr;
  TkxCandidateList out;
  std::unique_ptr<TkxLightSentenceContext> run;
};

// The rows sit on both sides of each step, at 4 and 5, 9 and 10, 15 and 16 syllables. The limits
// don't change together: from 4 to 5 only the segment length grows, from 9 to 10 the other three
// shrink, and at 16 the segment length drops back to 4 while the chunk limit stays at 2.
TEST(LightSentenceRun, LimitsFollowTheQueryLength) {
  struct TCase {
    std::u16string query;
    // `n` counts full syllables only: "tashuoniz" gives 3, as the trailing z is kept apart as a
    // fragment.
    std::int32_t n, max_segment, chunk_limit, beam, emitted;
  };
  // 2 to 4 / 5 to 9 / 10 to 15 / 16 and more full syllables.
  const std::vector<TCase> cases = {
      {u"tashuoniz", 3, 3, 6, 12, 8},
      {u"woxihuanni", 4, 3, 6, 12, 8},
      {u"woxihuannide", 5, 5, 6, 12, 8},
      {u"wowowowowowowowowo", 9, 5, 6, 12, 8},
      {u"wowowowowowowowowowo", 10, 5, 2, 4, 4},
      {u"wowowowowowowowowowowowowowowo", 15, 5, 2, 4, 4},
      {u"wowowowowowowowowowowowowowowowo", 16, 4, 2, 2, 2},
  };
  for (const TCase& c : cases) {
    TLightRun r(c.query);
    // The limits depend on the syllable count, so they are read only after prepare() has accepted
    // the query.
    ASSERT_TRUE(r.run->prepare()) << c.n;
    EXPECT_EQ(r.run->m_n, c.n);
    EXPECT_EQ(r.run->m_max_segment_syllables, c.max_segment) << c.n;
    EXPECT_EQ(r.run->light_chunk_candidate_limit(), c.chunk_limit) << c.n;
    EXPECT_EQ(r.run->light_beam_width(), c.beam) << c.n;
    EXPECT_EQ(r.run->light_final_emit_limit(), c.emitted) << c.n;
  }
}

// Three full syllables pass the gate only with a fragment behind them, four pass alone, and the
// setting overrides both.
TEST(LightSentenceRun, GatesOnSyllablesAndFragment) {
  struct TCase {
    const char* note;
    std::u16string query;
    bool enabled;
    bool runs;
    std::u16string fragment;
  };
  const std::vector<TCase> cases = {
      {"three full syllables alone are too few", u"tashuoni", true, false, u""},
      {"three full syllables and a fragment run over the three", u"tashuonizh", true, true, u"zh"},
      {"four full syllables", u"woxihuanni", true, true, u""},
      {"segment candidates switched off", u"woxihuanni", false, false, u""},
  };
  for (const TCase& c : cases) {
    TLightRun r(c.query);
    // Overrides the value TLightRun has just set to true. This still takes effect because
    // prepare() is what reads the setting.
    r.f.e().settings.m_config.enable_segment_candidates = c.enabled;
    // A leftover candidate from an earlier pass. prepare() has to empty the list even when it
    // returns false, or a refused query would show old results.
    r.out = {rule_candidate(u"旧", 1)};
    EXPECT_EQ(r.run->prepare(), c.runs) << c.note;
    EXPECT_TRUE(r.out.empty()) << c.note;
    if (c.runs) {
      EXPECT_EQ(r.run->m_trailing_fragment, c.fragment) << c.note;
    }
  }
}

// After four inserts the slot reads c 300, a 100, b 100. Raising b to 200 changes its score but
// not its place, so it stays behind a, and a slot isn't strictly sorted after a replacement.
TEST(LightSentenceRun, SamePathKeepsTheStrictlyHigherScoreAndTiesKeepArrivalOrder) {
  TLightRun r(u"woxihuanni");
  ASSERT_TRUE(r.run->prepare());
  const auto state = [](std::int32_t score, std::u16string path) {
    TLightSentenceState s;
    s.score = score;
    // The text is copied first because the next line moves `path` away.
    s.text = path;
    s.path = std::move(path);
    return s;
  };
  r.run->insert_light_state(1, state(100, u"a"));
  r.run->insert_light_state(1, state(100, u"b"));
  r.run->insert_light_state(1, state(100, u"a"));  // equal: no change
  r.run->insert_light_state(1, state(300, u"c"));
  r.run->insert_light_state(1, state(200, u"b"));  // higher: replaced in place
  const std::vector<TLightSentenceState>& slot = r.run->m_beam[1];
  ASSERT_EQ(slot.size(), 3u);
  EXPECT_EQ(slot[0].path, u"c");
  EXPECT_EQ(slot[1].path, u"a");
  EXPECT_EQ(slot[2].path, u"b");
  EXPECT_EQ(slot[2].score, 200);
  // Twenty different paths with rising scores, so none merge. The width for four syllables is 12,
  // which leaves 19 down to 8: each better state pushes out the last one.
  for (std::int32_t i = 0; i < 20; ++i) r.run->insert_light_state(2, state(i, int_to_text(i)));
  ASSERT_EQ(r.run->m_beam[2].size(), 12u);
  EXPECT_EQ(r.run->m_beam[2].front().score, 19);
  EXPECT_EQ(r.run->m_beam[2].back().score, 8);
}

// Blank is judged after trimming: two spaces leave nothing and add no candidate, while " 我 " and "
// z " are stored without their spaces.
TEST(LightSentenceRun, EmitSkipsBlankTexts) {
  TLightRun r(u"woxihuanni");
  ASSERT_TRUE(r.run->prepare());
  r.run->emit_light_candidate(u"  ", u"", u"x", 5, 5, 0, {});
  EXPECT_TRUE(r.out.empty());
  r.run->emit_light_candidate(u" 我 ", u" z ", u"我", 5, 5, 2, {});
  ASSERT_EQ(r.out.size(), 1u);
  EXPECT_EQ(r.out[0].text, u"我");
  EXPECT_EQ(r.out[0].comment, u"z");
  EXPECT_EQ(r.out[0].fuzzy_cost, 2);
  EXPECT_FALSE(r.out[0].has_dict_weight);
}

// The query only sets the syllable count, five or four; the syllable being judged is passed in
// separately. A syllable with an unambiguous function character accepts that character alone,
// whatever the weight, which is why 他 fails for wo at 900 yet passes for ta at 10.
TEST(LightSentenceChunks, SingleCharacterAcceptance) {
  struct TCase {
    const char* note;
    std::u16string query;
    std::u16string syllable;
    std::u16string text;
    std::int32_t weight;
    bool accepted;
  };
  const std::vector<TCase> cases = {
      {"wo takes only its function character", u"wowowowowo", u"wo", u"我", 100, true},
      {"wo refuses a standalone character", u"wowowowowo", u"wo", u"他", 900, false},
      {"ta has no function character: 他 stands alone", u"wowowowowo", u"ta", u"他", 10, true},
      {"shi is ambiguous: a standalone character passes", u"wowowowowo", u"shi", u"是", 10, true},
      {"shi is ambiguous: 十 is read by rank", u"wowowowowo", u"shi", u"十", 600, true},
      {"the reading test needs five syllables", u"wowowowo", u"shi", u"十", 600, false},
      {"the reading test needs weight 560", u"wowowowowo", u"shi", u"十", 559, false},
      {"fifth-ranked character far below the first", u"wowowowowo", u"xi", u"戏", 600, false},
      {"fifth-ranked character within 85 percent", u"wowowowowo", u"xi", u"系", 850, true},
  };
  for (const TCase& c : cases) {
    TLightRun r(c.query);
    // Written as syllable|character. The reading test needs the character listed here as well as a
    // good enough place among the syllable's exact entries.
    r.f.provider->m_char_readings = {u"shi|十", u"xi|戏", u"xi|系"};
    r.f.provider->m_exact[u"shi"] = {rule_candidate(u"是", 900), rule_candidate(u"十", 800)};
    // 西 at 1000 leads, so the 85 percent bound lies at 850: 系 meets it exactly and passes, 戏 at
    // 600 does not. Both weigh more than 560, so the weight test isn't what separates them.
    r.f.provider->m_exact[u"xi"] = {rule_candidate(u"西", 1000), rule_candidate(u"喜", 990),
                                    rule_candidate(u"洗", 980),  rule_candidate(u"希", 970),
                                    rule_candidate(u"戏", 600),  rule_candidate(u"系", 850)};
    ASSERT_TRUE(r.run->prepare()) << c.note;
    EXPECT_EQ(r.run->accepts_single_char(c.syllable, c.text, c.weight), c.accepted) << c.note;
  }
}

// The run keeps what it learns of a syllable and a character for the reading
// test; every verdict, asked in any order, at other weights and with the exact
// lists filtered or not, is the one a fresh run gives.
TEST(LightSentenceChunks, KeptReadingVerdictsEqualAFreshRunsInAnyOrderAndFilterDepth) {
  struct TCase {
    std::u16string syllable;
    std::u16string text;
    std::int32_t weight;
    bool filtered;
  };
  // The first two rows differ only in the filter. Anything remembered by syllable, character and
  // weight alone would give the second row the first row's verdict.
  const std::vector<TCase> cases = {
      {u"xi", u"戏", 600, false}, {u"xi", u"戏", 600, true},   {u"xi", u"戏", 900, false}, {u"xi", u"系", 850, false},
      {u"xi", u"系", 700, false}, {u"xi", u"系", 850, true},   {u"xi", u"喜", 560, false}, {u"shi", u"十", 600, false},
      {u"shi", u"十", 600, true}, {u"shi", u"石", 600, false},  // not one of its readings
      {u"ta", u"他", 600, false},                               // a reading of a syllable without exact entries
  };
  const auto fill = [](TLightRun& r) {
    r.f.provider->m_char_readings = {u"shi|十", u"xi|戏", u"xi|系", u"xi|喜", u"ta|他"};
    r.f.provider->m_exact[u"shi"] = {rule_candidate(u"是", 900), rule_candidate(u"十", 800)};
    // 西's weight of 0 is dropped from the filtered lists, which moves 戏 up to the fourth place.
    r.f.provider->m_exact[u"xi"] = {weighted_rule(u"西", 0, 1000), rule_candidate(u"喜", 990),
                                    rule_candidate(u"洗", 980),    rule_candidate(u"希", 970),
                                    rule_candidate(u"戏", 600),    rule_candidate(u"系", 850)};
  };
  // The reference answer: a new run for each question, so nothing learned from an earlier one can
  // influence it.
  const auto fresh = [&fill](const TCase& c) {
    TLightRun r(u"wowowowowo");
    fill(r);
    EXPECT_TRUE(r.run->prepare());
    r.ctx->exact_filter_depth = c.filtered ? 1 : 0;
    return r.run->accepts_single_char_by_reading(c.syllable, c.text, c.weight);
  };
  // The table reaches both verdicts of one character by the filter alone.
  EXPECT_FALSE(fresh(cases[0]));
  // Guards the table itself. If the filter stopped changing this verdict, the comparison below
  // could pass without testing the filter at all.
  EXPECT_TRUE(fresh(cases[1]));
  TLightRun kept(u"wowowowowo");
  fill(kept);
  ASSERT_TRUE(kept.run->prepare());
  std::vector<std::size_t> order(cases.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The first round fills what the run keeps, and the second asks the same questions backwards, so
  // each verdict is also checked once everything has been learned.
  for (int round = 0; round < 2; ++round) {
    for (const std::size_t i : order) {
      const TCase& c = cases[i];
      // The filter depth changes on the shared context between questions, after prepare(), so the
      // run has to take it into account at each call.
      kept.ctx->exact_filter_depth = c.filtered ? 1 : 0;
      EXPECT_EQ(kept.run->accepts_single_char_by_reading(c.syllable, c.text, c.weight), fresh(c))
          << u8(c.syllable + u" " + c.text) << " " << c.weight << (c.filtered ? " filtered" : "") << " round " << round;
    }
    std::reverse(order.begin(), order.end());
  }
}

// The two sets overlap, since 67 and 78 together exceed the length of the string. Only characters
// listed in the string are counted, so a character added to a set must be added here along with
// the new count. Neither lookup needs prepare().
TEST(LightSentenceChunks, CharacterSetsHaveTheirSizes) {
  TLightRun r(u"woxihuanni");
  const std::u16string all =
      u"一上下不与且个中为也了于从他以们会你其内再到前去又只各同后向和在地外太她它对将就已很得想我所把是最有来此每用的着给能被要让该跟过还都里"
      u"仍全别可多大好如小少并才挺新无更未极没真老而超较非高";
  std::int32_t standalone = 0;
  std::int32_t prefix = 0;
  // Stepping by char16_t is enough, as each of these characters is a single UTF-16 unit.
  for (char16_t ch : all) {
    standalone += r.run->is_light_standalone_char(std::u16string(1, ch)) ? 1 : 0;
    prefix += r.run->is_light_prefix_char(std::u16string(1, ch)) ? 1 : 0;
  }
  EXPECT_EQ(standalone, 67);
  EXPECT_EQ(prefix, 78);
}

// The same syllable maps to a different character under the traditional dictionary variant: zhe
// gives 这 or 這. An empty result means the syllable has no function character.
TEST(LightSentenceChunks, FunctionCharactersFollowTheScript) {
  struct TCase {
    std::u16string syllable;
    bool traditional;
    std::u16string expected;
  };
  const std::vector<TCase> cases = {{u"zhe", false, u"这"}, {u"zhe", true, u"這"}, {u"yu", true, u"於"},
                                    {u"ba", false, u"吧"},  {u"ta", false, u""},   {u"qing", false, u""},
                                    {u"bei", false, u""}};
  for (const TCase& c : cases) {
    TLightRun r(u"woxihuanni", c.traditional);
    EXPECT_EQ(r.run->light_function_char(c.syllable), c.expected);
  }
}

// Each agreeing position earns 6000, and the row with full agreement gets 6000 on top, 24000 in
// all. A contradiction costs far more than an agreement earns: 32000 at the first position, 24000
// further in. In 是窝们 the syllable men counts neither way, leaving 6000 - 24000 = -18000.
TEST(LightSentenceChunks, AgreementWithFunctionSyllables) {
  // dan shi wo men: dan, shi and wo carry function characters; shi is ambiguous.
  struct TCase {
    const char* note;
    std::int32_t p, len;
    std::u16string text;
    std::int32_t expected;
  };
  // A text with fewer characters than syllables can't be matched position by position, so the last
  // row scores 0 although 但 and 是 would both agree.
  const std::vector<TCase> cases = {
      {"all three agree", 0, 3, u"但是我", 3 * 6000 + 6000},
      {"first position contradicted", 0, 2, u"蛋是", -32000 + 6000},
      {"inner position contradicted", 1, 3, u"是窝们", 6000 - 24000},
      {"ambiguous syllable read otherwise by a standalone character", 0, 2, u"但在", 6000},
      {"length mismatch", 0, 3, u"但是", 0},
  };
  for (const TCase& c : cases) {
    TLightRun r(u"danshiwomen");
    ASSERT_TRUE(r.run->prepare());
    EXPECT_EQ(r.run->function_char_agreement_adjustment(c.p, c.len, c.text), c.expected) << c.note;
  }
}

// The adjustment applies only to a single particle under its own syllable at the end of the
// sentence. There the script decides: 吗 earns 760 in simplified but loses 720 in traditional,
// where 嗎 is expected. A two-character text, another syllable or an inner position gives 0.
TEST(LightSentenceChunks, FinalParticle) {
  struct TCase {
    std::u16string key;
    std::u16string text;
    bool at_end, traditional;
    std::int32_t expected;
  };
  const std::vector<TCase> cases = {
      {u"ma", u"嗎", true, true, 760}, {u"ma", u"吗", true, true, -720}, {u"ma", u"吗", true, false, 760},
      {u"ma", u"吗", false, false, 0}, {u"ba", u"吧啊", true, false, 0}, {u"ni", u"呢", true, false, 0},
  };
  for (const TCase& c : cases) {
    TLightRun r(u"woxihuanni", c.traditional);
    ASSERT_TRUE(r.run->prepare());
    EXPECT_EQ(r.run->final_particle_adjustment(c.key, c.text, c.at_end), c.expected) << c.key.size();
  }
}

TEST(LightSentenceChunks, SubSpanResolutionBoundsAndMemo) {
  TLightRun r(u"woxihuanni");
  r.f.provider->m_exact[u"xihuan"] = {weighted_rule(u"喜欢", 900, 100)};
  ASSERT_TRUE(r.run->prepare());
  TLightResolution res;
  // Three spans outside the four syllables: an empty one, one that is too long, and one that
  // starts inside but would end at 5. They are refused before the memo is built, so m_memo_ready
  // stays false.
  EXPECT_FALSE(r.run->try_resolve_best_exact_sentence_subspan(0, 0, res));
  EXPECT_FALSE(r.run->try_resolve_best_exact_sentence_subspan(0, 6, res));
  EXPECT_FALSE(r.run->try_resolve_best_exact_sentence_subspan(3, 2, res));
  EXPECT_FALSE(r.run->m_memo_ready);
  ASSERT_TRUE(r.run->try_resolve_best_exact_sentence_subspan(0, 4, res));
  EXPECT_EQ(res.text, u"我喜欢你");
  // 我 and 你 have no provider entry here and weigh 960 each, and they are also the two anchor
  // units. 喜欢 adds its dictionary weight of 900, not its score of 100.
  EXPECT_EQ(res.weight, 960 + 900 + 960);
  EXPECT_EQ(res.anchor_units, 2);
  // xi alone has no reading; the memo answers the same afterwards.
  EXPECT_FALSE(r.run->try_resolve_best_exact_sentence_subspan(1, 1, res));
  r.f.provider->m_exact[u"xi"] = {rule_candidate(u"西", 900)};
  EXPECT_FALSE(r.run->try_resolve_best_exact_sentence_subspan(1, 1, res));
}

// Every state reaching a syllable is extended by the syllable's words with
// its own context: 她 trails 他 by 20 but 她喜欢 has a context bonus of 400,
// so it ends first.
TEST(LightSentenceChunks, SubSpanStatesTakeTheSameWordEachWithItsOwnContext) {
  TLightRun r(u"taxihuanni");
  r.f.provider->m_exact[u"ta"] = {weighted_rule(u"他", 900, 100), weighted_rule(u"她", 880, 100)};
  r.f.provider->m_exact[u"xihuan"] = {weighted_rule(u"喜欢", 900, 100)};
  // A bonus of 100 here counts as 400 in the ranking, so 她 at 880 + 400 passes 他 at 900. The
  // reported weight leaves the bonus out: 880 + 900 = 1780.
  r.f.provider->m_context_bonus[u"她|喜欢"] = 100;
  ASSERT_TRUE(r.run->prepare());
  TLightResolution res;
  ASSERT_TRUE(r.run->try_resolve_best_exact_sentence_subspan(0, 3, res));
  EXPECT_EQ(res.text, u"她喜欢");
  EXPECT_EQ(res.weight, 880 + 900);
  EXPECT_EQ(res.anchor_units, 0);
  // Without the bonus the stronger character leads.
  TLightRun plain(u"taxihuanni");
  // Takes over the words but not the context bonus, so the bonus is the only difference between
  // the two runs.
  plain.f.provider->m_exact = r.f.provider->m_exact;
  ASSERT_TRUE(plain.run->prepare());
  ASSERT_TRUE(plain.run->try_resolve_best_exact_sentence_subspan(0, 3, res));
  EXPECT_EQ(res.text, u"他喜欢");
}

// Scores are compared as differences from the reading without the fragment, so the shared sentence
// score cancels out. With z the partial candidate leads by 80; with w it trails by 180.
TEST(LightSentenceBeam, TrailingFragmentCandidates) {
  struct TCase {
    const char* note;
    std::u16string query;
    std::u16string fragment;
    std::int32_t bonus;  // over the fragment-free reading's +320
  };
  const std::vector<TCase> cases = {
      {"a single letter other than w or h", u"tashuoniz", u"z", 400 - 320},
      {"w", u"tashuoniw", u"w", 140 - 320},
  };
  for (const TCase& c : cases) {
    TkxLookupFixture f;
    f.e().settings.m_config.enable_segment_candidates = true;
    f.provider->m_exact[u"ta"] = {rule_candidate(u"他", 800)};
    f.provider->m_exact[u"tashuo"] = {weighted_rule(u"他说", 800, 100)};
    f.provider->m_exact[u"ni"] = {rule_candidate(u"你", 900)};
    f.provider->m_exact[u"wo"] = {rule_candidate(u"我", 900), rule_candidate(u"窝", 300)};
    f.provider->m_char_readings = {u"wo|我", u"wo|窝"};
    TkxCandidateBuildContext& ctx = f.set_up(c.query);
    TkxCandidateList out;
    ASSERT_TRUE(build_lightweight_sentence_candidates(ctx, c.query, out)) << c.note;
    // Both candidates have the same text; the third argument tells them apart, empty for the plain
    // reading and the typed letter for the partial one.
    const TkxCandidate* reading = find_candidate(out, u"他说你", u"");
    const TkxCandidate* partial = find_candidate(out, u"他说你", c.fragment);
    ASSERT_NE(reading, nullptr) << c.note;
    ASSERT_NE(partial, nullptr) << c.note;
    EXPECT_EQ(partial->score - reading->score, c.bonus) << c.note;
    // For w the fragment is also completed to 我. At 260 against 320 that candidate ranks 60 below
    // the plain reading but 120 above the one that leaves w open.
    if (c.fragment == u"w") {
      const TkxCandidate* completed = find_candidate(out, u"他说你我", u"");
      ASSERT_NE(completed, nullptr) << c.note;
      EXPECT_EQ(completed->score - reading->score, 260 - 320) << c.note;
    }
  }
}

TEST(LightSentenceBeam, ReadsAWholeSentence) {
  TkxLookupFixture f;
  f.e().settings.m_config.enable_segment_candidates = true;
  f.provider->m_exact[u"xihuan"] = {weighted_rule(u"喜欢", 900, 100), rule_candidate(u"西环", 200)};
  f.provider->m_exact[u"wo"] = {rule_candidate(u"我", 900)};
  f.provider->m_exact[u"ni"] = {rule_candidate(u"你", 900)};
  f.provider->m_exact[u"xi"] = {rule_candidate(u"西", 900)};
  f.provider->m_exact[u"huan"] = {rule_candidate(u"换", 900)};
  TkxCandidateBuildContext& ctx = f.set_up(u"woxihuanni");
  // Starts with an old candidate to show that the entry function replaces the list instead of
  // appending to it.
  TkxCandidateList out = {rule_candidate(u"旧", 1)};
  ASSERT_TRUE(build_lightweight_sentence_candidates(ctx, u"woxihuanni", out));
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front().text, u"我喜欢你");
  EXPECT_EQ(find_candidate(out, u"旧", u""), nullptr);
  // 西 and 换 are neither standalone characters nor readable by rank in a
  // four-syllable query.
  for (const TkxCandidate& c : out) EXPECT_EQ(c.text.find(u'换'), std::u16string::npos);
}

// The gap is the better word's score minus the current one's: 660 - 500 = 160 repairs, 659 - 500 =
// 159 does not.
TEST(LightSentenceRepairs, SpanRepairNeedsAGapOf160) {
  struct TCase {
    std::int32_t better_score;
    bool repaired;
  };
  const std::vector<TCase> cases = {{660, true}, {659, false}};
  for (const TCase& c : cases) {
    TkxLookupFixture f(true);
    f.e().settings.m_config.enable_segment_candidates = true;
    f.provider->m_exact[u"xihuan"] = {rule_candidate(u"西环", 500), rule_candidate(u"喜欢", c.better_score)};
    TkxCandidateBuildContext& ctx = f.set_up(u"woxihuannide");
    TkxCandidateList out;
    TkxLightSentenceContext run(ctx, u"woxihuannide", out);
    ASSERT_TRUE(run.prepare());
    // The debug text is compared as a whole below, so anything written before the repair has to go
    // first.
    f.e().last_lookup.m_last_full_path_debug_info.clear();
    TLightSentenceState t;
    t.score = 1000;
    t.lexical_rank_score = 10;
    t.text = u"我西环你的";
    // The path holds the words of the text in order, separated by U+0003. The repair needs these
    // borders to find 西环 as one span; its characters, one per syllable, add up to the query's
    // five.
    t.path = u"我\u0003西环\u0003你\u0003的";
    run.repair_light_sentence_spans(t);
    const TkxCandidate* repaired = find_candidate(out, u"我喜欢你的", u"");
    EXPECT_EQ(repaired != nullptr, c.repaired) << c.better_score;
    if (repaired != nullptr) {
      // The repaired sentence is added with the old score plus four times the gap plus 1800: 1000
      // + 640 + 1800 = 3440.
      EXPECT_EQ(repaired->score, 1000 + 4 * 160 + 1800);
      EXPECT_EQ(f.e().last_lookup.m_last_full_path_debug_info, u" spanrepair=[西环>喜欢 gap=160]");
    }
  }
}

// The gap of 2000 - 500 = 1500 is far above the 160 that suffices for five syllables, so it is the
// length of four that holds the repair back. Neither step may add a candidate.
TEST(LightSentenceRepairs, ShortReadingsAreNeverRepaired) {
  TkxLookupFixture f;
  f.e().settings.m_config.enable_segment_candidates = true;
  f.provider->m_exact[u"xihuan"] = {rule_candidate(u"西环", 500), rule_candidate(u"喜欢", 2000)};
  TkxCandidateBuildContext& ctx = f.set_up(u"woxihuanni");
  TkxCandidateList out;
  TkxLightSentenceContext run(ctx, u"woxihuanni", out);
  ASSERT_TRUE(run.prepare());
  TLightSentenceState t;
  t.text = u"我西环你";
  t.path = u"我\u0003西环\u0003你";
  run.repair_light_sentence_spans(t);
  run.merge_single_chars_into_words(t);
  EXPECT_TRUE(out.empty());
}

// The lead is the two characters' weights together minus the word's value. The first row gives 900
// + 300 - 300 = 900 and costs 980, the second 500 and 760, the third 200 + 300 - 100 = 400 and
// 520, the fourth only 300 and nothing. In the last row the lead is 840, but a value of 360
// already exempts the word.
TEST(LightSentenceAdjustments, WeakPairWordAgainstTwoCharacters) {
  struct TCase {
    const char* note;
    std::int32_t ta_weight;
    std::int32_t value;
    std::int32_t penalty;
    bool rejected;
  };
  // ta de at positions 3 and 4: 他 and 的 are read as single characters.
  const std::vector<TCase> cases = {
      {"characters ahead by 700 or more reject the word", 900, 300, 980, true},
      {"ahead by 500: rejected", 500, 300, 760, true},
      {"ahead by 320 to 499: kept, 520 lower", 200, 100, 520, false},
      {"ahead by less than 320: no penalty", 100, 100, 0, false},
      {"a word of value 360 or more is never judged so", 900, 360, 0, false},
  };
  for (const TCase& c : cases) {
    TLightRun r(u"woxihuantade");
    r.f.provider->m_exact[u"ta"] = {rule_candidate(u"他", c.ta_weight)};
    r.f.provider->m_exact[u"de"] = {rule_candidate(u"的", 300)};
    ASSERT_TRUE(r.run->prepare()) << c.note;
    EXPECT_EQ(r.run->function_pair_competition_penalty(3, 2, u"塔得", c.value), c.penalty) << c.note;
    TkxCandidate word = weighted_rule(u"塔得", c.value, 0);
    // The same comparison seen through the caller: penalties of 760 and 980 drop the word
    // altogether, while 520 leaves it in the running with a lower score.
    const TLightSentenceStaticAdjustment a = r.run->light_static_adjustment(3, 2, word, u"塔得", c.value, 0, {});
    EXPECT_EQ(a.reject_candidate, c.rejected) << c.note;
  }
}

}  // namespace
}  // namespace kx

/*
 * Checks the set-up of one candidate lookup, from the typed composition to the facts the later
 * passes read. Most cases give a composition to the fixture's set_up and compare the returned
 * context, and at times the engine state reached through f.e(), with values fixed by hand.
 * Provider words, settings and swap keys are planted before the set_up call that has to see them.
 * Where one fixture serves several lookups, each returned context is checked before the next
 * set_up. The other cases cover the reset between lookups, the debug and timing lines, and the
 * helpers that mark a list.
 */
#include <gtest/gtest.h>

#include <regex>

#include "common/kx_text.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/core/kx_engine_state.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

// The length must reach the minimum and every letter must be usable as an initial. Seven letters
// fail against 8, and so does an eight-character key holding "a", "v" or an apostrophe. Capitals
// pass like small letters, and the empty key passes when the minimum is 0.
TEST(LookupBuildContext, AllInitialLettersNeedTheMinimumAndNoVowel) {
  struct Case {
    const char16_t* key;
    std::size_t min;
    bool expected;
  } cases[] = {
      {u"bcdfghjk", 8, true},  {u"BCDFGHJK", 8, true}, {u"bcdfghj", 8, false},  {u"bcdfghak", 8, false},
      {u"bcdfghjv", 8, false}, {u"wxyzqrst", 8, true}, {u"bcdfghj'", 8, false}, {u"", 0, true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_all_initial_letters_key(c.key, c.min), c.expected) << u8(c.key);
}

// The flags overlap, so each row fixes the whole set. A lone initial after full syllables
// ("nihaoz") is a tail, while one before them ("nhao") is dangling and makes the key mixed.
// "bcdfg" counts as all initials and also as plus_initial, yet has no initial tail.
TEST(LookupBuildContext, KeyFactsOfTypicalCompositions) {
  struct Case {
    const char16_t* composition;
    std::int32_t n;
    // Left empty when the standard parse gives a single syllable, as for "xian"; it is not a sign
    // of a failed parse.
    const char16_t* syllable_text;
    bool initial_tail, dangling, all_initials, plus_initial, mixed, short_full;
  } cases[] = {
      {u"nihao", 2, u"ni hao", false, false, false, false, false, true},
      {u"nihaoz", 3, u"ni hao z", true, false, false, true, false, false},
      {u"nhao", 2, u"n hao", false, true, false, false, true, false},
      {u"nhma", 3, u"n h ma", false, true, false, false, true, false},
      {u"bcdfg", 5, u"b c d f g", false, false, true, true, false, false},
      {u"women", 2, u"wo men", false, false, false, false, false, true},
      {u"xian", 1, u"", false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    // A new fixture for each row keeps state of the previous lookup out of the next one.
    TkxLookupFixture f;
    TkxCandidateBuildContext& ctx = f.set_up(c.composition);
    SCOPED_TRACE(u8(c.composition));
    EXPECT_EQ(ctx.syllable_count, c.n);
    EXPECT_EQ(f.e().last_lookup.m_last_lookup_syllable_count, c.n);
    EXPECT_EQ(ctx.key_syllable_text, c.syllable_text);
    // The first character of an empty literal is its terminator, so this expects multi_syllable
    // exactly when a syllable text is expected.
    EXPECT_EQ(ctx.multi_syllable, *c.syllable_text != 0);
    EXPECT_EQ(ctx.has_initial_tail, c.initial_tail);
    EXPECT_EQ(ctx.has_dangling_initial, c.dangling);
    EXPECT_EQ(ctx.all_initials, c.all_initials);
    EXPECT_EQ(ctx.full_pinyin_plus_initial, c.plus_initial);
    EXPECT_EQ(ctx.mixed_abbreviation, c.mixed);
    EXPECT_EQ(ctx.short_full_pinyin, c.short_full);
  }
}

// What a pass of the narrow contract is handed for a lookup: the key's facts
// with its full-pinyin verdict, the composition typed, and services that read
// through the lookup's engine.
TEST(LookupBuildContext, TheContractsFactsAndServicesOfALookup) {
  struct Case {
    const char16_t* composition;
    bool full_pinyin;
  } cases[] = {{u"nihao", true}, {u"nihaoz", false}, {u"nhao", false}, {u"xian", true}};
  for (const Case& c : cases) {
    TkxLookupFixture f;
    TkxCandidateBuildContext& ctx = f.set_up(c.composition);
    SCOPED_TRACE(u8(c.composition));
    const TkxLookupFacts facts = lookup_facts(ctx);
    EXPECT_EQ(facts.key.full_pinyin, c.full_pinyin);
    EXPECT_TRUE(facts.key.lookup_key == ctx.lookup_key);
    EXPECT_EQ(facts.composition(), std::u16string(c.composition));
    // Compares addresses: the facts point at the context's own parse, so they may be used only
    // while that context lives.
    EXPECT_EQ(facts.parse, &ctx.key_syllables);
    const TkxPassServices services = pass_services(ctx);
    EXPECT_EQ(services.provider, f.e().dictionary.m_dictionary.get());
    // Asserted, not just expected, because the next check asks the reading a question and needs it
    // attached.
    ASSERT_TRUE(services.reading.attached());
    EXPECT_EQ(services.reading.is_full_pinyin_key(ctx.lookup_key), c.full_pinyin);
    EXPECT_TRUE(key_reading(ctx).attached());
  }
}

// "xian" is one syllable in the standard parse and "xi an" in the other. The parses differ, but a
// re-split needs more than one standard syllable. "zhanang" meets both conditions, and "women"
// reads the same either way, so neither flag is set.
TEST(LookupBuildContext, TheZeroInitialParseIsKeptBesideTheStandardOne) {
  TkxLookupFixture f;
  TkxCandidateBuildContext& ctx = f.set_up(u"xian");
  EXPECT_TRUE(ctx.key_syllable_text.empty());
  EXPECT_EQ(ctx.zero_initial_syllable_text, u"xi an");
  EXPECT_TRUE(ctx.zero_initial_parse_differs);
  EXPECT_FALSE(ctx.zero_initial_resplit);  // one syllable: nothing to re-split

  TkxCandidateBuildContext& resplit = f.set_up(u"zhanang");
  EXPECT_TRUE(resplit.zero_initial_parse_differs);
  EXPECT_TRUE(resplit.zero_initial_resplit);

  TkxCandidateBuildContext& same = f.set_up(u"women");
  EXPECT_FALSE(same.zero_initial_parse_differs);
  EXPECT_FALSE(same.zero_initial_resplit);
}

// Two forms of the key live side by side: "Xi'An" gives "xi'an" with the typed break and "xian"
// for the lookup. Both are lower case.
TEST(LookupBuildContext, AnApostropheKeyKeepsItsApostrophes) {
  TkxLookupFixture f;
  TkxCandidateBuildContext& ctx = f.set_up(u"Xi'An");
  EXPECT_TRUE(ctx.has_apostrophe);
  EXPECT_EQ(ctx.apostrophe_key, u"xi'an");
  EXPECT_EQ(ctx.lookup_key, u"xian");
  // A key typed without an apostrophe leaves the field empty, even right after a lookup that
  // filled it.
  EXPECT_TRUE(f.set_up(u"xian").apostrophe_key.empty());
}

// "hoa" is looked up as typed until the engine names that same key as its partial tail swap key.
// Then the last two letters change places, "hao" becomes the lookup key, and the typed form is
// kept in m_last_lookup_normalized_from.
TEST(LookupBuildContext, AShortKeyIsSwapRepairedOnlyWhenItIsThePartialTailSwapKey) {
  TkxLookupFixture f;
  TkxCandidateBuildContext& plain = f.set_up(u"hoa");
  EXPECT_EQ(plain.lookup_key, u"hoa");
  EXPECT_TRUE(f.e().last_lookup.m_last_lookup_normalized_from.empty());

  f.e().last_lookup.m_partial_tail_swap_key = u"hoa";
  TkxCandidateBuildContext& repaired = f.set_up(u"hoa");
  EXPECT_EQ(repaired.lookup_key, u"hao");
  EXPECT_EQ(f.e().last_lookup.m_last_lookup_key, u"hao");
  EXPECT_EQ(f.e().last_lookup.m_last_lookup_normalized_from, u"hoa");
  // The flag is expected although the repaired key counts one syllable, so it can't be derived
  // from syllable_count.
  EXPECT_TRUE(repaired.has_dangling_initial);
  EXPECT_EQ(repaired.syllable_count, 1);
  EXPECT_FALSE(repaired.multi_syllable);
}

// The first lookup shows that "zhnog" is repaired by default. Once the provider has a
// mixed-abbreviation word for the key as typed, that reading wins and the key stays unchanged.
TEST(LookupBuildContext, MixedAbbreviationWordsStopTheSwapRepair) {
  TkxLookupFixture f;
  f.set_up(u"zhnog");
  EXPECT_EQ(f.e().last_lookup.m_last_lookup_normalized_from, u"zhnog");

  f.provider->m_mixed[u"zhnog"] = {fake_candidate(u"中", 900)};
  TkxCandidateBuildContext& ctx = f.set_up(u"zhnog");
  EXPECT_EQ(ctx.lookup_key, u"zhnog");
  EXPECT_TRUE(f.e().last_lookup.m_last_lookup_normalized_from.empty());
  EXPECT_EQ(ctx.mixed_abbreviation_words.size(), 1u);
}

// With no provider there are no mixed-abbreviation words to hold the repair back, so "zhnog"
// becomes "zhong". The literal user words stay empty too.
TEST(LookupBuildContext, WithoutAProviderTheSwapRepairRunsDirectly) {
  TkxLookupFixture f;
  detach_dictionary_provider(f.e());
  TkxCandidateBuildContext& ctx = f.set_up(u"zhnog");
  EXPECT_EQ(ctx.lookup_key, u"zhong");
  EXPECT_TRUE(ctx.literal_user_words.empty());
}

// "ta men hao a" has four syllables and ends in "a", so it is marked. "ne" in the same place is
// reported as last syllable but not marked, and the three-syllable "nihaoma" leaves last_syllable
// empty.
TEST(LookupBuildContext, AFourSyllableKeyEndingInAParticleIsMarked) {
  struct Case {
    const char16_t* composition;
    bool particle;
    const char16_t* last;
  } cases[] = {{u"tamenhaoa", true, u"a"}, {u"tamenhaone", false, u"ne"}, {u"nihaoma", false, u""}};
  for (const Case& c : cases) {
    TkxLookupFixture f;
    TkxCandidateBuildContext& ctx = f.set_up(c.composition);
    EXPECT_EQ(ctx.particle_last_syllable, c.particle) << u8(c.composition);
    EXPECT_EQ(ctx.last_syllable, c.last) << u8(c.composition);
  }
}

// Two syllables give slot 1, four and five give 2, six give 3. "haohao" gets 2 despite its two
// syllables, unlike "nihao", and the abbreviated "nhma" stays at 1.
TEST(LookupBuildContext, TheSingleCharacterPartialSlotGrowsWithTheKey) {
  struct Case {
    const char16_t* composition;
    std::int32_t slot;
  } cases[] = {
      {u"nihao", 1}, {u"haohao", 2}, {u"wozaijiali", 2}, {u"wozaijialia", 2}, {u"wozaijialichifan", 3}, {u"nhma", 1},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f;
    EXPECT_EQ(f.set_up(c.composition).single_char_partial_slot, c.slot) << u8(c.composition);
  }
}

// head_only is for keys like "bcdfg"; short full pinyin and the long key, which gets
// delayed_segment_key, stay out of it.
TEST(LookupBuildContext, InitStageFlags) {
  TkxLookupFixture f;
  TkxCandidateBuildContext& redup = f.set_up(u"haohao");
  EXPECT_TRUE(redup.reduplicated_key);
  EXPECT_FALSE(redup.head_only);  // short full pinyin

  TkxCandidateBuildContext& initials = f.set_up(u"bcdfg");
  EXPECT_TRUE(initials.head_only);
  EXPECT_FALSE(initials.delayed_segment_key);

  TkxCandidateBuildContext& longer = f.set_up(u"wozaijialichifan");
  EXPECT_TRUE(longer.delayed_segment_key);
  EXPECT_FALSE(longer.head_only);

  // Both flags depend on this setting: the same two keys that set them above lose them once it is
  // off.
  f.e().settings.m_config.enable_segment_candidates = false;
  EXPECT_FALSE(f.set_up(u"wozaijialichifan").delayed_segment_key);
  EXPECT_FALSE(f.set_up(u"bcdfg").head_only);
}

// The engine's lookup state is cleared, while a reusable previous list moves into the context so
// that it can be extended. The second half repeats this with the reusable flag off and expects
// nothing carried over.
TEST(LookupBuildContext, TheResetCarriesThePreviousListOnlyWhenItWasReusable) {
  TkxLookupFixture f;
  f.e().last_lookup.m_last_lookup_key = u"nihao";
  f.e().candidates.m_candidates = {fake_candidate(u"你好", 900)};
  f.e().last_lookup.m_last_candidates_incrementally_reusable = true;
  f.e().visible.m_visible_candidates_cache = {fake_candidate(u"你", 800)};
  f.e().visible.m_visible_candidates_cache_valid = true;
  f.e().short_query.m_short_three_exact_pair_query = u"nihaoa";
  f.e().short_query.m_short_three_exact_pair_texts = {u"你好啊"};
  f.e().paging.m_page_index = 2;
  f.e().last_lookup.m_last_lookup_all_initial_fast = true;

  // Built by hand so that only the reset runs, without the rest of set_up. The reach has to be
  // tied to the engine before reset_lookup is called.
  TkxCandidateBuildContext ctx;
  ctx.reach = TkxPassReach(f.e());
  // Stale evidence is planted here so that the checks below can tell a cleared memo from one that
  // was never filled.
  ctx.memos.short_pair_evidence.two_syllable_pairs_collected = true;
  ctx.memos.short_pair_evidence.two_syllable_pair_texts = {u"旧"};
  reset_lookup(ctx, reset_state_for_lookup(f.e()));
  EXPECT_EQ(ctx.previous_lookup_key, u"nihao");
  ASSERT_EQ(ctx.previous_candidates.size(), 1u);
  EXPECT_EQ(ctx.previous_visible_candidates.size(), 1u);
  EXPECT_EQ(ctx.previous_short_three_exact_pair_query, u"nihaoa");
  EXPECT_EQ(ctx.previous_short_three_exact_pair_texts.size(), 1u);
  EXPECT_FALSE(ctx.memos.short_pair_evidence.two_syllable_pairs_collected);
  EXPECT_TRUE(ctx.memos.short_pair_evidence.two_syllable_pair_texts.empty());
  const TkxEngineState& e = f.e();
  EXPECT_TRUE(e.candidates.m_candidates.empty());
  EXPECT_TRUE(e.last_lookup.m_last_lookup_key.empty());
  EXPECT_TRUE(e.short_query.m_short_three_exact_pair_query.empty());
  EXPECT_EQ(e.paging.m_page_index, 0);
  EXPECT_FALSE(e.last_lookup.m_last_lookup_all_initial_fast);
  EXPECT_FALSE(e.visible.m_visible_candidates_cache_valid);
  // The flag starts each lookup as true; a pass that builds a list unfit for extension has to turn
  // it off, as mark_list_not_extendable does.
  EXPECT_TRUE(e.last_lookup.m_last_candidates_incrementally_reusable);

  f.e().last_lookup.m_last_lookup_key = u"nihao";
  f.e().candidates.m_candidates = {fake_candidate(u"你好", 900)};
  f.e().last_lookup.m_last_candidates_incrementally_reusable = false;
  TkxCandidateBuildContext next;
  next.reach = TkxPassReach(f.e());
  reset_lookup(next, reset_state_for_lookup(f.e()));
  EXPECT_TRUE(next.previous_lookup_key.empty());
  EXPECT_TRUE(next.previous_candidates.empty());
  EXPECT_TRUE(next.previous_visible_candidates.empty());
}

// In debug mode set_up has already written " tinit=", so the probe's entry follows it. Times vary
// from run to run, so the pattern asks only for digits.
TEST(LookupBuildContext, StageTimesAreWrittenInDebugModeOnly) {
  TkxLookupFixture quiet(false);
  quiet.set_up(u"nihao");
  append_stage_time(quiet.ctx, u"tprobe", quiet.ctx.start_tick);
  EXPECT_TRUE(quiet.e().last_lookup.m_last_full_path_debug_info.empty());

  TkxLookupFixture debug(true);
  debug.set_up(u"nihao");
  append_stage_time(debug.ctx, u"tprobe", debug.ctx.start_tick);
  EXPECT_TRUE(std::regex_match(u8(debug.e().last_lookup.m_last_full_path_debug_info),
                               std::regex(" tinit=[0-9]+ tprobe=[0-9]+")))
      << u8(debug.e().last_lookup.m_last_full_path_debug_info);
}

TEST(LookupBuildContext, FullPathNotesAreWrittenInDebugModeOnly) {
  TkxLookupFixture quiet(false);
  quiet.set_up(u"nihao");
  const std::u16string before = quiet.e().last_lookup.m_last_full_path_debug_info;
  append_full_path_note(quiet.ctx, u" probe=1");
  EXPECT_EQ(quiet.e().last_lookup.m_last_full_path_debug_info, before);

  TkxLookupFixture debug(true);
  debug.set_up(u"nihao");
  // Taken after set_up, which has already written a stage time, so that the final comparison
  // covers just what the notes add.
  const std::u16string start = debug.e().last_lookup.m_last_full_path_debug_info;
  append_full_path_note(debug.ctx, u" probe=1");
  // An empty note adds nothing, not even a blank.
  append_full_path_note(debug.ctx, u"");
  append_full_path_note(debug.ctx, u" next=2");
  EXPECT_EQ(debug.e().last_lookup.m_last_full_path_debug_info, start + u" probe=1 next=2");
}

TEST(LookupBuildContext, TheTopNoteIsTheTopsDebugLineBehindABlank) {
  TkxLookupFixture f(true);
  TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
  ctx.candidate_list().clear();
  EXPECT_EQ(top_list_note(ctx), u"") << "an empty list has no note";
  ctx.candidate_list() = {fake_candidate(u"你好", 500)};
  const std::u16string line = top_list_debug(ctx);
  // An empty line here would let the next check pass on a lone blank, so it ends the test.
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(top_list_note(ctx), u" " + line);
}

TEST(LookupBuildContext, SummaryAndPerfLines) {
  TkxLookupFixture f;
  TkxCandidateBuildContext& ctx = f.set_up(u"nhma");
  ctx.segment_candidates_added = true;
  // "multi" and "dangling" come from the key "n h ma", "seg" from the flag set just above. The
  // caller's own marker is placed between "redup" and "allinit".
  EXPECT_EQ(six_flag_summary(ctx, u"stabletailfast=1"),
            u"multi=1 seg=1 dangling=1 head_only=0 runtime=0 redup=0 stabletailfast=1 allinit=0");

  // A different number in each field makes two swapped fields show up in the line.
  ctx.provider_ms = 7;
  ctx.segment_ms = 3;
  ctx.path_ms = 2;
  ctx.sort_ms = 1;
  ctx.cache_hits = 4;
  ctx.cache_misses = 5;
  write_full_perf_line(ctx);
  EXPECT_TRUE(std::regex_match(u8(f.e().last_lookup.m_last_lookup_timing_info),
                               std::regex(R"(perf=\[lk=7 seg=3 path=2 rt=0 post=0 sort=1 cache=4/5 total=[0-9]+\])")))
      << u8(f.e().last_lookup.m_last_lookup_timing_info);
  // Replaces the full line. It keeps the provider time and cache counts but prints zero for
  // segments, paths and sorting, although the context still holds 3, 2 and 1.
  write_short_perf_line(ctx);
  EXPECT_TRUE(std::regex_match(u8(f.e().last_lookup.m_last_lookup_timing_info),
                               std::regex(R"(perf=\[lk=7 seg=0 path=0 rt=0 post=0 sort=0 cache=4/5 total=[0-9]+\])")));
}

// The words are stored under the lower-case key, so "NiHao" finds them. "nihaoa" only begins with
// that key and gets none.
TEST(LookupBuildContext, LiteralUserWordsAreLoadedForTheKey) {
  TkxLookupFixture f;
  f.provider->m_literal[u"nihao"] = {fake_candidate(u"尼好", 10)};
  TkxCandidateBuildContext& ctx = f.set_up(u"NiHao");
  ASSERT_EQ(ctx.literal_user_words.size(), 1u);
  EXPECT_EQ(ctx.literal_user_words[0].text, u"尼好");
  EXPECT_TRUE(f.set_up(u"nihaoa").literal_user_words.empty());
}

// The marker must carry the value 1: "shortprefixraw=0" doesn't count, nor does the similar
// "prefixpartialfast=1".
TEST(LookupBuildContext, RawPrefixMarkersOfASummary) {
  struct Case {
    const char16_t* summary;
    bool marked;
  } cases[] = {
      {u"multi=1 seg=0 dangling=0 head_only=0 runtime=0 redup=0 shortprefixraw=1 allinit=0", true},
      {u"multi=1 seg=0 short2prefixraw=1 allinit=0", true},
      {u"multi=1 seg=0 short4prefixraw=1 allinit=0", true},
      {u"multi=1 seg=0 shortprefixraw=0 allinit=0", false},
      {u"multi=1 seg=0 prefixpartialfast=1 allinit=0", false},
      {u"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(summary_marks_prefix_partial(c.summary), c.marked) << u8(c.summary);
}

// A forced top is stored with the composition and lookup key it was made for. Marking the list as
// not extendable also forgets the ranked query and its top path.
TEST(LookupBuildContext, ForcedTopAndNonExtendableLists) {
  TkxLookupFixture f;
  TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
  TkxEngineState& e = f.e();
  set_forced_visible_top(ctx, fake_candidate(u"你好", 900), true);
  EXPECT_TRUE(e.visible.m_has_forced_visible_top_candidate);
  EXPECT_TRUE(e.visible.m_forced_visible_top_from_incremental_lm_prefix);
  EXPECT_EQ(e.visible.m_forced_visible_top_candidate.text, u"你好");
  EXPECT_EQ(e.visible.m_forced_visible_top_composition_text, u"nihao");
  EXPECT_EQ(e.visible.m_forced_visible_top_lookup_key, u"nihao");

  e.last_lookup.m_last_ranked_query_key = u"nihao";
  e.last_lookup.m_last_ranked_top_path = u"你好";
  ASSERT_TRUE(e.last_lookup.m_last_candidates_incrementally_reusable);
  mark_list_not_extendable(ctx);
  EXPECT_FALSE(e.last_lookup.m_last_candidates_incrementally_reusable);
  EXPECT_TRUE(e.last_lookup.m_last_ranked_query_key.empty());
  EXPECT_TRUE(e.last_lookup.m_last_ranked_top_path.empty());
}

}  // namespace
}  // namespace kx

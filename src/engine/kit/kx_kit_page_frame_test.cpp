/*
 * Checks how a page frame gets its query key, parse and syllable count, and what the frame helpers
 * derive from them: span keys, the exact full entries, the remembered partial top, stage marks and
 * moved page entries. Engine state is written by hand into a scoring fixture, whose provider holds
 * just the entries and readings a test puts there. Tests that need the display query call
 * prepare_display_query first, since the span keys and the exact entries rest on its parse; others
 * fill the frame directly. Table cases that touch the engine build a new fixture each time, so no
 * cached list or memo passes from one case to the next.
 */
#include "engine/kit/kx_kit_page_frame.h"

#include <gtest/gtest.h>

#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

TEST(PageStageContext, TheDisplayQueryComesFromTheCompositionElseTheLastLookupKey) {
  struct Case {
    const char* note;
    std::u16string composition, last_key, key;
    std::int32_t syllables;
  };
  // Key and count can part ways: xi'an loses its apostrophe in the key but keeps two syllables,
  // while xian' ends in an empty piece, so the plain parse of xian gives one. The letters wxh give
  // way to the last key woxihuan, but not to wx, and then count as one syllable per letter.
  const Case cases[] = {
      {"the composition", u"WoXiHuan", u"other", u"woxihuan", 3},
      {"apostrophes are hard syllable boundaries", u"xi'an", u"", u"xian", 2},
      {"a trailing apostrophe falls back to the plain parse", u"xian'", u"", u"xian", 1},
      {"no composition", u"", u"nihao", u"nihao", 2},
      {"a letter string below a full-pinyin last key", u"wxh", u"woxihuan", u"woxihuan", 3},
      {"a letter string without a full-pinyin last key", u"wxh", u"wx", u"wxh", 3},
  };
  for (const Case& c : cases) {
    testing::TkxScoringFixture f;
    f.e().composition.m_composition_text = c.composition;
    f.e().last_lookup.m_last_lookup_key = c.last_key;
    TkxPageFrame frame;
    prepare_display_query(TkxPassReach(f.e()).ranking_services(), frame);
    EXPECT_EQ(frame.query_key, c.key) << c.note;
    EXPECT_EQ(frame.syllable_count, c.syllables) << c.note;
    EXPECT_EQ(frame.query_parse.size(), static_cast<std::size_t>(c.syllables)) << c.note;
    // Without a last lookup key the field repeats the query key, so a reader of it finds an empty
    // string only when the query itself is empty.
    EXPECT_EQ(frame.last_query_key, c.last_key.empty() ? c.key : c.last_key) << c.note;
  }
}

TEST(PageStageContext, TheSyllableCountIsTheDisplayParses) {
  // The stages read span keys from the parse, so the count is the parse's
  // whatever the lookup counted: xi'an typed with its apostrophe is two
  // syllables although the lookup read its key xian as one, and xiangu,
  // which the lookup read as xi'an'gu, is the two syllables of its parse.
  struct Case {
    const char* note;
    std::u16string composition, last_key;
    std::int32_t looked_up, syllables;
  };
  // The looked-up count differs from the expected one in every row (1, 3, 3 and 0 against 2), so a
  // frame that copied the lookup's count would fail them all.
  const Case cases[] = {
      {"xi'an after a one-syllable lookup", u"xi'an", u"xian", 1, 2},
      {"the lookup counted more", u"xiangu", u"xiangu", 3, 2},
      {"another key", u"xiangu", u"xian", 3, 2},
      {"no count", u"xiangu", u"xiangu", 0, 2},
  };
  for (const Case& c : cases) {
    testing::TkxScoringFixture f;
    f.e().composition.m_composition_text = c.composition;
    f.e().last_lookup.m_last_lookup_key = c.last_key;
    f.e().last_lookup.m_last_lookup_syllable_count = c.looked_up;
    TkxPageFrame frame;
    prepare_display_query(TkxPassReach(f.e()).ranking_services(), frame);
    EXPECT_EQ(frame.syllable_count, c.syllables) << c.note;
    EXPECT_EQ(frame.query_parse.size(), static_cast<std::size_t>(c.syllables)) << c.note;
    // The last syllable has index count - 1. If the count ran past the parse, this span would
    // leave it and the key would come back empty.
    EXPECT_EQ(query_span_key(frame, c.syllables - 1, 1).empty(), false) << c.note << ": the last span has a key";
  }
}

TEST(PageStageContext, TrailingLettersAndMovedEntries) {
  struct Case {
    std::u16string text, head, letters;
    bool split;
  };
  // The text is trimmed and the space before the letters is dropped from the head, while the
  // letters keep their case: 你好 Ma gives 你好 and Ma. Letters alone have no head, and letters in
  // front of the characters are not trailing, so neither splits.
  const Case cases[] = {
      {u"你好ma", u"你好", u"ma", true}, {u"你好 Ma ", u"你好", u"Ma", true}, {u"nihao", u"", u"", false},
      {u"你好", u"", u"", false},        {u"ma你好", u"", u"", false},
  };
  for (const Case& c : cases) {
    std::u16string head, letters;
    EXPECT_EQ(split_trailing_letters(c.text, head, letters), c.split);
    EXPECT_EQ(head, c.head);
    EXPECT_EQ(letters, c.letters);
  }
  TkxPageFrame frame;
  frame.page = {rule_candidate(u"甲", 1), rule_candidate(u"乙", 1), rule_candidate(u"丙", 1)};
  // The sources differ from the positions 0 to 2, so an index left behind by its entry shows.
  // Moving 2 to 0 turns 4, 5, 6 into 6, 4, 5, and moving 0 to 2 undoes it.
  frame.page_sources = {4, 5, 6};
  move_page_entry(frame, 2, 0);
  EXPECT_EQ(candidate_texts(frame.page), (std::vector<std::u16string>{u"丙", u"甲", u"乙"}));
  EXPECT_EQ(frame.page_sources, (TkxIntArray{6, 4, 5}));
  move_page_entry(frame, 0, 2);
  EXPECT_EQ(frame.page_sources, (TkxIntArray{4, 5, 6}));
}

TEST(PageStageContext, SpanKeysJoinTheSyllablesOfTheParse) {
  testing::TkxScoringFixture f;
  f.e().composition.m_composition_text = u"woxihuanni";
  TkxPageFrame frame;
  prepare_display_query(TkxPassReach(f.e()).ranking_services(), frame);
  // The spans below assume the parse wo, xi, huan, ni, so the test stops here if the count is not
  // four.
  ASSERT_EQ(frame.syllable_count, 4);
  EXPECT_EQ(query_span_key(frame, 0, 4), u"woxihuanni");
  EXPECT_EQ(query_span_key(frame, 1, 2), u"xihuan");
  EXPECT_EQ(query_span_key(frame, 1, 2), u"xihuan");  // from the memo
  EXPECT_EQ(query_span_key(frame, 3, 1), u"ni");
  // Four ways out of a parse of four syllables: an end past the last one (3 + 2 = 5), a negative
  // start, an empty span, and a start just behind the last syllable. All give an empty key instead
  // of a shortened span.
  for (const auto& [start, count] : {std::pair{3, 2}, std::pair{-1, 2}, std::pair{0, 0}, std::pair{4, 1}})
    EXPECT_EQ(query_span_key(frame, start, count), u"") << start << "," << count;
}

TEST(PageStageContext, StageMarksAreWrittenInDebugModeForStagesOfAMillisecondOrMore) {
  TkxManualClock clock(5000);
  // The clock is a local of this test, so it has to be taken out again before the test returns.
  // The checks in between are EXPECTs, which let a failing case still reach that reset.
  set_current_clock(&clock);
  struct Case {
    const char* note;
    bool debug;
    std::uint64_t elapsed;
    std::u16string before, after;
  };
  const Case cases[] = {
      {"debug off", false, 7, u"x=1", u"x=1"},
      {"no time passed", true, 0, u"x=1", u"x=1"},
      {"after other notes", true, 7, u"x=1", u"x=1 gc_longpool=7"},
      {"the first note", true, 2, u"", u"gc_longpool=2"},
  };
  for (const Case& c : cases) {
    testing::TkxScoringFixture f;
    f.e().settings.m_config.debug_mode = c.debug;
    f.e().last_lookup.m_last_lookup_debug_extra = c.before;
    TkxPageFrame frame;
    // The clock runs on from case to case, so the stamp is read anew each time: the third case
    // starts at 5007 and ends at 5014, which gives the 7 in its note.
    frame.stage_stamp = clock.now_ms();
    clock.advance(c.elapsed);
    mark_display_stage(TkxPassReach(f.e()).ranking_services(), frame, u"longpool");
    EXPECT_EQ(f.e().last_lookup.m_last_lookup_debug_extra, c.after) << c.note;
    // The stamp restarts even when nothing is written, with debug off or no time passed; otherwise
    // the next stage would be charged with this one's time.
    EXPECT_EQ(frame.stage_stamp, clock.now_ms()) << c.note;
  }
  set_current_clock(nullptr);
}

TEST(PageStageContext, TheForcedTopIsCurrentOnlyForItsCompositionAndKeyOnTheFirstPage) {
  struct Case {
    const char* note;
    void (*setup)(TkxEngineState&);
    bool current;
  };
  const Case cases[] = {
      {"as set", [](TkxEngineState&) {}, true},
      {"keys compare without case", [](TkxEngineState& e) { e.visible.m_forced_visible_top_lookup_key = u"NIHAO"; },
       true},
      {"not set", [](TkxEngineState& e) { e.visible.m_has_forced_visible_top_candidate = false; }, false},
      {"a later page", [](TkxEngineState& e) { e.paging.m_page_index = 1; }, false},
      {"a blank top", [](TkxEngineState& e) { e.visible.m_forced_visible_top_candidate.text = u" "; }, false},
      {"another composition", [](TkxEngineState& e) { e.composition.m_composition_text = u"nihaoa"; }, false},
      {"another lookup key", [](TkxEngineState& e) { e.last_lookup.m_last_lookup_key = u"nihaoa"; }, false},
  };
  for (const Case& c : cases) {
    testing::TkxScoringFixture f;
    TkxEngineState& e = f.e();
    e.composition.m_composition_text = u"nihao";
    e.last_lookup.m_last_lookup_key = u"nihao";
    e.visible.m_has_forced_visible_top_candidate = true;
    e.visible.m_forced_visible_top_candidate.text = u"你好";
    e.visible.m_forced_visible_top_composition_text = u"nihao";
    e.visible.m_forced_visible_top_lookup_key = u"nihao";
    // The state above meets all the conditions, and the setup runs last so that it overrides a
    // single one of them. A false result is then down to that condition alone.
    c.setup(e);
    EXPECT_EQ(is_forced_visible_top_current(TkxPassReach(e).ranking_services()), c.current) << c.note;
  }
}

TEST(PageStageContext, ExactFullEntriesAreBackedFullLengthChineseTextsEachOnce) {
  testing::TkxScoringFixture f;
  const std::u16string key = u"woxihuanni";
  f.e().composition.m_composition_text = key;
  // The key has four syllables. The first text is kept trimmed; 我喜欢 fails once for its comment and
  // once for having three characters, and wxhn has four characters but no Chinese ones. The
  // closing 我喜欢你 repeats the first text.
  f.provider->m_exact[key] = {rule_candidate(u" 我喜欢你 ", 900), rule_candidate(u"我喜欢", 800, u"ni"),
                              rule_candidate(u"我喜欢", 700),     rule_candidate(u"wxhn", 600),
                              rule_candidate(u"握喜欢你", 500),   user_candidate(u"卧喜欢你", 100),
                              user_candidate(u"窝喜欢你", 100),   rule_candidate(u"我喜欢你", 400)};
  // The short text and the letters are base entries too, so they fall out for their form and not
  // for want of an entry. 窝喜欢你 is also in the base, which does not help a user candidate: it needs
  // a user entry.
  for (const char16_t* t : {u"我喜欢你", u"我喜欢", u"wxhn", u"窝喜欢你"})
    f.provider->m_base_entries.insert(join_key({key, t}));
  f.provider->m_user_entries.insert(join_key({key, u"卧喜欢你"}));
  TkxPageFrame frame;
  prepare_display_query(TkxPassReach(f.e()).ranking_services(), frame);
  collect_exact_full_candidates(TkxPassReach(f.e()).ranking_services(), frame);
  // 握喜欢你 is no base entry; 窝喜欢你 is a user candidate without a user entry.
  EXPECT_EQ(candidate_texts(frame.exact_full_candidates), (std::vector<std::u16string>{u"我喜欢你", u"卧喜欢你"}));
  // Of the two entries for 我喜欢你 the earlier one stays, with 900 and not 400.
  EXPECT_EQ(frame.exact_full_candidates[0].score, 900);
  // The exact list is asked once per lookup.
  collect_exact_full_candidates(TkxPassReach(f.e()).ranking_services(), frame);
  EXPECT_EQ(f.provider->m_exact_queries.size(), 1u);

  // A one-syllable key collects nothing.
  testing::TkxScoringFixture one;
  // The entry would pass the other conditions, being in the base with one character for one
  // syllable. It is the single syllable that keeps the list empty.
  one.e().composition.m_composition_text = u"ni";
  one.provider->m_exact[u"ni"] = {rule_candidate(u"你", 900)};
  one.provider->m_base_entries.insert(join_key({u"ni", u"你"}));
  TkxPageFrame single;
  prepare_display_query(TkxPassReach(one.e()).ranking_services(), single);
  collect_exact_full_candidates(TkxPassReach(one.e()).ranking_services(), single);
  EXPECT_TRUE(single.exact_full_candidates.empty());
}

TEST(PageStageContext, WithApostrophesTheTypedTextIsTheKeyAndEachCharacterMustReadItsPiece) {
  testing::TkxScoringFixture f;
  const std::u16string typed = u"ni'hao'ma";
  f.e().composition.m_composition_text = typed;
  f.e().composition.m_composition_display_text = typed;
  f.provider->m_exact[typed] = {rule_candidate(u"你好吗", 900), rule_candidate(u"你好嘛", 800)};
  for (const char16_t* t : {u"你好吗", u"你好嘛"}) f.provider->m_base_entries.insert(join_key({typed, t}));
  // 嘛 gets no reading for ma, so 你好嘛 drops out of the exact entries although it is a base entry
  // with three characters for three syllables.
  for (const auto& [piece, c] : {std::pair{u"ni", u"你"}, std::pair{u"hao", u"好"}, std::pair{u"ma", u"吗"}})
    f.provider->m_char_readings.insert(join_key({piece, c}));
  TkxPageFrame frame;
  prepare_display_query(TkxPassReach(f.e()).ranking_services(), frame);
  ASSERT_EQ(frame.syllable_count, 3);
  collect_exact_full_candidates(TkxPassReach(f.e()).ranking_services(), frame);
  EXPECT_EQ(candidate_texts(frame.exact_full_candidates), (std::vector<std::u16string>{u"你好吗"}));
  // The provider is asked with the apostrophes left in, not with the joined nihaoma, so its
  // entries must be stored under the typed form.
  EXPECT_EQ(f.provider->m_exact_queries, (std::vector<std::u16string>{typed}));
  EXPECT_TRUE(text_matches_apostrophe_syllables(TkxPassReach(f.e()).ranking_services(), u"你好吗"));
  EXPECT_FALSE(text_matches_apostrophe_syllables(TkxPassReach(f.e()).ranking_services(), u"你好"));
  EXPECT_FALSE(text_matches_apostrophe_syllables(TkxPassReach(f.e()).ranking_services(), u"你好嘛"));
}

TEST(PageStageContext, ApostrophePiecesAreParsedOneByOne) {
  testing::TkxScoringFixture f;
  f.e().settings.m_config.debug_mode = false;
  // Start indices count over the joined key without apostrophes: an starts at 2, right behind xi,
  // not at 3 as in the typed text.
  const TkxPinyinParseResult xian = parse_apostrophe_segmented_query(TkxPassReach(f.e()).ranking_services(), u"xi'an");
  ASSERT_EQ(xian.size(), 2u);
  EXPECT_EQ(xian[0].text, u"xi");
  EXPECT_EQ(xian[0].start_index, 0);
  EXPECT_EQ(xian[1].text, u"an");
  EXPECT_EQ(xian[1].start_index, 2);
  EXPECT_EQ(xian[1].length, 2);
  const TkxPinyinParseResult three =
      parse_apostrophe_segmented_query(TkxPassReach(f.e()).ranking_services(), u"Xi'anShi'fan");
  ASSERT_EQ(three.size(), 4u);
  EXPECT_EQ(three[2].text, u"shi");
  EXPECT_EQ(three[2].start_index, 4);
  EXPECT_EQ(three[3].start_index, 7);
  // One empty piece, at the end, the start or in the middle, voids the whole parse, and
  // prepare_display_query then falls back to the standard parse.
  for (const char16_t* empty : {u"xian'", u"'xian", u"xi''an"})
    EXPECT_TRUE(parse_apostrophe_segmented_query(TkxPassReach(f.e()).ranking_services(), empty).empty()) << u8(empty);
  EXPECT_EQ(parse_apostrophe_segmented_query(TkxPassReach(f.e()).ranking_services(), u"xian").size(), 1u);
}

TEST(PageStageContext, DoublePinyinTakesTheDecodedSyllables) {
  testing::TkxScoringFixture f;
  f.e().settings.m_config.debug_mode = false;
  f.e().settings.m_config.pinyin_input_scheme = pis_xiaohe_shuangpin;
  // Two typed keys make one syllable here: mk is ming and kk is kuai. With positions from 1, kuai
  // starts at 1 + 4 = 5.
  f.e().composition.m_composition_display_text = u"mkkk";
  f.e().composition.m_composition_text = u"mingkuai";
  TkxPageFrame frame;
  prepare_display_query(TkxPassReach(f.e()).ranking_services(), frame);
  EXPECT_EQ(frame.query_key, u"mingkuai");
  ASSERT_EQ(frame.syllable_count, 2);
  EXPECT_EQ(frame.query_parse[0].text, u"ming");
  EXPECT_EQ(frame.query_parse[1].text, u"kuai");
  // Positions over the decoded pinyin count from 1.
  EXPECT_EQ(frame.query_parse[0].start_index, 1);
  EXPECT_EQ(frame.query_parse[0].length, 4);
  EXPECT_EQ(frame.query_parse[1].start_index, 5);
  // Nothing decodes: the last lookup key stands in; without one the query is empty.
  f.e().composition.m_composition_display_text = u"";
  f.e().last_lookup.m_last_lookup_key = u"nihao";
  // The same frame is prepared again, so the call must replace the key, parse and count left by
  // the previous one, down to an empty query at the end.
  prepare_display_query(TkxPassReach(f.e()).ranking_services(), frame);
  EXPECT_EQ(frame.query_key, u"nihao");
  EXPECT_EQ(frame.syllable_count, 2);
  f.e().last_lookup.m_last_lookup_key = u"";
  prepare_display_query(TkxPassReach(f.e()).ranking_services(), frame);
  EXPECT_EQ(frame.query_key, u"");
  EXPECT_EQ(frame.syllable_count, 0);
}

TEST(PageStageContext, TheSpanMemoOutlivesAReparseOfTheSameLength) {
  testing::TkxScoringFixture f;
  f.e().settings.m_config.debug_mode = false;
  f.e().composition.m_composition_text = u"xian";
  TkxPageFrame frame;
  // The parse is set by hand and syllable_count stays 0, so the span limits and the memo size have
  // to come from the parse.
  frame.query_parse = {{u"Xi", 0, 2}, {u"an", 2, 2}};
  EXPECT_EQ(query_span_key(frame, 0, 1), u"xi");
  // A later parse of as many syllables keeps the keys already made.
  frame.query_parse = {{u"xia", 0, 3}, {u"n", 3, 1}};
  EXPECT_EQ(query_span_key(frame, 0, 1), u"xi");
  // This span was not in the memo, but the key of syllable 0 was already made: xi from the first
  // parse joins n from the second. Code that swaps in a parse of equal length therefore cannot
  // expect fresh keys.
  EXPECT_EQ(query_span_key(frame, 0, 2), u"xin");
  EXPECT_EQ(query_span_key(frame, 1, 1), u"n");
  // Two syllables make 2 * 2 slots. Span (0, 2) lies in slot 0 * 2 + 2 - 1 = 1 and span (1, 1) in
  // slot 2.
  EXPECT_EQ(frame.span_key_memo.size(), 4u);
  EXPECT_EQ(query_span_key(frame, 1, 2), u"");
}

TEST(PageStageContext, AnApostropheQueryRemembersAPartialTopOfTwoCharacters) {
  struct Case {
    const char* note;
    std::u16string composition;
    TkxCandidate top;
    bool remembered;
  };
  // The comment of a candidate holds the part of the key it leaves open, so 西安 with shi is a
  // partial and 西安市 without a comment is complete. 西 is a partial too, but one character is too
  // short to remember.
  const Case cases[] = {
      {"a partial of two characters", u"xi'an'shi", rule_candidate(u"西安", 1, u"shi"), true},
      {"one character", u"xi'an'shi", rule_candidate(u"西", 1, u"anshi"), false},
      {"a complete top", u"xi'an'shi", rule_candidate(u"西安市", 1), false},
      {"no apostrophe", u"xianshi", rule_candidate(u"西安", 1, u"shi"), false},
  };
  for (const Case& c : cases) {
    testing::TkxScoringFixture f;
    f.e().settings.m_config.debug_mode = false;
    f.e().composition.m_composition_text = c.composition;
    f.e().candidates.m_candidates = {c.top};
    TkxPageFrame frame;
    // No display query is prepared beforehand: the helper works from the composition and the first
    // candidate, and so can run before any stage reorders the list.
    remember_apostrophe_partial_top(TkxPassReach(f.e()).ranking_services(), frame);
    EXPECT_EQ(frame.has_apostrophe_partial_top, c.remembered) << c.note;
    EXPECT_EQ(frame.apostrophe_partial_top.text, c.remembered ? c.top.text : u"") << c.note;
  }
}

TEST(PageStageContext, TypedApostrophePiecesKeepSeveralSyllablesAsOnePiece) {
  struct ApostrophePieceCase {
    std::u16string display;
    std::vector<std::u16string> pieces;
  };
  // Empty pieces are skipped here, whereas parse_apostrophe_segmented_query gives up on them. A
  // lone apostrophe has nothing but empty pieces and yields an empty list.
  const ApostrophePieceCase cases[] = {
      {u"ni'haoshijie", {u"ni", u"haoshijie"}},
      {u" Ni'' HaoShijie ", {u"ni", u"haoshijie"}},  // trimmed, folded, the empty piece left out
      {u"nihao", {u"nihao"}},
      {u"'", {}},
  };
  for (const ApostrophePieceCase& c : cases) {
    std::vector<std::u16string> texts;
    for (const TkxPinyinSyllable& piece : typed_apostrophe_pieces(c.display)) texts.push_back(piece.text);
    EXPECT_EQ(texts, c.pieces) << std::string(c.display.begin(), c.display.end());
  }
}

}  // namespace
}  // namespace kx

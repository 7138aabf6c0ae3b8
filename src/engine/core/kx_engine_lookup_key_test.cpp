#include <gtest/gtest.h>

#include "engine/core/kx_engine_state.h"
#include "common/kx_config.h"
#include "engine/core/kx_engine_key_reading.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

using testing::TkxRecordingProvider;

struct LookupKeyFixture : testing::TkxPinnedEngine<TkxRecordingProvider> {
  LookupKeyFixture() : TkxPinnedEngine(candidate_pipeline()) {}
};

std::vector<std::u16string> parse_texts(const TkxPinyinParseResult& parse) {
  std::vector<std::u16string> out;
  for (const TkxPinyinSyllable& s : parse) out.push_back(s.text);
  return out;
}

TEST(EngineLookupKey, NormalisedKeys) {
  struct Case {
    std::u16string text, key;
  } cases[] = {
      {u"", u""},
      {u"Xi'An", u"xian"},
      {u"nihao", u"nihao"},
      {u"lue", u"lve"},                     // the dictionary's umlaut spelling
      {u"Ni Hao", u"ni hao"},               // blanks stay
      {std::u16string(u"A\0b", 3), u"ab"},  // NUL separators of stored keys go too
      {u"中文1", u"中文1"},
      {u"ZHONG'guo2", u"zhongguo2"},
      // Around the umlaut spellings: keys of plain lower-case letters are
      // taken as they stand, the rest are rewritten.
      {u"nue", u"nve"},
      {u"Nue", u"nve"},
      {u"nuE", u"nve"},
      {u"lvse", u"lvse"},
      {u"nuan", u"nuan"},
      {u"lu", u"lu"},
      {u"nu", u"nu"},
      {u"ju", u"ju"},
      {u"jv", u"ju"},
      {u"qv", u"qu"},
      {u"xve", u"xue"},
      {u"XVE", u"xue"},
      {u"juan", u"juan"},
      {u"xuexiao", u"xuexiao"},
      {u"lvelue", u"lvelve"},
      {u"v", u"v"},
      {u"u", u"u"},
      {u"'", u""},
      {u"zhongguo'", u"zhongguo"},
      {u"yvnue'", u"yvnve"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_lookup_key(c.text), c.key) << u8(c.text);
}

// The key of a range of a parse: each syllable normalised, the range cut at
// the end of the parse, nothing for an empty or reversed range.
TEST(EngineLookupKey, JoinedSyllableRanges) {
  const TkxPinyinParseResult parse = {{u"Xi", 0, 2}, {u"an", 2, 2}, {u"ren", 4, 3}};
  struct Case {
    std::size_t from, to;
    std::u16string key;
  } cases[] = {{0, 3, u"xianren"}, {1, 2, u"an"}, {1, 9, u"anren"}, {0, 0, u""},
               {2, 1, u""},        {3, 4, u""},   {0, 1, u"xi"}};
  for (const Case& c : cases) EXPECT_EQ(joined_syllable_range(parse, c.from, c.to), c.key) << c.from << ".." << c.to;
  EXPECT_EQ(joined_syllable_range({}, 0, 2), u"");
}

TEST(EngineLookupKey, FullPinyinKeys) {
  LookupKeyFixture fx;
  struct Case {
    std::u16string key;
    bool full;
  } cases[] = {
      {u"zhongguo", true}, {u" ZhongGuo ", true}, {u"zhgg", false}, {u"xi'an", false}, {u"i", false},
      {u"e", true},        {u"nihao", true},      {u"nihk", false}, {u"", false},      {u"  ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_full_pinyin_key(fx.e(), c.key), c.full) << u8(c.key);
    EXPECT_EQ(is_full_pinyin_key(fx.e(), c.key), c.full) << "cached " << u8(c.key);
  }
  // Each asked again after another key (the verdict of the last key is kept
  // beside the cache).
  for (auto c = std::rbegin(cases); c != std::rend(cases); ++c)
    EXPECT_EQ(is_full_pinyin_key(fx.e(), c->key), c->full) << "again " << u8(c->key);
  EXPECT_TRUE(fx.e().lookup_key.m_full_pinyin_key_cache.at(u"zhongguo"));
  EXPECT_FALSE(fx.e().lookup_key.m_full_pinyin_key_cache.count(u""));
}

TEST(EngineLookupKey, ApostrophesThatOnlyConfirmTheStandardSplit) {
  LookupKeyFixture fx;
  struct Case {
    std::u16string key;
    bool confirms;
  } cases[] = {
      {u"bing'qie'zai", true},  // every apostrophe on a boundary the letters give
      {u"bing'qiezai", true},   // some boundaries typed, others left to the split
      {u"ni'hao'", true},       // a trailing apostrophe closes the last syllable
      {u"Ni'Hao", true},        // case does not matter
      {u"xi'an", false},        // the letters alone read xian: the apostrophe splits it
      {u"bin'gqie", false},     // inside the standard syllable bing
      {u"nihao", false},        // no apostrophe at all
      {u"'", false},
  };
  for (const Case& c : cases) EXPECT_EQ(apostrophes_confirm_standard_split(fx.e(), c.key), c.confirms) << u8(c.key);
}

TEST(EngineLookupKey, ATrailingPartialSyllableStaysTogether) {
  LookupKeyFixture fx;
  fx.e().composition.m_composition_text = u"xio";
  TkxPinyinParseResult parse = split_query_syllables(fx.e(), u"xio", false);
  ASSERT_EQ(parse.size(), 1u);
  EXPECT_EQ(parse[0], (TkxPinyinSyllable{u"xio", 0, 3}));

  // With an apostrophe nothing is merged.
  EXPECT_EQ(parse_texts(split_query_syllables(fx.e(), u"xi'o", false)), (std::vector<std::u16string>{u"xi", u"o"}));
  // A last piece that is a syllable prefix on its own keeps the boundaries.
  EXPECT_EQ(parse_texts(split_query_syllables(fx.e(), u"nihao", false)), (std::vector<std::u16string>{u"ni", u"hao"}));
  EXPECT_EQ(count_key_syllables(fx.e(), u"zhongguo", false), 2);
  EXPECT_EQ(count_key_syllables(fx.e(), u"", false), 0);
}

TEST(EngineLookupKey, ZeroInitialPreferenceHasItsOwnCacheEntries) {
  LookupKeyFixture fx;
  fx.e().composition.m_composition_text = u"xianzai";
  EXPECT_EQ(parse_texts(split_query_syllables(fx.e(), u"xianzai", false)),
            (std::vector<std::u16string>{u"xian", u"zai"}));
  EXPECT_EQ(parse_texts(split_query_syllables(fx.e(), u"xianzai", true)),
            (std::vector<std::u16string>{u"xi", u"an", u"zai"}));
  EXPECT_TRUE(fx.e().lookup_key.m_effective_pinyin_parse_cache.count(u"sc\x01xianzai"));
  EXPECT_TRUE(fx.e().lookup_key.m_effective_pinyin_parse_cache.count(u"rc\x01xianzai"));
  split_query_syllables(fx.e(), u"Zhongguo", false);  // not the composition's key
  EXPECT_TRUE(fx.e().lookup_key.m_effective_pinyin_parse_cache.count(u"sp\x01zhongguo"));
  // A caller cannot change a cached parse through its copy.
  TkxPinyinParseResult copy = split_query_syllables(fx.e(), u"xianzai", true);
  copy[0].text = u"changed";
  EXPECT_EQ(split_query_syllables(fx.e(), u"xianzai", true)[0].text, u"xi");
}

TEST(EngineLookupKey, TheTailMergeRejoinsASplitLastSyllable) {
  LookupKeyFixture fx;
  // The zero-initial reading cuts ha'o and xi'an, but a whole trailing
  // syllable is kept together again.
  EXPECT_EQ(parse_texts(split_query_syllables(fx.e(), u"nihao", true)), (std::vector<std::u16string>{u"ni", u"hao"}));
  EXPECT_EQ(parse_texts(split_query_syllables(fx.e(), u"xian", true)), (std::vector<std::u16string>{u"xian"}));
  EXPECT_EQ(count_key_syllables(fx.e(), u"jiao", true), 1);
}

// tian fang an shi can be read tian fan gan shi; the dictionary decides.
const std::u16string kx_ng_key = u"tianfanganshi";
const std::vector<std::u16string> kx_parser_reading = {u"tian", u"fang", u"an", u"shi"};
const std::vector<std::u16string> kx_moved_reading = {u"tian", u"fan", u"gan", u"shi"};

// An engine whose dictionary knows 反 (600) and 干事 (500), enough to move
// the boundary of kx_ng_key.
struct NgBoundaryFixture : LookupKeyFixture {
  NgBoundaryFixture() {
    provider->m_exact[u"fan"] = {fake_candidate(u"反", 600)};
    provider->m_exact[u"ganshi"] = {fake_candidate(u"干事", 500)};
  }
};

struct Resplit {
  std::int32_t fan = 600, gan_shi = 500, fang = 100, an_shi = 50;
  bool composition = true;
  std::u16string key = kx_ng_key;
};

std::vector<std::u16string> resplit(const Resplit& r) {
  LookupKeyFixture fx;
  fx.provider->m_exact[u"fan"] = {fake_candidate(u"反", r.fan)};
  fx.provider->m_exact[u"ganshi"] = {fake_candidate(u"干事", r.gan_shi)};
  fx.provider->m_exact[u"fang"] = {fake_candidate(u"方", r.fang)};
  fx.provider->m_exact[u"anshi"] = {fake_candidate(u"按时", r.an_shi)};
  fx.e().composition.m_composition_text = r.composition ? r.key : u"other";
  return parse_texts(split_query_syllables(fx.e(), r.key, false));
}

TEST(EngineLookupKey, NgBoundaryMovesOnlyWhenTheDictionaryClearlyPrefersIt) {
  const std::vector<std::u16string>& parser_reading = kx_parser_reading;
  const std::vector<std::u16string>& moved = kx_moved_reading;
  EXPECT_EQ(resplit({}), moved);
  EXPECT_EQ(resplit({.fan = 499}), parser_reading);
  EXPECT_EQ(resplit({.gan_shi = 419}), parser_reading);
  EXPECT_EQ(resplit({.fan = 500, .gan_shi = 420, .fang = 280, .an_shi = 320}), moved);  // 920 >= 600 + 320
  EXPECT_EQ(resplit({.fan = 500, .gan_shi = 420, .fang = 281, .an_shi = 320}), parser_reading);
  EXPECT_EQ(resplit({.composition = false}), parser_reading);
  EXPECT_EQ(resplit({.key = u"fanganshi"}), (std::vector<std::u16string>{u"fang", u"an", u"shi"}));  // three syllables
}

TEST(EngineLookupKey, NgBoundaryFollowsTheCompositionOfEachCall) {
  // The same engine asked for one key under three compositions: the test of
  // whether the key is the composition is answered anew each time.
  NgBoundaryFixture fx;
  fx.e().composition.m_composition_text = u"other";
  EXPECT_EQ(parse_texts(split_query_syllables(fx.e(), kx_ng_key, false)), kx_parser_reading);
  fx.e().composition.m_composition_text = u"TianFangAnShi";  // the same key once normalised
  EXPECT_EQ(parse_texts(split_query_syllables(fx.e(), kx_ng_key, false)), kx_moved_reading);
  fx.e().composition.m_composition_text = u"tianfanganshiba";
  EXPECT_EQ(parse_texts(split_query_syllables(fx.e(), kx_ng_key, false)), kx_parser_reading);
}

TEST(EngineLookupKey, AServedParseIsWhatAFreshReadingGives) {
  // The parse a key was served is served again only while a fresh reading
  // would give the same: the dictionary's change and a new lookup read the
  // key anew, and so does a composition of another key.
  NgBoundaryFixture fx;
  const std::vector<std::u16string>& parser_reading = kx_parser_reading;
  const std::vector<std::u16string>& moved = kx_moved_reading;
  const std::u16string& key = kx_ng_key;
  fx.e().composition.m_composition_text = key;
  EXPECT_EQ(parse_texts(split_query_syllables(fx.e(), key, false)), moved);
  EXPECT_EQ(parse_texts(split_query_syllables(fx.e(), u"TianFangAnShi", false)), moved);
  const struct {
    const char* event;
    void (*apply)(TkxLookupKeyCaches&);
  } events[] = {
      {"dictionary change", [](TkxLookupKeyCaches& c) { c.on_dictionary_change(); }},
      {"new lookup", [](TkxLookupKeyCaches& c) { c.on_new_lookup(); }},
  };
  for (const auto& event : events) {
    SCOPED_TRACE(event.event);
    fx.provider->m_exact[u"fan"] = {fake_candidate(u"反", 600)};
    event.apply(fx.e().lookup_key);
    EXPECT_EQ(parse_texts(split_query_syllables(fx.e(), key, false)), moved);
    fx.provider->m_exact[u"fan"] = {fake_candidate(u"反", 100)};
    event.apply(fx.e().lookup_key);
    EXPECT_EQ(parse_texts(split_query_syllables(fx.e(), key, false)), parser_reading);
    EXPECT_EQ(count_key_syllables(fx.e(), key, false), 4);
  }
  fx.provider->m_exact[u"fan"] = {fake_candidate(u"反", 600)};
  fx.e().lookup_key.on_new_lookup();
  fx.e().composition.m_composition_text = u"other";
  EXPECT_EQ(parse_texts(split_query_syllables(fx.e(), key, false)), parser_reading);
  fx.e().composition.m_composition_text = key;
  EXPECT_EQ(parse_texts(split_query_syllables(fx.e(), key, false)), moved);
}

TEST(EngineLookupKey, AParseServedBeforeTheCacheFilledIsReadAnew) {
  // The cache empties itself when full; a key served before must then be
  // read afresh, not answered from what went with it.
  LookupKeyFixture fx;
  fx.e().composition.m_composition_text = u"xianzai";
  const TkxPinyinParseResult first = split_query_syllables(fx.e(), u"xianzai", false);
  for (int i = 0; i < 9000; ++i) {
    std::u16string other = u"ni";
    for (int n = i; n > 0; n /= 5) other += std::u16string(1, u"aeiou"[n % 5]) + u"n";
    count_key_syllables(fx.e(), other, false);
  }
  EXPECT_EQ(parse_texts(split_query_syllables(fx.e(), u"xianzai", false)), parse_texts(first));
  EXPECT_LE(fx.e().lookup_key.m_effective_pinyin_parse_cache.size(), std::size_t{8192});
}

TEST(EngineLookupKey, NgBoundaryNeedsAProvider) {
  LookupKeyFixture fx;
  fx.provider->m_exact[u"fan"] = {fake_candidate(u"反", 900)};
  fx.e().composition.m_composition_text = kx_ng_key;
  fx.engine->detach_dictionary_provider().reset();
  EXPECT_EQ(parse_texts(split_query_syllables(fx.e(), kx_ng_key, false)), kx_parser_reading);
}

TEST(EngineLookupKey, NgBoundaryCountsOnlyWholeEntriesOfTheRightLength) {
  Resplit r;
  LookupKeyFixture fx;
  // A partial entry and a two-character entry do not count for the one-character side.
  fx.provider->m_exact[u"fan"] = {fake_candidate(u"反", 900, u"x"), fake_candidate(u"反对", 900)};
  fx.provider->m_exact[u"ganshi"] = {fake_candidate(u"干事", 900)};
  fx.e().composition.m_composition_text = r.key;
  EXPECT_EQ(parse_texts(split_query_syllables(fx.e(), r.key, false)), kx_parser_reading);
}

TEST(EngineLookupKey, SwappedLetterRepair) {
  LookupKeyFixture fx;
  // The repair through the engine and through its reading of keys agree; a
  // reading without an engine knows no full pinyin, so it repairs gn pairs only.
  struct Case {
    std::u16string key;
    bool allow_short;
    std::u16string repaired;
    std::u16string without_engine;
  } cases[] = {
      {u"zhnog", false, u"zhong", u""},
      {u"zohu", false, u"", u""},     // four letters need allow-short
      {u"zohu", true, u"zhou", u""},  // zhou (1 syllable) beats o zhu (2)
      {u"hoa", true, u"hao", u""},
      {u"ab", true, u"", u""},
      {u"shigneguode", false, u"shingeguode", u"shingeguode"},  // a gn pair is repaired at any length
      {u"womenhziai", false, u"", u""},                         // nine or more letters: gn pairs only
      {u"qqqqq", false, u"", u""},
  };
  const TkxKeyReading reading(fx.e());
  for (const Case& c : cases) {
    EXPECT_EQ(repair_swapped_letters(fx.e(), c.key, c.allow_short), c.repaired) << u8(c.key);
    EXPECT_EQ(repair_swapped_letters(reading, c.key, c.allow_short), c.repaired) << u8(c.key);
    EXPECT_EQ(repair_swapped_letters(TkxKeyReading(), c.key, c.allow_short), c.without_engine) << u8(c.key);
  }
}

TEST(EngineLookupKey, ZeroInitialSplits) {
  const TkxPinyinParser parser;
  struct Case {
    std::u16string key;
    bool found;
    std::u16string head, tail;
  } cases[] = {
      {u"xian", true, u"xi", u"an"}, {u"fangan", true, u"fang", u"an"}, {u"jiao", true, u"ji", u"ao"},
      {u"Xian", true, u"Xi", u"an"}, {u"xiana", false, u"", u""},       {u"xi'an", false, u"", u""},
      {u"an", false, u"", u""},      {u"nihao", false, u"", u""},
  };
  for (const Case& c : cases) {
    std::u16string head = u"?", tail = u"?";
    EXPECT_EQ(find_zero_initial_split(&parser, c.key, head, tail), c.found) << u8(c.key);
    EXPECT_EQ(head, c.head) << u8(c.key);
    EXPECT_EQ(tail, c.tail) << u8(c.key);
  }
  std::u16string head, tail;
  EXPECT_FALSE(find_zero_initial_split(nullptr, u"xian", head, tail));
  EXPECT_TRUE(is_zero_initial_syllable(u"ANG"));
  EXPECT_FALSE(is_zero_initial_syllable(u"i"));
}

TEST(EngineLookupKey, ParseWithZeroInitialSplits) {
  EXPECT_EQ(parse_with_zero_initial_splits(u"xianzai"),
            (TkxPinyinParseResult{{u"xi", 0, 2}, {u"an", 2, 2}, {u"zai", 4, 3}}));
  // The parser reads zha nang; the pair is read zhan ang.
  EXPECT_EQ(parse_with_zero_initial_splits(u"zhanang"), (TkxPinyinParseResult{{u"zhan", 0, 4}, {u"ang", 4, 3}}));
  // A one-letter tail after a short head is taken: hao reads ha'o.
  EXPECT_EQ(parse_with_zero_initial_splits(u"nihao"),
            (TkxPinyinParseResult{{u"ni", 0, 2}, {u"ha", 2, 2}, {u"o", 4, 1}}));
  EXPECT_EQ(parse_with_zero_initial_splits(u"nishi"), TkxPinyinParser().parse(u"nishi"));
  EXPECT_EQ(parse_with_zero_initial_splits(u"xi'an"), TkxPinyinParser().parse(u"xi'an"));
  EXPECT_TRUE(parse_with_zero_initial_splits(u"").empty());

  EXPECT_TRUE(has_zero_initial_resplit(u"zhanang"));
  EXPECT_FALSE(has_zero_initial_resplit(u"nihao"));
  EXPECT_FALSE(has_zero_initial_resplit(u"xian"));  // one syllable
  EXPECT_FALSE(has_zero_initial_resplit(u"zha'nang"));
  EXPECT_FALSE(has_zero_initial_resplit(u""));
}

TEST(EngineLookupKey, DoublePinyinCompositionIsDecodedToFullPinyin) {
  LookupKeyFixture fx;
  TkxEngineState& e = fx.e();
  e.composition.m_composition_display_text = u"nihc";
  e.composition.m_composition_text = u"unchanged";
  decode_shuangpin_composition(e);  // full pinyin: nothing to decode
  EXPECT_EQ(e.composition.m_composition_text, u"unchanged");
  EXPECT_TRUE(shuangpin_raw_tail_after(e, u"你").empty());

  e.settings.m_config.pinyin_input_scheme = pis_xiaohe_shuangpin;
  EXPECT_TRUE(shuangpin_active(e));
  decode_shuangpin_composition(e);
  EXPECT_EQ(e.composition.m_composition_text, u"nihao");
  EXPECT_EQ(shuangpin_raw_tail_after(e, u" 你 "), u"hc");
  EXPECT_TRUE(shuangpin_raw_tail_after(e, u"你好").empty());
  EXPECT_TRUE(shuangpin_raw_tail_after(e, u"").empty());
}

}  // namespace
}  // namespace kx

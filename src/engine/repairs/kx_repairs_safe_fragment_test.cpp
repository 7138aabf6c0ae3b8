#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/repairs/kx_repairs_safe_fragment.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

using testing::TkxBuiltCandidate;

TkxBuiltCandidate fragment_of(TkxLookupFixture& f, const std::u16string& key) {
  return testing::run_builder_on(f, key, get_safe_initial_fragment_candidate);
}

TEST(RepairsSafeFragment, TheExactHeadWordGivesTheFragmentWithTheRestAsComment) {
  TkxLookupFixture f(false);
  f.provider->m_exact[u"womenxihuan"] = {fake_candidate(u"我们喜欢", 900)};
  TkxCandidateBuildContext& ctx = f.set_up(u"womenxihuanbeijing");
  TkxCandidate out;
  ASSERT_TRUE(get_safe_initial_fragment_candidate(ctx, out));
  EXPECT_EQ(out.text, u"我们喜欢");
  EXPECT_EQ(out.comment, u"beijing");
  EXPECT_EQ(out.score, 900 + 160 * 4 - 30 * 2 + 3600);
  EXPECT_EQ(out.dict_weight, out.score);
  // Computed once per lookup: a second call answers from the memo.
  f.provider->m_exact.clear();
  f.e().lookup_caches.m_build_lookup_cache.clear();
  TkxCandidate again;
  ASSERT_TRUE(get_safe_initial_fragment_candidate(ctx, again));
  EXPECT_EQ(again.text, u"我们喜欢");
}

TEST(RepairsSafeFragment, AHeadContradictingAClearlyLeadingWindowWordIsRefused) {
  // The window xihuan inside 我们喜欢 leads with 西欢 at 9000: with 喜欢 at
  // 1000 the lead counts and the head is refused; at 6000 it leads by less
  // than 6000 and by a factor under 1.65, so it does not.
  struct Case {
    std::int32_t runner_up;
    bool found;
  };
  for (const Case& c : {Case{1000, false}, Case{6000, true}}) {
    TkxLookupFixture f(false);
    f.provider->m_exact[u"womenxihuan"] = {fake_candidate(u"我们喜欢", 900)};
    f.provider->m_exact[u"xihuan"] = {fake_candidate(u"西欢", 9000), fake_candidate(u"喜欢", c.runner_up)};
    const TkxBuiltCandidate got = fragment_of(f, u"womenxihuanbeijing");
    EXPECT_EQ(got.found, c.found) << c.runner_up;
    if (c.found) {
      EXPECT_EQ(got.candidate.text, u"我们喜欢");
    }
  }
}

TEST(RepairsSafeFragment, AFunctionSyllableAfterAWordMustBeItsFixedCharacter) {
  // de after the word 我们 must be 的: the heavy head 我们得书 is refused and
  // the fragment falls back to the word 我们 alone.
  struct Case {
    std::u16string head_word;
    std::u16string text;
    std::u16string comment;
  };
  const Case cases[] = {
      {u"我们的书", u"我们的书", u"bao"},
      {u"我们得书", u"我们", u"deshubao"},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    f.provider->m_exact[u"women"] = {fake_candidate(u"我们", 900)};
    f.provider->m_exact[u"womendeshu"] = {fake_candidate(c.head_word, 5000)};
    const TkxBuiltCandidate got = fragment_of(f, u"womendeshubao");
    ASSERT_TRUE(got.found) << u8(c.head_word);
    EXPECT_EQ(got.candidate.text, c.text) << u8(c.head_word);
    EXPECT_EQ(got.candidate.comment, c.comment) << u8(c.head_word);
  }
}

TEST(RepairsSafeFragment, AWordCompositionOutranksTheSameExactHeadByItsBonus) {
  // Four syllables try heads of 3 and 2; women is a general entry only, so
  // both the composition and the exact head word read it.
  TkxLookupFixture f(false);
  f.provider->m_lookup[u"women"] = {fake_candidate(u"我们", 800)};
  const TkxBuiltCandidate got = fragment_of(f, u"womenxihuan");
  ASSERT_TRUE(got.found);
  EXPECT_EQ(got.candidate.text, u"我们");
  EXPECT_EQ(got.candidate.comment, u"xihuan");
  // 220·2 + 800 + 1200 for the word, then + 220·2 − 30·2 + 3600.
  EXPECT_EQ(got.candidate.score, 2440 + 440 - 60 + 3600);
}

TEST(RepairsSafeFragment, NoFragmentWithoutAWordAtTheStartOrForShortKeys) {
  struct Case {
    const char* note;
    std::u16string key;
    std::u16string exact_key;  // the one exact word the dictionary knows
    std::u16string word;
  };
  const Case cases[] = {
      {"a single character never starts a composition", u"womenxihuanbeijing", u"menxihuan", u"们喜欢"},
      {"three syllables are below the fragment's keys", u"womenxi", u"women", u"我们"},
      {"a key that is not full pinyin", u"womenxihuanbj", u"womenxihuan", u"我们喜欢"},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    f.provider->m_lookup[u"wo"] = {fake_candidate(u"我", 900)};
    f.provider->m_exact[c.exact_key] = {fake_candidate(c.word, 900)};
    EXPECT_FALSE(fragment_of(f, c.key).found) << c.note;
  }
}

TEST(RepairsSafeFragment, AnIncrementalLongKeyDefersToACoveredFragmentWithAShortTail) {
  // 我们去北京吃饭 + hua: the words 我们, 北京 and 吃饭 and the function
  // syllable qu explain every head character, the tail hua can still grow.
  struct Case {
    const char* note;
    bool incremental;
    std::u16string tail_word_key;  // a strong word at the end of the key
    bool defers;
  };
  const Case cases[] = {
      {"an incremental step with one open syllable", true, u"", true},
      {"a key decoded as a whole", false, u"", false},
      {"a strong two-syllable word ends the key", true, u"fanhua", false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    auto& exact = f.provider->m_exact;
    exact[u"womenqubeijingchifan"] = {fake_candidate(u"我们去北京吃饭", 900)};
    exact[u"women"] = {fake_candidate(u"我们", 5000)};
    exact[u"beijing"] = {fake_candidate(u"北京", 5000)};
    exact[u"chifan"] = {fake_candidate(u"吃饭", 5000)};
    if (!c.tail_word_key.empty()) {
      exact[c.tail_word_key] = {fake_candidate(u"饭华", 900)};
      f.provider->m_base_entries.insert(c.tail_word_key + u"|饭华");
    }
    f.e().composition.m_composition_built_incrementally = c.incremental;
    TkxCandidateBuildContext& ctx = f.set_up(u"womenqubeijingchifanhua");
    EXPECT_EQ(can_defer_to_safe_initial_fragment(ctx), c.defers) << c.note;
    TkxCandidate fragment;
    ASSERT_TRUE(get_safe_initial_fragment_candidate(ctx, fragment)) << c.note;
    EXPECT_EQ(fragment.text, u"我们去北京吃饭") << c.note;
    EXPECT_EQ(fragment.comment, u"hua") << c.note;
  }
}

// --- The dangling initial prefix ----------------------------------------------------

TkxBuiltCandidate dangling_of(TkxLookupFixture& f, const std::u16string& composition) {
  return testing::run_builder_on(f, composition, build_dangling_initial_prefix_candidate);
}

TEST(RepairsSafeFragment, TheHeadBeforeTheFirstBareInitialIsSpelledWithTheRestAsComment) {
  struct Case {
    const char* note;
    std::u16string composition;
    bool found;
    std::u16string text;
    std::u16string comment;
    std::int32_t score;
    std::int32_t weight;
  };
  const Case cases[] = {
      {"a two-syllable word before x", u"womenxhuan", true, u"我们", u"xhuan", 900 + 940 + 320 - 90 + 7200, 1840},
      {"one head syllable: the best exact entry", u"woxhao", true, u"我", u"xhao", 800 + 160 - 90 + 7200, 800},
      {"the only bare initial is the last syllable", u"womenx", false, u"", u"", 0, 0},
      {"the first bare initial starts the composition", u"xwomenhao", false, u"", u"", 0, 0},
      {"two syllables", u"wox", false, u"", u"", 0, 0},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    f.provider->m_exact[u"women"] = {fake_candidate(u"我们", 900)};
    f.provider->m_exact[u"wo"] = {fake_candidate(u"我", 800), fake_candidate(u"窝", 300)};
    const TkxBuiltCandidate got = dangling_of(f, c.composition);
    EXPECT_EQ(got.found, c.found) << c.note;
    EXPECT_EQ(got.candidate.text, c.text) << c.note;
    EXPECT_EQ(got.candidate.comment, c.comment) << c.note;
    EXPECT_EQ(got.candidate.score, c.score) << c.note;
    EXPECT_EQ(got.candidate.dict_weight, c.weight) << c.note;
    EXPECT_EQ(got.candidate.has_dict_weight, c.found) << c.note;
  }
}

TEST(RepairsSafeFragment, TheHeadCompositionPrefersFewerPiecesOnEqualTotals) {
  // A four-syllable word steps 1120, a two-syllable word 940: 1000 + 1120
  // equals (120 + 940) · 2, so the one word stays; one point more for a
  // piece makes the pair win.
  struct Case {
    std::int32_t second_piece;
    std::u16string text;
    std::int32_t value;
  };
  for (const Case& c : {Case{120, u"你好世界", 2120}, Case{121, u"你号视界", 2121}}) {
    TkxLookupFixture f(false);
    f.provider->m_exact[u"nihaoshijie"] = {fake_candidate(u"你好世界", 1000)};
    f.provider->m_exact[u"nihao"] = {fake_candidate(u"你号", 120)};
    f.provider->m_exact[u"shijie"] = {fake_candidate(u"视界", c.second_piece)};
    const TkxBuiltCandidate got = dangling_of(f, u"nihaoshijiexhao");
    ASSERT_TRUE(got.found) << c.second_piece;
    EXPECT_EQ(got.candidate.text, c.text);
    EXPECT_EQ(got.candidate.comment, u"xhao");
    EXPECT_EQ(got.candidate.dict_weight, c.value);
    EXPECT_EQ(got.candidate.score, c.value + 160 * 4 - 45 * 2 + 7200);
  }
}

}  // namespace
}  // namespace kx

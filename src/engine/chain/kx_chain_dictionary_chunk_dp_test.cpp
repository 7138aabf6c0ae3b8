/*
 * Tests the chunk programme at two levels. Whole solves plant words in the fixture and compare
 * text, path, phrase count and score with sums written out term by term. The other tests call
 * single steps of the programme on a prepared run: the option for a span, the strong entry cache
 * and the agreement score. In those, provider entries and set_up come first, because
 * TChunkProgrammeRun builds its run from the context that the fixture holds at that moment.
 */
#include "engine/chain/kx_chain_dictionary_chunk_dp.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/core/testing/kx_path_texts.h"

namespace kx::dictionary_chain {
namespace {

using testing::entry;
using testing::TkxChainFixture;
using testing::TkxChainSolution;
using testing::solve_dictionary_chain;

using testing::S;

// One exact entry of weight 900 a key.
void add_chunk_words(TkxChainFixture& f, std::initializer_list<std::pair<std::u16string, std::u16string>> words) {
  // Assignment replaces whatever the key held, so the planted entry is the sole one of its span
  // and has rank 1.
  for (const auto& [key, text] : words) f.provider().m_exact[key] = {entry(text, 900)};
}

// The chunk programme of f's lookup, once f is set up for a key.
struct TChunkProgrammeRun {
  // The programme keeps a pointer to the run member beside it, so use the object in place: a
  // copy's programme would still point at the run of the original.
  explicit TChunkProgrammeRun(TkxChainFixture& f) : run(make_dictionary_chain_run(f.lookup.ctx)) {
    programme.run = &run;
  }
  TkxDictionaryChainRun run;
  TkxChunkProgramme programme;
};

TEST(DictionaryChainChunkProgramme, OnlyKeysOfFiveToEightSyllables) {
  const struct {
    std::u16string key;
    bool solved;
  } rows[] = {
      {u"xihuanchifan", false},                 // 4 syllables
      {u"womenxihuanchifan", true},             // 6
      {u"womenxihuanchifanyiqichifan", false},  // 10
  };
  for (const auto& row : rows) {
    TkxChainFixture f;
    add_chunk_words(f, {{u"women", u"我们"}, {u"xihuan", u"喜欢"}, {u"chifan", u"吃饭"}, {u"yiqi", u"一起"}});
    const TkxChainSolution got = solve_dictionary_chain(f, row.key, solve_chain_chunk_dp);
    EXPECT_EQ(got.solved, row.solved) << u8(row.key);
    // An unsolved key must also leave the text empty; the remaining expectations describe the
    // solved row alone.
    if (!row.solved) {
      EXPECT_TRUE(got.text.empty());
      continue;
    }
    EXPECT_EQ(got.text, u"我们喜欢吃饭");
    EXPECT_EQ(got.path, u"我们" + S + u"喜欢" + S + u"吃饭");
    EXPECT_EQ(got.phrases, 3);
    // Each word: 8 x 900 + 2 x 2600 + its agreement with itself (900 div 4
    // capped at 360, + 160 + 220), then -520 per chunk and +18000.
    EXPECT_EQ(got.score, 3 * (7200 + 5200 + 225 + 160 + 220 - 520) + 18000);
  }
}

// The keys have six, seven and five syllables, so their length does not explain the unsolved rows.
TEST(DictionaryChainChunkProgramme, UncoveredSyllableAndTooFewPhrases) {
  const struct {
    const char* note;
    std::u16string key;
    bool solved;
  } rows[] = {
      {"fan is neither a word nor a function syllable", u"womenxihuanchifen", false},
      {"a function character before a word spelled as three chunks", u"womenxihuanchifanle", true},
      {"one four-character word and one function character", u"lexihuanchifan", false},
  };
  for (const auto& row : rows) {
    TkxChainFixture f;
    add_chunk_words(f,
                    {{u"women", u"我们"}, {u"xihuan", u"喜欢"}, {u"chifan", u"吃饭"}, {u"xihuanchifan", u"喜欢吃饭"}});
    EXPECT_EQ(solve_dictionary_chain(f, row.key, solve_chain_chunk_dp).solved, row.solved) << row.note;
  }
}

// Pins the boundary at 700: the first syllable of 事情 has a function character that 事 is not, so
// the word is offered at 700 and refused at 699.
TEST(DictionaryChainChunkProgramme, LeadingFunctionSyllableFiltersWeakWords) {
  const struct {
    std::int32_t weight;
    bool offered;
  } rows[] = {{699, false}, {700, true}};
  for (const auto& row : rows) {
    TkxChainFixture f;
    f.provider().m_exact[u"shiqing"] = {entry(u"事情", row.weight)};
    f.set_up(u"shiqingxihuan");
    TChunkProgrammeRun r(f);
    std::u16string text;
    std::int32_t score = 0;
    EXPECT_EQ(best_chunk_option(r.programme, 0, 2, text, score), row.offered) << row.weight;
  }
}

TEST(DictionaryChainChunkProgramme, HeadCompositeNeedsAChunkFunctionCharacter) {
  const struct {
    std::u16string key;
    std::u16string composite;
    bool base_entry;
    bool offered;
  } rows[] = {
      {u"woxihuanni", u"我喜欢", false, true},   // 我 is a chunk function character
      {u"baxihuanni", u"把喜欢", false, true},   // 把 too
      {u"lexihuanni", u"了喜欢", false, false},  // 了 is not
      {u"lexihuanni", u"了喜欢", true, true},    // unless the composite is a base entry
  };
  for (const auto& row : rows) {
    TkxChainFixture f;
    f.provider().m_exact[u"xihuan"] = {entry(u"喜欢", 900)};
    // Cutting the two letters of "ni" leaves the spelling of the composite alone, such as
    // "woxihuan", which is the form the base entry set joins to the text with a bar.
    const std::u16string key = row.key.substr(0, row.key.size() - 2);
    if (row.base_entry) f.provider().m_base_entries.insert(key + u"|" + row.composite);
    f.set_up(row.key);
    TChunkProgrammeRun r(f);
    std::u16string text;
    std::int32_t score = 0;
    const bool offered = best_chunk_option(r.programme, 0, 3, text, score);
    EXPECT_EQ(offered, row.offered) << u8(row.key);
    // The text is compared just where an option was offered; a refused row states nothing about
    // it.
    if (offered) {
      EXPECT_EQ(text, row.composite);
    }
  }
}

// Two rounds over two spans make four calls but two scans. The miss at syllable 4 has to be
// remembered like the hit at syllable 2, or the second round would scan it again and the count
// would reach three.
TEST(DictionaryChainChunkProgramme, StrongEntryCacheScansEachSpanOnce) {
  TkxChainFixture f;
  f.provider().m_exact[u"xihuan"] = {entry(u"喜欢", 900)};
  f.set_up(u"womenxihuanchifan");
  TChunkProgrammeRun r(f);
  TkxChunkProgramme& p = r.programme;
  std::u16string text;
  std::int32_t weight = 0;
  std::int32_t rank = 0;
  for (int repeat = 0; repeat < 2; ++repeat) {
    EXPECT_TRUE(cached_strong_span_entry(p, 2, 2, text, weight, rank));
    EXPECT_EQ(text, u"喜欢");
    EXPECT_EQ(weight, 900);
    EXPECT_EQ(rank, 1);
    EXPECT_FALSE(cached_strong_span_entry(p, 4, 2, text, weight, rank));  // recorded miss
  }
  EXPECT_EQ(p.strong_scans, 2u);
  EXPECT_FALSE(cached_strong_span_entry(p, 4, 5, text, weight, rank));  // outside 2..4
}

TEST(DictionaryChainChunkProgramme, AgreementRewardsTheStrongEntryAndPunishesCrossers) {
  TkxChainFixture f;
  // 2000 div 4 is 500, above the cap of 360, so the agreeing case below earns 360 + 160 + 220 =
  // 740.
  f.provider().m_exact[u"xihuan"] = {entry(u"喜欢", 2000)};
  f.provider().m_exact[u"huanchi"] = {entry(u"欢吃", 100)};
  f.provider().m_exact[u"xihuanchi"] = {entry(u"喜欢吃", 1000)};
  f.set_up(u"womenxihuanchifan");
  TChunkProgrammeRun r(f);
  TkxChunkProgramme& p = r.programme;
  // 喜欢 agrees with its own strong entry; the three-syllable 喜欢吃 on the
  // same start shares both characters, so no penalty.
  EXPECT_EQ(chunk_exact_agreement_score(p, 2, 2, u"喜欢"), 360 + 160 + 220);
  // 西环 earns nothing from its own span and disagrees with 喜欢吃 (rank 1,
  // weight 1000, three syllables); the weak 欢吃 is no strong entry.
  const std::int32_t against_triple = 2 * 220 + 3 * 160 + 1000 + 360 + 6000 + 1800;
  // With two shared characters and three syllables the charge is 440 + 480 + 1000 + 360 + 6000 +
  // 1800 = 10080.
  EXPECT_EQ(chunk_exact_agreement_score(p, 2, 2, u"西环"), -against_triple);
}

}  // namespace
}  // namespace kx::dictionary_chain

/*
 * Checks the builder against a fixture whose provider holds a handful of made-up rows. Each test
 * fills the provider, calls set_up with a key and then runs the builder, or tests the path helper
 * directly on a run. The keys built here have at most four syllables, which is below the chunk
 * programme's minimum of five, so the answers come from the later solvers.
 */
#include "engine/chain/kx_chain_dictionary_builder.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/core/testing/kx_path_texts.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxChainFixture;

using testing::S;

// One table row: rows fills the provider before set_up, flags alters the finished context after
// it, and built is the expected return value.
struct TkxBuilderCase {
  const char* note;
  std::u16string key;
  std::function<void(testing::TkxLookupTestProvider&)> rows;
  std::function<void(TkxCandidateBuildContext&)> flags;
  bool built;
};

void words_for_the_recursion(testing::TkxLookupTestProvider& p) { p.m_lookup[u"xihuan"] = {entry(u"喜欢", 900)}; }

TEST(DictionaryChainBuilder, GatesAndAnswers) {
  const auto none = [](TkxCandidateBuildContext&) {};
  const TkxBuilderCase rows[] = {
      {"a chain of function characters and a word", u"woxihuanni", words_for_the_recursion, none, true},
      {"typed apostrophe", u"woxihuanni", words_for_the_recursion,
       [](TkxCandidateBuildContext& c) { c.has_apostrophe = true; }, false},
      {"all initials", u"woxihuanni", words_for_the_recursion,
       [](TkxCandidateBuildContext& c) { c.all_initials = true; }, false},
      {"bare initial before the last syllable", u"woxihuanni", words_for_the_recursion,
       [](TkxCandidateBuildContext& c) { c.has_dangling_initial = true; }, false},
      {"two syllables", u"xihuan", words_for_the_recursion, none, false},
      {"the whole key is a strong entry", u"woxihuanni",
       [](testing::TkxLookupTestProvider& p) {
         words_for_the_recursion(p);
         p.m_exact[u"woxihuanni"] = {entry(u"我喜欢你", 700)};
         // A base entry is written as key, bar and text. Together with the exact row it makes 我喜欢你
         // a strong entry for the whole key, and the chain gives way to it.
         p.m_base_entries.insert(u"woxihuanni|我喜欢你");
       },
       none, false},
      {"last syllable may still grow, no tail evidence", u"woxihuan", words_for_the_recursion, none, false},
      {"last syllable may still grow, a strong two-syllable tail", u"woxihuan",
       [](testing::TkxLookupTestProvider& p) {
         words_for_the_recursion(p);
         p.m_exact[u"xihuan"] = {entry(u"喜欢", 900)};
         p.m_base_entries.insert(u"xihuan|喜欢");
       },
       none, true},
      {"a single that is no function character", u"xihuanchi",
       [](testing::TkxLookupTestProvider& p) {
         words_for_the_recursion(p);
         // Gives chi a real word. A path of 喜欢 and 吃 has one phrase, no pronoun in front and no
         // function character at the end, so recursive_chain_accepted refuses it.
         p.m_exact[u"chi"] = {entry(u"吃", 900)};
       },
       none, false},
  };
  for (const TkxBuilderCase& row : rows) {
    TkxChainFixture f;
    row.rows(f.provider());
    f.set_up(row.key);
    row.flags(f.lookup.ctx);
    // Stale values go in on purpose: the failing rows then prove that the builder clears both
    // outputs.
    TkxCandidate out = testing::entry(u"旧", 5);
    std::u16string path = u"旧";
    EXPECT_EQ(build_dictionary_chain_candidate(f.lookup.ctx, out, path), row.built) << row.note;
    if (!row.built) {
      EXPECT_EQ(out.text, u"") << row.note;
      EXPECT_EQ(path, u"") << row.note;
    }
  }
}

TEST(DictionaryChainBuilder, CandidateRecordAndDebugNote) {
  for (const bool debug : {false, true}) {
    TkxChainFixture f(debug);
    words_for_the_recursion(f.provider());
    f.set_up(u"woxihuanni");
    // Seeded so that the run without debug mode can show the text was left untouched.
    f.debug_info() = u"before";
    TkxCandidate out;
    std::u16string path;
    ASSERT_TRUE(build_dictionary_chain_candidate(f.lookup.ctx, out, path));
    // 你 closes the chain (180), 喜欢 before it (900 + 2 x 900), 我 in front
    // of a two-character word (180 + 6400), then the 70000 base.
    const std::int32_t score = 180 + 900 + 1800 + 180 + 6400 + 70000;
    // The chain terms add up to 9460, so with the base the score is 79460, and the dictionary
    // weight must match it.
    EXPECT_EQ(out.text, u"我喜欢你");
    EXPECT_EQ(out.comment, u"");
    EXPECT_EQ(out.score, score);
    EXPECT_TRUE(out.has_dict_weight);
    EXPECT_EQ(out.dict_weight, score);
    EXPECT_EQ(out.source, cs_rule);
    EXPECT_EQ(out.display_kind, cdk_default);
    const std::u16string expected_path = u"我" + S + u"喜欢" + S + u"你";
    EXPECT_EQ(path, expected_path);
    // The blank after the slash is where the empty comment is printed. phr=1 counts 喜欢 alone,
    // since single characters are not phrases.
    const std::u16string note =
        u" dchain=[我喜欢你/ phr=1 score=" + int_to_text(score) + u" path=" + expected_path + u"]";
    // Debug mode also carries the lookups' own notes; without it nothing is written.
    if (debug) {
      EXPECT_TRUE(ends_with(f.debug_info(), note)) << u8(f.debug_info());
    } else {
      EXPECT_EQ(f.debug_info(), u"before");
    }
  }
}

TEST(DictionaryChainBuilder, ThreeSyllableChainsOfTheRecursion) {
  // The words live in the general lookup only, so the lattice (which reads
  // the exact lookups) stays silent and the recursion answers.
  const struct {
    const char* note;
    std::u16string key;
    std::u16string whole_word;  // a one-segment reading of the key, if any
    bool built;
    std::u16string text;
  } rows[] = {
      {"function character at the end", u"xihuanle", u"", true, u"喜欢了"},
      {"a single three-character word is one segment", u"xihuanle", u"喜欢了", false, u""},
      {"chi, wan, le: a pattern phrase and a function end", u"chiwanle", u"", true, u"吃完了"},
      {"a pronoun in front", u"woxihuanle", u"", true, u"我喜欢了"},
  };
  for (const auto& row : rows) {
    TkxChainFixture f;
    f.provider().m_lookup[u"xihuan"] = {entry(u"喜欢", 900)};
    f.provider().m_exact[u"chi"] = {entry(u"吃", 600)};
    // chiwan has a listed word, 迟晚, yet the expected text begins with 吃完, which no row supplies.
    // The pattern phrase has to win over the listed word.
    f.provider().m_lookup[u"chiwan"] = {entry(u"迟晚", 500)};
    // At 5000 the whole word outweighs 喜欢 at 900. Its path has one segment and so no separator,
    // which fails both the three-syllable rule and the rule on singles.
    if (!row.whole_word.empty()) f.provider().m_lookup[row.key] = {entry(row.whole_word, 5000)};
    f.set_up(row.key);
    TkxCandidate out;
    std::u16string path;
    EXPECT_EQ(build_dictionary_chain_candidate(f.lookup.ctx, out, path), row.built) << row.note;
    // Compared for refused rows as well, where the text must be empty.
    EXPECT_EQ(out.text, row.text) << row.note;
  }
}

TEST(DictionaryChainBuilder, PathSinglesMustBeFunctionCharacters) {
  TkxChainFixture f;
  // The paths below need not match this key: the helper uses the run just to count characters and
  // to test for function characters.
  dictionary_chain::TkxDictionaryChainRun run = testing::dictionary_chain_run(f, u"woxihuanni");
  const struct {
    std::u16string path;
    bool expected;
  } rows[] = {
      {u"我" + S + u"喜欢" + S + u"你", true},
      {u"喜欢" + S + u"吃", false},
      {u"我" + S + u"你", false},               // no phrase
      {u"喜欢你们", false},                     // one segment
      {u"喜欢" + S + u" " + S + u"了", false},  // blank segment
  };
  for (const auto& row : rows)
    EXPECT_EQ(dictionary_chain::path_singles_are_function_chars(run, row.path), row.expected) << u8(row.path);
}

}  // namespace
}  // namespace kx

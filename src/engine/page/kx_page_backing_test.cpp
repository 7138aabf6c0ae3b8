/*
 * Checks the backing tests with tables of keys and texts against a scripted provider. Each case
 * builds a fixture, seeds the entries, readings or paths that its backing needs, runs one
 * predicate on one candidate and compares the answer, with the note naming the case on failure.
 * Many cases come in pairs that differ in a single entry, comment or path, so a failing one points
 * at the check that changed.
 */
#include "engine/page/kx_page_backing.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/page/testing/kx_page_frame_fixture.h"

namespace kx {
namespace {

struct TBackingFixture : testing::TkxPageFrameFixture {
  using TkxPageFrameFixture::TkxPageFrameFixture;
  // The weight matters as well as the entry: 500 clears the margin of 240 that a rival word needs
  // over a pair that is not listed at all.
  void exact(const std::u16string& key, const std::u16string& text) {
    provider->m_exact[key].push_back(weighted_rule(text, 500));
  }
};

TEST(PageBacking, UnbackedShortCompletes) {
  // Names the one kind of support that is seeded for a case; with none, the provider holds just
  // the two character readings added for every case.
  enum Backing { none, exact_entry, user_entry, head_exact, head_user, rest_word, top_words };
  struct Case {
    const char* note;
    std::u16string key;
    std::int32_t syllables;
    std::u16string text;
    Backing backing;
    bool unbacked;
  };
  const Case cases[] = {
      {"nothing backs it", u"womenhao", 3, u"我们好", none, true},
      {"an exact entry", u"womenhao", 3, u"我们好", exact_entry, false},
      {"a user entry", u"womenhao", 3, u"我们好", user_entry, false},
      {"fewer characters than syllables", u"womenhao", 3, u"我们", none, true},
      {"a particle after an exact head", u"tadema", 3, u"他的吗", head_exact, false},
      {"a particle after a user head", u"tadema", 3, u"他的吗", head_user, false},
      {"a particle after nothing", u"tadema", 3, u"他的吗", none, true},
      {"two syllables", u"nihao", 2, u"拟好", none, false},
      {"five syllables", u"womenzoubaba", 5, u"我们走爸爸", none, false},
      {"not full pinyin", u"wmhao", 3, u"我们好", none, false},
      {"the typed letters", u"womenhao", 3, u"womenhao", none, false},
      // A pronoun and a conjunction, each reading its syllable, before an
      // exact word of the rest.
      {"two singles and a word", u"wohetaren", 4, u"我和他人", rest_word, false},
      {"two singles without the word", u"wohetaren", 4, u"我和他人", none, true},
      // The first word of each half, each weighing enough.
      {"the top word of each half", u"mashanghuilai", 4, u"马上回来", top_words, false},
      {"the top word of one half only", u"mashanghuilai", 4, u"马上会来", top_words, true},
  };
  for (const Case& c : cases) {
    // The fixture is built anew for every case, because the same key and text are expected to be
    // unbacked without an entry and backed with one; entries left over from an earlier case would
    // turn the answer.
    TBackingFixture f(c.key, c.syllables);
    f.frame.syllable_count = c.syllables;
    if (c.backing == exact_entry) f.exact(c.key, c.text);
    if (c.backing == user_entry) f.provider->m_user_entries.insert(join_key({c.key, c.text}));
    // Only the head tade is seeded, not the whole key, so 他的吗 can be kept just by cutting off ma
    // and 吗.
    if (c.backing == head_exact) f.exact(u"tade", u"他的");
    if (c.backing == head_user) f.provider->m_user_entries.insert(join_key({u"tade", u"他的"}));
    if (c.backing == rest_word) f.exact(u"taren", u"他人");
    // Both words of huilai weigh the same, so their order alone makes 回来 the top word and 会来 the
    // second. The order of these calls is therefore part of the test.
    if (c.backing == top_words) {
      f.exact(u"mashang", u"马上");
      f.exact(u"huilai", u"回来");
      f.exact(u"huilai", u"会来");
    }
    // The readings are present in every case, which shows that two readable singles are not
    // enough: without the entry 他人, 我和他人 is still expected to be unbacked.
    f.provider->m_char_readings.insert(join_key({u"wo", u"我"}));
    f.provider->m_char_readings.insert(join_key({u"he", u"和"}));
    EXPECT_EQ(
        is_unbacked_short_complete_candidate(TkxPassReach(f.e()).page_services(), f.frame, rule_candidate(c.text, 100)),
        c.unbacked)
        << c.note;
  }
}

TEST(PageBacking, ParticlePatterns) {
  struct Case {
    const char* note;
    std::u16string key;
    std::u16string text;
    bool pattern;
    bool traditional = false;
  };
  const Case cases[] = {
      {"the whole key dema", u"dema", u"的吗", true},
      {"the whole key naer", u"naer", u"哪儿", true},
      {"another text of the key", u"dema", u"得吗", false},
      {"a head after nothing", u"tadema", u"他的吗", false},
      {"得好 after an exact head", u"shuodehao", u"说得好", true},
      // A whole key reads in the script of the dictionary.
      {"the whole key qnli in the traditional script", u"qnli", u"去哪裡", true, true},
      {"its simplified text in the traditional script", u"qnli", u"去哪里", false, true},
      {"its traditional text in the simplified script", u"qnli", u"去哪裡", false},
  };
  for (const Case& c : cases) {
    // The syllable count of 3 does not fit the shorter keys, but the particle test works from the
    // key's letters and not from this count.
    TBackingFixture f(c.key, 3);
    // The variant must be set before the call, since it selects both the particle characters and
    // the column of the whole-key table.
    if (c.traditional) f.e().settings.m_config.dictionary_variant = dv_traditional;
    // The one seeded head serves shuodehao alone. The whole-key cases have to pass from the table,
    // and tadema has to fail, because nothing is seeded for tade.
    f.exact(u"shuode", u"说得");
    EXPECT_EQ(is_particle_pattern_text(TkxPassReach(f.e()).page_services(), f.frame, c.text), c.pattern) << c.note;
  }
}

TEST(PageBacking, OverlongPartials) {
  struct Case {
    const char* note;
    std::u16string key;
    std::int32_t syllables;
    std::u16string text;
    std::u16string comment;
    bool overlong;
  };
  // Two cases would be rejected by the count alone. For xianzaiqu, the comment anzaiqu has three
  // syllables and leaves 3 - 3 = 0 covered, so the re-split exemption must answer first. The typed
  // letters with the comment wo men hao also leave 0, and are kept because they hold no character.
  const Case cases[] = {
      {"two characters for one syllable", u"womenhao", 3, u"我们", u"menhao", true},
      {"as many characters as syllables", u"womenhao", 3, u"我们", u"hao", false},
      {"the comment covers every syllable", u"womenhao", 3, u"我", u"womenhao", true},
      {"a first-syllable re-split", u"xianzai", 2, u"西", u"anzai", false},
      {"a re-split of a three-syllable key", u"xianzaiqu", 3, u"西", u"anzaiqu", false},
      {"a complete", u"womenhao", 3, u"我们好", u"", false},
      {"the typed letters", u"womenhao", 3, u"womenhao", u"wo men hao", false},
      {"two syllables", u"nihao", 2, u"你好", u"hao", false},
  };
  for (const Case& c : cases) {
    TBackingFixture f(c.key, c.syllables);
    f.frame.syllable_count = c.syllables;
    EXPECT_EQ(is_overlong_partial_candidate(TkxPassReach(f.e()).page_services(), f.frame,
                                            rule_candidate(c.text, 100, c.comment)),
              c.overlong)
        << c.note;
  }
}

TEST(PageBacking, WeakThreeCharacterCompositions) {
  struct Case {
    const char* note;
    std::u16string key;
    std::u16string text;
    // The pieces are joined with the separator that the path test splits on. An empty path skips
    // that test and sends the case to the dictionary checks.
    std::u16string path;
    bool weak;
  };
  const Case cases[] = {
      {"a single and a word by its path", u"womenhao", u"我门好", u"我\u0003门好", true},
      {"a single before an exact word", u"womenhao", u"沃们好", u"", true},
      {"a base entry of the key", u"womenhao", u"我们好", u"我\u0003们好", false},
      {"a word and its particle", u"womende", u"我们的", u"我\u0003们的", false},
      {"a word before 得好", u"shuodehao", u"说得好", u"说\u0003得好", false},
      {"two characters", u"womenhao", u"我们", u"我\u0003们", false},
      // 他们 outweighs the pair 他门 by 240 or more before the grammar 在.
      {"an outweighed pair before a grammar character", u"tamenzai", u"他门在", u"", true},
      {"the strongest pair before a grammar character", u"tamenzai", u"他们在", u"", false},
  };
  for (const Case& c : cases) {
    TBackingFixture f(c.key, 3);
    // This goes into the base entries and not the exact ones, so 我们好 is exempt as an entry of the
    // whole key although its path is cut as 1 + 2.
    f.provider->m_base_entries.insert(join_key({u"womenhao", u"我们好"}));
    f.exact(u"women", u"我们");
    f.exact(u"shuode", u"说得");
    f.exact(u"menhao", u"们好");
    // With 他们 as the sole entry of tamen, 他门 faces a rival of 500 against a bar of 240, while 他们
    // itself has no rival and is kept.
    f.exact(u"tamen", u"他们");
    // 沃 is the only character given a reading, so the test of a single before an exact word can
    // fire for 沃们好 alone.
    f.provider->m_char_readings.insert(join_key({u"wo", u"沃"}));
    // The candidate and its path are stored in the same row of two parallel lists, and the index 0
    // passed below refers to both.
    f.e().candidates.m_candidates = {rule_candidate(c.text, 100)};
    f.e().segment_paths.m_candidate_segment_paths = {c.path};
    EXPECT_EQ(is_weak_three_char_composition(TkxPassReach(f.e()).page_services(), f.frame,
                                             f.e().candidates.m_candidates[0], 0),
              c.weak)
        << c.note;
  }
}

}  // namespace
}  // namespace kx

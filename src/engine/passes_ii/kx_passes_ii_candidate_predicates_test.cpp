/*
 * Table tests for two predicates: whether a candidate can stand as a trusted complete reading of a
 * key, and whether a syllable is a sentence-final particle. Each candidate row gets its own
 * fixture, so support seeded for one row cannot leak into the next. A row runs set_up first, then
 * seeds the fake provider and the segment path map, and only then asks the predicate.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/testing/kx_scoring_provider.h"
#include "engine/lookup/testing/kx_pass_harness.h"
#include "engine/passes_ii/kx_passes_ii_candidate_predicates.h"

namespace kx {
namespace {

using testing::fake_candidate;
using testing::join_key;
using testing::seg_path;
using testing::TkxLookupFixture;

TEST(PassesIICandidatePredicates, ATrustedCompleteCandidateSpellsTheKeyAndHasSupportBeyondFourSyllables) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidate candidate;
    bool base_entry;
    std::u16string path;  // the candidate's remembered segment path
    bool readings;        // every character reads as its syllable
    bool expected;
  };
  auto with = [](TkxCandidate c, TkxCandidateSource source) {
    c.source = source;
    return c;
  };
  // The key wonihedeshi splits as wo-ni-he-de-shi, matching the five characters 我你和的是. A stored
  // path counts as support only when it is split: 我你 plus 和的是 passes, while the whole text as a
  // single segment does not.
  const Case cases[] = {
      {"four syllables: any complete candidate of four characters", u"wonihede",
       with(fake_candidate(u"我你和的", 5), cs_user), false, u"", true, true},
      {"five syllables: a user word", u"wonihedeshi", with(fake_candidate(u"我你和的是", 900), cs_user), false, u"",
       false, true},
      {"five syllables: a word composed character by character", u"wonihedeshi",
       with(fake_candidate(u"我你和的是", 5), cs_user), false, u"", true, false},
      {"five syllables: a base entry", u"wonihedeshi", fake_candidate(u"我你和的是", 900), true, u"", false, true},
      {"five syllables: a segmented candidate", u"wonihedeshi", fake_candidate(u"我你和的是", 900), false,
       seg_path({u"我你", u"和的是"}), false, true},
      {"five syllables: no support", u"wonihedeshi", fake_candidate(u"我你和的是", 900), false, u"我你和的是", false,
       false},
      {"a partial", u"wonihede", with(fake_candidate(u"我你和", 900, u"de"), cs_user), false, u"", false, false},
      {"a text of another length", u"wonihede", with(fake_candidate(u"我你和", 900), cs_user), false, u"", false,
       false},
      {"a key that is not full pinyin", u"wonihedn", with(fake_candidate(u"我你和的", 900), cs_user), false, u"",
       false, false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    const std::u16string text = trim(c.candidate.text);
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    // The entry is joined from ctx.lookup_key, so this must come after set_up.
    if (c.base_entry) f.provider->m_base_entries.insert(join_key({ctx.lookup_key, text}));
    if (c.readings) {
      const std::vector<std::u16string> syllables = {u"wo", u"ni", u"he", u"de", u"shi"};
      // Both bounds matter: the four-character texts stop before shi, and a longer text could not
      // run past the syllable list.
      for (std::size_t i = 0; i < text.size() && i < syllables.size(); ++i)
        f.provider->m_char_readings.insert(join_key({syllables[i], std::u16string(1, text[i])}));
    }
    // The path is filed under the candidate's untrimmed text and its comment, unlike the provider
    // entries above, which use the trimmed text.
    if (!c.path.empty())
      f.e().segment_paths.m_current_segment_path_map[segment_path_map_key(c.candidate.text, c.candidate.comment)] =
          c.path;
    EXPECT_EQ(is_trusted_complete_candidate(ctx, c.candidate), c.expected) << c.note;
  }
}

TEST(PassesIICandidatePredicates, SentenceFinalParticleSyllablesAreMatchedExactly) {
  for (const char16_t* s : {u"ba", u"ma", u"ne", u"a", u"ya", u"la", u"le", u"wa"})
    EXPECT_TRUE(is_sentence_final_particle_syllable(s)) << u8(s);
  // Upper case and a trailing space are refused, so callers must normalize first; lei shows that
  // starting with le is not enough.
  for (const char16_t* s : {u"BA", u"de", u"ma ", u"", u"shi", u"lei"})
    EXPECT_FALSE(is_sentence_final_particle_syllable(s)) << u8(s);
}

}  // namespace
}  // namespace kx

/*
 * Pins down the candidate predicates and list edits with hand-built candidates on short pinyin
 * keys. Apart from the particle check, the tests build a TkxLookupFixture, call set_up with a key
 * to get the build context, and pass that context to the function under test. Support for a
 * candidate comes from outside it: provider entries for exact words, base entries, character
 * readings and learned choices, or a segment path stored in the engine. Most tests are tables
 * whose rows differ in few fields, with a new fixture per row so that nothing seeded for one row
 * reaches the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/kit/kx_kit_candidate_predicates.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

// The keys split as wo-ni-he-de (4) and wo-ni-he-de-shi (5), one row set on each side of the limit
// up to which no extra support is asked for.
TEST(KitCandidatePredicates, ATrustedCompleteCandidateSpellsTheKeyAndHasSupportBeyondFourSyllables) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidate candidate;
    bool base_entry;
    // A non-empty string is stored as the path even when it holds one segment, which is how the
    // "no support" row shows that a lone segment does not count.
    std::u16string path;  // the candidate's remembered segment path
    bool readings;        // every character reads as its syllable
    bool expected;
  };
  // Takes the candidate by value and returns the changed copy, so a source can be set inside the
  // table initializer.
  auto with = [](TkxCandidate c, TkxCandidateSource source) {
    c.source = source;
    return c;
  };
  // The first and third rows are both user words of weight 5 whose characters read as their
  // syllables. At four syllables that passes; at five the same composition rejects the row
  // although its source is cs_user. The second row has weight 900 and no readings, and passes as a
  // real user word.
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
      {"a key that is not full pinyin", u"wonihedn", with(fake_candidate(u"我你和的", 900), cs_user), false, u"", false,
       false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    const std::u16string text = trim(c.candidate.text);
    // set_up has to come before the seeding below, because the base entry is keyed by
    // ctx.lookup_key, which exists only once the key has been read.
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    if (c.base_entry) f.provider->m_base_entries.insert(join_key({ctx.lookup_key, text}));
    if (c.readings) {
      // Character i is paired with syllable i, so 我 reads wo, 你 reads ni and so on. A
      // four-character text stops before shi. The index works only because these texts hold one
      // UTF-16 unit per character.
      const std::vector<std::u16string> syllables = {u"wo", u"ni", u"he", u"de", u"shi"};
      for (std::size_t i = 0; i < text.size() && i < syllables.size(); ++i)
        f.provider->m_char_readings.insert(join_key({syllables[i], std::u16string(1, text[i])}));
    }
    // The map is keyed by text and comment together, so the path belongs to this candidate and not
    // to a partial with the same text. With an empty path no entry is made at all.
    if (!c.path.empty())
      f.e().segment_paths.m_current_segment_path_map[segment_path_map_key(c.candidate.text, c.candidate.comment)] =
          c.path;
    EXPECT_EQ(is_trusted_complete_candidate(ctx, c.candidate), c.expected) << c.note;
  }
}

TEST(KitCandidatePredicates, SentenceFinalParticleSyllablesAreMatchedExactly) {
  for (const char16_t* s : {u"ba", u"ma", u"ne", u"a", u"ya", u"la", u"le", u"wa"})
    EXPECT_TRUE(is_sentence_final_particle_syllable(s)) << u8(s);
  // The near misses cover capitals, a trailing space, the empty string and "lei", which merely
  // starts with the particle "le". The function neither trims nor folds case, so callers must pass
  // a normalized syllable.
  for (const char16_t* s : {u"BA", u"de", u"ma ", u"", u"shi", u"lei"})
    EXPECT_FALSE(is_sentence_final_particle_syllable(s)) << u8(s);
}

// Here the key has four syllables, wo-men-xi-huan, and support is demanded even at that length,
// unlike in the trusted test, where four characters are enough.
TEST(KitCandidatePredicates, ASupportedCompleteCandidateHasDictionaryOrPathSupport) {
  struct Case {
    const char* note;
    TkxCandidate candidate;
    bool base_entry;
    std::u16string path;  // the candidate's remembered segment path
    bool readings;        // every character reads as its syllable
    bool expected;
  };
  // 卧门西环 is made of none of the seeded words, so its rows succeed only through the one support
  // they name. 我们喜欢 gets neither a base entry nor a stored path and must pass through the inferred
  // path 我们 + 喜欢. The last two rows are user words, showing that the source does not make up for a
  // comment or a wrong length.
  const Case cases[] = {
      {"a user word", user_candidate(u"卧门西环", 100), false, u"", false, true},
      {"a user word composed character by character", user_candidate(u"卧门西环", 5), false, u"", true, false},
      {"a base entry", rule_candidate(u"卧门西环", 100), true, u"", false, true},
      {"a stored path of two segments", rule_candidate(u"卧门西环", 100), false, seg_path({u"卧门", u"西环"}), false,
       true},
      {"a stored path of one segment is no support", rule_candidate(u"卧门西环", 100), false, u"卧门西环", false,
       false},
      {"an inferred path of the key's words", rule_candidate(u"我们喜欢", 100), false, u"", false, true},
      {"nothing supports it", rule_candidate(u"卧门西环", 100), false, u"", false, false},
      {"a partial", user_candidate(u"我们喜", 100, u"huan"), false, u"", false, false},
      {"a text of another length", user_candidate(u"我们", 100), false, u"", false, false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    // These two words are the material for the inferred path and are present in all rows, so the
    // "nothing supports it" row also proves that they do not help an unrelated text.
    f.provider->m_exact[u"women"] = {fake_candidate(u"我们", 3000)};
    f.provider->m_exact[u"xihuan"] = {fake_candidate(u"喜欢", 3000)};
    TkxCandidateBuildContext& ctx = f.set_up(u"womenxihuan");
    const std::u16string text = trim(c.candidate.text);
    if (c.base_entry) f.provider->m_base_entries.insert(join_key({ctx.lookup_key, text}));
    if (c.readings) {
      // The pairs are 卧 wo, 门 men, 西 xi and 环 huan. With them the user word of weight 5 counts as
      // composed character by character and loses its support.
      const std::vector<std::u16string> syllables = {u"wo", u"men", u"xi", u"huan"};
      for (std::size_t i = 0; i < text.size() && i < syllables.size(); ++i)
        f.provider->m_char_readings.insert(join_key({syllables[i], std::u16string(1, text[i])}));
    }
    if (!c.path.empty())
      f.e().segment_paths.m_current_segment_path_map[segment_path_map_key(c.candidate.text, c.candidate.comment)] =
          c.path;
    EXPECT_EQ(is_supported_complete_candidate(ctx, c.candidate), c.expected) << c.note;
  }
}

TEST(KitCandidatePredicates, ASupportedCompleteCandidateNeedsNoFullPinyinKey) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"womenxh");
  // Both assertions guard the meaning of the test: on a full-pinyin key the trusted check below
  // would fail for another reason than intended, and with zero syllables the text would be empty.
  ASSERT_FALSE(is_full_pinyin_key(f.e(), ctx.lookup_key));
  ASSERT_GT(ctx.syllable_count, 0);
  // The text is cut to the syllable count the engine reports, so the test does not depend on how
  // "womenxh" is split, as long as it has at most the eight characters available here.
  const std::u16string text =
      std::u16string(u"卧门西环好啊呢吧").substr(0, static_cast<std::size_t>(ctx.syllable_count));
  // One candidate, two answers: its user source supports it, while the trusted predicate also
  // wants a full-pinyin key and refuses it. The rule candidate with the same text fails, so the
  // length alone was not the support.
  EXPECT_TRUE(is_supported_complete_candidate(ctx, user_candidate(text, 100)));
  EXPECT_FALSE(is_trusted_complete_candidate(ctx, user_candidate(text, 100)));
  EXPECT_FALSE(is_supported_complete_candidate(ctx, rule_candidate(text, 100)));
}

TEST(KitCandidatePredicates, ACoveringPartialSpellsTheKeyWithItsComment) {
  struct Case {
    const char* note;
    TkxCandidate candidate;
    bool expected;
  };
  // Characters plus comment syllables must reach 4: 3 + 1 and 2 + 2 do, 2 + 1 does not. 我 with
  // menxihuan adds up to 1 + 3 = 4 and is still refused for its one-character text. The "le" and
  // "de" rows have equal lengths, so only the particle rule separates them. A complete candidate
  // has no comment syllable to count.
  const Case cases[] = {
      {"three characters and one syllable", rule_candidate(u"我们喜", 100, u"huan"), true},
      {"two characters and two syllables", rule_candidate(u"我们", 100, u" xihuan "), true},
      {"a sentence-final particle comment", rule_candidate(u"我们喜", 100, u"le"), false},
      {"another one-syllable comment of the same lengths", rule_candidate(u"我们喜", 100, u"de"), true},
      {"a one-character text", rule_candidate(u"我", 100, u"menxihuan"), false},
      {"lengths that fall short of the key", rule_candidate(u"我们", 100, u"xi"), false},
      {"a complete candidate", rule_candidate(u"我们喜欢", 100), false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    TkxCandidateBuildContext& ctx = f.set_up(u"womenxihuan");
    EXPECT_EQ(is_covering_partial_candidate(ctx, c.candidate), c.expected) << c.note;
  }
}

TEST(KitCandidatePredicates, TheBestExactCompleteCandidateIsTheStrongestAndTheEarlierOnTies) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"womenxihuan");
  // The score of 100 is a decoy: with has_dict_weight set, the dictionary weight of 900 is what
  // gets compared, which ties with the plain score of 900 on 我们喜欢.
  TkxCandidate weighted = rule_candidate(u"卧门西环", 100);
  weighted.has_dict_weight = true;
  weighted.dict_weight = 900;
  // The two heaviest rows, 5000 and 4000, are ineligible, one for its comment and the other for
  // its length, so a search by weight alone would pick the wrong entry.
  const TkxCandidateList list = {rule_candidate(u"我们喜", 5000, u"huan"), rule_candidate(u"我们", 4000),
                                 rule_candidate(u"我们喜欢", 900), weighted, rule_candidate(u"握们喜欢", 800)};
  TkxCandidate out = testing::marked_slot();
  ASSERT_TRUE(best_exact_complete_candidate(ctx, list, out));
  EXPECT_EQ(out.text, u"我们喜欢");
  // One point more breaks the tie, so the later entry now wins although its score is still 100.
  weighted.dict_weight = 901;
  const TkxCandidateList stronger = {rule_candidate(u"我们喜欢", 900), weighted};
  ASSERT_TRUE(best_exact_complete_candidate(ctx, stronger, out));
  EXPECT_EQ(out.text, u"卧门西环");

  // A failed search also writes to out: the slot comes back with empty text and score 0, so a
  // caller cannot keep an earlier value in it across a false return.
  out = testing::marked_slot();
  EXPECT_FALSE(
      best_exact_complete_candidate(ctx, {rule_candidate(u"我们", 900), rule_candidate(u"我们喜", 9, u"huan")}, out));
  EXPECT_EQ(out.text, u"");
  EXPECT_EQ(out.score, 0);
}

TEST(KitCandidatePredicates, PutCandidateFirstSwapsInsertsOrLeavesTheList) {
  // The scores run from 1 to 5 in list order, so a score read after the edit tells which original
  // entry it came from.
  const TkxCandidateList list = {rule_candidate(u"a", 1), rule_candidate(u"b", 2), rule_candidate(u"c", 3),
                                 rule_candidate(u"Ni", 4, u"hao"), rule_candidate(u"e", 5)};
  struct Case {
    const char* note;
    TkxCandidateList incoming;
    TkxCandidate candidate;
    std::vector<std::u16string> expected;
  };
  // In the first row a and Ni trade places, giving Ni, b, c, a, e. A move to the front would give
  // Ni, a, b, c, e instead, so the old top can fall a long way. Insertion shifts all entries down
  // by one and may leave the same text twice with different comments.
  const Case cases[] = {
      {"found at position 3: swapped with the top",
       list,
       rule_candidate(u"Ni", 99, u"hao"),
       {u"Ni", u"b", u"c", u"a", u"e"}},
      {"texts and comments differing in ASCII case are the same",
       list,
       rule_candidate(u" nI ", 99, u"HAO"),
       {u"Ni", u"b", u"c", u"a", u"e"}},
      {"another comment is another candidate: inserted",
       list,
       rule_candidate(u"Ni", 99, u"ma"),
       {u"Ni", u"a", u"b", u"c", u"Ni", u"e"}},
      {"already first: nothing changes", list, rule_candidate(u"A", 99), {u"a", u"b", u"c", u"Ni", u"e"}},
      {"an empty list takes the candidate", {}, rule_candidate(u"x", 99), {u"x"}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
    TkxCandidateList out = c.incoming;
    put_candidate_first(ctx, out, c.candidate);
    EXPECT_EQ(candidate_texts(out), c.expected) << c.note;
  }
  // The entry found keeps its own fields.
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
  TkxCandidateList out = list;
  // The argument serves only to find the entry: its score 99 and spelling "ni" are discarded for
  // the 4 and "Ni" already in the list. A caller that wants the new values has to write them
  // itself.
  put_candidate_first(ctx, out, rule_candidate(u"ni", 99, u"hao"));
  EXPECT_EQ(out[0].score, 4);
  EXPECT_EQ(out[0].text, u"Ni");
}

TEST(KitCandidatePredicates, WeakAndOverlongPartialsAreDropped) {
  // Weight 100 is under the limit of 500, but the dictionary weight makes this row a candidate for
  // the learned-prefix exception. No learned choice is seeded here, so it still goes.
  TkxCandidate weighted_rule = rule_candidate(u"我们", 100, u"xihuan");
  weighted_rule.has_dict_weight = true;
  weighted_rule.dict_weight = 100;
  TkxCandidate heavy_weight_light_score = rule_candidate(u"卧门", 10, u"xihuan");
  heavy_weight_light_score.has_dict_weight = true;
  heavy_weight_light_score.dict_weight = 500;
  const TkxCandidateList list = {
      user_candidate(u"我", 9000, u"menxihuan"),  // one character: dropped even as a user word
      rule_candidate(u"我们", 500, u"xihuan"),    // stored weight 500: kept
      rule_candidate(u"握们", 499, u"xihuan"),    // 499: dropped
      heavy_weight_light_score,                   // the stored weight is the dictionary weight: kept
      user_candidate(u"沃们", 1, u"xihuan"),      // a user word: kept
      rule_candidate(u"喜", 1),                   // complete: kept
      rule_candidate(u"", 1, u"xihuan"),          // no text: kept
      weighted_rule,                              // no learned head: dropped
      rule_candidate(u"我们喜欢你", 900, u"a"),   // overlong partial
      rule_candidate(u"我们喜欢你", 900),         // overlong but complete
  };
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"womenxihuan");
  TkxCandidateList weak = list;
  // Three of the ten rows go: 我, 握们 and the second 我们. The overlong partial stays, since its
  // weight of 900 is enough and this filter does not look at the key's length.
  drop_weak_partial_candidates(ctx, weak);
  EXPECT_EQ(candidate_texts(weak),
            (std::vector<std::u16string>{u"我们", u"卧门", u"沃们", u"喜", u"", u"我们喜欢你", u"我们喜欢你"}));
  // Starts again from the full list, so the two filters are measured separately. The key has 4
  // syllables and 我们喜欢你 has 5 characters; only the row with a comment is removed, leaving 9.
  TkxCandidateList overlong = list;
  drop_overlong_partials(ctx, overlong);
  EXPECT_EQ(overlong.size(), list.size() - 1);
  EXPECT_EQ(find_candidate(overlong, u"我们喜欢你", u"a"), nullptr);
}

TEST(KitCandidatePredicates, APartialWhoseHeadWasLearnedAsAChoiceIsNotWeak) {
  // Removing the comment xihuan from womenxihuan leaves the head women, whose exact entries are
  // then searched for a learned choice.
  TkxCandidate learned = rule_candidate(u"我们", 100, u"xihuan");
  learned.has_dict_weight = true;
  learned.dict_weight = 100;
  struct Case {
    const char* note;
    TkxCandidate candidate;
    std::int32_t head_choice_bonus;
    bool expected;
  };
  // The two copies each change one thing, the weight flag or the text, so a refusal can be traced
  // to that single condition.
  TkxCandidate unweighted = learned;
  unweighted.has_dict_weight = false;
  TkxCandidate other_text = learned;
  other_text.text = u"卧门";
  const Case cases[] = {
      {"the head's learned choice writes the partial's text", learned, 300, true},
      {"no learned choice for the head", learned, 0, false},
      {"a partial without a dictionary weight", unweighted, 300, false},
      {"the learned choice writes another text", other_text, 300, false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    TkxCandidate head = fake_candidate(u"我们", 3000);
    // The exact entry is present in all rows. The row without a bonus therefore shows that a
    // dictionary word for the head is not enough without a learned choice.
    f.provider->m_exact[u"women"] = {head};
    if (c.head_choice_bonus > 0) f.provider->m_query_choice_bonus[join_key({u"women", u"我们"})] = c.head_choice_bonus;
    TkxCandidateBuildContext& ctx = f.set_up(u"womenxihuan");
    EXPECT_EQ(is_learned_prefix_partial(ctx, c.candidate), c.expected) << c.note;
    // The same candidate is then run through the filter. Its weight of 100 would get it dropped,
    // so it survives exactly when the predicate holds.
    TkxCandidateList list = {c.candidate};
    drop_weak_partial_candidates(ctx, list);
    EXPECT_EQ(list.size(), c.expected ? 1u : 0u) << c.note;
  }
}

TEST(KitCandidatePredicates, AWeakLongPartialMovesToTheFrontWhenNoExactCompleteEntryExists) {
  TkxCandidate heavy = rule_candidate(u"握们", 100, u"xihuan");
  heavy.has_dict_weight = true;
  heavy.dict_weight = 900;
  // The search takes the first fit, not the weakest: 我们 at 899 is chosen ahead of 卧门 at 10. The
  // entry weighing exactly 900 is passed over because the limit is exclusive, and its score of 100
  // plays no part.
  const TkxCandidateList list = {rule_candidate(u"我", 5000, u"menxihuan"),  // one character
                                 rule_candidate(u"我们喜", 500, u"huan"),    // one syllable
                                 heavy,                                      // stored weight 900
                                 rule_candidate(u"我们", 899, u"xihuan"), rule_candidate(u"卧门", 10, u"xihuan")};
  struct Case {
    const char* note;
    TkxCandidateList incoming;
    bool exact_entry;
    std::vector<std::u16string> expected;
  };
  const Case cases[] = {
      {"the first long partial below 900 moves up, the rest shift down",
       list,
       false,
       {u"我们", u"我", u"我们喜", u"握们", u"卧门"}},
      {"an exact complete entry of the key stops it", list, true, {u"我", u"我们喜", u"握们", u"我们", u"卧门"}},
      {"a single entry stays", {rule_candidate(u"我们", 1, u"xihuan")}, false, {u"我们"}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    // The exact entry lives in the provider and not in the incoming list, so what blocks the
    // promotion is the dictionary's answer for the whole key.
    if (c.exact_entry) f.provider->m_exact[u"womenxihuan"] = {fake_candidate(u"我们喜欢", 900)};
    TkxCandidateBuildContext& ctx = f.set_up(u"womenxihuan");
    TkxCandidateList out = c.incoming;
    promote_first_weak_long_partial(ctx, out);
    EXPECT_EQ(candidate_texts(out), c.expected) << c.note;
  }
}

TEST(KitCandidatePredicates, ListTestsLookAtLengthsAndTheTopComment) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"womenxihuan");
  // The padded text counts 4 characters only after trimming. In the next check the four-character
  // text has a comment and the complete one is too short, so no single row meets both conditions.
  EXPECT_TRUE(
      has_full_length_complete_candidate(ctx, {rule_candidate(u"我", 1, u"men"), rule_candidate(u" 我们喜欢 ", 1)}));
  EXPECT_FALSE(
      has_full_length_complete_candidate(ctx, {rule_candidate(u"我们喜欢", 1, u"a"), rule_candidate(u"我们", 1)}));
  EXPECT_FALSE(has_full_length_complete_candidate(ctx, {}));
  // "我 " counts as two units because this test does not trim, unlike the length test above.
  // Trimming here would turn the answer to false.
  EXPECT_TRUE(has_multi_char_candidate(ctx, {rule_candidate(u"我", 1), rule_candidate(u"我 ", 1)}));
  EXPECT_FALSE(has_multi_char_candidate(ctx, {rule_candidate(u"我", 1), rule_candidate(u"们", 1)}));
  // The comment is normalized before it is split, so outer spaces and capitals do not hide the two
  // syllables xi and huan.
  EXPECT_TRUE(top_comment_has_several_syllables(ctx, {rule_candidate(u"我们", 1, u" XiHuan ")}));
  // The second entry has a three-syllable comment, but only the top is read, and huan is a single
  // syllable.
  EXPECT_FALSE(top_comment_has_several_syllables(
      ctx, {rule_candidate(u"我们喜", 1, u"huan"), rule_candidate(u"我", 1, u"menxihuan")}));
  EXPECT_FALSE(top_comment_has_several_syllables(ctx, {}));
}

}  // namespace
}  // namespace kx

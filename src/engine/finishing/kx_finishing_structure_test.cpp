/*
 * Runs the structure promotions against a fake dictionary provider and hand-built candidate lists,
 * without real dictionary data. Most tests walk a table of cases, build a fresh fixture for each,
 * fill the provider or settings, call set_up with the key and then call the function under test.
 * The cases sit on the edges of the rules: caps, margins, slot limits and the two character
 * variants. Where a function writes debug notes, the tests also check that a note appears exactly
 * when the function acted.
 */
#include "engine/finishing/kx_finishing_structure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

TEST(FinishingStructure, PlaceSuffixHeadsComeFromLongerPrefixEntries) {
  // The entry would qualify by its text, since 镇 is a place suffix, so only its user source can
  // keep it out.
  TkxCandidate user = fake_candidate(u"海淀镇", 900);
  user.source = cs_user;
  // In the second case each entry fails one check: source, completeness, length, and 站, which is
  // not in the suffix table. The incoming list must then come back unchanged.
  const std::vector<testing::TkxPassCase> cases = {
      {"the head of a name that goes on with a place character goes first",
       u"haidian",
       {.prefix = {{u"haidian", {fake_candidate(u"海淀区", 1000)}}}},
       {fake_candidate(u"海电", 500)},
       {u"海淀", u"海电"}},
      {"user words, partials, short entries and non-place continuations give nothing",
       u"haidian",
       {.prefix = {{u"haidian",
                    {user, fake_candidate(u"海淀区", 900, u"qu"), fake_candidate(u"海淀", 900),
                     fake_candidate(u"海淀站", 900)}}}},
       {fake_candidate(u"海电", 500)},
       {u"海电"}},
  };
  for (const testing::TkxPassCase& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    EXPECT_EQ(testing::run_pass_case(fixture, c, add_place_suffix_head_candidates), c.expected) << c.note;
  }
  // The score: strength + N * 260 - 90 per character beyond the head + 3080;
  // at most six heads; a head that is a base entry of the key is not offered.
  TkxLookupFixture fixture(/*debug_mode=*/false);
  // 海电路口 has two characters beyond the head, which makes the per-character deduction visible next
  // to 海淀区.
  TkxCandidateList prefix{fake_candidate(u"海淀区", 1000), fake_candidate(u"海电路口", 100)};
  const std::u16string suffixes = u"东西南北中";
  for (char16_t ch : suffixes) prefix.push_back(fake_candidate(std::u16string(u"海") + ch + u"区", 50));
  // This would be the seventh accepted head, so the cap must drop it.
  prefix.push_back(fake_candidate(u"还点区", 50));
  fixture.provider->m_prefix[u"haidian"] = prefix;
  // 海东 is rejected as a base entry without using a place, which is why 海中 still fits among the
  // six.
  fixture.provider->m_base_entries = {u"haidian|海东"};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"haidian");
  TkxCandidateList list;
  add_place_suffix_head_candidates(ctx, list);
  EXPECT_EQ(testing::candidate_texts(list),
            (std::vector<std::u16string>{u"海淀", u"海电", u"海西", u"海南", u"海北", u"海中"}));
  // 1000 + 520 - 90 + 3080 = 4510.
  EXPECT_EQ(list[0].score, 1000 + 2 * 260 - 1 * 90 + 3080);
  EXPECT_EQ(list[0].dict_weight, 1000);
  // Two characters beyond the head cost 180, so the score is 3520.
  EXPECT_EQ(list[1].score, 100 + 2 * 260 - 2 * 90 + 3080);
}

TEST(FinishingStructure, CharacterTablesFollowTheDictionaryVariant) {
  struct Case {
    const char* note;
    bool traditional;
    std::u16string text;
    bool place_noun, compound, direction_word;
  };
  // 里头 separates the two direction tests: 头 is a second character of the compound table but not of
  // the direction word table.
  const std::vector<Case> cases = {
      {"楼 is a place noun in simplified mode", false, u"楼", true, false, false},
      {"but not in traditional mode", true, u"楼", false, false, false},
      {"where 樓 is", true, u"樓", true, false, false},
      {"东边 is a compound and a direction word in simplified mode", false, u"东边", false, true, true},
      {"in traditional mode it stays a compound but is no direction word", true, u"东边", false, true, false},
      {"東邊 is a direction word in traditional mode only, never a compound", true, u"東邊", false, false, true},
      {"東邊 in simplified mode is neither", false, u"東邊", false, false, false},
      {"里头 is a compound without being a direction word", false, u"里头", false, true, false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    fixture.e().settings.m_config.dictionary_variant = c.traditional ? dv_traditional : dv_simplified;
    TkxCandidateBuildContext& ctx = fixture.set_up(u"ni");
    EXPECT_EQ(structure_tables::is_place_noun_char(ctx, c.text), c.place_noun) << c.note;
    EXPECT_EQ(structure_tables::is_direction_compound(ctx, c.text), c.compound) << c.note;
    EXPECT_EQ(structure_tables::is_direction_word(ctx, c.text), c.direction_word) << c.note;
  }
  TkxLookupFixture fixture(/*debug_mode=*/false);
  fixture.e().settings.m_config.dictionary_variant = dv_traditional;
  TkxCandidateBuildContext& ctx = fixture.set_up(u"ni");
  std::u16string ch;
  // The capital letter shows that the syllable is normalized before the search, and the result
  // must be the traditional form.
  EXPECT_TRUE(structure_tables::function_word_char_of_syllable(ctx, u"Hai", ch));
  EXPECT_EQ(ch, u"還");
  EXPECT_FALSE(structure_tables::function_word_char_of_syllable(ctx, u"hao", ch));
}

// Each failing case breaks one condition of the 楼下面的 pattern and leaves the rest intact, so a lost
// check shows up as an unexpected 12000.
TEST(FinishingStructure, DirectionContextNeedsAPlaceNounADirectionWordAndDe) {
  struct Case {
    const char* note;
    std::u16string key;
    std::u16string text;
    bool listed;  // the provider lists 下面 for xiamian
    std::int32_t bonus;
  };
  const std::vector<Case> cases = {
      {"楼 下面 的 earns the bonus", u"louxiamiande", u"楼下面的", true, 12000},
      {"without de after the direction word nothing", u"louxiamianba", u"楼下面吧", true, 0},
      {"the direction word must be listed for its syllables", u"louxiamiande", u"楼下面的", false, 0},
      {"a head that is no place noun gets nothing", u"louxiamiande", u"漏下面的", true, 0},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/true);
    // The key is the two direction syllables joined, the form in which the function looks the span
    // up.
    if (c.listed) fixture.provider->m_exact[u"xiamian"] = {fake_candidate(u"下面", 900)};
    TkxCandidateBuildContext& ctx = fixture.set_up(c.key);
    // Cleared so that the search below finds only notes written by this call.
    fixture.e().last_lookup.m_last_full_path_debug_info.clear();
    EXPECT_EQ(direction_context_bonus(ctx, rule_candidate(c.text, 1)), c.bonus) << c.note;
    const bool noted =
        fixture.e().last_lookup.m_last_full_path_debug_info.find(u"dirctxpromote=") != std::u16string::npos;
    EXPECT_EQ(noted, c.bonus > 0) << c.note;
  }
}

TEST(FinishingStructure, RawScorePromotionNeedsALeadAbove512WithinTheFirstEightSlots) {
  // Fillers of score 10 pad the list until the rival lands at index rival_slot: for slot 3 they
  // take slots 1 and 2.
  const auto list_with = [](std::int32_t rival_score, std::size_t rival_slot) {
    TkxCandidateList list;
    list.push_back(fake_candidate(u"我爱北京", 1000));
    while (list.size() < rival_slot) list.push_back(fake_candidate(u"我爱背景", 10));
    list.push_back(fake_candidate(u"卧爱北京", rival_score));
    return list;
  };
  struct Case {
    const char* note;
    TkxCandidateList incoming;
    bool debug;
    std::u16string top;
  };
  // No candidate earns the direction bonus, as the key does not contain de, so the margin is
  // tested on the stored scores: 1000 + 512 holds against 1512 but not against 1513.
  const std::vector<Case> cases = {
      {"a lead of exactly 512 keeps the top", list_with(1512, 3), true, u"我爱北京"},
      {"513 moves the rival up", list_with(1513, 3), true, u"卧爱北京"},
      {"the same outside debug mode", list_with(1513, 3), false, u"卧爱北京"},
      {"slot 7 still competes", list_with(90000, 7), true, u"卧爱北京"},
      {"slot 8 never moves", list_with(90000, 8), true, u"我爱北京"},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(c.debug);
    TkxCandidateBuildContext& ctx = fixture.set_up(u"woaibeijing");
    fixture.e().last_lookup.m_last_full_path_debug_info.clear();
    TkxCandidateList list = c.incoming;
    promote_raw_score_leader(ctx, list);
    EXPECT_EQ(list.front().text, c.top) << c.note;
    const bool noted =
        fixture.e().last_lookup.m_last_full_path_debug_info.find(u"rawscorepromote=") != std::u16string::npos;
    // The note needs both debug mode and an actual move; the third case moves the rival silently.
    EXPECT_EQ(noted, c.debug && c.top == u"卧爱北京") << c.note;
  }
}

TEST(FinishingStructure, StructurePromotionLeavesShortKeysAndSlotEightAlone) {
  // A window that is the strongest word of its syllables is worth 3200 per
  // two-syllable window; a rival that has them all leads the top clearly.
  const testing::TkxProviderRows rows{
      .exact = {{u"woai", {fake_candidate(u"我爱", 5000)}}, {u"beijing", {fake_candidate(u"北京", 5000)}}}};
  struct Case {
    const char* note;
    std::u16string key;
    std::size_t rival_slot;
    std::u16string top;
  };
  // The windows alone set the two apart by 13600: 我爱北京 gains 3200 twice and 卧碍背景 loses 3600 twice,
  // as both words weigh over 1200. bei is a function syllable, but only one syllable follows it,
  // so that step adds nothing.
  const std::vector<Case> cases = {
      {"a rival with the strongest words takes slot 0", u"woaibeijing", 1, u"我爱北京"},
      {"slot 8 does not compete", u"woaibeijing", 8, u"卧碍背景"},
      {"a three-syllable key is never judged", u"woaibei", 1, u"卧碍背"},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    testing::load_provider_rows(*fixture.provider, rows);
    TkxCandidateBuildContext& ctx = fixture.set_up(c.key);
    const bool four = c.key == u"woaibeijing";
    // Top and rival have the same stored score, so a change of leader has to come from the
    // structure evidence.
    TkxCandidateList list{fake_candidate(four ? u"卧碍背景" : u"卧碍背", 1000)};
    while (list.size() < c.rival_slot) list.push_back(fake_candidate(four ? u"握碍背景" : u"握碍背", 900));
    list.push_back(fake_candidate(four ? u"我爱北京" : u"我爱北", 1000));
    promote_structure_leader(ctx, list);
    EXPECT_EQ(list.front().text, c.top) << c.note;
  }
}

}  // namespace
}  // namespace kx

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/kx_engine_state.h"
#include "common/kx_text.h"

#include "common/kx_virtual_keys.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_commit.h"
#include "engine/core/kx_engine_keys.h"
#include "engine/core/kx_engine_paging.h"
#include "engine/core/kx_engine_pending_commit.h"
#include "engine/core/kx_engine_refresh.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_selection.h"
#include "engine/kit/testing/kx_host_driver.h"
#include "engine/core/testing/kx_idle_pending_commit.h"

namespace kx {
namespace {

using testing::idle_pending_commit;
using testing::texts_of;
using testing::TkxHostDriver;
using testing::word;

// ni hao shi jie: the whole sentence, a two-character partial and a
// one-character partial. The store has no word of the whole key (its lookup
// offers the sentence unweighted, its exact lookup nothing), so the key's
// list holds the partials to choose from.
TkxHostDriver sentence_driver(const TkxEngineConfig& config = TkxEngineConfig{}) {
  TkxHostDriver host(config);
  host.dict->m_lookup[u"nihaoshijie"] = {word(u"你好世界", 900), word(u"你好", 800, u"shijie", 800),
                                         word(u"你", 700, u"haoshijie", 700)};
  // The partial 好 (shijie) is the engine's own, from the entries of "hao".
  host.dict->m_lookup[u"haoshijie"] = {word(u"好世界", 500, u"", 500)};
  host.dict->m_lookup[u"hao"] = {word(u"好", 400, u"", 400)};
  host.dict->m_lookup[u"shijie"] = {word(u"世界", 900, u"", 900), word(u"视界", 300, u"", 300)};
  // The exact entries of the whole keys: a lookup seeded from them keeps the
  // provider's partials as partials.
  host.dict->m_exact[u"nihaoshijie"] = {word(u"你好世界", 900)};
  // A partial typed across an apostrophe stays only when its head is a word
  // of the syllables before its comment.
  host.dict->m_exact[u"nihao"] = {word(u"你好", 800, u"", 800)};
  host.dict->m_exact[u"haoshijie"] = {word(u"好世界", 500, u"", 500)};
  host.dict->m_exact[u"hao"] = {word(u"好", 400, u"", 400)};
  host.dict->m_exact[u"shijie"] = {word(u"世界", 900, u"", 900), word(u"视界", 300, u"", 300)};
  // The store knows the readings of its words' characters: a typed
  // apostrophe keeps only rows whose characters read the syllables.
  for (const auto& [c, r] :
       {std::pair{u"你", u"ni"}, {u"好", u"hao"}, {u"世", u"shi"}, {u"视", u"shi"}, {u"界", u"jie"}})
    host.dict->readings[c] = {r};
  return host;
}

// The page position of the row with this text and comment; -1 when the page
// does not show it. The final pipeline adds the top's prefixes as partials,
// so a row is chosen by what it is, not by a fixed position.
int page_position(const TkxHostDriver& host, std::u16string_view text, std::u16string_view comment) {
  for (std::size_t i = 0; i < host.page.size(); ++i)
    if (host.page[i].text == text && host.page[i].comment == comment) return static_cast<int>(i);
  return -1;
}

// The digit key that chooses that row.
std::uint16_t digit_for(const TkxHostDriver& host, std::u16string_view text, std::u16string_view comment) {
  const int i = page_position(host, text, comment);
  EXPECT_GE(i, 0) << u8(std::u16string(text)) << " is not on the page";
  return static_cast<std::uint16_t>(u'1' + std::max(i, 0));
}

TEST(EnginePendingCommit, ChoosingAPartialConfirmsItAndTheFinalCommitRecordsBothKeys) {
  TkxHostDriver host = sentence_driver();
  host.type(u"nihaoshijie");
  EXPECT_TRUE(host.key(digit_for(host, u"你好", u"shijie")));
  EXPECT_TRUE(host.committed.empty());
  EXPECT_EQ(host.state().confirmed.m_confirmed_text, u"你好");
  EXPECT_EQ(host.engine->get_confirmed_length(), 2);
  EXPECT_EQ(host.state().left_context.m_segment_left_context, u"你好");
  EXPECT_EQ(host.engine->get_composition_text(), u"shijie");
  EXPECT_EQ(host.engine->get_page_index(), 0);
  // The rest has words of its own in the store: its exact words alone (the
  // complete top, then the other word). A split of the rest as shiji + e
  // whose head row is the one character 世 covers only shi and does not stay;
  // the store knows no single characters of its syllables to offer as
  // partials or pairs.
  EXPECT_EQ(texts_of(host.page), (std::vector<std::u16string>{u"世界", u"视界"}));
  EXPECT_EQ(host.display, u"你好世界");
  ASSERT_EQ(host.state().confirmed.m_confirmed_segments.size(), 1u);
  EXPECT_EQ(host.state().confirmed.m_confirmed_segments[0].pinyin, u"nihao");
  EXPECT_TRUE(host.dict->calls_starting_with("record_commit").empty());  // learned at the final commit

  host.dict->m_calls.clear();
  EXPECT_TRUE(host.key(VK_SPACE));
  EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"你好世界"}));
  EXPECT_EQ(host.dict->calls_starting_with("record_commit"),
            (std::vector<std::string>{"record_commit shijie 世界 1", "record_commit nihaoshijie 你好世界 1"}));
  EXPECT_EQ(host.dict->batches_committed, 1);
  EXPECT_TRUE(host.state().confirmed.m_confirmed_segments.empty());
  EXPECT_TRUE(host.state().confirmed.m_confirmed_text.empty());
  EXPECT_TRUE(host.state().left_context.m_segment_left_context.empty());
}

TEST(EnginePendingCommit, ASingleCharacterAfterConfirmedTextIsLearnedOnlyAsPartOfTheWhole) {
  TkxHostDriver host;
  // No word of the store spells the whole key: its lookup offers the
  // sentence unweighted next to the partial.
  host.dict->m_lookup[u"nihaoshijiema"] = {word(u"你好世界吗", 900), word(u"你好世界", 800, u"ma", 800)};
  host.dict->m_lookup[u"ma"] = {word(u"吗", 900, u"", 900)};
  host.type(u"nihaoshijiema");
  host.key(digit_for(host, u"你好世界", u"ma"));
  host.key(VK_SPACE);
  EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"你好世界吗"}));
  EXPECT_EQ(host.dict->calls_starting_with("record_commit"),
            (std::vector<std::string>{"record_commit nihaoshijiema 你好世界吗 1"}));
}

TEST(EnginePendingCommit, BackspaceAfterAConfirmationRestoresTheTypedText) {
  TkxHostDriver host = sentence_driver();
  host.type(u"Ni'haoShiJie");
  EXPECT_EQ(host.engine->get_last_lookup_key(), u"nihaoshijie");
  host.key(digit_for(host, u"你好", u"shijie"));
  EXPECT_EQ(host.state().composition.m_composition_text, u"shijie");
  EXPECT_EQ(host.engine->get_composition_text(), u"ShiJie");
  EXPECT_TRUE(host.key(VK_BACK));
  EXPECT_EQ(host.state().composition.m_composition_text, u"ni'haoshijie");
  EXPECT_EQ(host.engine->get_composition_text(), u"Ni'haoShiJie");
  EXPECT_TRUE(host.state().confirmed.m_confirmed_text.empty());
  // The whole key's list again. The top's prefix partial 你好世 that the
  // final pipeline adds is no word of ni'haoshi, so the typed apostrophe
  // keeps it off the page.
  EXPECT_EQ(texts_of(host.page), (std::vector<std::u16string>{u"你好世界", u"你好", u"你"}));
  // With nothing confirmed Backspace deletes a letter again.
  EXPECT_TRUE(host.key(VK_BACK));
  EXPECT_EQ(host.engine->get_composition_text(), u"Ni'haoShiJi");
}

TEST(EnginePendingCommit, TwoConfirmationsUndoSegmentBySegment) {
  TkxHostDriver host = sentence_driver();
  host.type(u"nihaoshijie");
  host.key(digit_for(host, u"你", u"haoshijie"));
  EXPECT_EQ(host.state().confirmed.m_confirmed_text, u"你");
  EXPECT_EQ(host.state().confirmed.m_recent_partial_prefix_text, u"你");
  host.key(digit_for(host, u"好", u"shijie"));
  EXPECT_EQ(host.state().confirmed.m_confirmed_text, u"你好");
  EXPECT_TRUE(host.state().confirmed.m_recent_partial_prefix_text == u"好");
  EXPECT_EQ(host.engine->get_composition_text(), u"shijie");
  EXPECT_TRUE(host.state().confirmed.m_confirmed_explicit_choice);

  host.key(VK_BACK);
  EXPECT_EQ(host.state().confirmed.m_confirmed_text, u"你");
  EXPECT_EQ(host.engine->get_composition_text(), u"haoshijie");
  EXPECT_TRUE(host.state().confirmed.m_confirmed_explicit_choice);
  host.key(VK_BACK);
  EXPECT_TRUE(host.state().confirmed.m_confirmed_text.empty());
  EXPECT_FALSE(host.state().confirmed.m_confirmed_explicit_choice);
  EXPECT_EQ(host.engine->get_composition_text(), u"nihaoshijie");
}

TEST(EnginePendingCommit, PunctuationAfterAPartialCommitsTheConfirmedTextAndKeepsTheRest) {
  TkxHostDriver host = sentence_driver();
  host.type(u"nihaoshijie");
  // The two-character partial.
  for (int i = page_position(host, u"你好", u"shijie"); i > 0; --i) host.key(VK_RIGHT);
  host.dict->m_calls.clear();
  EXPECT_TRUE(host.key(VK_OEM_COMMA));
  EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"你好，"}));
  EXPECT_EQ(host.engine->get_composition_text(), u"shijie");
  // The rest has words of its own in the store: its exact words alone (the
  // complete top, then the other word); the store knows no single
  // characters of its syllables to offer as partials or pairs.
  EXPECT_EQ(texts_of(host.page), (std::vector<std::u16string>{u"世界", u"视界"}));
  EXPECT_TRUE(host.state().confirmed.m_confirmed_text.empty());
  // A commit that leaves a rest is no choice to learn.
  EXPECT_TRUE(host.dict->calls_starting_with("record_commit").empty());
}

TEST(EnginePendingCommit, PunctuationExtendsAChosenPartialToTheLongestOneThatContinuesIt) {
  TkxHostDriver host;
  host.dict->m_lookup[u"nihaoshijiele"] = {word(u"你好", 900, u"shijiele", 900), word(u"你", 850, u"haoshijiele", 850),
                                           word(u"你好世界", 800, u"le", 800), word(u"你好世", 700, u"jiele", 700)};
  host.dict->m_lookup[u"le"] = {word(u"了", 900, u"", 900)};
  // The six-syllable key is not looked up whole before its segments are
  // built: its list holds the first syllable's character, 你, as a partial.
  // Punctuation takes 你 and extends it to the longest partial of the key's
  // words that begins with it.
  host.dict->m_lookup[u"ni"] = {word(u"你", 900, u"", 900)};
  host.type(u"nihaoshijiele");
  // The top is a partial of the key's head (你, or 你好 once a later pass
  // lifts the best covering partial); punctuation extends it either way.
  ASSERT_FALSE(host.state().candidates.m_candidates.empty());
  const TkxCandidate& top = host.state().candidates.m_candidates[0];
  EXPECT_EQ(top.text.substr(0, 1), u"你");
  EXPECT_FALSE(top.comment.empty());
  host.key(VK_OEM_COMMA);
  EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"你好世界，"}));
  EXPECT_EQ(host.engine->get_composition_text(), u"le");
}

struct TkxPendingCase {
  const char* name;
  std::u16string remaining;
  bool allow;
  bool explicit_choice;
  bool fuzzy;
  bool locked;
  bool short_phrase;
  bool expect_allow;
  bool expect_short;
};

TEST(EnginePendingCommit, SetPendingCommitDecidesWhatMayBeLearned) {
  const TkxPendingCase cases[] = {
      {"plain", u"", true, true, false, false, true, true, true},
      {"rest", u"ma", true, true, false, false, true, false, false},
      {"apostrophe rest", u"'", true, true, false, false, false, true, false},
      {"fuzzy", u"", true, true, true, false, true, false, false},
      {"locked", u"", true, true, false, true, true, true, false},
      {"not explicit", u"", true, false, false, false, true, true, false},
      {"refused", u"", false, true, false, false, true, false, false},
  };
  for (const TkxPendingCase& c : cases) {
    TkxHostDriver host;
    TkxEngineState& e = host.state();
    e.composition.m_composition_text = u"nihao";
    e.composition.m_composition_display_text = u"NiHao";
    TkxPendingCommitArgs args;
    args.text = u"你好";
    args.remaining = c.remaining;
    args.allow_learning = c.allow;
    args.explicit_choice = c.explicit_choice;
    args.fuzzy_choice = c.fuzzy;
    args.fuzzy_text = u"  你好 ";
    args.learning_locked = c.locked;
    args.selected_short_phrase = c.short_phrase;
    set_pending_commit(e, args);
    EXPECT_TRUE(e.pending_commit.m_has_pending_commit) << c.name;
    EXPECT_EQ(e.pending_commit.m_pending_commit_allow_learning, c.expect_allow) << c.name;
    EXPECT_EQ(e.pending_commit.m_pending_commit_selected_short_phrase, c.expect_short) << c.name;
    EXPECT_EQ(e.pending_commit.m_pending_commit_fuzzy_text, u"你好") << c.name;
    // No lookup ran: the query key comes from the composition.
    EXPECT_EQ(e.pending_commit.m_pending_commit_query_key, u"nihao") << c.name;
    EXPECT_EQ(e.pending_commit.m_pending_commit_remaining_input_code, c.remaining.empty() ? u"" : u"NiHao") << c.name;
  }
}

TEST(EnginePendingCommit, ClearPendingCommitRestoresTheIdleRecord) {
  TkxHostDriver host;
  TkxEngineState& e = host.state();
  e.wubi.m_wubi_commit_remaining = u"ab";
  e.wubi.m_wubi_commit_explicit = true;
  set_direct_commit(e, u"字");
  EXPECT_TRUE(e.m_quick_input.pending_commit);
  EXPECT_FALSE(e.pending_commit.m_pending_commit_allow_learning);
  EXPECT_TRUE(e.pending_commit.m_pending_commit_learning_locked);
  clear_pending_commit(e);
  EXPECT_TRUE(idle_pending_commit(e.pending_commit));
  EXPECT_FALSE(e.m_quick_input.pending_commit);
  EXPECT_TRUE(e.wubi.m_wubi_commit_remaining.empty());
  EXPECT_FALSE(e.wubi.m_wubi_commit_explicit);
}

TEST(EnginePendingCommit, LearnCandidateChoiceRefusesWhatCannotBeSplit) {
  TkxHostDriver host = sentence_driver();
  host.type(u"nihaoshijie");
  TkxEngineState& e = host.state();
  EXPECT_FALSE(learn_candidate_choice(e, u"", u"shijie", u"", true, u"", false, false));
  EXPECT_FALSE(learn_candidate_choice(e, u"你好", u"", u"", true, u"", false, false));
  EXPECT_FALSE(learn_candidate_choice(e, u"你好", u"zaijian", u"", true, u"", false, false));
  EXPECT_EQ(e.composition.m_composition_text, u"nihaoshijie");
  EXPECT_TRUE(e.confirmed.m_confirmed_segments.empty());
}

TEST(EnginePendingCommit, PartialRemainingTextKeepsTheTypedSpelling) {
  TkxHostDriver host = sentence_driver();
  host.type(u"NiHaoShiJie");
  TkxEngineState& e = host.state();
  EXPECT_EQ(partial_remaining_text(e, u"你好", u"shijie"), u"ShiJie");
  EXPECT_EQ(partial_remaining_text(e, u"你好", u"shi'jie"), u"ShiJie");
  EXPECT_EQ(partial_remaining_text(e, u"你好", u"''"), u"''");  // no pinyin: the comment as it stands
  // The list's entry with the same text knows a longer rest for the same cut.
  EXPECT_EQ(partial_remaining_text(e, u"你好", u"jie"), u"ShiJie");
}

TEST(EnginePendingCommit, DoublePinyinBackspacePutsTheRawKeysBack) {
  TkxEngineConfig config;
  config.pinyin_input_scheme = pis_xiaohe_shuangpin;
  TkxHostDriver host(config);
  // No word for the open tail shijie: the finishing pass keeps the partial.
  host.dict->m_lookup[u"nihaoshijie"] = {word(u"你好", 800, u"shijie", 800)};
  host.type(u"nihcuijp");  // ni hao shi jie in the Xiaohe layout
  ASSERT_EQ(host.state().composition.m_composition_text, u"nihaoshijie");
  host.key(VK_SPACE);
  EXPECT_EQ(host.state().confirmed.m_confirmed_text, u"你好");
  EXPECT_EQ(host.state().composition.m_composition_display_text, u"uijp");
  EXPECT_EQ(host.state().composition.m_composition_text, u"shijie");
  host.key(VK_BACK);
  EXPECT_EQ(host.state().composition.m_composition_display_text, u"nihcuijp");
  EXPECT_EQ(host.state().composition.m_composition_text, u"nihaoshijie");
}

TEST(EnginePendingCommit, JoinKeySyllables) {
  EXPECT_EQ(join_key_syllables(u"", false), u"");
  EXPECT_EQ(join_key_syllables(u"ni", false), u"");
  EXPECT_EQ(join_key_syllables(u"nihaoma", false), u"ni hao ma");
  EXPECT_EQ(join_key_syllables(u"xian", false), u"");
  EXPECT_EQ(join_key_syllables(u"xian", true), u"xi an");
}

}  // namespace
}  // namespace kx

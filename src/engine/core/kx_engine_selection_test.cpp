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
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/testing/kx_host_driver.h"

namespace kx {
namespace {

using testing::texts_of;
using testing::TkxHostDriver;
using testing::word;

TEST(EngineSelection, WithNothingFoundSpaceCommitsTheTypedTextWithoutLearningIt) {
  // Without English arbitration: otherwise the capitalised letters would be
  // offered as raw input, whose commit is never learned.
  TkxEngineConfig config;
  config.auto_english = false;
  TkxHostDriver host(config);
  host.type(u"NiHao");
  ASSERT_EQ(host.page.size(), 1u);
  EXPECT_EQ(host.page[0].text, u"NiHao");
  host.key(VK_SPACE);
  EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"NiHao"}));
  // Typed letters are no choice of the key.
  EXPECT_TRUE(host.dict->calls_starting_with("record_commit").empty());
}

TEST(EngineSelection, APassedOverTopIsPenalisedWhenItDidNotLeadClearly) {
  // Unweighted rule words of several characters never reach the page of a
  // two-syllable key, so the unweighted tops are single characters of li (a
  // key with no fixed top, which the first page would pin in front).
  struct Case {
    const char* name;
    std::u16string key;
    TkxCandidateList list;
    std::u16string chosen;  // a complete row of the page
    bool penalised;
  };
  const Case cases[] = {
      {"unweighted rule top", u"li", {word(u"离", 2000), word(u"里", 800, u"", 800), word(u"力", 700)}, u"力", true},
      {"close weighted top", u"nihao", {word(u"你好", 900, u"", 900), word(u"拟好", 800, u"", 800)}, u"拟好", true},
      {"clear weighted top", u"nihao", {word(u"你好", 2000, u"", 2000), word(u"拟好", 500, u"", 500)}, u"拟好", false},
      // 你 is the fixed top of ni: the first page shows it first.
      {"top chosen", u"ni", {word(u"你", 2000), word(u"泥", 800, u"", 800)}, u"你", false},
      {"partial top", u"nihao", {word(u"你", 900, u"hao"), word(u"你好", 800, u"", 800)}, u"你好", false},
  };
  for (const Case& c : cases) {
    TkxHostDriver host;
    host.dict->m_lookup[c.key] = c.list;
    host.type(c.key);
    // The list as given (the lookup adds the top's prefix partials to it):
    // the choice is judged against the list the user saw.
    host.state().candidates.m_candidates = c.list;
    host.state().visible.clear();
    // The row is chosen by what it is: the display stages may add partials
    // between the rows of the list.
    const TkxCandidateList page = host.engine->get_candidates();
    const auto row = std::find_if(page.begin(), page.end(),
                                  [&](const TkxCandidate& r) { return r.text == c.chosen && r.comment.empty(); });
    ASSERT_NE(row, page.end()) << c.name;
    host.key(static_cast<std::uint16_t>(u'1' + (row - page.begin())));
    const auto penalties = host.dict->calls_starting_with("record_candidate_penalty");
    if (c.penalised)
      EXPECT_EQ(penalties,
                (std::vector<std::string>{"record_candidate_penalty " + u8(c.key) + " " + u8(c.list[0].text)}))
          << c.name;
    else
      EXPECT_TRUE(penalties.empty()) << c.name;
  }
}

// The index of the complete row with this text in the list.
std::int32_t list_index_of(const TkxCandidateList& list, std::u16string_view text) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].text == text && list[i].comment.empty()) return static_cast<std::int32_t>(i);
  ADD_FAILURE() << "not in the list";
  return 0;
}

TEST(EngineSelection, ThePassedOverTopIsTheRowTheFirstPageShowedFirst) {
  // Page passes may lead the first page with another row than the list's
  // front (the list ranks a learned sentence first, the page a rival): the
  // top the user passes over is the one the page showed. Taking the shown
  // top penalises nothing, not the list's front either; taking the list's
  // front from the second row penalises the shown top.
  struct Case {
    const char* name;
    std::uint16_t key;
    std::vector<std::string> penalties;
  };
  const Case cases[] = {
      {"the shown top taken", VK_SPACE, {}},
      {"the list's front taken from row 2", u'2', {"record_candidate_penalty nihao 拟好"}},
  };
  for (const Case& c : cases) {
    TkxHostDriver host;
    host.dict->m_lookup[u"nihao"] = {word(u"你好", 900, u"", 900), word(u"拟好", 880, u"", 880),
                                     word(u"泥好", 700, u"", 700)};
    host.dict->answer_listed_words_exactly();
    host.type(u"nihao");
    TkxEngineState& e = host.state();
    const TkxCandidateList& list = e.candidates.m_candidates;
    const std::int32_t front = list_index_of(list, u"你好");
    const std::int32_t rival = list_index_of(list, u"拟好");
    ASSERT_EQ(front, 0) << c.name;
    // The page the passes made: the rival first.
    TkxCandidateList page = {list[static_cast<std::size_t>(rival)], list[static_cast<std::size_t>(front)]};
    TkxIntArray sources = {rival, front};
    store_visible_candidates_cache(e, page, sources, effective_page_size(e));
    host.key(c.key);
    EXPECT_EQ(host.dict->calls_starting_with("record_candidate_penalty"), c.penalties) << c.name;
    ASSERT_EQ(host.committed.size(), 1u) << c.name;
    EXPECT_EQ(host.committed[0], c.key == VK_SPACE ? u"拟好" : u"你好") << c.name;
  }
}

// The digit that chooses the complete row with this text on the page.
char16_t digit_of(const TkxHostDriver& host, std::u16string_view text) {
  for (std::size_t i = 0; i < host.page.size(); ++i)
    if (host.page[i].text == text && host.page[i].comment.empty()) return static_cast<char16_t>(u'1' + i);
  ADD_FAILURE() << "not on the page";
  return u'1';
}

TEST(EngineSelection, ASentenceChosenForALongKeyComesFirstTheNextTime) {
  // Keys of five or more syllables have no learned query choice in the
  // lookup: the sentence the user made (here a head, then the last word from
  // its second row) is the key's latest choice, and the first page leads
  // with it the next time and the time after, although the lookup itself
  // still ranks the rival first.
  TkxHostDriver host;
  const std::u16string key = u"woxianzaiqushangban";
  host.dict->m_lookup[key] = {word(u"我现在去上版", 900, u"", 900)};
  host.dict->m_lookup[u"ban"] = {word(u"版", 900, u"", 900), word(u"班", 800, u"", 800)};
  host.dict->answer_listed_words_exactly();
  host.type(key);
  ASSERT_FALSE(host.page.empty());
  ASSERT_EQ(host.page[0].text, u"我现在去上版");
  const auto head = std::find_if(host.page.begin(), host.page.end(),
                                 [](const TkxCandidate& c) { return c.text == u"我现在去上" && c.comment == u"ban"; });
  ASSERT_NE(head, host.page.end());
  host.key(static_cast<std::uint16_t>(u'1' + (head - host.page.begin())));
  host.key(digit_of(host, u"班"));
  ASSERT_EQ(host.committed, (std::vector<std::u16string>{u"我现在去上班"}));
  for (int round = 0; round < 2; ++round) {
    host.type(key);
    ASSERT_FALSE(host.page.empty()) << round;
    EXPECT_EQ(host.page[0].text, u"我现在去上班") << round;
    EXPECT_EQ(host.page[0].comment, u"") << round;
    host.key(VK_SPACE);
    ASSERT_EQ(host.committed.size(), static_cast<std::size_t>(round) + 2);
    EXPECT_EQ(host.committed.back(), u"我现在去上班") << round;
  }
  // The chosen sentence was never penalised under its key.
  for (const std::string& call : host.dict->calls_starting_with("record_candidate_penalty"))
    EXPECT_EQ(call.find(u8(u"我现在去上班")), std::string::npos) << call;
}

TEST(EngineSelection, APenalisedTopLeavesTheNextListUnlessTheBaseKnowsIt) {
  // The top leads the chosen word by too little: it is penalised.
  TkxHostDriver host;
  host.dict->m_lookup[u"nihao"] = {word(u"拟好", 900, u"", 900), word(u"你好", 800, u"", 800),
                                   word(u"泥好", 700, u"", 700)};
  host.dict->answer_listed_words_exactly();  // the store's words, none of them a base entry
  host.type(u"nihao");
  host.key(digit_of(host, u"你好"));
  ASSERT_EQ(host.dict->calls_starting_with("record_candidate_penalty"),
            (std::vector<std::string>{"record_candidate_penalty nihao 拟好"}));
  host.type(u"nihao");
  // The store's exact words of the key, without the penalised top.
  EXPECT_EQ(texts_of(host.page), (std::vector<std::u16string>{u"你好", u"泥好"}));

  TkxHostDriver base;
  base.dict->m_lookup[u"nihao"] = {word(u"拟好", 900, u"", 900), word(u"你好", 800, u"", 800)};
  base.dict->answer_listed_words_exactly();
  base.dict->base_entries.insert({u"nihao", u"拟好"});
  base.type(u"nihao");
  base.key(digit_of(base, u"你好"));
  base.type(u"nihao");
  // Kept, behind the word the user chose: one choice of a word puts it first.
  EXPECT_EQ(texts_of(base.page), (std::vector<std::u16string>{u"你好", u"拟好"}));
}

TEST(EngineSelection, AChosenSingleCharacterThatReadsAsTheKeyIsAlwaysLearned) {
  TkxHostDriver host;
  TkxCandidate compound = word(u"你", 900);
  compound.display_kind = cdk_lm_compound;  // a kind that is never learned otherwise
  host.dict->m_lookup[u"ni"] = {compound};
  host.dict->readings[u"你"] = {u"ni"};
  host.type(u"ni");
  host.key(VK_SPACE);
  EXPECT_EQ(host.dict->calls_starting_with("record_commit"), (std::vector<std::string>{"record_commit ni 你 1"}));

  TkxHostDriver other;
  other.dict->m_lookup[u"ni"] = {compound};
  other.type(u"ni");
  other.key(VK_SPACE);
  EXPECT_EQ(other.committed, (std::vector<std::u16string>{u"你"}));
  EXPECT_TRUE(other.dict->calls_starting_with("record_commit").empty());
}

TEST(EngineSelection, ASentenceOfTwoAttestedPartsIsCommittedWithLearningLocked) {
  // The lookup itself drops a one-plus-two reading that no store knows
  // whole; the list is given as another road would leave it, and the commit
  // is judged on it.
  TkxHostDriver host;
  host.dict->base_entries.insert({u"wo", u"我"});
  host.dict->base_entries.insert({u"aini", u"爱你"});
  host.type(u"woaini");
  host.state().candidates.m_candidates = {word(u"我爱你", 900, u"", 900)};
  host.state().visible.clear();
  host.state().segment_paths.m_current_segment_path_map[segment_path_map_key(u"我爱你", u"")] = u"我\u0003爱你";
  host.key(VK_SPACE);
  EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"我爱你"}));
  EXPECT_TRUE(host.dict->calls_starting_with("record_commit").empty());

  // Attested as a whole it is learned.
  TkxHostDriver whole;
  whole.dict->m_lookup[u"woaini"] = {word(u"我爱你", 900, u"", 900)};
  whole.dict->base_entries = {{u"wo", u"我"}, {u"aini", u"爱你"}, {u"woaini", u"我爱你"}};
  whole.dict->m_exact[u"woaini"] = {word(u"我爱你", 900, u"", 900)};
  whole.type(u"woaini");
  whole.state().segment_paths.m_current_segment_path_map[segment_path_map_key(u"我爱你", u"")] = u"我\u0003爱你";
  whole.key(VK_SPACE);
  EXPECT_EQ(whole.dict->calls_starting_with("record_commit"),
            (std::vector<std::string>{"record_commit woaini 我爱你 1"}));
}

TEST(EngineSelection, AWordFollowedByAParticleIsNotLearnedAsOneWord) {
  TkxHostDriver host;
  host.dict->m_lookup[u"haoxiangde"] = {word(u"好像的", 900, u"", 900)};
  host.dict->answer_listed_words_exactly();
  host.dict->base_entries.insert({u"haoxiang", u"好像"});
  host.type(u"haoxiangde");
  ASSERT_FALSE(host.state().candidates.m_candidates.empty());
  EXPECT_TRUE(is_particle_composite(host.state(), u"haoxiangde", host.state().candidates.m_candidates[0]));
  host.key(VK_SPACE);
  EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"好像的"}));
  EXPECT_TRUE(host.dict->calls_starting_with("record_commit").empty());

  TkxCandidate user = word(u"好像的", 900, u"", -1, cs_user);
  EXPECT_FALSE(is_particle_composite(host.state(), u"haoxiangde", user));
}

TEST(EngineSelection, AShortKeysCompleteUserSentenceIsATrustedTop) {
  // A three-syllable key: a complete top of a key of at most four syllables
  // is trusted, so the short road ends on it, and the head 真是 with its open
  // tail stays below it. A user row the user dictionary does not hold is no
  // live user word: a reading composed of the key's characters, it leaves the
  // list, and the head leads.
  TkxHostDriver host;
  host.dict->m_lookup[u"zhenshime"] = {word(u"真是么", 900, u"", -1, cs_user), word(u"真是", 2600, u"me", 2600)};
  host.dict->m_lookup[u"me"] = {word(u"么", 900, u"", 900)};
  // The store lists the head as a word of its syllables, as a real store does
  // for a weighted head: the short-prefix display keeps only backed heads.
  host.dict->m_exact[u"zhenshi"] = {word(u"真是", 2600, u"", 2600)};
  host.dict->readings = {{u"真", {u"zhen"}}, {u"是", {u"shi"}}, {u"么", {u"me"}}};
  host.type(u"zhenshime");
  const TkxCandidateList& list = host.state().candidates.m_candidates;
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0].text, u"真是");
  EXPECT_EQ(list[0].comment, u"me");
  EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](const TkxCandidate& c) { return c.text == u"真是么"; }));

  // Known to the user dictionary, the sentence stays on top.
  TkxHostDriver known;
  known.dict->m_lookup = host.dict->m_lookup;
  // The tail's exact entry makes the user sentence a strong completion of 真是.
  known.dict->m_exact[u"me"] = {word(u"么", 900, u"", 900)};
  known.dict->readings = host.dict->readings;
  known.dict->user_entries.insert({u"zhenshime", u"真是么"});
  known.type(u"zhenshime");
  known.key(VK_OEM_COMMA);
  EXPECT_EQ(known.committed, (std::vector<std::u16string>{u"真是么，"}));
}

TEST(EngineSelection, IsAttestedText) {
  TkxHostDriver host;
  host.dict->base_entries.insert({u"nihao", u"你好"});
  host.dict->user_entries.insert({u"nihao", u"拟好"});
  host.dict->m_exact[u"shijie"] = {word(u"世界", 1), word(u"视", 1, u"jie")};
  TkxEngineState& e = host.state();
  EXPECT_TRUE(is_attested_text(e, u"nihao", u"你好", 2));
  EXPECT_TRUE(is_attested_text(e, u"nihao", u"拟好", 2));
  EXPECT_TRUE(is_attested_text(e, u"shijie", u"世界", 2));
  EXPECT_FALSE(is_attested_text(e, u"shijie", u"世界", 3));
  EXPECT_FALSE(is_attested_text(e, u"shijie", u"视", 1));  // a partial entry attests nothing
  EXPECT_FALSE(is_attested_text(e, u"", u"你好", 2));
}

TEST(EngineSelection, LearningSuppressedForCompoundsAndRuntimeChains) {
  TkxHostDriver host;
  TkxEngineState& e = host.state();
  TkxCandidate compound = word(u"你好", 1);
  compound.display_kind = cdk_lm_compound;
  EXPECT_TRUE(learning_suppressed(e, compound));
  compound.comment = u"ma";
  EXPECT_FALSE(learning_suppressed(e, compound));

  e.long_search.m_runtime_chain_text = u"你好";
  EXPECT_TRUE(learning_suppressed(e, word(u"你好", 1)));           // short chain
  EXPECT_FALSE(learning_suppressed(e, word(u"你好", 1, u"", 5)));  // weighted: no chain
  e.long_search.m_runtime_chain_text = u"今天天气";
  EXPECT_FALSE(learning_suppressed(e, word(u"今天天气", 1)));
  e.long_search.m_runtime_chain_text = u"今天ok吧";
  EXPECT_TRUE(learning_suppressed(e, word(u"今天ok吧", 1)));
}

}  // namespace
}  // namespace kx

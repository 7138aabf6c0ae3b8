/*
 * Runs the four chain promotion passes on hand-built candidate lists and checks which row ends at
 * the top, with what score, note and segment path. Table tests go through run_promotion_cases,
 * which gives each row a new fixture, lets start() load the scripted provider, spans and recorded
 * paths, and then runs the pass on a copy of the row's list. Tests of scores and row paths call
 * start() themselves and, where row paths matter, hand the pass the engine's own candidate list,
 * since a separate list has no row paths. Provider scenes are loaded before start(), engine state
 * is written after it, and the pass comes last.
 */
#include "engine/chain/kx_chain_promotions.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_state.h"
#include "engine/spans/testing/kx_span_script.h"

namespace kx {
namespace {

using testing::entry;
using testing::scored;
using testing::TkxLookupFixture;
using testing::TkxScriptedSpan;

// A recorded segment path of a candidate's text and comment.
struct TkxRecordedPath {
  // Text and comment together name the candidate the path belongs to, so a partial candidate needs
  // its remaining pinyin here, as 卧席 with huanni does.
  std::u16string text;
  std::u16string comment;
  // Several segments are joined with seg_path; a path of one segment is just that word, which the
  // passes count as a single segment.
  std::u16string path;
};

// One row of a promotion test.
struct TkxPromotionCase {
  // The rows are positional initializers, so a new field belongs at the end with a default value.
  // Put anywhere else it would shift the values of the rows below. The note is printed with each
  // failed check and is the way to find the row.
  const char* note;
  std::u16string key;
  // Exact words by pinyin written without separators, such as xihuan. Leaving a key out is how a
  // row says that the dictionary has no word for these syllables.
  std::map<std::u16string, TkxCandidateList> exact{};
  // Results of the main lookup by pinyin. Their order matters: the single-character chain looks at
  // the first result and does not pass over it to a later one.
  std::map<std::u16string, TkxCandidateList> lookup{};
  // Each span gives its first syllable counted from 0, its number of syllables, its text and its
  // score. In wo xi huan ni, {1, 2, 喜欢, 5000} covers xi and huan.
  std::vector<TkxScriptedSpan> spans{};
  std::vector<TkxRecordedPath> paths{};
  // Index 0 is the top. The list need not be sorted by score: many rows put a weak top above a
  // stronger row to see whether the pass moves it.
  TkxCandidateList incoming{};
  std::vector<std::u16string> expected{};      // texts of the list left
  std::u16string note_text{};                  // the debug note the pass leaves (empty: none)
  std::vector<std::u16string> user_entries{};  // pinyin|text pairs the user dictionary holds
};

// Owns the scripted lookup together with the engine state and build context reached through it.
// The context returned by start() is a reference, so the fixture has to outlive its use.
struct TkxPromotionFixture {
  // Debug mode is on because the tables compare the debug text that the passes append.
  TkxPromotionFixture() : lookup(/*debug_mode=*/true) {}
  // Loads the provider before set_up() builds the context for the key, then adds spans and paths
  // to what was built. Of the row it uses the key, the provider data, the spans and the paths; the
  // incoming list and the expectations are left to the caller.
  TkxCandidateBuildContext& start(const TkxPromotionCase& row) {
    lookup.provider->m_exact = row.exact;
    lookup.provider->m_lookup = row.lookup;
    lookup.provider->m_user_entries.insert(row.user_entries.begin(), row.user_entries.end());
    TkxCandidateBuildContext& ctx = lookup.set_up(row.key);
    // A span script that does not fit the key is reported here with the row's note, instead of
    // showing up later as a promotion that did not happen.
    EXPECT_TRUE(testing::script_spans(ctx, row.spans)) << row.note;
    // These paths are stored by text and comment, so they are found even for a list that is not
    // the engine's own.
    for (const TkxRecordedPath& p : row.paths) remember_candidate_segment_path(e(), p.text, p.comment, p.path, 0);
    // Must come after all the setup: whatever text the setup left in this field would otherwise be
    // compared as if the pass had written it.
    e().last_lookup.m_last_full_path_debug_info.clear();
    return ctx;
  }
  TkxEngineState& e() { return lookup.e(); }
  const std::u16string& notes() { return e().last_lookup.m_last_full_path_debug_info; }
  TkxLookupFixture lookup;
};

// The pass is any callable that takes the context and the list. A result it returns is not looked
// at, so a test that cares about one checks it inside its lambda.
template <class Pass>
void run_promotion_cases(const std::vector<TkxPromotionCase>& rows, Pass&& pass) {
  for (const TkxPromotionCase& row : rows) {
    // A new fixture for each row keeps remembered paths, user entries and notes of one row from
    // changing the next.
    TkxPromotionFixture f;
    TkxCandidateBuildContext& ctx = f.start(row);
    // The pass works on this copy and not on the engine's m_candidates, so row paths play no part
    // in the tables; a path a row needs is given through its paths field.
    TkxCandidateList list = row.incoming;
    pass(ctx, list);
    EXPECT_EQ(candidate_texts(list), row.expected) << row.note;
    // A row that leaves note_text out still checks something: the pass must then write no note at
    // all. This holds for the tables of the single-character and the long candidate passes.
    EXPECT_EQ(f.notes(), row.note_text) << row.note;
  }
}

// --- Full exact chain ----------------------------------------------------------

// wo xi huan ni: 我 (520 + 1800) before 喜欢 (span, 5000) before 你 (520 + 1800):
// the chain 我喜欢你 scores 9640 with the path 我|喜欢|你.
const std::vector<TkxScriptedSpan> kx_xihuan_span = {{1, 2, u"喜欢", 5000}};
// 520 + 1800 for 我, 5000 for 喜欢 and 520 + 1800 for 你. The rows below use it for the limit of an
// unweighted complete top: at 9640 + 2048 = 11688 the chain still replaces it, at 11689 the top
// stays.
constexpr std::int32_t kx_woxihuanni_chain = 9640;

TEST(FullExactChainPromotion, PlacesTheChainOrLeavesABetterSupportedTop) {
  // A user row for the whole key. It blocks the promotion only when the user dictionary also holds
  // the pair of key and text, so two rows share this candidate and differ just in user_entries.
  TkxCandidate strong_key = entry(u"我洗欢你", 800);
  strong_key.source = cs_user;
  // The first rows end the pass early, the later ones decide between chain and top. An empty note
  // means that the pass gave up without a verdict on the chain, while miss, keep and promote tell
  // that it looked for one. The pair with 西欢 at 700 and at 699 fixes the lowest weight at which a
  // word inside the top protects it.
  const std::vector<TkxPromotionCase> rows = {
      {"three syllables: untouched",
       u"xihuanni",
       {},
       {},
       {{0, 2, u"喜欢", 5000}},
       {},
       {scored(u"西欢你", 100)},
       {u"西欢你"},
       u""},
      {"a strong exact entry of the key: untouched",
       u"woxihuanni",
       {{u"woxihuanni", {strong_key}}},
       {},
       kx_xihuan_span,
       {},
       {scored(u"我西欢你", 100)},
       {u"我西欢你"},
       u"",
       {testing::join_key({u"woxihuanni", u"我洗欢你"})}},
      {"a strong user row the user dictionary does not hold is no strong entry",
       u"woxihuanni",
       {{u"woxihuanni", {strong_key}}},
       {},
       kx_xihuan_span,
       {},
       {scored(u"我西欢你", 100)},
       {u"我喜欢你", u"我西欢你"},
       u" fxchain=[promote text=我喜欢你]"},
      {"no chain spells the key",
       u"woxihuanni",
       {},
       {},
       {},
       {},
       {scored(u"我西欢你", 100)},
       {u"我西欢你"},
       u" fxchain=[miss text=]"},
      {"the chain is the top",
       u"woxihuanni",
       {},
       {},
       kx_xihuan_span,
       {},
       {scored(u"我喜欢你", 100), entry(u"我西欢你", 3000)},
       {u"我喜欢你", u"我西欢你"},
       u" fxchain=[keep text=我喜欢你]"},
      {"the chain below a weighted complete top moves up",
       u"woxihuanni",
       {},
       {},
       kx_xihuan_span,
       {},
       {entry(u"我西欢你", 9000), scored(u"他们", 50), scored(u"我喜欢你", 100)},
       {u"我喜欢你", u"我西欢你", u"他们"},
       u" fxchain=[promote text=我喜欢你]"},
      {"the top's own text holds a strong word spelled otherwise",
       u"woxihuanni",
       {{u"xihuan", {entry(u"西欢", 700)}}},
       {},
       kx_xihuan_span,
       {},
       {entry(u"我西欢你", 9000), scored(u"我喜欢你", 100)},
       {u"我西欢你", u"我喜欢你"},
       u""},
      {"a word below 700 does not protect the top",
       u"woxihuanni",
       {{u"xihuan", {entry(u"西欢", 699)}}},
       {},
       kx_xihuan_span,
       {},
       {entry(u"我西欢你", 9000), scored(u"我喜欢你", 100)},
       {u"我喜欢你", u"我西欢你"},
       u" fxchain=[promote text=我喜欢你]"},
      {"the partial top's recorded path holds a strong word",
       u"woxihuanni",
       {{u"woxi", {entry(u"卧席", 800)}}},
       {},
       kx_xihuan_span,
       {{u"卧席", u"huanni", u"卧席"}},
       {rule_candidate(u"卧席", 100, u"huanni")},
       {u"卧席"},
       u""},
      {"a partial top is replaced",
       u"woxihuanni",
       {},
       {},
       kx_xihuan_span,
       {},
       {rule_candidate(u"卧席", 100, u"huanni")},
       {u"我喜欢你", u"卧席"},
       u" fxchain=[promote text=我喜欢你]"},
      {"an unweighted complete top within 2048",
       u"woxihuanni",
       {},
       {},
       kx_xihuan_span,
       {},
       {scored(u"我西欢你", kx_woxihuanni_chain + 2048)},
       {u"我喜欢你", u"我西欢你"},
       u" fxchain=[promote text=我喜欢你]"},
      {"an unweighted complete top further ahead stays",
       u"woxihuanni",
       {},
       {},
       kx_xihuan_span,
       {},
       {scored(u"我西欢你", kx_woxihuanni_chain + 2049)},
       {u"我西欢你"},
       u""},
      {"a function word the top spells otherwise",
       u"woxihuanni",
       {},
       {},
       kx_xihuan_span,
       {},
       {entry(u"窝西欢你", 50000)},
       {u"我喜欢你", u"窝西欢你"},
       u" fxchain=[promote text=我喜欢你]"},
      {"a weighted complete top without conflict stays",
       u"woxihuanni",
       {},
       {},
       kx_xihuan_span,
       {},
       {entry(u"我西欢你", 100)},
       {u"我西欢你"},
       u""},
  };
  run_promotion_cases(rows,
                      [](TkxCandidateBuildContext& c, TkxCandidateList& l) { ensure_full_exact_chain_visible(c, l); });
}

TEST(FullExactChainPromotion, HeadSpanWithoutTheStepsPenalties) {
  // wo xi huan ni men: the step gives 我喜欢你们 (520 + 1800 + 100 + 2000); the
  // span 握喜欢 (9000) loses 2200 * 3 + 3600 inside the step for spelling wo
  // otherwise, but as a head span before 你们 it counts in full: 11000.
  const std::vector<TkxScriptedSpan> spans = {{0, 3, u"握喜欢", 9000}, {1, 2, u"喜欢", 100}, {3, 2, u"你们", 2000}};
  // In the first row the head span gives 9000 + 2000 = 11000 against 4420 for the step's chain.
  // The second row lowers 握喜欢 to 2000, so the head span gives only 2000 + 2000 = 4000 and 我喜欢你们
  // with 4420 wins.
  const std::vector<TkxPromotionCase> rows = {
      {"a head span before the chain of the rest",
       u"woxihuannimen",
       {},
       {},
       spans,
       {},
       {rule_candidate(u"我", 0, u"xihuannimen")},
       {u"握喜欢你们", u"我"},
       u" fxchain=[promote text=握喜欢你们]"},
      {"the step's chain when no head span beats it",
       u"woxihuannimen",
       {},
       {},
       {{0, 3, u"握喜欢", 2000}, spans[1], spans[2]},
       {},
       {rule_candidate(u"我", 0, u"xihuannimen")},
       {u"我喜欢你们", u"我"},
       u" fxchain=[promote text=我喜欢你们]"},
  };
  run_promotion_cases(rows,
                      [](TkxCandidateBuildContext& c, TkxCandidateList& l) { ensure_full_exact_chain_visible(c, l); });
}

TEST(FullExactChainPromotion, PromotedEntryScoreFieldsAndPaths) {
  struct Row {
    const char* note;
    // Used as the engine's own list, because only there do the row paths have to follow the moved
    // rows.
    TkxCandidateList incoming;  // becomes m_candidates, each row with its own path
    std::int32_t score;
    // False when the chain's text was already in the list and that row is moved up; true when a
    // new row is put in front and the list grows by one.
    bool inserted;
  };
  // A moved row gets the largest of three values. In the first row these are 9000 + 2048 = 11048,
  // its own 100 and the chain's 9640; with a top of 10 the first value is just 2058, so the
  // chain's 9640 or an own score of 20000 wins. An inserted row has no earlier score and takes the
  // larger of the other two.
  const std::vector<Row> rows = {
      {"moved: the larger of top + 2048, its own score and the chain's",
       {entry(u"我西欢你", 9000), scored(u"他们", 50), scored(u"我喜欢你", 100)},
       9000 + 2048,
       false},
      {"moved: the chain's score", {entry(u"我西欢你", 10), scored(u"我喜欢你", 100)}, kx_woxihuanni_chain, false},
      {"moved: its own score", {entry(u"我西欢你", 10), scored(u"我喜欢你", 20000)}, 20000, false},
      {"inserted: top + 2048", {rule_candidate(u"卧席", 9000, u"huanni"), scored(u"他们", 50)}, 9000 + 2048, true},
      {"inserted: the chain's score", {rule_candidate(u"卧席", 10, u"huanni")}, kx_woxihuanni_chain, true},
  };
  const std::u16string chain_path = seg_path({u"我", u"喜欢", u"你"});
  for (const Row& row : rows) {
    TkxPromotionFixture f;
    TkxCandidateBuildContext& ctx = f.start({"", u"woxihuanni", {}, {}, kx_xihuan_span});
    TkxEngineState& e = f.e();
    e.candidates.m_candidates = row.incoming;
    // Row paths run parallel to m_candidates: entry i belongs to row i. Each gets a made-up path
    // naming its text, so a path left behind by a move is seen at once.
    TkxStringArray row_paths;
    for (const TkxCandidate& c : row.incoming) row_paths.push_back(u"path of " + c.text);
    e.segment_paths.m_candidate_segment_paths = row_paths;

    // The list passed is the very object inside the engine state. A copy with equal contents would
    // leave the row paths as they were.
    ensure_full_exact_chain_visible(ctx, e.candidates.m_candidates);
    const TkxCandidateList& list = e.candidates.m_candidates;
    // Stops the test before front() is called on an empty list, which would be undefined.
    ASSERT_FALSE(list.empty()) << row.note;
    EXPECT_EQ(list.front().text, u"我喜欢你") << row.note;
    EXPECT_EQ(list.front().score, row.score) << row.note;
    // Index -1 names no row, so this checks the path remembered for the candidate itself; the row
    // path is checked separately below.
    EXPECT_EQ(get_candidate_segment_path(e, list.front(), -1), chain_path) << row.note;
    // Every other row keeps its own path; the top's is the chain's.
    ASSERT_EQ(e.segment_paths.m_candidate_segment_paths.size(), list.size()) << row.note;
    EXPECT_EQ(e.segment_paths.m_candidate_segment_paths[0], chain_path) << row.note;
    for (std::size_t i = 1; i < list.size(); ++i)
      EXPECT_EQ(e.segment_paths.m_candidate_segment_paths[i], u"path of " + list[i].text) << row.note;
    // An inserted chain is a complete candidate, so its comment is empty. It carries its score as
    // dictionary weight too, which makes it a weighted complete top for code that runs later.
    if (row.inserted) {
      EXPECT_EQ(list.size(), row.incoming.size() + 1) << row.note;
      EXPECT_TRUE(list.front().has_dict_weight) << row.note;
      EXPECT_EQ(list.front().dict_weight, row.score) << row.note;
      EXPECT_EQ(list.front().source, cs_rule) << row.note;
      EXPECT_TRUE(list.front().comment.empty()) << row.note;
    } else {
      EXPECT_EQ(list.size(), row.incoming.size()) << row.note;
    }
  }
}

// --- Single-character chain ------------------------------------------------------

TEST(SingleCharChainPromotion, FunctionCharacterChains) {
  // The only word of two syllables in these rows. The characters for wo and ni are not listed
  // anywhere, so 我 and 你 come from the pass's own function characters.
  const std::map<std::u16string, TkxCandidateList> xihuan = {{u"xihuan", {entry(u"喜欢", 900)}}};
  // Two rows show that order counts before score. For ta the chain takes 她 with 5 and not 他 with
  // 9, because 她 comes first in the lookup. For haoxihuan it takes 好喜欢 with 500 and not 好戏 with
  // 900, because three syllables are tried before two. The keys of three and seven syllables lie
  // outside the range the pass handles.
  const std::vector<TkxPromotionCase> rows = {
      {"a function character the complete top spells otherwise: inserted",
       u"woxihuanni",
       xihuan,
       {},
       {},
       {},
       {scored(u"卧喜欢妮", 1000)},
       {u"我喜欢你", u"卧喜欢妮"}},
      {"the chain is the top's text", u"woxihuanni", xihuan, {}, {}, {}, {scored(u"我喜欢你", 1000)}, {u"我喜欢你"}},
      {"a complete top that agrees at every function character stays",
       u"woxihuanni",
       xihuan,
       {},
       {},
       {},
       {scored(u"我西欢你", 1000)},
       {u"我西欢你"}},
      {"the chain below moves up unchanged",
       u"woxihuanni",
       xihuan,
       {},
       {},
       {},
       {scored(u"卧喜欢妮", 1000), scored(u"他们", 10), scored(u"我喜欢你", 20)},
       {u"我喜欢你", u"卧喜欢妮", u"他们"}},
      {"a partial top",
       u"woxihuanni",
       xihuan,
       {},
       {},
       {},
       {rule_candidate(u"我", 1000, u"xihuanni")},
       {u"我喜欢你", u"我"}},
      {"three syllables", u"xihuanni", xihuan, {}, {}, {}, {scored(u"西欢妮", 1000)}, {u"西欢妮"}},
      {"seven syllables",
       u"woxihuannihewoqu",
       {{u"xihuan", {entry(u"喜欢", 900)}}},
       {},
       {},
       {},
       {scored(u"卧喜欢妮和卧去", 1000)},
       {u"卧喜欢妮和卧去"}},
      {"a syllable nothing covers", u"wotaxihuan", xihuan, {}, {}, {}, {scored(u"卧他喜欢", 1000)}, {u"卧他喜欢"}},
      {"ta is no function character: the main lookup's first single character",
       u"wotaxihuan",
       xihuan,
       {{u"ta", {scored(u"她", 5), scored(u"他", 9)}}},
       {},
       {},
       {scored(u"卧他喜欢", 1000)},
       {u"我她喜欢", u"卧他喜欢"}},
      {"the main lookup's first result must be one character",
       u"wotaxihuan",
       xihuan,
       {{u"ta", {scored(u"他们", 5), scored(u"他", 9)}}},
       {},
       {},
       {scored(u"卧他喜欢", 1000)},
       {u"卧他喜欢"}},
      {"three syllables before two",
       u"wohaoxihuan",
       {{u"haoxihuan", {entry(u"好喜欢", 500)}}, {u"haoxi", {entry(u"好戏", 900)}}},
       {},
       {},
       {},
       {scored(u"卧好喜欢", 1000)},
       {u"我好喜欢", u"卧好喜欢"}},
  };
  run_promotion_cases(rows, [](TkxCandidateBuildContext& c, TkxCandidateList& l) {
    // False does not mean that the list is unchanged: several rows do promote a chain. Chains of
    // function characters and dictionary words leave the top unmarked, and the result tells only
    // of a marked top.
    EXPECT_FALSE(ensure_single_char_chain_visible(c, l));
  });

  // The table compares texts alone, so the fields of an inserted chain are checked on one more
  // list.
  TkxPromotionFixture f;
  TkxCandidateBuildContext& ctx = f.start({"", u"woxihuanni", xihuan});
  TkxCandidateList list = {scored(u"卧喜欢妮", 1000)};
  EXPECT_FALSE(ensure_single_char_chain_visible(ctx, list));
  // Has to stop the test on failure, as the checks below index the list.
  ASSERT_EQ(list.size(), 2u);
  // The new top is set 4096 above the old one, here 5096, twice the distance the full exact chain
  // uses. The same number becomes its dictionary weight.
  EXPECT_EQ(list[0].score, 1000 + 4096);
  EXPECT_TRUE(list[0].has_dict_weight);
  EXPECT_EQ(list[0].dict_weight, 1000 + 4096);
  // The unmarked kind goes with the false result above; a chain that needed the character model
  // gets cdk_lm_compound and returns true.
  EXPECT_EQ(list[0].display_kind, cdk_default);
  EXPECT_EQ(get_candidate_segment_path(f.e(), list[0], -1), seg_path({u"我", u"喜欢", u"你"}));
}

// zai jia chi fan: the top 在家吃饭 with its path 在家|吃饭; the dictionary's
// best word for chifan is 池帆, so the chain keeps the top's 在家 and reads 在家池帆.
struct TkxTopWordCase {
  const char* note;
  // Has to reach 256 for the chain to win; 255 is not enough.
  std::int32_t plain_gain;    // character-model score of the chain over the top, no context
  std::u16string left;        // left context
  // Needs only to be above 0, as the rows with 1 and 0 show. It has no effect in rows whose left
  // context is empty.
  std::int32_t context_gain;  // ... after the left context
  bool base_entry;            // 在家 is a base entry of zaijia
  bool promoted;
};

// Fills the character model, the readings and the base entries of the provider. It can run before
// start(), whose own writes to the provider are the exact and lookup maps and the user entries.
void load_top_word_scene(TkxPromotionFixture& f, const TkxTopWordCase& row) {
  testing::TkxLookupTestProvider& p = *f.lookup.provider;
  p.m_char_lm_ready = true;
  // Scores are stored by the whole text, context included. With an empty left context both keys
  // are 在家池帆, and the rows count on the first value, plain_gain, being the one that stays.
  p.m_char_lm_suffix = {{u"在家池帆", row.plain_gain}, {row.left + u"在家池帆", row.context_gain}};
  // Gives the old top a score of 0 after the same context, so that context_gain is exactly the
  // lead of the chain over it.
  if (!row.left.empty()) p.m_char_lm_suffix[row.left + u"在家吃饭"] = 0;
  p.m_char_readings = {u"zai|在", u"jia|家"};
  if (row.base_entry) p.m_base_entries = {u"zaijia|在家"};
}

TEST(SingleCharChainPromotion, TopWordsNeedTheCharacterModel) {
  // The two rows with 今天 keep the plain gain at 300, above its limit, so that the context alone
  // decides. The last row has the same plain gain but no base entry for 在家, and the chain may not
  // reuse a word of the top that the dictionary does not know.
  const std::vector<TkxTopWordCase> rows = {
      {"preferred by 256 without context", 256, u"", 0, true, true},
      {"preferred by 255 only", 255, u"", 0, true, false},
      {"still preferred after the left context", 300, u"今天", 1, true, true},
      {"not preferred after the left context", 300, u"今天", 0, true, false},
      {"the top's word is no dictionary entry", 300, u"", 0, false, false},
  };
  for (const TkxTopWordCase& row : rows) {
    TkxPromotionFixture f;
    load_top_word_scene(f, row);
    // 吃饭 is a word of chifan as well, but its 800 loses to 池帆 with 900, so the chain differs from
    // the top in the second word. The path has to be recorded by text here, since the list below
    // is not the engine's.
    TkxCandidateBuildContext& ctx = f.start({"",
                                             u"zaijiachifan",
                                             {{u"chifan", {entry(u"池帆", 900), entry(u"吃饭", 800)}}},
                                             {},
                                             {},
                                             {{u"在家吃饭", u"", seg_path({u"在家", u"吃饭"})}}});
    // The left context is engine state and not part of the row given to start(), so it must be in
    // place before the pass runs.
    f.e().left_context.m_left_context = row.left;
    TkxCandidateList list = {scored(u"在家吃饭", 1000)};
    // True exactly when the chain was put on top with the help of the model; a refused chain
    // returns false and leaves the list alone.
    EXPECT_EQ(ensure_single_char_chain_visible(ctx, list), row.promoted) << row.note;
    if (row.promoted) {
      ASSERT_EQ(candidate_texts(list), (std::vector<std::u16string>{u"在家池帆", u"在家吃饭"})) << row.note;
      EXPECT_EQ(list[0].display_kind, cdk_lm_compound) << row.note;
      EXPECT_EQ(list[0].score, 1000 + 4096) << row.note;
    } else {
      EXPECT_EQ(candidate_texts(list), std::vector<std::u16string>{u"在家吃饭"}) << row.note;
    }
  }
}

// The top's words come from the path of the row at index 0 of the engine's
// list: after another promotion moved rows, that path must be the new top's.
TEST(SingleCharChainPromotion, ReadsThePathOfTheRowAtTheTop) {
  TkxPromotionFixture f;
  load_top_word_scene(f, {"", 300, u"", 0, true, true});
  TkxCandidateBuildContext& ctx = f.start({"", u"zaijiachifan", {{u"chifan", {entry(u"池帆", 900)}}}});
  TkxEngineState& e = f.e();
  // No path is recorded by text: only the row paths know 在家吃饭's words.
  e.candidates.m_candidates = {rule_candidate(u"在家", 100, u"chifan"), entry(u"在家吃饭", 3000)};
  e.segment_paths.m_candidate_segment_paths = {u"在家", seg_path({u"在家", u"吃饭"})};
  promote_best_complete_long_candidate(ctx, e.candidates.m_candidates);
  ASSERT_EQ(candidate_texts(e.candidates.m_candidates), (std::vector<std::u16string>{u"在家吃饭", u"在家"}));
  // Both paths must have changed places along with the rows. If they had not, index 0 would still
  // hold the path 在家, which does not spell the new top, and the next pass could not take its
  // words.
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths, (TkxStringArray{seg_path({u"在家", u"吃饭"}), u"在家"}));

  EXPECT_TRUE(ensure_single_char_chain_visible(ctx, e.candidates.m_candidates));
  EXPECT_EQ(candidate_texts(e.candidates.m_candidates),
            (std::vector<std::u16string>{u"在家池帆", u"在家吃饭", u"在家"}));
  // The chain's path is put in front and the other two shift down by one, which keeps the paths
  // parallel to the list.
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths,
            (TkxStringArray{seg_path({u"在家", u"池帆"}), seg_path({u"在家", u"吃饭"}), u"在家"}));

  // A list that is not the engine's does not read the engine's row paths.
  TkxPromotionFixture g;
  load_top_word_scene(g, {"", 300, u"", 0, true, true});
  TkxCandidateBuildContext& ctx2 = g.start({"", u"zaijiachifan", {{u"chifan", {entry(u"池帆", 900)}}}});
  // This path would fit the only row of the list below, so the false result shows that the pass
  // tells the engine's list from another one and does not go by contents.
  g.e().segment_paths.m_candidate_segment_paths = {seg_path({u"在家", u"吃饭"})};
  TkxCandidateList own = {scored(u"在家吃饭", 1000)};
  EXPECT_FALSE(ensure_single_char_chain_visible(ctx2, own));
  EXPECT_EQ(candidate_texts(own), std::vector<std::u16string>{u"在家吃饭"});
}

// --- Best complete long candidate ------------------------------------------------

TEST(BestCompleteLongPromotion, ValueAndChoice) {
  // The usual top of this test: it covers xihuan and leaves chifan, a full pinyin, in its comment.
  // Its score is chosen so that score + 2048 lands on the limit or one above it.
  const auto partial = [](std::int32_t score) { return rule_candidate(u"喜欢", score, u"chifan"); };
  // Sets the dictionary weight apart from the score, which the rows on the cap and on the half
  // need.
  const auto weighted = [](const std::u16string& text, std::int32_t score, std::int32_t dict_weight) {
    TkxCandidate c = scored(text, score);
    c.has_dict_weight = true;
    c.dict_weight = dict_weight;
    return c;
  };
  const std::vector<TkxRecordedPath> two_segments = {{u"喜欢吃饭", u"", seg_path({u"喜欢", u"吃饭"})}};
  // A candidate's value is its score plus half its dictionary weight, at most 1600, plus a share
  // for its segments. With weight 5000 the half of 2500 is cut to 1600, so 1000 + 1600 = 2600
  // equals 552 + 2048 and moves up, while a top of 553 needs 2601. With weight 1000 it is 3000 +
  // 500 = 3500 = 1452 + 2048. Two segments of four syllables give 1000 + 1200 = 2200 = 152 + 2048.
  const std::vector<TkxPromotionCase> rows = {
      {"a complete top stays",
       u"xihuanchifan",
       {},
       {},
       {},
       {},
       {scored(u"喜", 0), user_candidate(u"喜欢吃饭", 9000)},
       {u"喜", u"喜欢吃饭"}},
      {"a top whose comment is no full pinyin stays",
       u"xihuanchifan",
       {},
       {},
       {},
       {},
       {rule_candidate(u"喜欢", 0, u"chf"), user_candidate(u"喜欢吃饭", 9000)},
       {u"喜欢", u"喜欢吃饭"}},
      {"without weight, user source or segments: never",
       u"xihuanchifan",
       {},
       {},
       {},
       {},
       {partial(0), scored(u"喜欢吃饭", 90000)},
       {u"喜欢", u"喜欢吃饭"}},
      {"a single recorded segment is not enough",
       u"xihuanchifan",
       {},
       {},
       {},
       {{u"喜欢吃饭", u"", u"喜欢吃饭"}},
       {partial(0), scored(u"喜欢吃饭", 90000)},
       {u"喜欢", u"喜欢吃饭"}},
      {"dictionary share capped at 1600: reaches",
       u"xihuanchifan",
       {},
       {},
       {},
       {},
       {partial(552), weighted(u"喜欢吃饭", 1000, 5000)},
       {u"喜欢吃饭", u"喜欢"}},
      {"dictionary share capped at 1600: short by one",
       u"xihuanchifan",
       {},
       {},
       {},
       {},
       {partial(553), weighted(u"喜欢吃饭", 1000, 5000)},
       {u"喜欢", u"喜欢吃饭"}},
      {"half the dictionary weight: reaches",
       u"xihuanchifan",
       {},
       {},
       {},
       {},
       {partial(1452), weighted(u"喜欢吃饭", 3000, 1000)},
       {u"喜欢吃饭", u"喜欢"}},
      {"half the dictionary weight: short by one",
       u"xihuanchifan",
       {},
       {},
       {},
       {},
       {partial(1453), weighted(u"喜欢吃饭", 3000, 1000)},
       {u"喜欢", u"喜欢吃饭"}},
      {"two segments of four syllables: 1200",
       u"xihuanchifan",
       {},
       {},
       {},
       two_segments,
       {partial(152), scored(u"喜欢吃饭", 1000)},
       {u"喜欢吃饭", u"喜欢"}},
      {"two segments of four syllables: short by one",
       u"xihuanchifan",
       {},
       {},
       {},
       two_segments,
       {partial(153), scored(u"喜欢吃饭", 1000)},
       {u"喜欢", u"喜欢吃饭"}},
      {"two segments of six syllables: 2000",
       u"xihuanchifanshuijiao",
       {},
       {},
       {},
       {{u"喜欢吃饭睡觉", u"", seg_path({u"喜欢吃饭", u"睡觉"})}},
       {rule_candidate(u"喜欢", 952, u"chifanshuijiao"), scored(u"喜欢吃饭睡觉", 1000)},
       {u"喜欢吃饭睡觉", u"喜欢"}},
      {"three segments of six syllables: 1200",
       u"xihuanchifanshuijiao",
       {},
       {},
       {},
       {{u"喜欢吃饭睡觉", u"", seg_path({u"喜欢", u"吃饭", u"睡觉"})}},
       {rule_candidate(u"喜欢", 153, u"chifanshuijiao"), scored(u"喜欢吃饭睡觉", 1000)},
       {u"喜欢", u"喜欢吃饭睡觉"}},
      {"equal values: fewer segments",
       u"xihuanchifan",
       {},
       {},
       {},
       {{u"西环吃饭", u"", seg_path({u"西环", u"吃饭"})}},
       {partial(0), scored(u"西环吃饭", 3000), user_candidate(u"喜欢吃饭", 4200)},
       {u"喜欢吃饭", u"喜欢", u"西环吃饭"}},
      {"equal values and segments: the earlier",
       u"xihuanchifan",
       {},
       {},
       {},
       {},
       {partial(0), user_candidate(u"西环吃饭", 4200), user_candidate(u"喜欢吃饭", 4200)},
       {u"西环吃饭", u"喜欢", u"喜欢吃饭"}},
      {"only full-length complete candidates",
       u"xihuanchifan",
       {},
       {},
       {},
       {},
       {partial(0), user_candidate(u"喜欢吃", 90000), user_candidate(u"喜欢吃饭", 3000, u"x"),
        user_candidate(u"喜欢吃饭", 2048)},
       {u"喜欢吃饭", u"喜欢", u"喜欢吃", u"喜欢吃饭"}},
  };
  run_promotion_cases(rows, [](TkxCandidateBuildContext& c, TkxCandidateList& l) {
    // The pass may only reorder rows. It has nothing to insert, so a changed size would mean a
    // lost or doubled candidate.
    const std::size_t size = l.size();
    promote_best_complete_long_candidate(c, l);
    EXPECT_EQ(l.size(), size);
  });
}

TEST(BestCompleteLongPromotion, FunctionWordPairs) {
  // he shi hen hao: 和 and 是 are pair function words; the dictionary's word
  // for heshi is 合适.
  const std::map<std::u16string, TkxCandidateList> heshi = {{u"heshi", {entry(u"合适", 900)}}};
  // When the dictionary has 合适, 和是很好 drops to 20000 - 12000 = 8000 and 合适很好 rises to 10000 + 12000
  // = 22000. Without that word neither changes and 20000 wins. In the 把我 row 21000 - 12000 = 9000
  // misses 8000 + 2048 = 10048, so the partial stays; 吧我 keeps its 21000 and passes.
  const std::vector<TkxPromotionCase> rows = {
      {"two loose function characters lose to the dictionary word",
       u"heshihenhao",
       heshi,
       {},
       {},
       {},
       {rule_candidate(u"和", 0, u"shihenhao"), user_candidate(u"和是很好", 20000), user_candidate(u"合适很好", 10000)},
       {u"合适很好", u"和", u"和是很好"}},
      {"without the dictionary word the score decides",
       u"heshihenhao",
       {},
       {},
       {},
       {},
       {rule_candidate(u"和", 0, u"shihenhao"), user_candidate(u"和是很好", 20000), user_candidate(u"合适很好", 10000)},
       {u"和是很好", u"和", u"合适很好"}},
      // 和是很好 with the path 和|是|很好 loses 12000 twice (spelled and split)
      // and gains 1200 for its segments: 33000 - 24000 + 1200 < 10000 + 12000,
      // while the spelled pair alone would leave it ahead (22200).
      {"a path that splits the pair",
       u"heshihenhao",
       heshi,
       {},
       {},
       {{u"和是很好", u"", seg_path({u"和", u"是", u"很好"})}},
       {rule_candidate(u"和", 0, u"shihenhao"), user_candidate(u"和是很好", 33000), user_candidate(u"合适很好", 10000)},
       {u"合适很好", u"和", u"和是很好"}},
      // The two-character segment 和是 loses another 12000.
      {"a path segment that spells the pair",
       u"heshihenhao",
       heshi,
       {},
       {},
       {{u"和是很好", u"", seg_path({u"和是", u"很好"})}},
       {rule_candidate(u"和", 0, u"shihenhao"), user_candidate(u"和是很好", 33000), user_candidate(u"合适很好", 10000)},
       {u"合适很好", u"和", u"和是很好"}},
      // ba wo xi huan: the pair characters are 把 and 我 (ba is not 吧 here).
      {"把我 spelled loose loses 12000",
       u"bawoxihuan",
       {{u"bawo", {entry(u"把握", 900)}}},
       {},
       {},
       {},
       {rule_candidate(u"把", 8000, u"woxihuan"), user_candidate(u"把我喜欢", 21000)},
       {u"把", u"把我喜欢"}},
      {"吧我 is no pair of function characters",
       u"bawoxihuan",
       {{u"bawo", {entry(u"把握", 900)}}},
       {},
       {},
       {},
       {rule_candidate(u"把", 8000, u"woxihuan"), user_candidate(u"吧我喜欢", 21000)},
       {u"吧我喜欢", u"把"}},
  };
  run_promotion_cases(
      rows, [](TkxCandidateBuildContext& c, TkxCandidateList& l) { promote_best_complete_long_candidate(c, l); });
}

TEST(BestCompleteLongPromotion, KeepsScoreAndRowPaths) {
  TkxPromotionFixture f;
  TkxCandidateBuildContext& ctx = f.start({"", u"xihuanchifan"});
  TkxEngineState& e = f.e();
  // 3000 reaches 100 + 2048, so the last row goes to the front and the two above it keep their
  // order.
  e.candidates.m_candidates = {rule_candidate(u"喜欢", 100, u"chifan"), scored(u"他们", 10),
                               user_candidate(u"喜欢吃饭", 3000)};
  e.segment_paths.m_candidate_segment_paths = {u"a", u"b", u"c"};
  promote_best_complete_long_candidate(ctx, e.candidates.m_candidates);
  EXPECT_EQ(candidate_texts(e.candidates.m_candidates), (std::vector<std::u16string>{u"喜欢吃饭", u"喜欢", u"他们"}));
  // The score is not raised to fit the new place, unlike with the full exact chain. After this
  // pass the list may therefore be out of score order.
  EXPECT_EQ(e.candidates.m_candidates[0].score, 3000);
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths, (TkxStringArray{u"c", u"a", u"b"}));
}

// --- Chain prefix ------------------------------------------------------------------

// wo xi huan ni: 我 (500 + 1200) and 喜欢 (800 + 4800) give the prefix 我喜欢
// (7300, path 我|喜欢) and the rest key ni.
const std::map<std::u16string, TkxCandidateList> kx_prefix_rows = {
    {u"wo", {entry(u"我", 500)}}, {u"xihuan", {entry(u"喜欢", 800)}}, {u"ni", {entry(u"你", 600), entry(u"妮", 100)}}};

// Rows where the rest key is the single syllable ni. A complete candidate made of the prefix and
// an exact word of the rest is preferred; only without one is the partial 我喜欢 put on top.
TEST(ChainPrefixPromotion, CompleteOrPartialPrefix) {
  // 我喜欢妮 wins with 80 over 我喜欢你 with 50: the candidates' own scores count, not the weights 100 and
  // 600 of 妮 and 你. 我喜欢拟 has 900 but 拟 is no exact word of ni, so it is passed over. The row with
  // the comment NI shows that the rest key is matched without regard to case, while the note
  // prints it in lower case.
  const std::vector<TkxPromotionCase> rows = {
      {"three syllables always miss",
       u"xihuanni",
       kx_prefix_rows,
       {},
       {},
       {},
       {scored(u"西欢你", 100)},
       {u"西欢你"},
       u" xchainp=[miss]"},
      {"no chain of three syllables",
       u"woxihuanni",
       {{u"wo", {entry(u"我", 500)}}},
       {},
       {},
       {},
       {scored(u"西欢你", 100)},
       {u"西欢你"},
       u" xchainp=[miss]"},
      {"the highest complete prefix + exact rest moves up",
       u"woxihuanni",
       kx_prefix_rows,
       {},
       {},
       {},
       {entry(u"卧洗欢你", 9000), scored(u"我喜欢你", 50), scored(u"我喜欢妮", 80), scored(u"我喜欢拟", 900)},
       {u"我喜欢妮", u"卧洗欢你", u"我喜欢你", u"我喜欢拟"},
       u" xchainp=[prefer complete text=我喜欢妮]"},
      {"the top is that complete candidate",
       u"woxihuanni",
       kx_prefix_rows,
       {},
       {},
       {},
       {scored(u"我喜欢你", 50), entry(u"卧洗欢你", 9000)},
       {u"我喜欢你", u"卧洗欢你"},
       u" xchainp=[keep complete text=我喜欢你]"},
      {"the top is the partial prefix",
       u"woxihuanni",
       kx_prefix_rows,
       {},
       {},
       {},
       {rule_candidate(u"我喜欢", 50, u"NI"), entry(u"卧洗欢你", 9000)},
       {u"我喜欢", u"卧洗欢你"},
       u" xchainp=[top text=我喜欢 comment=ni]"},
      {"the partial prefix below moves up",
       u"woxihuanni",
       kx_prefix_rows,
       {},
       {},
       {},
       {entry(u"卧洗欢你", 9000), rule_candidate(u"我喜欢", 50, u"ni")},
       {u"我喜欢", u"卧洗欢你"},
       u" xchainp=[promote text=我喜欢 comment=ni]"},
      {"another complete top is displaced by a new partial",
       u"woxihuanni",
       kx_prefix_rows,
       {},
       {},
       {},
       {entry(u"卧洗欢你", 9000)},
       {u"我喜欢", u"卧洗欢你"},
       u" xchainp=[promote text=我喜欢 comment=ni]"},
  };
  run_promotion_cases(
      rows, [](TkxCandidateBuildContext& c, TkxCandidateList& l) { ensure_chain_prefix_candidate_visible(c, l); });
}

TEST(ChainPrefixPromotion, WeightedPartialTops) {
  // wo xi huan ni men with no exact ni: the prefix is 我喜欢 and the rest nimen.
  const std::map<std::u16string, TkxCandidateList> rows5 = {{u"wo", {entry(u"我", 500)}},
                                                            {u"xihuan", {entry(u"喜欢", 800)}}};
  // A weighted partial top stays if it has at least as many characters as the prefix. One of equal
  // length without weight stays only if it leaves the same rest key. A shorter one is replaced
  // whatever its score, as is a longer one that does not count as a weighted partial. The skip
  // notes name the top that was kept and its comment.
  const std::vector<TkxPromotionCase> rows = {
      {"a weighted partial covering more characters stays",
       u"woxihuannimen",
       rows5,
       {},
       {},
       {},
       {entry(u"我喜欢你", 9000, u"men")},
       {u"我喜欢你"},
       u" xchainp=[skip text=我喜欢 comment=nimen top=我喜欢你/men]"},
      {"as long as the prefix, unweighted, another key: replaced",
       u"woxihuannimen",
       rows5,
       {},
       {},
       {},
       {rule_candidate(u"卧洗欢", 9000, u"nime")},
       {u"我喜欢", u"卧洗欢"},
       u" xchainp=[promote text=我喜欢 comment=nimen]"},
      {"as long as the prefix, weighted: stays",
       u"woxihuannimen",
       rows5,
       {},
       {},
       {},
       {entry(u"卧洗欢", 9000, u"nime")},
       {u"卧洗欢"},
       u" xchainp=[skip text=我喜欢 comment=nimen top=卧洗欢/nime]"},
      {"as long as the prefix, the same key: stays",
       u"woxihuannimen",
       rows5,
       {},
       {},
       {},
       {rule_candidate(u"卧洗欢", 9000, u"nimen")},
       {u"卧洗欢"},
       u" xchainp=[skip text=我喜欢 comment=nimen top=卧洗欢/nimen]"},
      {"shorter than the prefix: replaced",
       u"woxihuannimen",
       rows5,
       {},
       {},
       {},
       {entry(u"卧洗", 9000, u"huannimen")},
       {u"我喜欢", u"卧洗"},
       u" xchainp=[promote text=我喜欢 comment=nimen]"},
      {"not a weighted partial: replaced",
       u"woxihuannimen",
       rows5,
       {},
       {},
       {},
       {with_source(rule_candidate(u"我喜欢你", 9000, u"men"), cs_quick_input)},
       {u"我喜欢", u"我喜欢你"},
       u" xchainp=[promote text=我喜欢 comment=nimen]"},
  };
  run_promotion_cases(
      rows, [](TkxCandidateBuildContext& c, TkxCandidateList& l) { ensure_chain_prefix_candidate_visible(c, l); });
}

// Each row gives two chains exactly the same score, so the tie rules alone choose: first the
// longer word, then fewer words, then the lower text.
TEST(ChainPrefixPromotion, ChainOrderOnEqualScores) {
  struct Row {
    const char* note;
    std::map<std::u16string, TkxCandidateList> exact;
    std::u16string prefix;
  };
  // A word adds 1200 for one syllable and 4800 for two, so 我喜欢 and 握西欢 both get 6000. The text
  // order follows the code units, 我 before 握 before 窝, which is why changing 我 to 窝 turns the
  // result around. In the last row both chains get 7200, and 我西环 wins with two words although 我喜欢
  // is the lower text.
  const std::vector<Row> rows = {
      // 卧喜欢: 1000 + 9 * 1200 + 3200 = 15000; 我 + 喜欢: 4500 + 1200 + 4500 + 4800 = 15000.
      {"a word of three syllables beats shorter words",
       {{u"woxihuan", {entry(u"卧喜欢", 1000)}}, {u"wo", {entry(u"我", 4500)}}, {u"xihuan", {entry(u"喜欢", 4500)}}},
       u"卧喜欢"},
      // One word + two and two + one: 1200 + 4800 in both; the first found stays
      // only when its text is the lower one.
      {"then the lower text (found first)",
       {{u"wo", {entry(u"我", 0)}},
        {u"xihuan", {entry(u"喜欢", 0)}},
        {u"woxi", {entry(u"握西", 0)}},
        {u"huan", {entry(u"欢", 0)}}},
       u"我喜欢"},
      {"then the lower text (found later)",
       {{u"wo", {entry(u"窝", 0)}},
        {u"xihuan", {entry(u"喜欢", 0)}},
        {u"woxi", {entry(u"握西", 0)}},
        {u"huan", {entry(u"欢", 0)}}},
       u"握西欢"},
      // 我 + 西环 (1200 + 1200 + 4800) against 我 + 喜 + 欢 (1200 + 3000 + 3000).
      {"fewer words beat a lower text",
       {{u"wo", {entry(u"我", 0)}},
        {u"xi", {entry(u"喜", 1800)}},
        {u"huan", {entry(u"欢", 1800)}},
        {u"xihuan", {entry(u"西环", 1200)}}},
       u"我西环"},
  };
  for (const Row& row : rows) {
    TkxPromotionFixture f;
    TkxCandidateBuildContext& ctx = f.start({"", u"woxihuanni", row.exact});
    // A complete top that does not begin with any of the prefixes, so the chosen prefix has to be
    // inserted and can be read at index 0.
    TkxCandidateList list = {entry(u"卧洗欢你", 100)};
    ensure_chain_prefix_candidate_visible(ctx, list);
    ASSERT_EQ(list.size(), 2u) << row.note;
    EXPECT_EQ(list[0].text, row.prefix) << row.note;
  }
}

TEST(ChainPrefixPromotion, InsertedPartialEntry) {
  struct Row {
    // Set to one value above and one below the chain's 7300, so that each of the two takes its
    // turn as the larger.
    std::int32_t top_score;
    std::int32_t score;
  };
  // The prefix chain 我喜欢 scores 7300.
  const std::vector<Row> rows = {{9000, 9000 + 2048}, {100, 7300 + 2048}};
  for (const Row& row : rows) {
    TkxPromotionFixture f;
    TkxCandidateBuildContext& ctx = f.start({"", u"woxihuanni", kx_prefix_rows});
    TkxEngineState& e = f.e();
    e.candidates.m_candidates = {entry(u"卧洗欢你", row.top_score), scored(u"他们", 10)};
    e.segment_paths.m_candidate_segment_paths = {u"a", u"b"};
    ensure_chain_prefix_candidate_visible(ctx, e.candidates.m_candidates);
    // Taken after the pass, because inserting at the front of the list would make an earlier
    // reference invalid.
    const TkxCandidate& top = e.candidates.m_candidates.front();
    EXPECT_EQ(top.text, u"我喜欢");
    EXPECT_EQ(top.comment, u"ni");
    EXPECT_EQ(top.score, row.score);
    // Unlike an inserted full chain, the prefix has no dictionary weight, so it does not count as
    // a weighted partial itself.
    EXPECT_FALSE(top.has_dict_weight);
    EXPECT_EQ(top.source, cs_rule);
    EXPECT_EQ(get_candidate_segment_path(e, top, -1), seg_path({u"我", u"喜欢"}));
    // The old rows keep their paths one place further down, behind the path of the inserted
    // prefix.
    EXPECT_EQ(e.segment_paths.m_candidate_segment_paths, (TkxStringArray{seg_path({u"我", u"喜欢"}), u"a", u"b"}));
  }
}

}  // namespace
}  // namespace kx

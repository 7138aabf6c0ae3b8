/*
 * Exercises the checks on an already built list: keeping or promoting a sentence, the trusted top,
 * and the character rules both rest on. Path scores are written straight into the inference cache
 * of the engine, so a row can sit exactly on a limit without a real dictionary. Each row uses a
 * new fixture, because the cache, the provider and the list would otherwise carry over. Rows for
 * the character rules also choose between simplified and traditional lookups.
 */
#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_visible.h"
#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_state.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxChainFixture;

const std::u16string kSix = u"woxihuanchipingguo";  // wo xi huan chi ping guo

// The list score is the same for each candidate made here, so the expected order has to come from
// the inferred metrics and the original positions.
TkxCandidate text_only(const std::u16string& text, const std::u16string& comment = u"") {
  return rule_candidate(text, 1000, comment);
}

// Scripts what the segment-path inference answers for (key, text).
void infer_visible(TkxChainFixture& f, const std::u16string& key, const std::u16string& text, std::int32_t score) {
  // Builds a path with one segment for each character, joined by the path separator.
  std::u16string path;
  for (char16_t ch : text) {
    if (!path.empty()) path += u'\u0003';
    path += ch;
  }
  // The cache key is the lookup key, U+0001 and the text, so both must be spelled exactly as the
  // code under test passes them, with the text trimmed.
  f.e().lookup_caches.m_lookup_inferred_segment_path_cache[key + u'\u0001' + text] = {path, score, 2};
}

struct VisibleRow {
  const char* note;
  std::u16string key;
  TkxCandidateList list;
  // Text and path score; a text that is not listed has no scripted answer.
  std::vector<std::pair<std::u16string, std::int32_t>> inferred;
  std::vector<std::u16string> composed;  // texts whose every character reads its syllable
  bool answer;
  // The whole list after the call, which also shows that a refusal moves nothing.
  std::vector<std::u16string> order;
};

TEST(ChainFastVisible, KeepsOrPromotesTheBestSentence) {
  const std::u16string a = u"我喜欢吃苹果";
  const std::u16string b = u"我洗换吃平果";
  const std::u16string c = u"窝喜欢吃苹果";
  // The margin rows use a top of 19000, whose limit is 19000 + 1024 = 20024: 20000 stays behind it
  // and 20025 is promoted. In the composed row 20000 - 1536 = 18464 falls below 19000, so the
  // later candidate wins. Not const, because the last row is filled in below.
  std::vector<VisibleRow> rows = {
      {"five syllables: nothing looked at",
       u"woxihuanchiping",
       {text_only(u"我喜欢吃苹")},
       {{u"我喜欢吃苹", 30000}},
       {},
       false,
       {u"我喜欢吃苹"}},
      {"every candidate carries a comment",
       kSix,
       {text_only(a, u"x"), text_only(b, u"y")},
       {{a, 30000}, {b, 30000}},
       {},
       false,
       {a, b}},
      {"top at exactly 14000 is kept", kSix, {text_only(a), text_only(b)}, {{a, 14000}, {b, 13000}}, {}, true, {a, b}},
      {"below the threshold nothing happens", kSix, {text_only(a), text_only(b)}, {{a, 13999}}, {}, false, {a, b}},
      {"equal metrics keep the earlier",
       kSix,
       {text_only(u"我"), text_only(b), text_only(a)},
       {{a, 20000}, {b, 20000}},
       {},
       true,
       {b, u"我", a}},
      {"a complete top within the margin stays",
       kSix,
       {text_only(c), text_only(u"我"), text_only(u"他"), text_only(u"你"), text_only(u"她"), text_only(a)},
       {{c, 19000}, {a, 20000}},
       {},
       false,
       {c, u"我", u"他", u"你", u"她", a}},
      {"an incomplete top gives way",
       kSix,
       {text_only(u"我"), text_only(u"他"), text_only(u"你"), text_only(u"她"), text_only(u"它"), text_only(a)},
       {{a, 20000}},
       {},
       true,
       {a, u"我", u"他", u"你", u"她", u"它"}},
      {"a clear lead over a complete top promotes",
       kSix,
       {text_only(c), text_only(a)},
       {{c, 19000}, {a, 20025}},
       {},
       true,
       {a, c}},
      {"the composed penalty counts in the choice",
       kSix,
       {text_only(u"我"), text_only(b), text_only(a)},
       {{b, 20000}, {a, 19000}},
       {b},
       true,
       {a, u"我", b}},
      {"beyond the first 24 nothing counts", kSix, {}, {{a, 30000}}, {}, false, {}},
  };
  // With 24 fillers the strong sentence lands at index 24, the first place outside the window.
  for (int i = 0; i < 24; ++i) rows.back().list.push_back(text_only(u"我"));
  rows.back().list.push_back(text_only(a));
  // The expected order is the input order, since nothing may move.
  for (const auto& t : rows.back().list) rows.back().order.push_back(t.text);

  for (const VisibleRow& row : rows) {
    TkxChainFixture f;
    f.list = row.list;
    for (const std::u16string& text : row.composed) {
      // wo xi huan chi ping guo read character by character, weakly.
      const std::vector<std::u16string> syl = {u"wo", u"xi", u"huan", u"chi", u"ping", u"guo"};
      // A reading is stored as syllable, bar and character. Taking one code unit per character
      // works because these characters lie in the basic plane.
      for (std::size_t k = 0; k < syl.size(); ++k)
        f.provider().m_char_readings.insert(syl[k] + u"|" + text.substr(k, 1));
    }
    TkxChunkChainSearchContext& sc = f.set_up(row.key);
    for (const auto& [text, score] : row.inferred) infer_visible(f, row.key, text, score);
    EXPECT_EQ(keep_or_promote_fast_visible_chain(sc), row.answer) << row.note;
    // Compared for refusals as well, so a list changed before a false return would be caught.
    EXPECT_EQ(testing::candidate_texts(f.list), row.order) << row.note;
  }
}

TEST(ChainFastVisible, PromotionRecordsThePathAndTheDebugLine) {
  TkxChainFixture f(/*debug_mode=*/true);
  const std::u16string a = u"我喜欢吃苹果";
  f.list = {text_only(u"我"), text_only(a)};
  // Differs from the metric of 15000, so the debug line shows that the metric is printed and not
  // the list score.
  f.list[1].score = 4321;
  TkxChunkChainSearchContext& sc = f.set_up(kSix);
  infer_visible(f, kSix, a, 15000);
  // Cleared after the set-up, so that the exact comparison sees just what this call writes.
  f.debug_info().clear();
  ASSERT_TRUE(keep_or_promote_fast_visible_chain(sc));
  EXPECT_EQ(f.debug_info(), u" xchain=[fast-visible promote text=我喜欢吃苹果 metric=15000]");
  // The path comes back for the promoted candidate, which shows that the promotion recorded it.
  EXPECT_EQ(get_candidate_segment_path(f.e(), f.list.front(), -1), u"我\u0003喜\u0003欢\u0003吃\u0003苹\u0003果");

  TkxChainFixture quiet(/*debug_mode=*/false);
  // A single strong candidate takes the keep branch; the answer is still true, but without debug
  // mode no text is written.
  quiet.list = {text_only(a)};
  TkxChunkChainSearchContext& sq = quiet.set_up(kSix);
  infer_visible(quiet, kSix, a, 15000);
  quiet.debug_info().clear();
  ASSERT_TRUE(keep_or_promote_fast_visible_chain(sq));
  EXPECT_EQ(quiet.debug_info(), u"");
}

TEST(ChainFastVisible, NumeralMeasureMismatches) {
  struct Row {
    const char* note;
    bool traditional;
    std::u16string key, text;
    bool mismatch;
  };
  // In 看一下罢 the first two characters are right and only the ba rule fails. The last row has four
  // characters for five syllables, so its wrong 各 is not even looked at.
  const std::vector<Row> rows = {
      {"yi ge written 一各", false, u"woyigerenqu", u"我一各人去", true},
      {"yi ge written 一个", false, u"woyigerenqu", u"我一个人去", false},
      {"traditional wants 個", true, u"woyigerenqu", u"我一个人去", true},
      {"traditional 個 passes", true, u"woyigerenqu", u"我一個人去", false},
      {"ba after the measure must be 吧", false, u"kanyixiaba", u"看一下罢", true},
      {"吧 passes", false, u"kanyixiaba", u"看一下吧", false},
      {"not aligned", false, u"woyigerenqu", u"我一各人", false},
  };
  for (const Row& row : rows) {
    TkxChainFixture f(false, row.traditional);
    TkxChunkChainSearchContext& sc = f.set_up(row.key);
    EXPECT_EQ(has_numeral_measure_mismatch(sc, row.text), row.mismatch) << row.note;
  }
}

// Both sentences are scripted at 30000, far above the threshold of 14000, so a refusal can only
// come from the wrong 各. The three lists cover a blocked keep, a blocked promotion and a promotion
// that goes through.
TEST(ChainFastVisible, MismatchBlocksKeepAndPromotion) {
  const std::u16string key = u"woyigerenquxuexiao";  // wo yi ge ren qu xue xiao
  const std::u16string bad = u"我一各人去学校";
  const std::u16string good = u"我一个人去学校";
  for (const auto& [list, expect] :
       std::vector<std::pair<TkxCandidateList, bool>>{{{text_only(bad)}, false},
                                                      {{text_only(u"我"), text_only(bad)}, false},
                                                      {{text_only(u"我"), text_only(good)}, true}}) {
    TkxChainFixture f;
    f.list = list;
    TkxChunkChainSearchContext& sc = f.set_up(key);
    infer_visible(f, key, bad, 30000);
    infer_visible(f, key, good, 30000);
    EXPECT_EQ(keep_or_promote_fast_visible_chain(sc), expect) << u8(list.back().text);
  }
}

TEST(ChainFastVisible, PlaceDirectionDeAndVariantSuffixes) {
  // lou li mian de ren: a building, its inside and de.
  const std::u16string key = u"dalouhoumianderen";  // da lou hou mian de ren
  struct Row {
    bool traditional;
    std::u16string text;
    std::int32_t bonus;
  };
  // The second row fails in a traditional lookup because 楼 is not the form expected there,
  // although 後面 is. The fourth has a character that is no direction head, and the last is one
  // character short of the key.
  const std::vector<Row> rows = {
      {false, u"大楼后面的人", 18000}, {true, u"大楼後面的人", 0}, {true, u"大樓後面的人", 18000},
      {false, u"大楼厚面的人", 0},     {false, u"大楼后面的", 0},
  };
  for (const Row& row : rows) {
    TkxChainFixture f(false, row.traditional);
    TkxChunkChainSearchContext& sc = f.set_up(key);
    EXPECT_EQ(place_direction_de_bonus(sc, row.text), row.bonus) << u8(row.text) << row.traditional;
  }
  TkxChainFixture simplified;
  TkxChunkChainSearchContext& s1 = simplified.set_up(key);
  EXPECT_TRUE(is_variant_place_suffix_char(s1, u"楼"));
  EXPECT_FALSE(is_variant_place_suffix_char(s1, u"樓"));
  TkxChainFixture traditional(false, true);
  TkxChunkChainSearchContext& s2 = traditional.set_up(key);
  EXPECT_FALSE(is_variant_place_suffix_char(s2, u"楼"));
  EXPECT_TRUE(is_variant_place_suffix_char(s2, u"樓"));
  // 家 has one form for both scripts, so it matches here through the traditional column.
  EXPECT_TRUE(is_variant_place_suffix_char(s2, u"家"));
  // Upper case is accepted, since the syllable is lowered before the table is searched.
  EXPECT_EQ(numeral_measure_char(s2, u"GE"), u"個");
  EXPECT_EQ(numeral_measure_char(s1, u"ge"), u"个");
  EXPECT_EQ(numeral_measure_char(s1, u"ren"), u"");
  EXPECT_TRUE(is_measure_word_syllable(u"Tiao"));
  // The table has a character for ba but does not mark it as a measure word.
  EXPECT_FALSE(is_measure_word_syllable(u"ba"));
}

// Covers both ways to be trusted, as a user word or by a path score of at least 8192, and what
// rules a top out.
TEST(ChainTrustedTop, UserWordsAndInferredPaths) {
  const std::u16string key = u"womenyiqiquxuexiao";  // 7 syllables
  const std::u16string text = u"我们一起去学校";
  struct Row {
    const char* note;
    TkxCandidate top;
    std::int32_t inferred;  // 0: nothing scripted
    bool composed;
    bool trusted;
  };
  // Differs from the plain candidate in its source alone, so its row tests just that shortcut.
  TkxCandidate user = text_only(text);
  user.source = cs_user;
  // The rows at 8192 and 8191 fix the limit as inclusive. The composed, commented and short rows
  // are scripted at 9000, so a low score cannot be what refuses them.
  const std::vector<Row> rows = {
      {"a user word of the right length needs no inference", user, 0, false, true},
      {"an inferred path of 8192", text_only(text), 8192, false, true},
      {"an inferred path of 8191", text_only(text), 8191, false, false},
      {"a composed top is not trusted", text_only(text), 9000, true, false},
      {"a comment disqualifies", text_only(text, u"x"), 9000, false, false},
      {"the wrong length disqualifies", text_only(u"我们一起去学"), 9000, false, false},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    if (row.composed) {
      const std::vector<std::u16string> syl = {u"wo", u"men", u"yi", u"qi", u"qu", u"xue", u"xiao"};
      // Each character gets a reading for its own syllable, which is what makes the whole text
      // count as composed.
      for (std::size_t k = 0; k < syl.size(); ++k)
        f.provider().m_char_readings.insert(syl[k] + u"|" + text.substr(k, 1));
    }
    TkxChunkChainSearchContext& sc = f.set_up(key);
    // Zero leaves the cache untouched, so the user-word row has to pass without a scripted path.
    if (row.inferred) infer_visible(f, key, trim(row.top.text), row.inferred);
    EXPECT_EQ(is_trusted_exact_top(sc, {row.top}), row.trusted) << row.note;
  }
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(key);
  // An empty list must be refused before its front element is read.
  EXPECT_FALSE(is_trusted_exact_top(sc, {}));
}

}  // namespace
}  // namespace kx

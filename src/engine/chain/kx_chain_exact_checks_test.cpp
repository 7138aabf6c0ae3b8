/*
 * Checks the exact-entry lookups, the character helpers and the chain judgements against small
 * dictionaries written into a fixture's provider. Each test fills the lists by key, calls set_up
 * with the typed letters and then questions the search context it gets back. Because a search
 * keeps lists and answers it has already seen, a test that changes an entry moves to a new fixture
 * or empties the lookup cache first, except where the keeping itself is tested. Expected numbers
 * sit on both sides of the limits wherever a limit decides.
 */
#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_exact_checks.h"
#include "engine/chain/testing/kx_chain_fixture.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxChainFixture;

// Builds a state from pieces joined by U+0003 and sets the first chunk text, which the boundary
// penalty reads from the following chain.
TExactChunkChainState chain(const std::u16string& path, std::int32_t segments = 0) {
  TExactChunkChainState s = testing::path_state(path, 0, segments);
  s.first_chunk_text = split_text(path, u'\u0003').front();
  return s;
}

TEST(ChainExactChecks, StrongestEntryAndTextWeight) {
  TkxChainFixture f;
  TkxCandidateList many;
  // Sixteen one-character fillers can never answer a question about two characters, yet they use
  // up the window.
  for (int i = 0; i < 16; ++i) many.push_back(entry(u"某", 900));
  many.push_back(entry(u"时间", 5000));  // position 16: beyond the probe limit
  f.provider().m_exact[u"shijian"] = many;
  // Holds a commented entry, a tie at 800 and the same text at two weights, so that one list
  // serves the checks on ranking, floor and text weight.
  f.provider().m_exact[u"nihao"] = {entry(u"你号", 300, u"x"), entry(u"你好", 800), entry(u"拟好", 800),
                                    entry(u"你好", 950), entry(u"尼好", 100)};
  f.provider().m_exact[u"zhongguo"] = {entry(u"中国", 900)};
  f.provider().m_exact[u"zhongguoren"] = {entry(u"中国人", 900)};
  TkxChunkChainSearchContext& sc = f.set_up(u"nihaozhongguoren");
  // The leftover mark shows that a failed lookup empties the output and does not leave the old
  // value.
  std::u16string text = u"#";
  EXPECT_FALSE(best_exact_chunk_text(sc, u"shijian", 2, 0, text));
  EXPECT_EQ(text, u"");
  // At 17 the window takes in index 16. The miss just remembered must not answer here, which holds
  // because the limit is part of the memo key.
  f.e().search_budget.m_debug_long_chain_probe_limit = 17;
  EXPECT_TRUE(best_exact_chunk_text(sc, u"shijian", 2, 0, text)) << "a larger probe limit reaches it";
  EXPECT_EQ(text, u"时间");
  f.e().search_budget.m_debug_long_chain_probe_limit = 0;
  EXPECT_TRUE(best_exact_chunk_text(sc, u"nihao", 2, 0, text));
  EXPECT_EQ(text, u"你好") << "the later 你好 has the larger damped weight";
  // No entry reaches 960; the heaviest is 950.
  EXPECT_FALSE(best_exact_chunk_text(sc, u"nihao", 2, 960, text));
  EXPECT_EQ(exact_text_weight(sc, u"nihao", 2, u"你好"), 950) << "the largest of equal texts";
  EXPECT_EQ(exact_text_weight(sc, u"nihao", 2, u"你号"), 0) << "entries with a comment do not count";
  // Lengths below 2 are refused before the list is read.
  EXPECT_EQ(exact_text_weight(sc, u"nihao", 1, u"你好"), 0);

  // A second fixture, because in the first list a heavier 你好 would hide the tie.
  TkxChainFixture ties;
  ties.provider().m_exact[u"nihao"] = {entry(u"拟好", 800), entry(u"你好", 800)};
  TkxChunkChainSearchContext& st = ties.set_up(u"nihao");
  EXPECT_TRUE(best_exact_chunk_text(st, u"nihao", 2, 0, text));
  EXPECT_EQ(text, u"拟好") << "the earlier wins a tie";
  // Lengths 1 and 6 lie just outside the accepted range of 2 to 5.
  EXPECT_FALSE(best_exact_chunk_text(st, u"ni", 1, 0, text));
  EXPECT_FALSE(best_exact_chunk_text(sc, u"nihaozhongguo", 6, 0, text));
  EXPECT_TRUE(best_exact_chunk_text(sc, u"zhongguoren", 3, 0, text));

  // Syllable 2 is zhong, where the word after 在 begins. The spaces around 中国 show that the next
  // text is compared trimmed. Floor 900 goes through a memo slot, while 901 has none and takes the
  // path by key.
  EXPECT_TRUE(is_function_char_before_exact_word(sc, u"在", 2, 2, u" 中国 ", 900));
  EXPECT_FALSE(is_function_char_before_exact_word(sc, u"在", 2, 2, u"中国", 901));
  EXPECT_FALSE(is_function_char_before_exact_word(sc, u"我", 2, 2, u"中国", 0)) << "我 stands alone nowhere";
}

// The search remembers its strongest-entry answers; a question about the
// usable rows is not answered from the whole list's answer, nor one under
// another probe limit, and the next search asks the dictionary again.
TEST(ChainExactChecks, StrongestEntryAnswersStayWithTheirListAndSearch) {
  TkxChainFixture f;
  TkxCandidateList list;
  // With these rows filtered out, 时间 moves into the window although the limit is unchanged.
  for (int i = 0; i < 16; ++i) list.push_back(entry(u"某", 0));  // unusable weight: not among the usable rows
  list.push_back(entry(u"时间", 5000));
  f.provider().m_exact[u"shijian"] = list;
  TkxChunkChainSearchContext& sc = f.set_up(u"shijian");
  TkxCandidateBuildContext& ctx = *sc.build_context;
  std::u16string text;
  // One question's settings and whether it should find 时间.
  struct Step {
    std::int32_t filter_depth;
    std::int32_t probe_limit;
    bool found;
  };
  // Settings come back after others have been asked, so an answer stored under too narrow a key
  // would show up: the third step repeats the first right after a hit, and the fifth repeats the
  // second under a different earlier limit.
  const Step steps[] = {{0, 0, false}, {1, 0, true}, {0, 0, false}, {0, 17, true}, {1, 0, true}, {0, 0, false}};
  for (const Step& step : steps) {
    ctx.exact_filter_depth = step.filter_depth;
    f.e().search_budget.m_debug_long_chain_probe_limit = step.probe_limit;
    EXPECT_EQ(best_exact_chunk_text(sc, u"shijian", 2, 0, text), step.found)
        << step.filter_depth << " " << step.probe_limit;
    // The same string is reused for all steps, so a miss must also clear the word found before it.
    EXPECT_EQ(text, step.found ? u"时间" : u"");
  }
  ctx.exact_filter_depth = 0;
  f.e().search_budget.m_debug_long_chain_probe_limit = 0;

  // The new entry would qualify at once; the miss that follows shows that the running search does
  // not go back to the provider.
  f.provider().m_exact[u"shijian"] = {entry(u"实践", 900)};
  EXPECT_FALSE(best_exact_chunk_text(sc, u"shijian", 2, 0, text)) << "one search keeps its lists";
  f.e().lookup_caches.on_new_lookup();  // the next lookup's build cache starts empty
  TkxChunkChainSearchContext& next = f.set_up(u"shijian");
  EXPECT_TRUE(best_exact_chunk_text(next, u"shijian", 2, 0, text)) << "the next search asks again";
  EXPECT_EQ(text, u"实践");
}

// A span's answer is the answer for its key, for each list and weight floor,
// and follows a syllable whose text changes after it was given.
TEST(ChainExactChecks, SpanAnswersAreTheKeyedAnswers) {
  TkxChainFixture f;
  // The same key gives nothing from the whole list and 时间 from the usable rows, which tells the
  // two halves of the slot table apart.
  TkxCandidateList hidden;
  for (int i = 0; i < 16; ++i) hidden.push_back(entry(u"某", 0));  // unusable weight: not among the usable rows
  hidden.push_back(entry(u"时间", 5000));
  f.provider().m_exact[u"shijian"] = hidden;
  f.provider().m_exact[u"nihao"] = {entry(u"你好", 800)};
  f.provider().m_exact[u"nimen"] = {entry(u"你们", 950)};
  f.provider().m_exact[u"haoshi"] = {entry(u"好事", 900)};
  // Begins with 拟, not 你, so an answer taken from the slot of the shorter span would be noticed.
  f.provider().m_exact[u"nihaoshi"] = {entry(u"拟好事", 900)};
  TkxChunkChainSearchContext& sc = f.set_up(u"nihaoshijian");
  ASSERT_EQ(sc.syllable_count, 4);
  // A span, its weight floor, the list to read and the text both lookups should give.
  struct Row {
    std::int32_t start, n, floor, filter_depth;
    std::u16string want;
  };
  // The order matters: the span at 2 is asked of the whole list, the usable rows and the whole
  // list again, and the last row repeats the first once many other slots have been filled.
  const Row rows[] = {
      {0, 2, 700, 0, u"你好"}, {0, 2, 900, 0, u""},
      {0, 2, 650, 0, u"你好"},  // 650: a floor the memo does not lay out
      {1, 2, 900, 0, u"好事"}, {0, 3, 900, 0, u"拟好事"},
      {2, 2, 400, 0, u""},  // beyond the whole list's probe window
      {2, 2, 400, 1, u"时间"}, {2, 2, 400, 0, u""},
      {3, 2, 400, 0, u""},  // past the key's end
      {-1, 2, 400, 0, u""},    {0, 1, 400, 0, u""},
      {0, 4, 400, 0, u""},  // no 4-syllable entry
      {0, 2, 700, 0, u"你好"},
  };
  TkxCandidateBuildContext& ctx = *sc.build_context;
  for (const Row& row : rows) {
    ctx.exact_filter_depth = row.filter_depth;
    std::u16string keyed;
    // Asks by key first and by span second, and holds both to the same expected text, so that a
    // failure tells which of the two went wrong.
    best_exact_chunk_text(sc, syllable_span_key(sc, row.start, row.n), row.n, row.floor, keyed);
    EXPECT_EQ(keyed, row.want) << row.start << "+" << row.n << " at " << row.floor;
    EXPECT_EQ(best_exact_span_text(sc, row.start, row.n, row.floor), row.want)
        << row.start << "+" << row.n << " at " << row.floor << " depth " << row.filter_depth;
  }
  ctx.exact_filter_depth = 0;
  // Only the syllable's text changes; the count stays at 4, so the table is not laid out anew and
  // the stale slot has to be noticed through the syllable itself.
  sc.syllables[1].text = u"men";
  EXPECT_EQ(best_exact_span_text(sc, 0, 2, 700), u"你们") << "the span's syllable reads men now";
  EXPECT_EQ(best_exact_span_text(sc, 1, 2, 900), u"") << "menshi has no entry";
  // Going back to hao must bring 好事 back, although the last answer stored for this span was a
  // miss.
  sc.syllables[1].text = u"hao";
  EXPECT_EQ(best_exact_span_text(sc, 1, 2, 900), u"好事");
  sc.syllables[1].text = u"men";
  // Spelling this key makes the syllable current again before the span at 1 is asked about. Being
  // current is then no proof that a slot is fresh, so the 好事 stored under hao must have been
  // forgotten by now.
  EXPECT_EQ(syllable_span_key(sc, 0, 2), u"nimen") << "normalised again by another question";
  EXPECT_EQ(best_exact_span_text(sc, 1, 2, 900), u"");
  EXPECT_EQ(best_exact_span_text(sc, 0, 3, 900), u"");
}

TEST(ChainExactChecks, CharacterHelpers) {
  // U+20000 takes two code units, so cutting by code unit would return half a character.
  EXPECT_EQ(first_text_unit(u" \U00020000好"), u"\U00020000");
  EXPECT_EQ(first_text_unit(u" "), u"");
  EXPECT_EQ(trimmed_leading_units(u"我们好", 2), u"我们");
  // A text that is too short gives nothing at all, not the two characters it has.
  EXPECT_EQ(trimmed_leading_units(u"我们", 3), u"");
  EXPECT_EQ(trimmed_leading_units(u"我们", 0), u"");
  EXPECT_EQ(text_units_slice(u"我们好吗", 1, 2), u"们好");
  EXPECT_EQ(text_units_slice(u"我们好吗", 3, 2), u"");
  EXPECT_EQ(text_units_slice(u"我们好吗", -1, 2), u"");
  // Characters are counted in the trimmed text, a surrogate pair once; a
  // lone surrogate is a character of its own.
  struct Slice {
    std::u16string text;
    std::int32_t start, n;
    std::u16string want;
  };
  // The cases cover blanks at either end, pairs before and inside the range, ranges one character
  // too long, and unpaired halves at the end and at the start of a text.
  const Slice slices[] = {
      {u" 我\U00020000们 ", 1, 2, u"\U00020000们"},
      {u"\U00020000\U00020001", 1, 1, u"\U00020001"},
      {u"\U00020000\U00020001", 0, 3, u""},
      {u"\t我们\r\n", 1, 1, u"们"},
      {u"我\xD840", 1, 1, u"\xD840"},
      {u"\xDC00我", 0, 2, u"\xDC00我"},
      {u" 我们 ", 2, 1, u""},
      {u"   ", 0, 1, u""},
  };
  for (const Slice& c : slices) EXPECT_EQ(text_units_slice(c.text, c.start, c.n), c.want) << u8(c.text);
  EXPECT_TRUE(text_starts_with(u"中国人", u"中国"));
  EXPECT_FALSE(text_starts_with(u"中国", u"中国人")) << "a longer prefix never matches";
  EXPECT_FALSE(text_starts_with(u"中国", u""));
  EXPECT_FALSE(text_starts_with(u"Ab", u"a")) << "code units, case included";
}

TEST(ChainExactChecks, ExactCover) {
  // One dictionary with one chain, and whether the chain is accepted as covering the key.
  struct Row {
    const char* note;
    std::u16string key, path;
    std::map<std::u16string, TkxCandidateList> exact;
    bool covers;
  };
  // The margins are met exactly: against 喜欢 at 500 a rival fails the chain from 500 + 420 = 920,
  // and against the pair 沃艾 at 800 the next word needs 800 + 700 = 1500.
  const std::vector<Row> rows = {
      {"strong words cover the key",
       u"womenxihuanni",
       u"我们\u0003喜欢\u0003你",
       {{u"women", {entry(u"我们", 900)}}, {u"xihuan", {entry(u"喜欢", 900)}}},
       true},
      {"pieces short of the key",
       u"womenxihuanni",
       u"我们\u0003喜欢",
       {{u"women", {entry(u"我们", 900)}}, {u"xihuan", {entry(u"喜欢", 900)}}},
       false},
      {"a rival 419 heavier passes",
       u"womenxihuanni",
       u"我们\u0003喜欢\u0003你",
       {{u"women", {entry(u"我们", 900)}}, {u"xihuan", {entry(u"西环", 919), entry(u"喜欢", 500)}}},
       true},
      {"a rival 420 heavier fails",
       u"womenxihuanni",
       u"我们\u0003喜欢\u0003你",
       {{u"women", {entry(u"我们", 900)}}, {u"xihuan", {entry(u"西环", 920), entry(u"喜欢", 500)}}},
       false},
      {"a piece that is no entry fails",
       u"womenxihuanni",
       u"我们\u0003洗换\u0003你",
       {{u"women", {entry(u"我们", 900)}}, {u"xihuan", {entry(u"喜欢", 900)}}},
       false},
      {"a single character under a strong rival pair, next piece 700 heavier",
       u"woainimen",
       u"我\u0003爱你们",
       {{u"woai", {entry(u"沃艾", 800)}}, {u"ainimen", {entry(u"爱你们", 1500)}}},
       true},
      {"next piece less than 700 heavier",
       u"woainimen",
       u"我\u0003爱你们",
       {{u"woai", {entry(u"沃艾", 800)}}, {u"ainimen", {entry(u"爱你们", 1499)}}},
       false},
      {"a blank piece", u"womenxihuanni", u"我们\u0003 \u0003喜欢你", {{u"women", {entry(u"我们", 900)}}}, false},
  };
  for (const Row& row : rows) {
    // A fresh fixture for each row, since rows give different lists for the same key.
    TkxChainFixture f;
    for (const auto& [key, list] : row.exact) f.provider().m_exact[key] = list;
    TkxChunkChainSearchContext& sc = f.set_up(row.key);
    EXPECT_EQ(is_exact_cover_segmentation(sc, chain(row.path)), row.covers) << row.note;
  }
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanni");
  // An empty path is refused before any piece is looked at.
  EXPECT_FALSE(is_exact_cover_segmentation(sc, chain(u"")));
}

TEST(ChainExactChecks, HeadCharacterPieceMustReadWithTheNextWord) {
  // zai jia chi fan: 在家 as a piece while jia chi holds a strong word: the
  // text's first three characters must read 在 + that word.
  TkxChainFixture f;
  // Both pieces are the sole entries of their keys, so nothing but the word across the join can
  // turn the chain down.
  f.provider().m_exact[u"zaijia"] = {entry(u"在家", 900)};
  f.provider().m_exact[u"chifan"] = {entry(u"吃饭", 900)};
  f.provider().m_exact[u"jiachi"] = {entry(u"加持", 900)};
  TkxChunkChainSearchContext& sc = f.set_up(u"zaijiachifan");
  EXPECT_FALSE(is_exact_cover_segmentation(sc, chain(u"在家\u0003吃饭")));
  // One below the floor of 800, 加持 no longer counts as a strong word.
  f.provider().m_exact[u"jiachi"] = {entry(u"加持", 799)};
  // The search in f has already read the list for jiachi, so the changed entry is tried in a
  // second fixture.
  TkxChainFixture g;
  g.provider().m_exact = f.provider().m_exact;
  TkxChunkChainSearchContext& sg = g.set_up(u"zaijiachifan");
  EXPECT_TRUE(is_exact_cover_segmentation(sg, chain(u"在家\u0003吃饭")));
}

TEST(ChainExactChecks, MissingWordModelSupport) {
  // A key, the transition bonus given to its one boundary, the segment count set on the chain, and
  // the expected verdict.
  struct Row {
    const char* note;
    std::u16string key;
    std::int32_t bonus;
    std::int32_t segments;
    bool lacks;
  };
  // wo men yi qi qu xue xiao: 7 syllables; 我们一起 | 去学校.
  const std::vector<Row> rows = {
      {"seven syllables, no supported boundary", u"womenyiqiquxuexiao", 0, 2, true},
      {"a supported boundary", u"womenyiqiquxuexiao", 10, 2, false},
      {"one segment", u"womenyiqiquxuexiao", 0, 1, false},
      {"six syllables are not checked", u"womenyiqiquxue", 0, 2, false},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    // The bonus is filed under the key and the whole path, so both the seven- and the six-syllable
    // chain get an entry, and a wrong verdict cannot come from a missing one.
    f.provider().m_lm_transition[u"womenyiqiquxuexiao|我们一起\u0003去学校"] = row.bonus;
    f.provider().m_lm_transition[u"womenyiqiquxue|我们一起\u0003去学"] = row.bonus;
    TkxChunkChainSearchContext& sc = f.set_up(row.key);
    // The six-syllable key has exactly 14 letters and the seven-syllable one 18, so the length
    // picks the path with the matching number of characters.
    const std::u16string path = row.key.size() > 14 ? u"我们一起\u0003去学校" : u"我们一起\u0003去学";
    EXPECT_EQ(lacks_word_lm_support(sc, chain(path, row.segments)), row.lacks) << row.note;
  }
}

TEST(ChainExactChecks, BoundaryPenalties) {
  // Fills in the text, the key and the segment count, the option fields that the penalty reads.
  const auto option = [](std::u16string text, std::u16string key, std::int32_t segments) {
    TExactChunkChainOption o;
    o.text = std::move(text);
    o.query_key = std::move(key);
    o.segments = segments;
    return o;
  };
  {
    // man man de zou lu: 慢慢得 read as de with no entry of its own.
    TkxChainFixture f;
    TkxChunkChainSearchContext& sc = f.set_up(u"manmandezoulu");
    const TExactChunkChainOption o = option(u"慢慢得", u"manmande", 1);
    // The last syllable is de, the option has no entry and so weighs 0, under 700, and the next
    // chunk has two characters: all conditions for the 30000 are met.
    EXPECT_EQ(chunk_option_boundary_penalty(sc, u"慢慢得走路", 0, 3, o, chain(u"走路")), 30000);
    EXPECT_EQ(chunk_option_boundary_penalty(sc, u"慢慢得走", 0, 3, o, chain(u"走")), 0)
        << "only before a chunk of two or more characters";
    // A new lookup (a search keeps the exact lists it has seen) with the
    // option's own entry.
    f.provider().m_exact[u"manmande"] = {entry(u"慢慢得", 700)};
    // Without emptying this cache the list for manmande, already seen as having no entries, would
    // be used again and the penalty would stay.
    f.e().lookup_caches.m_build_lookup_cache.clear();
    f.set_up(u"manmandezoulu");
    EXPECT_EQ(chunk_option_boundary_penalty(sc, u"慢慢得走路", 0, 3, o, chain(u"走路")), 0)
        << "its own entry weighs 700";
    // With no joined text there is nothing to compare, so the result is 0 before any lookup.
    EXPECT_EQ(chunk_option_boundary_penalty(sc, u"", 0, 3, o, chain(u"走路")), 0);
  }
  {
    // zai jia chi fan: a two-syllable option headed by the function character 在.
    for (const auto& [own_weight, penalty] :
         std::vector<std::pair<std::int32_t, std::int32_t>>{{900, 0}, {800, 72000}}) {
      TkxChainFixture f;
      // At 900 在家 stands as a strong word of its own and excuses the join. At 800 it does not, and
      // 在家吃 differs from 在 plus 加持, which costs 72000.
      f.provider().m_exact[u"zaijia"] = {entry(u"在家", own_weight)};
      f.provider().m_exact[u"jiachi"] = {entry(u"加持", 900)};
      TkxChunkChainSearchContext& sc = f.set_up(u"zaijiachifan");
      EXPECT_EQ(chunk_option_boundary_penalty(sc, u"在家吃饭", 0, 2, option(u"在家", u"zaijia", 1), chain(u"吃饭")),
                penalty)
          << own_weight;
    }
  }
  {
    // A one-syllable option under a strong pair that begins with it.
    TkxChainFixture f;
    f.provider().m_exact[u"woai"] = {entry(u"我爱", 900)};
    f.provider().m_exact[u"ainimen"] = {entry(u"爱你们", 900)};
    TkxChunkChainSearchContext& sc = f.set_up(u"woainimen");
    // The chain reads 我碍 where 我爱 is strong. 我 is not a function character that can stand alone,
    // so the excuse does not apply.
    EXPECT_EQ(chunk_option_boundary_penalty(sc, u"我碍你们", 0, 1, option(u"我", u"wo", 1), chain(u"碍你们")), 96000);
    // The first two characters now agree with the strong pair, so the split after 我 costs nothing
    // even though it cuts 我爱.
    EXPECT_EQ(chunk_option_boundary_penalty(sc, u"我爱你们", 0, 1, option(u"我", u"wo", 1), chain(u"爱你们")), 0);
  }
  {
    // A longer strong word from the option's start: wo men yi qi as 我们 + ...
    TkxChainFixture f;
    f.provider().m_exact[u"womenyiqi"] = {entry(u"我们一起", 1000)};
    TkxChunkChainSearchContext& sc = f.set_up(u"womenyiqiqu");
    // 128000 for the longer word, 96000 for the window over the join.
    EXPECT_EQ(
        chunk_option_boundary_penalty(sc, u"我们一期去", 0, 2, option(u"我们", u"women", 1), chain(u"一期\u0003去")),
        128000 + 96000);
    // The same split is free when the characters across the join spell the strong word, since both
    // checks compare the text and not where it is divided.
    EXPECT_EQ(
        chunk_option_boundary_penalty(sc, u"我们一起去", 0, 2, option(u"我们", u"women", 1), chain(u"一起\u0003去")),
        0);
  }
}

}  // namespace
}  // namespace kx

/*
 * Pins down the pinyin keys, query tests, matchers, text bounds and score formulas by calling them
 * directly, mostly from tables of inputs and expected results, without opening a database. The
 * order climbs from letter keys and single syllables to mixed queries and matchers of stored
 * pinyin, then turns to text helpers and scores, so a low-level failure usually explains later
 * ones. Rows stream their input into the failure message, which identifies the broken case.
 * Answers of is_full_pinyin_query are remembered between calls, so its tests repeat questions,
 * overfill the memo and ask from several threads. Scores take the time as an argument and stay
 * reproducible.
 */
#include "dictionary/kx_dictionary_keys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/kx_text.h"

namespace kx {
namespace {

using Strings = std::vector<std::u16string>;

// A fixed present for the score tests. It must not be 0, because the score helpers treat a zero
// time as missing rather than as an age.
constexpr std::int64_t kNow = 1700000000;
// Ages below are written as kNow minus a number of days, so the tier an entry falls into can be
// read from its row.
constexpr std::int64_t kDay = 86400;

// --- Letter keys -------------------------------------------------------------

TEST(DictionaryKeysTest, LikePatternRangesHoldEveryRowThePatternMatches) {
  // One object serves all the calls below, so a successful call has to overwrite what the previous
  // pattern left in it.
  TkxLikeInitialRanges r;
  ASSERT_TRUE(like_pattern_initial_ranges(u"n%", r));
  EXPECT_EQ(r.lower_from, u"n");
  EXPECT_EQ(r.lower_to, u"o");
  EXPECT_EQ(r.upper_from, u"N");
  EXPECT_EQ(r.upper_to, u"O");
  // The bounds are the next code unit, not the next letter: z (0x7A) is followed by { and Z (0x5A)
  // by [. Wrapping round to a would leave an empty range and lose every row starting with z.
  ASSERT_TRUE(like_pattern_initial_ranges(u"Zhong%", r));
  EXPECT_EQ(r.lower_from, u"z");
  EXPECT_EQ(r.lower_to, u"{");
  EXPECT_EQ(r.upper_from, u"Z");
  EXPECT_EQ(r.upper_to, u"[");
  ASSERT_TRUE(like_pattern_initial_ranges(u"'a%", r));  // no case: both ranges alike
  EXPECT_EQ(r.lower_from, u"'");
  EXPECT_EQ(r.upper_to, u"(");
  // An empty pattern has no first unit, a leading % or _ can stand for any character, and U+4F60
  // lies past ASCII.
  for (std::u16string_view none : {u"", u"%n", u"_a%", u"\u4f60%"}) EXPECT_FALSE(like_pattern_initial_ranges(none, r));
}

// The umlaut rewrite looks at neighbouring letters: lue becomes lve, yet lu stays lu because no e
// follows. Case does not hinder it, as NUE and XVAN show.
TEST(DictionaryKeysTest, PinyinLetterKeyKeepsLowerCaseLettersOnly) {
  const struct {
    std::u16string in, out;
  } cases[] = {
      {u"Xi'An 1", u"xian"}, {u"lue", u"lve"},  // u-umlaut after l is written v
      {u"NUE", u"nve"},      {u"jv", u"ju"},    // and u after j, q, x
      {u"XVAN", u"xuan"},    {u"lu", u"lu"},   {u"zhong guo", u"zhongguo"}, {u"中a文", u"a"}, {u"''", u""}, {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(pinyin_letter_key(c.in), c.out) << u8(c.in);
}

// Collapsing has to work on what remains after other units are dropped: in xi'1'an the two
// apostrophes become neighbours once the 1 is gone, and one of them survives.
TEST(DictionaryKeysTest, NormalizeQueryPinyinKeepsSingleInnerApostrophes) {
  const struct {
    std::u16string in, out;
  } cases[] = {
      {u"'xi''an'", u"xi'an"},   {u"XI'AN", u"xi'an"}, {u"xi'1'an", u"xi'an"},  // a dropped digit leaves one separator
      {u"fang'an ", u"fang'an"}, {u"lu'e", u"lu'e"},  // the apostrophe keeps the pair apart: no umlaut rewrite
      {u"nue'r", u"nve'r"},      {u"'''", u""},        {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_query_pinyin(c.in), c.out) << u8(c.in);
}

// Two texts without letters have the same empty key and so count as equal. A caller for whom empty
// pinyin must not match has to test for that separately.
TEST(DictionaryKeysTest, SamePinyinLettersComparesLetterKeys) {
  EXPECT_TRUE(same_pinyin_letters(u"xi'an", u"XIAN"));
  EXPECT_TRUE(same_pinyin_letters(u"lue", u"lve"));
  EXPECT_FALSE(same_pinyin_letters(u"xian", u"xiang"));
  EXPECT_TRUE(same_pinyin_letters(u"", u"'"));
}

// --- Syllable tests ----------------------------------------------------------

TEST(DictionaryKeysTest, SyllableInitialAndFullPieces) {
  // The digraphs must be tried before single letters, or zhong would give z. A vowel start gives
  // an empty initial, so callers need another way to get a letter for an or er.
  const struct {
    std::u16string syllable, initial;
  } initials[] = {
      {u"zhong", u"zh"}, {u"chi", u"ch"}, {u"shan", u"sh"}, {u"zi", u"z"}, {u"ba", u"b"},
      {u"an", u""},      {u"er", u""},    {u"h", u"h"},     {u"", u""},
  };
  for (const auto& c : initials) EXPECT_EQ(syllable_initial(c.syllable), c.initial) << u8(c.syllable);

  // The test looks at letters, not at a list of real syllables: a lone i or r fails because one
  // unit must be a, e or o, ng fails for want of a vowel, and lv passes because v counts as one.
  const struct {
    std::u16string piece;
    bool full;
  } pieces[] = {
      {u"a", true},   {u"e", true},     {u"o", true},  {u"i", false}, {u"r", false},
      {u"ng", false}, {u"zhong", true}, {u"lv", true}, {u"", false},
  };
  for (const auto& c : pieces) EXPECT_EQ(is_full_syllable_piece(c.piece), c.full) << u8(c.piece);
}

TEST(DictionaryKeysTest, FullPinyinQueryNeedsFullSyllablesCoveringEveryLetter) {
  // Coverage matters as much as the pieces: xian1 begins with a good syllable, but the digit is
  // left over and the whole text fails. An apostrophe may separate syllables but does not make a
  // query by itself.
  const struct {
    std::u16string text;
    bool full;
  } cases[] = {
      {u"xi'an", true},  {u"e", true},       {u"zhongguo", true}, {u"ZhongGuo", true},
      {u"xq", false},    {u"zhongg", false}, {u"huar", false},  // a lone r is no full syllable
      {u"xian1", false}, {u"", false},       {u"'", false},
  };
  // The first pass computes the answers, and the second can be served from memory. A mixed-up key
  // or a wrongly stored negative answer would show there.
  for (const auto& c : cases) EXPECT_EQ(is_full_pinyin_query(c.text), c.full) << u8(c.text);
  // The answers are remembered: asked again, also after more distinct texts
  // than the memo keeps (it is emptied then), they stay the same.
  for (const auto& c : cases) EXPECT_EQ(is_full_pinyin_query(c.text), c.full) << u8(c.text);
  // The results are of no interest here; the changing number makes 9000 distinct texts. If the
  // memo's bound is raised past that, this loop has to grow too, or the last pass no longer covers
  // the emptying.
  for (int i = 0; i < 9000; ++i) is_full_pinyin_query(u"zhong" + int_to_text(i));
  for (const auto& c : cases) EXPECT_EQ(is_full_pinyin_query(c.text), c.full) << u8(c.text);
}

TEST(DictionaryKeysTest, FullPinyinAnswersAgreeAcrossThreadsSharingTheMemo) {
  // Threads ask overlapping texts, full and not, while the memo fills past
  // its bound and is emptied under them.
  std::atomic<int> wrong{0};
  // Mismatches are counted in an atomic instead of being asserted inside the workers, and the
  // total is checked once at the end.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the thread runs. wrong is captured
    // by reference, so it has to outlive the threads.
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 6000; ++i) {
        // 7 and 12000 share no factor, so each thread asks 6000 different numbers, and the offsets
        // make the four ranges overlap while together covering all 12000. Threads thus compete to
        // store new texts as well as to read ones already there.
        const int n = (i * 7 + t * 13) % 12000;
        if (is_full_pinyin_query(u"zhong" + int_to_text(n))) ++wrong;  // digits: never full
        // These few fixed texts recur throughout, so they are looked up before, during and after
        // an emptying, with both positive and negative answers expected.
        if (!is_full_pinyin_query(n % 2 == 0 ? u"zhongguo" : u"xi'an")) ++wrong;
        if (is_full_pinyin_query(n % 3 == 0 ? u"zhongg" : u"xq")) ++wrong;
      }
    });
  }
  // Joining comes before the counter is read, so no late mismatch is missed. Destroying a thread
  // that is still joinable would also end the program.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The piece has to equal the whole text apart from case: Zhong passes, while the leading space in
// " xian" is not trimmed away. xi'an fails because it yields two pieces, zh because it has no
// vowel.
TEST(DictionaryKeysTest, SingleFullSyllable) {
  EXPECT_TRUE(is_single_full_syllable(u"xian"));
  EXPECT_TRUE(is_single_full_syllable(u"Zhong"));
  EXPECT_TRUE(is_single_full_syllable(u"e"));
  EXPECT_FALSE(is_single_full_syllable(u"xi'an"));
  EXPECT_FALSE(is_single_full_syllable(u"r"));
  EXPECT_FALSE(is_single_full_syllable(u"zh"));
  EXPECT_FALSE(is_single_full_syllable(u" xian"));
}

// Syllables without a consonant initial contribute their own first letter, so xi'an gives xa. A
// text with a loose initial gives nothing at all rather than a partial abbreviation: zhongg is
// empty, not zg.
TEST(DictionaryKeysTest, FullPinyinJianpin) {
  const struct {
    std::u16string text, jianpin;
  } cases[] = {
      {u"zhongguo", u"zg"}, {u"xi'an", u"xa"}, {u"chang'an", u"ca"}, {u"an", u"a"},
      {u"lve", u"l"},       {u"xq", u""},      {u"zhongg", u""},     {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(full_pinyin_jianpin(c.text), c.jianpin) << u8(c.text);
}

// --- Mixed queries -------------------------------------------------------------

TEST(DictionaryKeysTest, ParseMixedQueryAcceptsFullSyllablesWithInitials) {
  // The jianpin has one letter per token even for a digraph: zhongzh has the tokens zhong and zh
  // and gives zz. For bjdaxue leading_full is empty, because the first token is already an
  // initial, although two full syllables follow.
  const struct {
    std::u16string text, leading_full, jianpin;
    TkxMixedQueryTokenList tokens;
  } cases[] = {
      {u"zhongg", u"zhong", u"zg", {{mqt_full, u"zhong"}, {mqt_initial, u"g"}}},
      {u"bjdaxue", u"", u"bjdx", {{mqt_initial, u"b"}, {mqt_initial, u"j"}, {mqt_full, u"da"}, {mqt_full, u"xue"}}},
      // A full syllable after an initial is no longer part of the leading run.
      {u"woqan", u"wo", u"wqa", {{mqt_full, u"wo"}, {mqt_initial, u"q"}, {mqt_full, u"an"}}},
      // Loose z and h join into the initial zh.
      {u"zhongzh", u"zhong", u"zz", {{mqt_full, u"zhong"}, {mqt_initial, u"zh"}}},
      {u"Zhongg", u"zhong", u"zg", {{mqt_full, u"zhong"}, {mqt_initial, u"g"}}},
  };
  for (const auto& c : cases) {
    // The outputs start with leftovers, so a parser that appends or leaves one untouched is
    // caught.
    std::u16string leading_full = u"stale";
    std::u16string jianpin = u"stale";
    TkxMixedQueryTokenList tokens;
    // A failed parse ends the test here, since the outputs compared below carry no result then.
    ASSERT_TRUE(parse_mixed_query(c.text, leading_full, jianpin, tokens)) << u8(c.text);
    EXPECT_EQ(leading_full, c.leading_full) << u8(c.text);
    EXPECT_EQ(jianpin, c.jianpin) << u8(c.text);
    EXPECT_EQ(tokens, c.tokens) << u8(c.text);
  }
}

TEST(DictionaryKeysTest, ParseMixedQueryRejectsOtherShapesWithEmptyOutputs) {
  // Both kinds of token are required. Full pinyin such as zhongguo and pure abbreviations such as
  // bj are refused here and are recognised by is_full_pinyin_query and the jianpin matchers
  // instead.
  const std::u16string rejected[] = {
      u"zhongguo",  // no initial
      u"bj",        // no full syllable
      u"zhsh",
      u"zhong1",   // a piece that is neither
      u"zhong'g",  // apostrophes are not part of the join
      u"a",        u"",
  };
  for (const std::u16string& text : rejected) {
    std::u16string leading_full = u"stale";
    std::u16string jianpin = u"stale";
    // Tokens are prefilled as well: a refusal must clear whatever was there or was collected
    // before the bad piece turned up, as with zhong1.
    TkxMixedQueryTokenList tokens = {{mqt_full, u"stale"}};
    EXPECT_FALSE(parse_mixed_query(text, leading_full, jianpin, tokens)) << u8(text);
    EXPECT_TRUE(leading_full.empty()) << u8(text);
    EXPECT_TRUE(jianpin.empty()) << u8(text);
    EXPECT_TRUE(tokens.empty()) << u8(text);
  }
}

TEST(DictionaryKeysTest, InitialLetterMatches) {
  // The relation runs from the letter to the initial: z accepts zh, but h does not, although zh
  // contains it. Nothing is folded to lower case, so Zh fails and callers must pass lower-case
  // initials.
  const struct {
    char16_t letter;
    std::u16string initial;
    bool matches;
  } cases[] = {
      {u'c', u"c", true},  {u'c', u"ch", true},  {u's', u"sh", true},  {u'z', u"zh", true},
      {u'z', u"z", true},  {u'b', u"b", true},   {u'b', u"bh", false}, {u'h', u"zh", false},
      {u'c', u"s", false}, {u'z', u"Zh", false}, {u'b', u"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(initial_letter_matches(c.letter, c.initial), c.matches) << char(c.letter) << " " << u8(c.initial);
}

TEST(DictionaryKeysTest, PinyinMatchesMixedTokens) {
  const TkxPinyinParser parser;
  // The tokens are written by hand rather than taken from parse_mixed_query, so a failure below
  // points at the matcher and not at the query parser.
  const TkxMixedQueryTokenList zhong_s = {{mqt_full, u"zhong"}, {mqt_initial, u"s"}};
  const TkxMixedQueryTokenList zhong_zh = {{mqt_full, u"zhong"}, {mqt_initial, u"zh"}};
  const TkxMixedQueryTokenList zhong_z = {{mqt_full, u"zhong"}, {mqt_initial, u"z"}};
  const TkxMixedQueryTokenList b_ai = {{mqt_initial, u"b"}, {mqt_full, u"ai"}};
  const TkxMixedQueryTokenList a_guo = {{mqt_initial, u"a"}, {mqt_full, u"guo"}};

  // Both spellings cut into zhong and shan, so the stored apostrophe is not needed when the parser
  // finds the same pieces. The token s then accepts the initial sh.
  EXPECT_TRUE(pinyin_matches_mixed_tokens(&parser, u"zhong'shan", zhong_s));
  EXPECT_TRUE(pinyin_matches_mixed_tokens(&parser, u"zhongshan", zhong_s));
  EXPECT_FALSE(pinyin_matches_mixed_tokens(&parser, u"zhong'guo", zhong_s));
  EXPECT_FALSE(pinyin_matches_mixed_tokens(&parser, u"zhong'shan'lu", zhong_s));  // piece count
  // A two-letter initial must be exactly the syllable's initial ...
  EXPECT_TRUE(pinyin_matches_mixed_tokens(&parser, u"zhong'zhuan", zhong_zh));
  // zuo has the initial z, and a typed zh is more specific than that. The looser reading works in
  // the other direction, from a typed z to a stored zh.
  EXPECT_FALSE(pinyin_matches_mixed_tokens(&parser, u"zhong'zuo", zhong_zh));
  // ... a one-letter one also stands for its retroflex twin.
  EXPECT_TRUE(pinyin_matches_mixed_tokens(&parser, u"zhong'zhuan", zhong_z));
  EXPECT_TRUE(pinyin_matches_mixed_tokens(&parser, u"zhong'zuo", zhong_z));
  // Vowel-initial syllables answer to their first letter.
  EXPECT_TRUE(pinyin_matches_mixed_tokens(&parser, u"bu'ai", b_ai));
  EXPECT_FALSE(pinyin_matches_mixed_tokens(&parser, u"pu'ai", b_ai));
  // syllable_initial gives nothing for ai, so the token a has to be compared with the syllable's
  // first letter; relying on the initial alone would lose this row.
  EXPECT_TRUE(pinyin_matches_mixed_tokens(&parser, u"ai'guo", a_guo));

  // A missing parser, an empty row and an empty token list all mean no match. In particular, an
  // empty list must not count as a condition met by every row.
  EXPECT_FALSE(pinyin_matches_mixed_tokens(nullptr, u"zhong'shan", zhong_s));
  EXPECT_FALSE(pinyin_matches_mixed_tokens(&parser, u"", zhong_s));
  EXPECT_FALSE(pinyin_matches_mixed_tokens(&parser, u"zhong'shan", {}));
}

// Rows are turned down on the query's leading full syllables before they are
// parsed: the letters must stand there whatever the case and the apostrophes.
TEST(DictionaryKeysTest, PinyinMatchesMixedTokensOnLeadingFullSyllables) {
  const TkxPinyinParser parser;
  const TkxMixedQueryTokenList zhong_guo_r = {{mqt_full, u"zhong"}, {mqt_full, u"guo"}, {mqt_initial, u"r"}};
  // The early check on letters can turn a row down but cannot accept it. zhong'gu'oren also begins
  // with the letters zhongguo, yet its pieces are cut differently, so the parsed syllables still
  // have to be compared. zhong'guo passes the early check too and then fails with two pieces for
  // three tokens.
  const struct {
    std::u16string pinyin;
    bool matches;
  } cases[] = {
      {u"zhong'guo'ren", true}, {u"zhongguoren", true},        {u"ZHONG'Guo'ren", true},  {u"'zhong''guo'ren", true},
      {u"zhong'guo'lu", false}, {u"zheng'guo'ren", false},     {u"zhong'gu'oren", false}, {u"zhong", false},
      {u"zhong'guo", false},    {u"zhong'guo'ren'min", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pinyin_matches_mixed_tokens(&parser, c.pinyin, zhong_guo_r), c.matches) << u8(c.pinyin);
  // A full syllable after an initial is read as the parser cuts the row.
  const TkxMixedQueryTokenList x_an = {{mqt_initial, u"x"}, {mqt_full, u"an"}};
  EXPECT_TRUE(pinyin_matches_mixed_tokens(&parser, u"xi'an", x_an));
  // Without the apostrophe xian is read as one syllable, which cannot satisfy two tokens.
  // Comparing joined letters alone would accept it.
  EXPECT_FALSE(pinyin_matches_mixed_tokens(&parser, u"xian", x_an));
}

TEST(DictionaryKeysTest, PinyinMatchesJianpin) {
  const TkxPinyinParser parser;
  // Lengths have to agree, one letter per syllable: zhg has three letters for the two syllables of
  // zhong'guo and fails. A query typed with zh must first be reduced to zg, which
  // expand_retroflex_jianpin_variants provides.
  const struct {
    std::u16string pinyin, jianpin;
    bool matches;
  } cases[] =
      {
          {u"zhong'guo", u"zg", true}, {u"zhongguo", u"zg", true}, {u"zhong'guo", u"zhg", false},
          {u"xi'an", u"xa", true},     {u"ai'guo", u"ag", true},   {u"zhong'guo", u"zq", false},
          {u"xq", u"xq", false},  // loose letters are no syllables
          {u"zhong'guo", u"", false},  {u"", u"zg", false},
      };
  for (const auto& c : cases)
    EXPECT_EQ(pinyin_matches_jianpin(&parser, c.pinyin, c.jianpin), c.matches) << u8(c.pinyin) << " " << u8(c.jianpin);
  EXPECT_FALSE(pinyin_matches_jianpin(nullptr, u"zhong'guo", u"zg"));

  // The empty element is skipped, zsh has one letter too many, and zs matches, so a failing
  // element must not end the search.
  EXPECT_TRUE(pinyin_matches_any_jianpin(&parser, u"zhong'shan", {u"", u"zsh", u"zs"}));
  EXPECT_FALSE(pinyin_matches_any_jianpin(&parser, u"zhong'shan", {u"", u"zsh"}));
  EXPECT_FALSE(pinyin_matches_any_jianpin(&parser, u"zhong'shan", {}));
  EXPECT_FALSE(pinyin_matches_any_jianpin(nullptr, u"zhong'shan", {u"zs"}));
}

TEST(DictionaryKeysTest, ExpandRetroflexJianpinVariantsDepthFirst) {
  // The list doubles with each digraph: zhsh has two and gives four forms. The whole reading is
  // taken first at each step, so zh is followed by sh and s before z is tried, and the typed form
  // comes first in the result.
  const struct {
    std::u16string in;
    Strings out;
  } cases[] = {
      {u"zhs", {u"zhs", u"zs"}},
      {u"zhsh", {u"zhsh", u"zhs", u"zsh", u"zs"}},
      {u"ZH", {u"zh", u"z"}},
      {u"bj", {u"bj"}},
      {u"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_retroflex_jianpin_variants(c.in), c.out) << u8(c.in);
}

TEST(DictionaryKeysTest, QueryMatchesStoredPinyin) {
  // Same letters are not enough by themselves: zs against a stored zs fails, so the stored side
  // must be full pinyin even where the keys agree. The query side is more lenient, since z1s is
  // reduced to zs before it is compared.
  const struct {
    std::u16string query, stored;
    bool matches;
  } cases[] = {
      {u"zs", u"zhong'shan", true},         // abbreviation
      {u"zsh", u"zhong'shan", true},        // its variant zs; zsh itself fails the piece count
      {u"zhongs", u"zhong'shan", true},     // mixed tokens
      {u"ZhongShan", u"zhong'shan", true},  // same letters
      {u"zs", u"zhongshan", true},         {u"zs", u"zi'shi'zhong", false},  // three pieces
      {u"zq", u"zhong'shan", false},       {u"zs", u"zs", false},            // the stored pinyin is no full pinyin
      {u"", u"zhong'shan", false},         {u"zs", u"", false},
      {u"z1s", u"zhong'shan", true},  // the digit is no letter of the key
  };
  for (const auto& c : cases)
    EXPECT_EQ(query_matches_stored_pinyin(c.query, c.stored), c.matches) << u8(c.query) << " " << u8(c.stored);
}

TEST(DictionaryKeysTest, RetroflexDigraphs) {
  // The scan moves on by one letter when no digraph starts there: in zzh the first z is kept and
  // the next two letters become z. Each digraph loses its h, so the collapsed text is shorter by
  // exactly the count, as with zhongshan, 9 letters to 7.
  const struct {
    std::u16string text;
    int count;
    std::u16string collapsed;
  } cases[] = {
      {u"zhsh", 2, u"zs"}, {u"zhongshan", 2, u"zongsan"}, {u"zzh", 1, u"zz"},
      {u"sch", 1, u"sc"},  {u"chuang", 1, u"cuang"},      {u"hz", 0, u"hz"},
      {u"", 0, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_retroflex_digraphs(c.text), c.count) << u8(c.text);
    EXPECT_EQ(collapse_retroflex_digraphs(c.text), c.collapsed) << u8(c.text);
  }
  EXPECT_TRUE(is_retroflex_collapse_of(u"zhsh", u"zs"));
  // Collapsing is all or nothing: zsh still holds a digraph, so it is a variant of zhsh but not
  // its collapsed form.
  EXPECT_FALSE(is_retroflex_collapse_of(u"zhsh", u"zsh"));
  EXPECT_FALSE(is_retroflex_collapse_of(u"zs", u"zs"));  // nothing collapsed
  EXPECT_FALSE(is_retroflex_collapse_of(u"", u""));

  EXPECT_TRUE(is_retroflex_initial(u"zh"));
  EXPECT_TRUE(is_retroflex_initial(u"sh"));
  EXPECT_FALSE(is_retroflex_initial(u"z"));
  EXPECT_FALSE(is_retroflex_initial(u"zhi"));
  // Case is not folded here, so the text must be lower-cased before the call.
  EXPECT_FALSE(is_retroflex_initial(u"ZH"));
}

// --- Character and text helpers ----------------------------------------------

TEST(DictionaryKeysTest, TextUnitsKeepSurrogatePairsWhole) {
  // This character lies beyond U+FFFF and takes two units in UTF-16, which separates counting
  // characters from counting units.
  const std::u16string han_b = u"\U00020000";
  EXPECT_EQ(text_units_of(u"中" + han_b + u"a"), (Strings{u"中", han_b, u"a"}));
  // Built from a number because a string literal cannot name a lone surrogate with a universal
  // character name.
  const std::u16string lone_high(1, char16_t(0xD800));
  EXPECT_EQ(text_units_of(lone_high + u"a"), (Strings{lone_high, u"a"}));
  EXPECT_TRUE(text_units_of(u"").empty());

  // Two characters here are three units; cutting by units would split the pair. A count past the
  // end gives the whole text.
  EXPECT_EQ(leading_text_units(u"中" + han_b + u"a", 2), u"中" + han_b);
  EXPECT_EQ(leading_text_units(u"中国", 5), u"中国");
  EXPECT_EQ(leading_text_units(u"中国", 0), u"");
  EXPECT_EQ(leading_text_units(u"中国", -1), u"");
}

TEST(DictionaryKeysTest, LetterClassesAndPlainLetterQueries) {
  // Going through all 26 letters ties the two classes together: a letter left out of both or put
  // in the wrong one fails by name. i, u and v are the letters that cannot lead a syllable.
  for (char16_t c = u'a'; c <= u'z'; ++c) {
    const bool vowel = c == u'a' || c == u'e' || c == u'i' || c == u'o' || c == u'u' || c == u'v';
    EXPECT_EQ(is_initial_consonant_letter(c), !vowel) << char(c);
    EXPECT_EQ(is_syllable_lead_letter(c), !vowel || c == u'a' || c == u'e' || c == u'o') << char(c);
  }
  EXPECT_FALSE(is_initial_consonant_letter(u'B'));
  // 0x162 has the same low byte as b, so a lookup that cut the unit down to eight bits would
  // wrongly accept it.
  EXPECT_FALSE(is_syllable_lead_letter(char16_t(0x100 + u'b')));  // a unit above 255 in no class

  // Both ends of the length range are tried: 2 and 16 letters pass, 1 and 17 fail.
  EXPECT_TRUE(is_plain_letter_query(u"zg"));
  EXPECT_TRUE(is_plain_letter_query(u"abcdefghijklmnop"));
  EXPECT_FALSE(is_plain_letter_query(u"abcdefghijklmnopq"));
  EXPECT_FALSE(is_plain_letter_query(u"z"));
  EXPECT_FALSE(is_plain_letter_query(u"Zg"));
  EXPECT_FALSE(is_plain_letter_query(u"z'g"));

  // Any length but none; lower-case ASCII letters only.
  EXPECT_TRUE(all_ascii_lower_letters(u"z"));
  // The length limit of is_plain_letter_query does not apply here, so the whole alphabet passes.
  EXPECT_TRUE(all_ascii_lower_letters(u"abcdefghijklmnopqrstuvwxyz"));
  EXPECT_FALSE(all_ascii_lower_letters(u""));
  EXPECT_FALSE(all_ascii_lower_letters(u"Zg"));
  EXPECT_FALSE(all_ascii_lower_letters(u"z'g"));
  EXPECT_FALSE(all_ascii_lower_letters(u"zg "));
  EXPECT_FALSE(all_ascii_lower_letters(u"z\u00E4"));
}

TEST(DictionaryKeysTest, PrefixUpperBounds) {
  EXPECT_EQ(pinyin_prefix_upper_bound(u"zh"), std::u16string(u"zh") + char16_t(0xFFFF));
  EXPECT_EQ(pinyin_prefix_upper_bound(u""), u"");

  // The bound must itself be well-formed text above the prefix. Raising U+D7FF would give the
  // surrogate U+D800, and raising U+FFFF would wrap to 0 and sort below everything, so both are
  // refused. With 12 the scan runs up to 13 and takes in 12, 120 and 129.
  const struct {
    std::u16string text;
    bool ok;
    std::u16string bound;
  } cases[] = {
      {u"中国", true, u"中图"},  // U+56FD + 1
      {u"12", true, u"13"},
      {u"中a", false, u""},
      {u"A", false, u""},
      {u"5%", false, u""},
      {u"_", false, u""},
      {std::u16string(u"中") + char16_t(0), false, u""},
      {u"\U00020000", false, u""},                                // ends in a low surrogate
      {u"\U00020000中", true, u"\U00020000丮"},                   // a whole pair before the last unit is fine
      {std::u16string(1, char16_t(0xD800)) + u"中", false, u""},  // unpaired high surrogate
      {std::u16string(1, char16_t(0xDC00)) + u"中", false, u""},  // unpaired low surrogate
      {std::u16string(1, char16_t(0xD7FF)), false, u""},
      {std::u16string(1, char16_t(0xFFFF)), false, u""},
      {u"", false, u""},
  };
  for (const auto& c : cases) {
    // A refusal must clear the bound, or a caller could scan with one left from an earlier text.
    std::u16string bound = u"stale";
    EXPECT_EQ(text_prefix_upper_bound(c.text, bound), c.ok) << u8(c.text);
    EXPECT_EQ(bound, c.bound) << u8(c.text);
  }
}

TEST(DictionaryKeysTest, SegmentPaths) {
  const std::u16string sep(1, kx_segment_path_sep);
  EXPECT_EQ(segment_path_segment_count(u""), 0);
  // Blanks are trimmed before counting, so a path of spaces has no segments rather than one.
  EXPECT_EQ(segment_path_segment_count(u"  "), 0);
  EXPECT_EQ(segment_path_segment_count(u"中国"), 1);
  EXPECT_EQ(segment_path_segment_count(u"中国" + sep + u"人" + sep + u"民"), 3);

  EXPECT_TRUE(is_single_char_pair_path(u"中" + sep + u"国"));
  EXPECT_TRUE(is_single_char_pair_path(u" 中 " + sep + u" 国 "));
  // The length of a segment is measured in characters: the first one has two units and still
  // counts as single.
  EXPECT_TRUE(is_single_char_pair_path(u"\U00020000" + sep + u"国"));
  EXPECT_FALSE(is_single_char_pair_path(u"中国" + sep + u"人"));
  EXPECT_FALSE(is_single_char_pair_path(u"中" + sep + u"国" + sep + u"人"));
  // A separator alone does not make a pair. An empty first segment fails, and so does a second one
  // that is blank after trimming.
  EXPECT_FALSE(is_single_char_pair_path(sep + u"国"));
  EXPECT_FALSE(is_single_char_pair_path(u"中" + sep + u" "));
  EXPECT_FALSE(is_single_char_pair_path(u"中国"));
}

TEST(DictionaryKeysTest, CurrentUnixSecondsIsUtcSeconds) {
  const auto system_now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The clocks are read at slightly different moments, hence the tolerance. Five seconds is still
  // far below any time zone offset, so local time in place of UTC would fail wherever the two
  // differ.
  EXPECT_NEAR(static_cast<double>(current_unix_seconds()), static_cast<double>(system_now), 5.0);
}

// --- Score helpers -------------------------------------------------------------

TEST(DictionaryKeysTest, UserEntryRecencyScoreTiers) {
  // The first term is 136 x ln(commits + 1), rounded: ln 3 gives 149 and ln 7 gives 265. Recency
  // is worth 260 when fresh, 190 at 2 days and 72 at 20 days; a single commit gets half of it,
  // while the rows with five and six commits add a fifth, 260 + 52. An old single commit is also
  // marked down, and the sum stops at 0: 94 + 14 - 168 would be -60.
  const struct {
    std::int64_t commits, last_used, now;
    std::int32_t score;
  } cases[] = {
      {0, kNow, kNow, 0},
      {1, 0, 0, 94},                      // ln 2 x 136 rounded, no times
      {1, kNow, 0, 94},                   // both times are needed
      {1, kNow, kNow, 224},               // 94 + 260 div 2
      {1, kNow + 500, kNow, 224},         // a future last use counts as age 0
      {1, kNow - 15 * kDay, kNow, 34},    // 94 + 36 - 96
      {1, kNow - 31 * kDay, kNow, 0},     // 94 + 14 - 168, floored
      {2, kNow, kNow, 617},               // 149 + 120 + 260 + 88
      {2, kNow - 2 * kDay, kNow, 511},    // 149 + 120 + 190 + 52
      {2, kNow - 91 * kDay, kNow, 185},   // 149 + 120 - 84
      {3, kNow - 181 * kDay, kNow, 357},  // 189 + 220 - 52
      {5, kNow, kNow, 1004},              // 244 + 360 + (260 + 52) + 88
      {6, kNow - 2 * kDay, kNow, 975},    // 265 + 384 + 46 + (190 + 38) + 52
      {6, kNow - 20 * kDay, kNow, 763},   // 265 + 384 + 28 + (72 + 14)
      {20, 0, 0, 1150},                   // 414 + 540 + 196
      {500, 0, 0, 1556},                  // frequency part capped at 820
  };
  for (const auto& c : cases)
    EXPECT_EQ(user_entry_recency_score(c.commits, c.last_used, c.now), c.score)
        << c.commits << " commits, age " << (c.now - c.last_used);
}

TEST(DictionaryKeysTest, UserStatsTextBonus) {
  // The base is two thirds of user_entry_recency_score, rounded down: 617 gives 411 and 511 gives
  // 340, so a change to that score shifts these values as well. Five fresh commits start at 669
  // and pass 700 with the additions.
  EXPECT_EQ(user_stats_text_bonus(0, kNow, kNow), 0);
  EXPECT_EQ(user_stats_text_bonus(1, kNow, kNow), 203);             // 224 x 2 div 3 + 54
  EXPECT_EQ(user_stats_text_bonus(2, kNow, kNow), 587);             // 411 + 80 + 54 + 42
  EXPECT_EQ(user_stats_text_bonus(2, kNow - 2 * kDay, kNow), 468);  // 340 + 80 + 28 + 20
  EXPECT_EQ(user_stats_text_bonus(3, 0, 0), 420);                   // 272 + 80 + 68
  EXPECT_EQ(user_stats_text_bonus(5, kNow, kNow), 700);             // capped
}

TEST(DictionaryKeysTest, DecayByAge) {
  // The tiers keep 85, 65, 40 and 20 percent and round down, so 7 at 20 percent is 1.4 and gives
  // 1. A last use of 0 means no known time and leaves the value whole instead of making it
  // extremely old; values of 0 or below give 0.
  const struct {
    std::int64_t value, last_used, now;
    std::int32_t out;
  } cases[] = {
      {100, kNow - 7 * kDay, kNow, 100},  // exactly 7 days is not older
      {100, kNow - 8 * kDay, kNow, 85},
      {100, kNow - 31 * kDay, kNow, 65},
      {100, kNow - 91 * kDay, kNow, 40},
      {100, kNow - 181 * kDay, kNow, 20},
      {7, kNow - 181 * kDay, kNow, 1},
      {100, 0, kNow, 100},
      {100, kNow + 5, kNow, 100},
      {0, kNow, kNow, 0},
      {-5, kNow, kNow, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decay_by_age(c.value, c.last_used, c.now), c.out) << c.value << " age " << (c.now - c.last_used);
}

TEST(DictionaryKeysTest, SupportAndTransitionBonuses) {
  // Count and weight sum must both be positive: either one at 0 gives no support, even beside a
  // large maximum.
  EXPECT_EQ(tail_support_score(0, 100, 100), 0);
  EXPECT_EQ(tail_support_score(1, 0, 100), 0);
  EXPECT_EQ(tail_support_score(1, 100, 100), 370);
  EXPECT_EQ(tail_support_score(4, 1000, 420), 2380);
  EXPECT_EQ(tail_support_score(10, 10000, 1000), 3200);

  EXPECT_EQ(query_path_weight_bonus(0), 0);
  EXPECT_EQ(query_path_weight_bonus(100), 60);
  // Below 420 the bonus is three fifths of the weight, rounded down: 251.4 gives 251. At 420 it
  // jumps to 280, where three fifths would be 252, so both sides of the step are checked.
  EXPECT_EQ(query_path_weight_bonus(419), 251);
  EXPECT_EQ(query_path_weight_bonus(420), 280);
  EXPECT_EQ(query_path_weight_bonus(620), 420);

  EXPECT_EQ(lm_transition_weight_bonus(-3), 0);
  EXPECT_EQ(lm_transition_weight_bonus(100), 300);
  // Growth slackens for heavy weights: 100 earns three times its weight, but 600 earns 1560 rather
  // than 1800.
  EXPECT_EQ(lm_transition_weight_bonus(600), 1560);

  EXPECT_EQ(single_char_pair_transition_bonus(400), 0);
  // Between these two rows the bonus rises by one per unit of weight, 420 - 410 = 10 and 457 - 410
  // = 47, while 5000 earns just 48. Pairs of single characters thus gain far less than
  // lm_transition_weight_bonus would give.
  EXPECT_EQ(single_char_pair_transition_bonus(420), 10);
  EXPECT_EQ(single_char_pair_transition_bonus(457), 47);
  EXPECT_EQ(single_char_pair_transition_bonus(5000), 48);
}

}  // namespace
}  // namespace kx

/*
 * Checks the conversion tables, the conversion functions and the adapter around a character model.
 * The table tests guard what the lookups depend on, mainly strict ordering and the separation of
 * ambiguous characters from convertible ones. The adapter tests wrap one of two fakes: FakeLm has
 * only the basic scoring interface, while FullLm adds the three optional ones. Each fake records
 * the text it receives and returns preset answers, so a test can check both the simplified text
 * going in and the traditional text coming out.
 */
#include "engine/models/kx_char_lm_traditional.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kx::models {
namespace {

// These are rules the lookups take for granted and do not check at run time; a regenerated table
// that breaks one would give wrong answers without any error.
TEST(ScriptTables, CountsOrderAndRules) {
  // The counts the generator reported.
  EXPECT_EQ(traditional_to_simplified_keys_count, 2957);
  EXPECT_EQ(simplified_to_traditional_keys_count, 2643);
  EXPECT_EQ(ambiguous_simplified_chars_count, 165);
  EXPECT_EQ(simplified_text_exempt_chars_count, 1);
  EXPECT_EQ(script_variant_pairs_count, 530);
  EXPECT_EQ(protected_zhu_words_count, 27);
  // A null values pointer marks a list that has only keys, for which the value checks are skipped.
  struct Table {
    const char16_t* keys;
    const char16_t* values;
    std::int32_t count;
  };
  const Table tables[] = {
      {traditional_to_simplified_keys, traditional_to_simplified_values, traditional_to_simplified_keys_count},
      {simplified_to_traditional_keys, simplified_to_traditional_values, simplified_to_traditional_keys_count},
      {ambiguous_simplified_chars, nullptr, ambiguous_simplified_chars_count},
  };
  for (const Table& t : tables) {
    for (std::int32_t i = 0; i < t.count; ++i) {
      // The range leaves out ASCII and control characters below it and surrogates (D800 to DFFF)
      // above it. That is why converting unit by unit leaves a surrogate pair intact.
      EXPECT_GE(t.keys[i], 0x3437);
      EXPECT_LE(t.keys[i], 0x9FD4);
      // The comparison is strict, so a duplicate key fails as well as a misplaced one.
      if (i > 0) {
        EXPECT_LT(t.keys[i - 1], t.keys[i]) << i;
      }
      if (t.values) {
        EXPECT_NE(t.keys[i], t.values[i]) << "self-map at " << i;
        EXPECT_GE(t.values[i], 0x3437);
        EXPECT_LE(t.values[i], 0x9FD4);
      }
    }
  }
  // simplified_to_traditional_text has no ambiguity test of its own; it leaves these characters
  // unchanged only because they are missing from the key table.
  for (std::int32_t i = 0; i < ambiguous_simplified_chars_count; ++i) {
    EXPECT_EQ(find_char_index(simplified_to_traditional_keys, simplified_to_traditional_keys_count - 1,
                              ambiguous_simplified_chars[i]),
              -1)
        << "ambiguous key " << static_cast<int>(ambiguous_simplified_chars[i]);
  }
  // is_script_variant_pair searches this list by halving, so it needs the same strict order as the
  // key tables.
  for (std::int32_t i = 1; i < script_variant_pairs_count; ++i)
    EXPECT_LT(script_variant_pairs[i - 1], script_variant_pairs[i]);
  // Keys and values are parallel arrays joined by index; the first rows pin that pairing at the
  // start of both tables.
  EXPECT_EQ(traditional_to_simplified_keys[0], u'㑯');
  EXPECT_EQ(traditional_to_simplified_values[0], u'㑔');
  EXPECT_EQ(simplified_to_traditional_keys[0], u'㐷');
  EXPECT_EQ(simplified_to_traditional_values[0], u'傌');
}

TEST(ScriptTables, FixedRows) {
  struct Row {
    char16_t from;
    const char16_t* to_traditional;  // simplified_char_to_traditional
  };
  // Three outcomes are covered: a character with one traditional form is replaced, an ambiguous
  // one such as 后 or 干 gives an empty string, and one without a row, such as a or the already
  // traditional 後, comes back as itself.
  const Row rows[] = {
      {u'么', u"麼"}, {u'着', u"著"}, {u'发', u"發"}, {u'复', u"復"}, {u'历', u"歷"}, {u'钟', u"鍾"}, {u'个', u"個"},
      {u'为', u"為"}, {u'说', u"說"}, {u'们', u"們"}, {u'后', u""},   {u'里', u""},   {u'干', u""},   {u'台', u""},
      {u'于', u""},   {u'万', u""},   {u'面', u""},   {u'a', u"a"},   {u'後', u"後"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(simplified_char_to_traditional(r.from), r.to_traditional) << static_cast<int>(r.from);
  // Several traditional characters fold into one simplified form, as 乾, 幹 and 榦 all become 干. The
  // folding loses information, which is why the way back has ambiguous characters.
  const std::u16string t2s = traditional_to_simplified_for_lm(u"乾幹榦發髮臺檯颱麼麽後裡於龜");
  EXPECT_EQ(t2s, u"干干干发发台台台么么后里于龟");
}

TEST(ScriptConversion, ToSimplifiedProtectsZhuWords) {
  struct Case {
    std::u16string in, out;
  };
  // 著 changes to 着 when it stands alone or follows 看, but stays inside protected words. 我看著顯著 has
  // both kinds in one text, which shows that protection works by position and not for the whole
  // text. The last row passes control characters and a surrogate pair through untouched.
  const Case cases[] = {
      {u"", u""},
      {u"看著", u"看着"},
      {u"著", u"着"},
      {u"著名", u"著名"},
      {u"土著", u"土著"},
      {u"專著", u"专著"},
      {u"顯著作", u"显著作"},
      {u"著作權", u"著作权"},
      {u"我看著顯著", u"我看着显著"},
      {u"我們說話", u"我们说话"},
      {u"abc\u0001\u0003\U00020000", u"abc\u0001\u0003\U00020000"},
  };
  for (const Case& c : cases) {
    const std::u16string out = traditional_to_simplified_for_lm(c.in);
    EXPECT_EQ(out, c.out);
    // Equal length is part of the contract: position i in the converted text still refers to
    // position i in the input.
    EXPECT_EQ(out.size(), c.in.size());
  }
  EXPECT_TRUE(traditional_to_simplified_texts({}).empty());
  // The empty text in the middle must keep its slot so that later entries do not shift.
  EXPECT_EQ(traditional_to_simplified_texts({u"說", u"", u"著名"}), (std::vector<std::u16string>{u"说", u"", u"著名"}));
}

TEST(ScriptConversion, ToTraditionalTextAndStrict) {
  struct Case {
    std::u16string in, text, strict;
  };
  // The rows where the two results differ matter most. 么 is exempt in running text but converted
  // by the strict form, and 后来 becomes 后來 in running text while the strict form gives up on the
  // whole string because 后 is ambiguous.
  const Case cases[] = {
      {u"", u"", u""},
      {u"什么", u"什么", u"什麼"},
      {u"后来", u"后來", u""},
      {u"发展", u"發展", u"發展"},
      {u"头发", u"頭發", u"頭發"},
      {u"後發說", u"後發說", u"後發說"},
      {u"ni3hao\u0001\u0003x9", u"ni3hao\u0001\u0003x9", u"ni3hao\u0001\u0003x9"},
      {u"\U00020000们", u"\U00020000們", u"\U00020000們"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(simplified_to_traditional_text(c.in), c.text);
    EXPECT_EQ(simplified_to_traditional_strict(c.in), c.strict);
  }
}

TEST(ScriptConversion, VariantPairs) {
  struct Case {
    char16_t a, b;
    bool pair;
  };
  // 台 and 臺 match in both orders, so both orders must be in the table. A character is not a
  // variant of itself, and being a conversion pair is not enough: 发 and 發 do not match.
  const Case cases[] = {
      {u'台', u'臺', true}, {u'臺', u'台', true},  {u'發', u'髮', true},  {u'干', u'乾', true},  {u'鷳', u'鷴', true},
      {u'㐹', u'㑶', true}, {u'台', u'台', false}, {u'发', u'發', false}, {u'著', u'着', false}, {u'a', u'b', false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_script_variant_pair(c.a, c.b), c.pair) << static_cast<int>(c.a);
}

// A model whose capabilities are chosen by its class; it records what it
// was sent and answers from preset values.
struct Recorded {
  std::u16string context;
  std::vector<std::u16string> texts;
  // Filled only by FullLm::score_texts_query.
  std::vector<std::u16string> query_chars;
  // Filled only by FullLm::continue_text, which takes a single text and not a list.
  std::u16string text;
};

class FakeLm : public IkxCharLm {
 public:
  bool ready = true;
  std::int32_t result = 0;  // the answer of score_texts; -1 fails
  Recorded seen;
  bool char_lm_ready() override { return ready; }
  std::int32_t score_texts(const std::u16string& context, const std::vector<std::u16string>& texts, std::int32_t,
                           std::int32_t, std::vector<float>& logp) override {
    seen.context = context;
    seen.texts = texts;
    // Cleared before the failure test, so a failed call hands back an empty array.
    logp.clear();
    if (result < 0) return -1;
    // The preset result also sets the number of scores, whatever the number of texts: a result of
    // 3 gives three entries of -2.0.
    logp.assign(static_cast<std::size_t>(result), -2.0f);
    return result;
  }
};

// The next-character and query methods go through the inherited score_texts, so the recording and
// the preset result, including failure, work the same way for them.
class FullLm : public FakeLm, public IkxCharLmNext, public IkxCharLmQuery, public IkxCharLmContinue {
 public:
  std::vector<std::u16string> next;
  std::vector<float> next_lp;
  std::vector<std::u16string> continuation;
  std::int32_t score_texts_next(const std::u16string& context, const std::vector<std::u16string>& texts,
                                std::int32_t min_count, std::int32_t max_nodes, const std::vector<std::int32_t>&,
                                std::int32_t, std::vector<float>& logp, std::vector<std::u16string>& next_chars,
                                std::vector<float>& next_logp) override {
    const std::int32_t r = score_texts(context, texts, min_count, max_nodes, logp);
    // The presets are returned whole, without regard to top_k or next_texts, so a test must set up
    // as many slots as it asks for.
    next_chars = next;
    next_logp = next_lp;
    return r;
  }
  std::int32_t score_texts_query(const std::u16string& context, const std::vector<std::u16string>& texts,
                                 std::int32_t min_count, std::int32_t max_nodes, const std::vector<std::int32_t>&,
                                 const std::vector<std::u16string>& query_chars, std::int32_t, std::vector<float>& logp,
                                 std::vector<float>& query_logp) override {
    seen.query_chars = query_chars;
    // One score per received character; the query count argument is ignored.
    query_logp.assign(query_chars.size(), -3.0f);
    return score_texts(context, texts, min_count, max_nodes, logp);
  }
  std::int32_t continue_text(const std::u16string& context, const std::u16string& text, std::int32_t,
                             std::vector<std::u16string>& chars, std::vector<float>& logp) override {
    seen.context = context;
    seen.text = text;
    chars = continuation;
    logp.assign(continuation.size(), -1.5f);
    // The return value is the number of preset characters, so this fake never reports a failure
    // here.
    return static_cast<std::int32_t>(continuation.size());
  }
};

TEST(TraditionalCharLm, WrapsOnlyAModelAndOffersEveryCapability) {
  EXPECT_EQ(wrap_traditional_char_lm(nullptr), nullptr);
  auto plain = std::make_shared<FakeLm>();
  const std::shared_ptr<IkxCharLm> wrapped = wrap_traditional_char_lm(plain);
  ASSERT_NE(wrapped, nullptr);
  // The wrapped FakeLm has none of these three interfaces, so finding them shows that they belong
  // to the adapter. A non-null answer therefore does not tell a caller that the model supports the
  // capability.
  EXPECT_NE(query_char_lm<IkxCharLmNext>(wrapped), nullptr);
  EXPECT_NE(query_char_lm<IkxCharLmQuery>(wrapped), nullptr);
  EXPECT_NE(query_char_lm<IkxCharLmContinue>(wrapped), nullptr);
  // Readiness is changed after wrapping to show that the adapter asks the model on each call and
  // keeps no copy.
  for (const bool ready : {true, false}) {
    plain->ready = ready;
    EXPECT_EQ(wrapped->char_lm_ready(), ready);
  }
}

TEST(TraditionalCharLm, ForwardsSimplifiedTexts) {
  auto model = std::make_shared<FullLm>();
  model->result = 3;
  const std::shared_ptr<IkxCharLm> lm = wrap_traditional_char_lm(model);
  // Starts with an old score, which must be gone after the call; the size check below would see 4
  // if results were appended.
  std::vector<float> logp{9.0f};
  EXPECT_EQ(lm->score_texts(u"我們", {u"看著", u"著名", u"說話"}, 3, 0, logp), 3);
  EXPECT_EQ(model->seen.context, u"我们");
  EXPECT_EQ(model->seen.texts, (std::vector<std::u16string>{u"看着", u"著名", u"说话"}));
  EXPECT_EQ(logp.size(), 3u);
  // Query characters that share a simplified form reach the model as one.
  std::vector<float> query_logp;
  // The expected 3 is the model's preset result, not the number of query characters or texts.
  EXPECT_EQ(query_char_lm<IkxCharLmQuery>(lm)->score_texts_query(u"", {u"乾"}, 1, 0, {0}, {u"乾", u"幹", u"榦"}, 3,
                                                                 logp, query_logp),
            3);
  EXPECT_EQ(model->seen.query_chars, (std::vector<std::u16string>{u"干", u"干", u"干"}));
  EXPECT_EQ(model->seen.texts, (std::vector<std::u16string>{u"干"}));
}

TEST(TraditionalCharLm, GeneratedCharactersComeBackStrictlyTraditional) {
  auto model = std::make_shared<FullLm>();
  model->result = 1;
  // 后 and 干 are ambiguous and must come back empty, and the last slot is empty from the start. All
  // six slots stay in place.
  model->next = {u"发", u"们", u"么", u"后", u"干", u""};
  model->next_lp = {-0.1f, -0.2f, -0.3f, -0.4f, -0.5f, 0.0f};
  const std::shared_ptr<IkxCharLm> lm = wrap_traditional_char_lm(model);
  std::vector<float> logp, next_logp;
  std::vector<std::u16string> next_chars;
  EXPECT_EQ(query_char_lm<IkxCharLmNext>(lm)->score_texts_next(u"", {u"頭"}, 1, 0, {0}, 6, logp, next_chars, next_logp),
            1);
  EXPECT_EQ(next_chars, (std::vector<std::u16string>{u"發", u"們", u"麼", u"", u"", u""}));
  // The scores of the emptied slots are kept, so -0.4 still stands beside the slot that held 后.
  EXPECT_EQ(next_logp, model->next_lp);

  // 发 converts, then 后 has no single form, so the call returns 1 although the model produced three
  // characters. 来 stays simplified because the loop stopped before it, and all three scores
  // remain.
  model->continuation = {u"发", u"后", u"来"};
  std::vector<std::u16string> chars;
  EXPECT_EQ(query_char_lm<IkxCharLmContinue>(lm)->continue_text(u"頭", u"髮", 8, chars, logp), 1);
  EXPECT_EQ(model->seen.context, u"头");
  EXPECT_EQ(model->seen.text, u"发");
  EXPECT_EQ(chars, (std::vector<std::u16string>{u"發", u"", u"来"}));
  EXPECT_EQ(logp.size(), 3u);
}

TEST(TraditionalCharLm, MissingCapabilities) {
  auto plain = std::make_shared<FakeLm>();
  // The model's own scoring would succeed, so each -1 below comes from the adapter finding the
  // interface missing.
  plain->result = 1;
  const std::shared_ptr<IkxCharLm> lm = wrap_traditional_char_lm(plain);
  // The output arrays start with old contents so that the checks prove they are cleared even when
  // the call is refused.
  std::vector<float> logp{1.0f}, query_logp{1.0f}, next_logp{1.0f};
  std::vector<std::u16string> chars{u"x"}, next_chars{u"x"};
  EXPECT_EQ(query_char_lm<IkxCharLmQuery>(lm)->score_texts_query(u"", {u"說"}, 1, 0, {0}, {u"話"}, 1, logp, query_logp),
            -1);
  EXPECT_TRUE(logp.empty());
  EXPECT_TRUE(query_logp.empty());
  EXPECT_EQ(query_char_lm<IkxCharLmContinue>(lm)->continue_text(u"", u"說", 4, chars, logp), -1);
  EXPECT_TRUE(chars.empty());
  EXPECT_TRUE(logp.empty());
  // Without next-character support: the plain scores and empty slots.
  EXPECT_EQ(
      query_char_lm<IkxCharLmNext>(lm)->score_texts_next(u"", {u"說"}, 1, 0, {0, 0}, 3, logp, next_chars, next_logp),
      1);
  // The fallback goes through the adapter's own score_texts, so the model still receives
  // simplified text.
  EXPECT_EQ(plain->seen.texts, (std::vector<std::u16string>{u"说"}));
  EXPECT_EQ(logp.size(), 1u);
  // Two next_texts times a top_k of 3 make six slots.
  EXPECT_EQ(next_chars, std::vector<std::u16string>(6, u""));
  EXPECT_EQ(next_logp, std::vector<float>(6, 0.0f));
}

TEST(TraditionalCharLm, FailedFallbackLeavesEveryOutArrayEmpty) {
  // A failure is never a partial answer: the next-character slots are only
  // filled when the plain scoring succeeded.
  auto plain = std::make_shared<FakeLm>();
  // Two next_texts and a top_k of 3 are passed again, so six empty slots would appear if the
  // adapter did not check the result first.
  plain->result = -1;
  const std::shared_ptr<IkxCharLm> lm = wrap_traditional_char_lm(plain);
  std::vector<float> logp{1.0f}, next_logp{1.0f};
  std::vector<std::u16string> next_chars{u"x"};
  EXPECT_EQ(
      query_char_lm<IkxCharLmNext>(lm)->score_texts_next(u"", {u"說"}, 1, 0, {0, 0}, 3, logp, next_chars, next_logp),
      -1);
  EXPECT_TRUE(logp.empty());
  EXPECT_TRUE(next_chars.empty());
  EXPECT_TRUE(next_logp.empty());
}

TEST(TraditionalCharLm, ContinuationAtOrBelowZeroComesBackUnchanged) {
  // The continuation is left empty, so the model returns 0 and the adapter's loop has nothing to
  // convert.
  auto model = std::make_shared<FullLm>();
  const std::shared_ptr<IkxCharLm> lm = wrap_traditional_char_lm(model);
  std::vector<std::u16string> chars;
  std::vector<float> logp;
  EXPECT_EQ(query_char_lm<IkxCharLmContinue>(lm)->continue_text(u"", u"說", 4, chars, logp), 0);
  EXPECT_TRUE(chars.empty());
}

}  // namespace
}  // namespace kx::models

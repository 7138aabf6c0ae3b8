#include "dictionary/kx_store_list_table.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_intf.h"
#include "dictionary/kx_store_completions.h"

namespace kx {
namespace {

using Strings = std::vector<std::u16string>;
using TextTable = TkxPackedListTable<TkxPackedTextCodec>;

TEST(PackedListTable, AnswersTheListsAMapWouldHold) {
  const struct {
    const char16_t* key;
    Strings list;
  } cases[] = {
      {u"zhong\u0001" u"5", {u"国", u"间", u"，"}},
      {u"empty", {}},
      {u"", {u"first"}},
      {u"long", {u"a text longer than any short string keeps", u"", u"\U00020000\U0002A6D6"}},
      {u"nul", {std::u16string(3, u'\0'), std::u16string(1, u'\uFFFF')}},
  };
  TextTable table;
  for (const auto& c : cases) table.store(c.key, c.list, 100);
  EXPECT_EQ(table.size(), std::size(cases));
  for (const auto& c : cases) {
    Strings out = {u"stale"};
    ASSERT_TRUE(table.find(c.key, out)) << u8(c.key);
    EXPECT_EQ(out, c.list) << u8(c.key);
  }
  Strings untouched = {u"kept"};
  EXPECT_FALSE(table.find(u"missing", untouched));
  EXPECT_EQ(untouched, (Strings{u"kept"}));
  // A key stored again answers its new list.
  table.store(u"empty", {u"now"}, 100);
  Strings out;
  ASSERT_TRUE(table.find(u"empty", out));
  EXPECT_EQ(out, (Strings{u"now"}));
  EXPECT_EQ(table.size(), std::size(cases));
}

TEST(PackedListTable, IsEmptiedWholeOnceItHoldsMoreThanItsBound) {
  TextTable table;
  for (const char16_t* key : {u"a", u"b", u"c"}) table.store(key, {key}, 2);
  // Three lists: the bound is checked before a list is added.
  EXPECT_EQ(table.size(), 3u);
  Strings out;
  EXPECT_TRUE(table.find(u"a", out));
  table.store(u"d", {u"d"}, 2);
  EXPECT_EQ(table.size(), 1u);
  for (const char16_t* gone : {u"a", u"b", u"c"}) EXPECT_FALSE(table.find(gone, out)) << u8(gone);
  ASSERT_TRUE(table.find(u"d", out));
  EXPECT_EQ(out, (Strings{u"d"}));
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_FALSE(table.find(u"d", out));
}

auto fields(const TkxOneKeyCompletion& c) {
  return std::tie(c.text, c.full_pinyin, c.path_text, c.weight, c.popularity_prior, c.corpus_score,
                  c.document_score, c.source_count, c.path_score, c.vertical_penalty, c.vertical_layer_kind,
                  c.has_popularity_prior, c.feedback_count, c.feedback_reject_count, c.prefix_anchored,
                  c.anchor_text, c.suffix_text, c.anchor_path, c.source);
}

TkxOneKeyCompletion base_completion(std::u16string text, std::u16string pinyin, std::int32_t weight,
                                    TkxOneKeyCompletionSource source) {
  TkxOneKeyCompletion c = zeroed_completion();
  c.text = std::move(text);
  c.full_pinyin = std::move(pinyin);
  c.weight = weight;
  c.source = source;
  return c;
}

TEST(PackedListTable, BaseCompletionsComeBackFieldForField) {
  const TkxOneKeyCompletionList list = {
      base_completion(u"中国人民银行", u"zhongguorenminyinhang", 990, okcs_base_exact),
      base_completion(u"\U00020000", u"", -7, okcs_user_exact),
      base_completion(u"", u"a", INT32_MIN, okcs_none),
      base_completion(u"人", u"ren", INT32_MAX, okcs_base_exact),
  };
  TkxPackedListTable<TkxBaseCompletionCodec> table;
  table.store(u"k", list, 10);
  TkxOneKeyCompletionList out;
  ASSERT_TRUE(table.find(u"k", out));
  ASSERT_EQ(out.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_TRUE(fields(out[i]) == fields(list[i])) << i;
}

}  // namespace
}  // namespace kx

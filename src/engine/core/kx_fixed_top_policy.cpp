// The fixed-top table, searched in row order.
#include "engine/core/kx_fixed_top_policy.h"

#include <iterator>
#include <string_view>

namespace kx {
namespace {

// Looks up a hard-coded first candidate by pinyin and text length. Each row pairs a pinyin key
// with a simplified and a traditional text; fixed_top_text walks the rows in order and returns a
// copy of the form the variant asks for. The table is constexpr, so calls share no mutable state.
struct TkxFixedTopRow {
  std::u16string_view pinyin;
  std::u16string_view simplified;
  std::u16string_view traditional;
};

// No pinyin repeats, and both forms of a row have the same number of units, so matching on the
// simplified length also fits the traditional text.
constexpr TkxFixedTopRow kFixedTopTable[] = {
    {u"en", u"嗯", u"嗯"},     {u"ba", u"吧", u"吧"},   {u"e", u"呃", u"呃"},          {u"o", u"哦", u"哦"},
    {u"oo", u"哦哦", u"哦哦"}, {u"ai", u"唉", u"唉"},   {u"ha", u"哈", u"哈"},         {u"xi", u"嘻", u"嘻"},
    {u"bang", u"棒", u"棒"},   {u"ya", u"呀", u"呀"},   {u"qie", u"切", u"切"},        {u"ca", u"擦", u"擦"},
    {u"gun", u"滚", u"滾"},    {u"hei", u"嘿", u"嘿"},  {u"pi", u"屁", u"屁"},         {u"de", u"的", u"的"},
    {u"zhe", u"这", u"這"},    {u"er", u"而", u"而"},   {u"he", u"和", u"和"},         {u"shi", u"是", u"是"},
    {u"qing", u"请", u"請"},   {u"you", u"有", u"有"},  {u"zheshi", u"这是", u"這是"}, {u"zhitao", u"只讨", u"只討"},
    {u"zai", u"在", u"在"},    {u"wo", u"我", u"我"},   {u"ni", u"你", u"你"},         {u"ta", u"他", u"他"},
    {u"qu", u"去", u"去"},     {u"ye", u"也", u"也"},   {u"yu", u"与", u"與"},         {u"hui", u"会", u"會"},
    {u"hao", u"好", u"好"},    {u"xing", u"行", u"行"}, {u"ying", u"应", u"應"},       {u"jiu", u"就", u"就"},
    {u"bu", u"不", u"不"},
};

}  // namespace

std::u16string fixed_top_text(const std::u16string& pinyin, std::int32_t length, TkxDictionaryVariant variant) {
  // zheshi and zhitao, at 6 letters, are the longest keys; a longer row would be unreachable
  // unless this limit grows too.
  if ((length != 1 && length != 2) || pinyin.size() > 6) return {};
  for (const TkxFixedTopRow& row : kFixedTopTable) {
    if (row.pinyin != pinyin || static_cast<std::int32_t>(row.simplified.size()) != length) continue;
    return std::u16string(variant == dv_traditional ? row.traditional : row.simplified);
  }
  return {};
}

std::int32_t fixed_top_row_count() { return static_cast<std::int32_t>(std::size(kFixedTopTable)); }

}  // namespace kx

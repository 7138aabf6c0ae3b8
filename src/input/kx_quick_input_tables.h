#pragma once
// The quick-input category table: the symbol lists opened after "u".
#include <array>
#include <string_view>

namespace kx {

// One category of the "u" list. items: the symbols separated by "|"; empty
// for the date, time and weekday categories.
struct TkxQuickInputCategory {
  std::u16string_view code;
  std::u16string_view comment;
  std::u16string_view traditional_comment;
  std::u16string_view items;
};

inline constexpr int kx_quick_input_category_count = 9;
// fh, xh, sx, jt, dw, bd, rq, sj, xq in list order.
extern const std::array<TkxQuickInputCategory, kx_quick_input_category_count> quick_input_categories;

}  // namespace kx

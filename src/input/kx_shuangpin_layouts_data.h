#pragma once
// Key tables of the seven double-pinyin layouts. Columns (index 0..6) follow
// the layout ordinals 1..7 of TkxPinyinInputScheme: Microsoft, Xiaohe,
// Ziranma, Sogou, Ziguang, Pinyin Jiajia, Zhineng ABC. The tables are
// generated; kx_shuangpin_decoder turns them into per-layout code maps.

namespace kx::shuangpin_data {

inline constexpr int kLayoutCount = 7;
inline constexpr int kSyllableCount = 415;
inline constexpr int kFinalKeyCount = 33;
inline constexpr int kZeroInitialCount = 12;

// The decoder's syllable list as one blank-separated text.
extern const char16_t kSyllableText[];

struct TkxRetroflexKeys {
  char16_t zh;
  char16_t ch;
  char16_t sh;
};
extern const TkxRetroflexKeys kRetroflexKeys[kLayoutCount];

struct TkxFinalKeyRow {
  const char16_t* final_text;
  char16_t keys[kLayoutCount];
};
extern const TkxFinalKeyRow kFinalKeys[kFinalKeyCount];

struct TkxZeroInitialCodes {
  const char16_t* main_code;
  const char16_t* second_code;  // empty when the layout has only one
};
struct TkxZeroInitialRow {
  const char16_t* syllable;
  TkxZeroInitialCodes codes[kLayoutCount];
};
extern const TkxZeroInitialRow kZeroInitialCodes[kZeroInitialCount];

}  // namespace kx::shuangpin_data

// Generated from the syllable tables; do not edit by hand.
#include "input/kx_pinyin_tables.h"

namespace kx {

const std::array<std::u16string_view, kx_pinyin_initial_count> pinyin_initials = {
    u"zh",
    u"ch",
    u"sh",
    u"b",
    u"p",
    u"m",
    u"f",
    u"d",
    u"t",
    u"n",
    u"l",
    u"g",
    u"k",
    u"h",
    u"j",
    u"q",
    u"x",
    u"r",
    u"z",
    u"c",
    u"s",
    u"y",
    u"w"};

const std::array<std::u16string_view, kx_pinyin_final_count> pinyin_finals = {
    u"iang",
    u"iong",
    u"uang",
    u"uai",
    u"uan",
    u"iao",
    u"ian",
    u"ing",
    u"ang",
    u"eng",
    u"ong",
    u"ai",
    u"an",
    u"ao",
    u"ei",
    u"en",
    u"er",
    u"ou",
    u"ia",
    u"ie",
    u"in",
    u"iu",
    u"ua",
    u"ui",
    u"un",
    u"uo",
    u"ve",
    u"van",
    u"vn",
    u"ue",
    u"a",
    u"e",
    u"i",
    u"o",
    u"u",
    u"v"};

const std::array<std::u16string_view, kx_zero_initial_syllable_count> zero_initial_syllables = {
    u"ang",
    u"eng",
    u"ai",
    u"an",
    u"ao",
    u"ei",
    u"en",
    u"er",
    u"ou",
    u"a",
    u"e",
    u"o",
    u"r"};

const std::array<std::u16string_view, kx_pinyin_final_count> final_allowed_initials = {
    u" n l j q x ",  // iang
    u" j q x ",  // iong
    u" zh ch sh g k h ",  // uang
    u" zh ch sh g k h ",  // uai
    u" zh ch sh d t n l g k h j q x r z c s y ",  // uan
    u" b p m f d t n l j q x ",  // iao
    u" b p m d t n l j q x ",  // ian
    u" b p m d t n l j q x y ",  // ing
    u" zh ch sh b p m f d t n l g k h r z c s y w ",  // ang
    u" zh ch sh b p m f d t n l g k h r z c s w ",  // eng
    u" zh ch d t n l g k h r z c s y ",  // ong
    u" zh ch sh b p m d t n l g k h z c s w ",  // ai
    u" zh ch sh b p m f d t n l g k h r z c s y w ",  // an
    u" zh ch sh b p m d t n l g k h r z c s y ",  // ao
    u" zh ch sh b p m f d t n l g k h z c s w ",  // ei
    u" zh ch sh b p m f d n g k h r z c s w ",  // en
    u"",  // er
    u" zh ch sh p m f d t n l g k h r z c s y ",  // ou
    u" d l j q x ",  // ia
    u" b p m d t n l j q x ",  // ie
    u" b p m n l j q x y ",  // in
    u" m d n l j q x ",  // iu
    u" zh ch sh g k h r ",  // ua
    u" zh ch sh d t g k h r z c s ",  // ui
    u" zh ch sh d t n l g k h j q x r z c s y ",  // un
    u" zh ch sh d t n l g k h r z c s ",  // uo
    u" n l j q x ",  // ve
    u" n l j q x ",  // van
    u" n l j q x ",  // vn
    u" n l j q x y ",  // ue
    u" zh ch sh b p m f d t n l g k h z c s y w ",  // a
    u" zh ch sh m d t n l g k h r z c s y ",  // e
    u" zh ch sh b p m d t n l j q x r z c s y ",  // i
    u" b p m f l y w ",  // o
    u" zh ch sh b p m f d t n l g k h j q x r z c s y w ",  // u
    u" n l j q x "  // v
};

}  // namespace kx

// Generated from the fuzzy rule table; do not edit by hand.
#include "input/kx_fuzzy_pinyin_tables.h"

namespace kx {

const std::array<TkxFuzzyRulePair, kx_fuzzy_rule_count> fuzzy_rule_pairs = {{
    {fpr_z_zh, u"z", u"zh", true},
    {fpr_c_ch, u"c", u"ch", true},
    {fpr_s_sh, u"s", u"sh", true},
    {fpr_l_n, u"l", u"n", true},
    {fpr_f_h, u"f", u"h", true},
    {fpr_r_l, u"r", u"l", true},
    {fpr_an_ang, u"an", u"ang", false},
    {fpr_en_eng, u"en", u"eng", false},
    {fpr_in_ing, u"in", u"ing", false},
    {fpr_ian_iang, u"ian", u"iang", false},
    {fpr_uan_uang, u"uan", u"uang", false},
}};

}  // namespace kx

// Generated from the quick-input category table; edit the table and regenerate.
#include "input/kx_quick_input_tables.h"

namespace kx {

// The row order shows in the results: a bare "u" lists the categories in this order, and the tests
// expect it. Only "|" separates items, so an item may be several characters long, such as "kWh" or
// "一、", but cannot itself contain "|".
const std::array<TkxQuickInputCategory, kx_quick_input_category_count> quick_input_categories = {{
    {u"fh", u"特殊符号", u"特殊符號", u"★|☆|●|○|◆|◇|■|□|▲|△|▼|▽|✓|✗|√|×|※|∞|©|®|™|…|§|¶|·|◎|⊙|⊕|⊗"},
    {u"xh", u"数字序号", u"數字序號", u"①|②|③|④|⑤|⑥|⑦|⑧|⑨|⑩|⑪|⑫|⑬|⑭|⑮|⑯|⑰|⑱|⑲|⑳|一、|二、|三、|四、|五、|六、|七、|八、|九、|十、|Ⅰ|Ⅱ|Ⅲ|Ⅳ|Ⅴ|Ⅵ|Ⅶ|Ⅷ|Ⅸ|Ⅹ"},
    {u"sx", u"数学符号", u"數學符號", u"±|×|÷|≠|≈|≡|≤|≥|∞|√|∑|∏|∫|∂|∆|∇|∈|∉|⊂|⊆|∪|∩|∅|∀|∃|∴|∵|∠|⊥|∥|°|π|²|³"},
    {u"jt", u"箭头", u"箭頭", u"←|→|↑|↓|↔|↕|↖|↗|↙|↘|⇐|⇒|⇔|⇑|⇓|↩|↪"},
    {u"dw", u"单位", u"單位", u"℃|℉|°|‰|％|㎡|㎥|㎜|㎝|㎞|㎎|㎏|μm|mL|kWh|Ω|μ|￥|€|£|¢"},
    {u"bd", u"标点", u"標點", u"，|。|、|；|：|？|！|“|”|‘|’|（|）|《|》|〈|〉|【|】|〔|〕|「|」|『|』|…|—|·"},
    {u"rq", u"日期", u"日期", u""},
    {u"sj", u"时间", u"時間", u""},
    {u"xq", u"星期", u"星期", u""},
}};

}  // namespace kx

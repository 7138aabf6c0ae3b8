// Generated from the layout key tables; do not edit by hand.
#include "input/kx_shuangpin_layouts_data.h"

namespace kx::shuangpin_data {

// 415 syllables in ordinal order, separated by single blanks.
const char16_t kSyllableText[] =
    u"a ai an ang ao ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu ca cai "
    u"can cang cao ce cen ceng cha chai chan chang chao che chen cheng chi chong chou chu chua "
    u"chuai chuan chuang chui chun chuo ci cong cou cu cuan cui cun cuo da dai dan dang dao de "
    u"dei den deng di dia dian diao die ding diu dong dou du duan dui dun duo e ei en eng er fa "
    u"fan fang fei fen feng fiao fo fou fu ga gai gan gang gao ge gei gen geng gong gou gu gua "
    u"guai guan guang gui gun guo ha hai han hang hao he hei hen heng hm hong hou hu hua huai "
    u"huan huang hui hun huo ji jia jian jiang jiao jie jin jing jiong jiu ju juan jue jun ka "
    u"kai kan kang kao ke ken keng kong kou ku kua kuai kuan kuang kui kun kuo la lai lan lang "
    u"lao le lei leng li lia lian liang liao lie lin ling liu lo long lou lu luan lun luo lv "
    u"lve m ma mai man mang mao me mei men meng mi mian miao mie min ming miu mo mou mu n na "
    u"nai nan nang nao ne nei nen neng ng ni nian niang niao nie nin ning niu nong nou nu nuan "
    u"nun nuo nv nve o ou pa pai pan pang pao pei pen peng pi pian piao pie pin ping po pou pu "
    u"qi qia qian qiang qiao qie qin qing qiong qiu qu quan que qun r ran rang rao re ren reng "
    u"ri rong rou ru rua ruan rui run ruo sa sai san sang sao se sen seng sha shai shan shang "
    u"shao she shei shen sheng shi shou shu shua shuai shuan shuang shui shun shuo si song sou "
    u"su suan sui sun suo ta tai tan tang tao te teng ti tian tiao tie ting tong tou tu tuan "
    u"tui tun tuo wa wai wan wang wei wen weng wo wu xi xia xian xiang xiao xie xin xing xiong "
    u"xiu xu xuan xue xun ya yan yang yao ye yi yin ying yo yong you yu yuan yue yun za zai zan "
    u"zang zao ze zei zen zeng zha zhai zhan zhang zhao zhe zhen zheng zhi zhong zhou zhu zhua "
    u"zhuai zhuan zhuang zhui zhun zhuo zi zong zou zu zuan zui zun zuo";

// Keys of zh, ch and sh per layout.
const TkxRetroflexKeys kRetroflexKeys[kLayoutCount] = {
    {u'v', u'i', u'u'},  // Microsoft
    {u'v', u'i', u'u'},  // Xiaohe
    {u'v', u'i', u'u'},  // Ziranma
    {u'v', u'i', u'u'},  // Sogou
    {u'u', u'a', u'i'},  // Ziguang
    {u'v', u'u', u'i'},  // Pinyin Jiajia
    {u'a', u'e', u'v'},  // Zhineng ABC
};

// Key of each final per layout, columns in layout order.
const TkxFinalKeyRow kFinalKeys[kFinalKeyCount] = {
    {u"iang", {u'd', u'l', u'd', u'd', u'g', u'h', u't'}},
    {u"iong", {u's', u's', u's', u's', u'h', u'y', u's'}},
    {u"uang", {u'd', u'l', u'd', u'd', u'g', u'h', u't'}},
    {u"uai", {u'y', u'k', u'y', u'y', u'y', u'x', u'c'}},
    {u"uan", {u'r', u'r', u'r', u'r', u'l', u'c', u'p'}},
    {u"iao", {u'c', u'n', u'c', u'c', u'b', u'k', u'z'}},
    {u"ian", {u'm', u'm', u'm', u'm', u'f', u'j', u'w'}},
    {u"ing", {u';', u'k', u'y', u';', u';', u'q', u'y'}},
    {u"ang", {u'h', u'h', u'h', u'h', u's', u'g', u'h'}},
    {u"eng", {u'g', u'g', u'g', u'g', u't', u't', u'g'}},
    {u"ong", {u's', u's', u's', u's', u'h', u'y', u's'}},
    {u"ai", {u'l', u'd', u'l', u'l', u'p', u's', u'l'}},
    {u"an", {u'j', u'j', u'j', u'j', u'r', u'f', u'j'}},
    {u"ao", {u'k', u'c', u'k', u'k', u'q', u'd', u'k'}},
    {u"ei", {u'z', u'w', u'z', u'z', u'k', u'w', u'q'}},
    {u"en", {u'f', u'f', u'f', u'f', u'w', u'r', u'f'}},
    {u"ou", {u'b', u'z', u'b', u'b', u'z', u'p', u'b'}},
    {u"ia", {u'w', u'x', u'w', u'w', u'x', u'b', u'd'}},
    {u"ie", {u'x', u'p', u'x', u'x', u'd', u'm', u'x'}},
    {u"in", {u'n', u'b', u'n', u'n', u'y', u'l', u'c'}},
    {u"iu", {u'q', u'q', u'q', u'q', u'j', u'n', u'r'}},
    {u"ua", {u'w', u'x', u'w', u'w', u'x', u'b', u'd'}},
    {u"ui", {u'v', u'v', u'v', u'v', u'n', u'v', u'm'}},
    {u"un", {u'p', u'y', u'p', u'p', u'm', u'z', u'n'}},
    {u"uo", {u'o', u'o', u'o', u'o', u'o', u'o', u'o'}},
    {u"ve", {u't', u't', u't', u't', u'n', u'x', u'm'}},
    {u"ue", {u't', u't', u't', u't', u'n', u'x', u'm'}},
    {u"a", {u'a', u'a', u'a', u'a', u'a', u'a', u'a'}},
    {u"e", {u'e', u'e', u'e', u'e', u'e', u'e', u'e'}},
    {u"i", {u'i', u'i', u'i', u'i', u'i', u'i', u'i'}},
    {u"o", {u'o', u'o', u'o', u'o', u'o', u'o', u'o'}},
    {u"u", {u'u', u'u', u'u', u'u', u'u', u'u', u'u'}},
    {u"v", {u'y', u'v', u'v', u'y', u'v', u'v', u'v'}},
};

// Codes of the zero-initial syllables per layout; a second code is empty
// where the layout gives only one.
const TkxZeroInitialRow kZeroInitialCodes[kZeroInitialCount] = {
    {u"a", {{u"aa", u"oa"}, {u"aa", u""}, {u"aa", u""}, {u"aa", u"oa"}, {u"oa", u""}, {u"aa", u"oa"}, {u"oa", u""}}},
    {u"ai", {{u"al", u"ol"}, {u"ai", u"ad"}, {u"ai", u"al"}, {u"al", u"ol"}, {u"op", u""}, {u"as", u"os"}, {u"ol", u""}}},
    {u"an", {{u"aj", u"oj"}, {u"an", u"aj"}, {u"an", u"aj"}, {u"aj", u"oj"}, {u"or", u""}, {u"af", u"of"}, {u"oj", u""}}},
    {u"ang", {{u"ah", u"oh"}, {u"ah", u""}, {u"ah", u""}, {u"ah", u"oh"}, {u"os", u""}, {u"ag", u"og"}, {u"oh", u""}}},
    {u"ao", {{u"ak", u"ok"}, {u"ao", u"ac"}, {u"ao", u"ak"}, {u"ak", u"ok"}, {u"oq", u""}, {u"ad", u"od"}, {u"ok", u""}}},
    {u"e", {{u"ee", u"oe"}, {u"ee", u""}, {u"ee", u""}, {u"ee", u"oe"}, {u"oe", u""}, {u"ee", u"oe"}, {u"oe", u""}}},
    {u"ei", {{u"ez", u"oz"}, {u"ei", u"ew"}, {u"ei", u"ez"}, {u"ez", u"oz"}, {u"ok", u""}, {u"ew", u"ow"}, {u"oq", u""}}},
    {u"en", {{u"ef", u"of"}, {u"en", u"ef"}, {u"en", u"ef"}, {u"ef", u"of"}, {u"ow", u""}, {u"er", u"or"}, {u"of", u""}}},
    {u"eng", {{u"eg", u"og"}, {u"eg", u""}, {u"eg", u""}, {u"eg", u"og"}, {u"ot", u""}, {u"et", u"ot"}, {u"og", u""}}},
    {u"er", {{u"er", u"or"}, {u"er", u""}, {u"er", u""}, {u"er", u"or"}, {u"oj", u""}, {u"eq", u"oq"}, {u"or", u""}}},
    {u"o", {{u"o", u"oo"}, {u"oo", u""}, {u"oo", u""}, {u"o", u"oo"}, {u"oo", u""}, {u"o", u"oo"}, {u"oo", u""}}},
    {u"ou", {{u"ou", u"ob"}, {u"ou", u"oz"}, {u"ou", u"ob"}, {u"ou", u"ob"}, {u"oz", u""}, {u"ou", u"op"}, {u"ob", u""}}},
};

}  // namespace kx::shuangpin_data

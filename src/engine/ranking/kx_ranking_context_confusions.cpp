/*
 * Scores how well a sentence's characters suit their neighbours wherever they differ from the
 * top's. The public scorer walks the syllables, wraps each differing position with its
 * surroundings and adds up what the two constant tables award: word swaps are tried first, then
 * the character rules in table order. Some conditions also ask the dictionary whether a word
 * starts right after the position, using the query's syllables as the key and the candidate's
 * characters as the text. The total can be negative when too many positions differ.
 */
#include "engine/ranking/kx_ranking_context_confusions.h"

#include <iterator>
#include <string_view>

#include "common/kx_text.h"
#include "engine/ranking/kx_ranking_evidence.h"

namespace kx {
namespace {

// Separate from the set of the same name used for the confusable characters: 切, 断, 省, 立 and 连 are
// only in this one, and a change to one set does not reach the other.
constexpr std::u16string_view kVerbChars =
    u"修做写出切利到升去发取变听回学完将开忐想成打找持接提搬改攻放断来点用省看着研离立给继联胡融被见让记讲说走跑躺转输"
    u"过连追送选问降";
constexpr std::u16string_view kNounChars =
    u"事人他代们件优你信公其力各器地场型城大她学它家小工师序库息情我技据数时机林模此每源目知码科程系统能言识语资这那邮问"
    u"间险项题风";
// Kept apart from the nouns because next_noun_or_word ignores locatives while next_place_or_word
// accepts both.
constexpr std::u16string_view kLocativeChars = u"中里上下前后";

// One position's neighbourhood: the candidate's character C and the top's T,
// the candidate's previous P and next N, the top's previous TP and next TN.
struct TkxPosition {
  // The members e to t are references, so a TkxPosition must not outlive the call that built it;
  // the scorer makes a temporary for each differing position.
  const TkxRankingServices& e;
  TkxPageFrame& frame;
  const TkxStringArray& u;
  const TkxStringArray& t;
  std::int32_t p;
  // The syllable count, which the scorer has already checked against the length of both u and t.
  // The neighbour tests depend on that equality.
  std::int32_t n;

  // False for a position outside the text and for a character of more than one code unit, since
  // the sets are searched by single units.
  static bool one_of(const TkxStringArray& units, std::int32_t at, std::u16string_view set) {
    if (at < 0 || at >= static_cast<std::int32_t>(units.size())) return false;
    const std::u16string& x = units[static_cast<std::size_t>(at)];
    return x.size() == 1 && set.find(x[0]) != std::u16string_view::npos;
  }
  bool c_in(std::u16string_view set) const { return one_of(u, p, set); }
  bool t_in(std::u16string_view set) const { return one_of(t, p, set); }
  bool has_n() const { return p + 1 < n; }
  bool n_in(std::u16string_view set) const { return has_n() && one_of(u, p + 1, set); }
  bool p_in(std::u16string_view set) const { return p > 0 && one_of(u, p - 1, set); }
  bool tn_in(std::u16string_view set) const { return has_n() && one_of(t, p + 1, set); }
  bool tp_in(std::u16string_view set) const { return p > 0 && one_of(t, p - 1, set); }
  // Covers both kinds of character that can name a place after 在.
  bool n_noun_or_locative() const { return n_in(kNounChars) || n_in(kLocativeChars); }
  // Costs up to two dictionary lookups, so the conditions below evaluate it last, after the tests
  // on character sets.
  bool word_follows() const { return exact_word_follows(e, frame, u, p); }
};

// The conditions of the character rules.
enum class TkxCond : std::uint8_t {
  none,                      // always
  next_is,                   // N is one of chars
  prev_is,                   // P is one of chars
  prev_or_next,              // P or N is one of chars
  inside,                    // 0 < p < n-1
  next_no_verb_or_word,      // N exists, and N is no verb or an exact word follows
  next_verb_no_word,         // N is a verb and no exact word follows
  next_place_or_word,        // N exists, and N is a noun or locative or an exact word follows
  next_verb_outside_places,  // N exists, is no noun or locative, and is a verb or 次, 透, 处
  next_noun_or_word,         // N exists, and N is a noun or an exact word follows
  next_verb_or_word,         // N exists, and N is a verb or an exact word follows
};

// One row says that character c in the sentence, against one of t in the top, earns gain under two
// conditions. The two fail differently: an unmet requires_cond passes the pair on to later rows,
// while an unmet adds_cond settles the position with no gain.
struct TkxCharRule {
  char16_t c;
  std::u16string_view t;  // empty: any character
  // Part of finding the row. Use it when another row for the same pair should still get its turn.
  TkxCond requires_cond;
  std::u16string_view requires_chars;
  // Part of judging the row already found. A failure here hides all later rows for the same pair.
  TkxCond adds_cond;
  std::u16string_view adds_chars;
  std::int32_t gain;
};

// The chars argument matters only for next_is, prev_is and prev_or_next; the other conditions
// ignore it, which is why their rows carry an empty string.
bool holds(const TkxPosition& at, TkxCond cond, std::u16string_view chars) {
  switch (cond) {
    case TkxCond::none: return true;
    case TkxCond::next_is: return at.n_in(chars);
    case TkxCond::prev_is: return at.p_in(chars);
    case TkxCond::prev_or_next: return at.p_in(chars) || at.n_in(chars);
    // Needs a neighbour on both sides: with five syllables, positions 1 to 3 hold and positions 0
    // and 4 do not.
    case TkxCond::inside: return at.p > 0 && at.p < at.n - 1;
    // A verb after 的 normally speaks against it, but not when the verb begins a listed word: 跑
    // blocks 的 by itself, while 跑步 as an exact entry lets it stand.
    case TkxCond::next_no_verb_or_word: return at.has_n() && (!at.n_in(kVerbChars) || at.word_follows());
    // The counterpart for 地: the verb must stand by itself, because a listed word starting there
    // favours 的.
    case TkxCond::next_verb_no_word: return at.n_in(kVerbChars) && !at.word_follows();
    case TkxCond::next_place_or_word: return at.has_n() && (at.n_noun_or_locative() || at.word_follows());
    // Nouns and locatives are ruled out first, since those favour 在 over 再.
    case TkxCond::next_verb_outside_places:
      return at.has_n() && !at.n_noun_or_locative() && (at.n_in(kVerbChars) || at.n_in(u"次透处"));
    case TkxCond::next_noun_or_word: return at.has_n() && (at.n_in(kNounChars) || at.word_follows());
    case TkxCond::next_verb_or_word: return at.has_n() && (at.n_in(kVerbChars) || at.word_follows());
  }
  // Reached only by a value that is none of the enumerators.
  return false;
}

using C = TkxCond;
// Order matters, because the first row whose pair and requires_cond match decides the position. 回
// against 会 has two rows: the one requiring 国 next must come before the general one, whose
// adds_cond lacks 国 and would end 回国 with 0 instead of 22000. Put a narrow row for a pair above
// its general row.
constexpr TkxCharRule kCharRules[] = {
    {u'的', u"地得", C::none, u"", C::next_no_verb_or_word, u"", 32000},
    {u'地', u"的", C::none, u"", C::next_verb_no_word, u"", 30000},
    {u'得', u"的", C::none, u"", C::prev_is, u"记", 30000},
    {u'在', u"再", C::none, u"", C::next_place_or_word, u"", 28000},
    {u'再', u"在", C::none, u"", C::next_verb_outside_places, u"", 24000},
    {u'于', u"与", C::none, u"", C::prev_is, u"向倾", 30000},
    {u'和', u"核合", C::none, u"", C::inside, u"", 32000},
    {u'的', u"德", C::none, u"", C::next_noun_or_word, u"", 24000},
    {u'我', u"涡卧窝", C::none, u"", C::none, u"", 22000},
    {u'你', u"泥拟尼", C::none, u"", C::none, u"", 22000},
    {u'他', u"踏塔", C::none, u"", C::none, u"", 20000},
    {u'这', u"着者", C::none, u"", C::next_is, u"些个种样里", 26000},
    {u'就', u"酒旧", C::none, u"", C::next_verb_or_word, u"", 24000},
    {u'遇', u"于", C::none, u"", C::next_is, u"到见", 24000},
    {u'知', u"指", C::next_is, u"道", C::none, u"", 24000},
    {u'道', u"导", C::prev_is, u"知", C::none, u"", 24000},
    {u'情', u"清", C::next_is, u"事", C::none, u"", 22000},
    {u'事', u"是时", C::prev_is, u"情", C::none, u"", 22000},
    {u'候', u"后", C::prev_is, u"时", C::none, u"", 22000},
    {u'刻', u"可", C::none, u"", C::prev_is, u"立时", 22000},
    {u'会', u"回", C::next_is, u"导", C::none, u"", 22000},
    {u'致', u"只", C::prev_is, u"导", C::none, u"", 22000},
    {u'许', u"虚", C::prev_is, u"或", C::none, u"", 22000},
    {u'父', u"夫", C::next_is, u"亲", C::none, u"", 22000},
    {u'目', u"母", C::next_is, u"前", C::none, u"", 22000},
    {u'每', u"妹", C::none, u"", C::prev_or_next, u"每", 24000},
    {u'起', u"其", C::next_is, u"始", C::none, u"", 24000},
    {u'始', u"实", C::prev_is, u"起", C::none, u"", 24000},
    {u'使', u"是", C::next_is, u"用", C::none, u"", 26000},
    {u'班', u"半", C::prev_is, u"下", C::none, u"", 24000},
    {u'放', u"防", C::next_is, u"空", C::none, u"", 24000},
    {u'师', u"使", C::prev_is, u"程", C::none, u"", 24000},
    {u'世', u"是", C::next_is, u"界", C::none, u"", 24000},
    {u'界', u"解", C::prev_is, u"世", C::none, u"", 24000},
    {u'坐', u"左", C::next_is, u"下", C::none, u"", 22000},
    {u'美', u"每", C::next_is, u"味", C::none, u"", 24000},
    {u'味', u"位", C::prev_is, u"美", C::none, u"", 24000},
    {u'寻', u"逊", C::next_is, u"常", C::none, u"", 24000},
    {u'常', u"唱", C::prev_is, u"寻", C::none, u"", 24000},
    {u'类', u"累", C::next_is, u"似", C::none, u"", 24000},
    {u'似', u"死", C::prev_is, u"类", C::none, u"", 24000},
    {u'语', u"预", C::next_is, u"气", C::none, u"", 24000},
    {u'气', u"期", C::prev_is, u"语", C::none, u"", 24000},
    {u'经', u"精", C::next_is, u"理", C::none, u"", 24000},
    {u'理', u"力", C::prev_is, u"经", C::none, u"", 24000},
    {u'才', u"采", C::none, u"", C::next_is, u"发动是", 24000},
    {u'主', u"助", C::next_is, u"力", C::none, u"", 24000},
    {u'力', u"理", C::prev_is, u"主", C::none, u"", 24000},
    {u'绝', u"决", C::next_is, u"对", C::none, u"", 24000},
    {u'那', u"哪", C::next_is, u"种", C::none, u"", 22000},
    {u'忧', u"右", C::next_is, u"伤", C::none, u"", 22000},
    {u'合', u"河", C::next_is, u"规", C::none, u"", 22000},
    {u'映', u"应", C::next_is, u"射", C::none, u"", 22000},
    {u'机', u"集", C::prev_is, u"手", C::none, u"", 22000},
    {u'受', u"收", C::prev_is, u"接", C::none, u"", 22000},
    {u'见', u"件", C::prev_is, u"意", C::none, u"", 22000},
    {u'步', u"部", C::prev_is, u"脚", C::none, u"", 22000},
    {u'明', u"命", C::prev_is, u"声", C::none, u"", 22000},
    {u'未', u"位", C::next_is, u"知", C::none, u"", 24000},
    {u'知', u"置", C::prev_is, u"未", C::none, u"", 24000},
    {u'失', u"实", C::next_is, u"效", C::none, u"", 24000},
    {u'难', u"楠", C::next_is, u"住", C::none, u"", 24000},
    {u'住', u"竹", C::prev_is, u"难", C::none, u"", 24000},
    {u'导', u"道", C::next_is, u"师", C::none, u"", 24000},
    {u'师', u"士", C::prev_is, u"导", C::none, u"", 24000},
    {u'赋', u"富", C::next_is, u"予", C::none, u"", 24000},
    {u'予', u"裕", C::prev_is, u"赋", C::none, u"", 24000},
    {u'不', u"补", C::next_is, u"及", C::none, u"", 24000},
    {u'及', u"给", C::prev_is, u"不", C::none, u"", 24000},
    {u'敢', u"干", C::prev_is, u"不", C::none, u"", 22000},
    {u'收', u"手", C::next_is, u"集", C::none, u"", 24000},
    {u'集', u"机", C::prev_is, u"收", C::none, u"", 24000},
    {u'设', u"摄", C::next_is, u"想", C::none, u"", 24000},
    {u'想', u"像", C::prev_is, u"设", C::none, u"", 24000},
    {u'中', u"种重", C::none, u"", C::next_is, u"出发现", 24000},
    {u'出', u"畜", C::prev_is, u"中", C::none, u"", 24000},
    {u'现', u"先", C::none, u"", C::prev_is, u"出发", 24000},
    {u'慌', u"荒", C::next_is, u"忙", C::none, u"", 22000},
    {u'忙', u"芒", C::prev_is, u"慌", C::none, u"", 22000},
    {u'疑', u"一", C::next_is, u"虑", C::none, u"", 22000},
    {u'意', u"已", C::next_is, u"见", C::none, u"", 24000},
    {u'星', u"形", C::next_is, u"光", C::none, u"", 24000},
    {u'光', u"", C::prev_is, u"星", C::none, u"", 18000},
    {u'科', u"刻可", C::next_is, u"技", C::none, u"", 24000},
    {u'技', u"机", C::prev_is, u"科", C::none, u"", 24000},
    {u'赢', u"应", C::next_is, u"得", C::none, u"", 22000},
    {u'组', u"阻", C::next_is, u"织", C::none, u"", 22000},
    {u'织', u"止", C::prev_is, u"组", C::none, u"", 22000},
    {u'台', u"太", C::prev_is, u"作", C::none, u"", 20000},
    {u'引', u"饮", C::next_is, u"用", C::none, u"", 22000},
    {u'回', u"会", C::next_is, u"国", C::none, u"", 22000},
    {u'国', u"过", C::prev_is, u"回", C::none, u"", 22000},
    {u'中', u"众", C::prev_is, u"口", C::none, u"", 22000},
    {u'上', u"伤", C::next_is, u"海", C::none, u"", 22000},
    {u'海', u"害", C::prev_is, u"上", C::none, u"", 22000},
    {u'间', u"贱", C::prev_is, u"时", C::none, u"", 22000},
    {u'及', u"即", C::next_is, u"时", C::none, u"", 22000},
    {u'时', u"使", C::prev_is, u"及", C::none, u"", 22000},
    {u'与', u"于", C::none, u"", C::inside, u"", 18000},
    {u'回', u"会恢", C::none, u"", C::next_is, u"到家复答", 22000},
    {u'不', u"步", C::none, u"", C::next_is, u"能敢得是想会", 26000},
    {u'知', u"职", C::none, u"", C::next_is, u"识道晓", 26000},
    {u'认', u"任", C::none, u"", C::next_is, u"知为", 24000},
    {u'终', u"种", C::next_is, u"止", C::none, u"", 26000},
    {u'时', u"实", C::next_is, u"间", C::none, u"", 26000},
    {u'间', u"践", C::prev_is, u"时", C::none, u"", 26000},
    {u'依', u"以", C::next_is, u"赖", C::none, u"", 26000},
    {u'赖', u"来", C::prev_is, u"依", C::none, u"", 26000},
    {u'起', u"气", C::none, u"", C::prev_is, u"升燃", 22000},
    {u'失', u"是", C::none, u"", C::next_is, u"去效落", 24000},
    {u'已', u"一", C::next_is, u"经", C::none, u"", 26000},
    {u'步', u"不", C::next_is, u"行", C::prev_is, u"在上路家", 26000},
    {u'机', u"及", C::next_is, u"器", C::none, u"", 26000},
    {u'知', u"只", C::prev_is, u"的", C::none, u"", 24000},
    {u'邮', u"右", C::next_is, u"件", C::none, u"", 22000},
    {u'睡', u"水", C::next_is, u"眠", C::none, u"", 20000},
    {u'种', u"重", C::next_is, u"种", C::none, u"", 22000},
    {u'友', u"油", C::none, u"", C::prev_is, u"老", 18000},
};
// Adding or removing a row stops the build until this number is changed; the header's description
// gives the same count.
static_assert(std::size(kCharRules) == 118);

// Candidate word against top word.
struct TkxWordSwap {
  std::u16string_view candidate, top;
};
// Each word must have exactly two characters of one code unit, as the matcher reads just the first
// two units of each side. The pairs have a direction: the sentence must hold the left word and the
// top the right one.
constexpr TkxWordSwap kWordSwaps[] = {
    {u"手机", u"收集"}, {u"收集", u"受接"}, {u"阻止", u"组织"}, {u"再次", u"在此"},
    {u"生命", u"声明"}, {u"显得", u"闲的"}, {u"缓缓", u"换换"}, {u"其实", u"起始"},
    {u"合伙", u"和活"}, {u"同意", u"统一"}, {u"科技", u"可及"},
};
static_assert(std::size(kWordSwaps) == 11);

// Matches from either half of the word: at its first character it looks ahead in both texts, at
// its second it looks back. Both halves must agree in both texts, so 手机 against 收集 matches and 手机
// against 收机 does not.
bool is_word_pair_swap(const TkxPosition& at, const TkxWordSwap& swap) {
  const std::u16string_view a = swap.candidate.substr(0, 1), b = swap.candidate.substr(1, 1);
  const std::u16string_view c = swap.top.substr(0, 1), d = swap.top.substr(1, 1);
  return (at.c_in(a) && at.t_in(c) && at.n_in(b) && at.tn_in(d)) ||
         (at.c_in(b) && at.t_in(d) && at.p_in(a) && at.tp_in(c));
}

// Gives the gain for one differing position, 0 when no rule applies. Word swaps come before the
// character rules because they are stronger evidence and some of their characters have rows of
// their own, such as 机 against 集.
std::int32_t position_gain(const TkxPosition& at) {
  for (const TkxWordSwap& swap : kWordSwaps)
    if (is_word_pair_swap(at, swap)) return 70000;
  const std::u16string& cu = at.u[static_cast<std::size_t>(at.p)];
  const std::u16string& tu = at.t[static_cast<std::size_t>(at.p)];
  // Rules are keyed by one code unit, so a longer candidate character has no row.
  if (cu.size() != 1) return 0;
  for (const TkxCharRule& rule : kCharRules) {
    if (cu[0] != rule.c) continue;
    // An empty t accepts whatever the top has, even a character of several units; otherwise the
    // top's character must be a single unit listed in t.
    if (!rule.t.empty() && (tu.size() != 1 || rule.t.find(tu[0]) == std::u16string_view::npos)) continue;
    // An unmet requirement leaves the pair open for a later row.
    if (!holds(at, rule.requires_cond, rule.requires_chars)) continue;
    // The search ends here either way. 步 against 不 before 行 earns 26000 after 在, but 0 after 他,
    // and no later row is tried.
    return holds(at, rule.adds_cond, rule.adds_chars) ? rule.gain : 0;
  }
  return 0;
}

}  // namespace

// Joins the candidate's characters over the span and asks whether the exact entries for the same
// syllables contain that text.
bool exact_word_at(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& candidate,
                   std::int32_t start, std::int32_t count) {
  const std::int32_t n = frame.syllable_count;
  // Single characters are refused, and the span must fit both the syllables and the units. Callers
  // may therefore start past the end: after the last position the answer is false without a
  // lookup.
  if (start < 0 || count <= 1 || start + count > n || start + count > static_cast<std::int32_t>(candidate.size()))
    return false;
  // The key comes from what was typed and not from the candidate, so positions and syllables have
  // to correspond one to one.
  const std::u16string key = query_span_key(frame, start, count);
  std::u16string text;
  for (std::int32_t i = start; i < start + count; ++i) text += candidate[static_cast<std::size_t>(i)];
  return !key.empty() && !text.empty() && exact_lookup_has_text(e, key, text);
}

bool exact_word_follows(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& candidate,
                        std::int32_t p) {
  // The three-character span is looked up only when the two-character one is no word.
  return exact_word_at(e, frame, candidate, p + 1, 2) || exact_word_at(e, frame, candidate, p + 1, 3);
}

std::int32_t visible_context_rule_gain(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& top,
                                       const TkxStringArray& candidate) {
  const std::int32_t n = frame.syllable_count;
  // Besides giving mismatched lengths no score, this makes the indexing in the loop valid for both
  // lists.
  if (static_cast<std::int32_t>(candidate.size()) != n || static_cast<std::int32_t>(top.size()) != n) return 0;
  std::int64_t total = 0;
  std::int32_t differences = 0;
  for (std::int32_t p = 0; p < n; ++p) {
    const std::u16string& a = candidate[static_cast<std::size_t>(p)];
    const std::u16string& b = top[static_cast<std::size_t>(p)];
    // A difference in ASCII case alone is not counted and earns nothing.
    if (a == b || same_text_ascii_ci(a, b)) continue;
    // The seventh difference earns no gain of its own. With seven times 我 against 窝 the result is
    // 6 * 22000 - 32000 = 100000.
    if (++differences > 6) {
      total -= 32000;
      break;
    }
    total += position_gain(TkxPosition{e, frame, candidate, top, p, n});
  }
  // The narrowing loses nothing: at most six positions add up to 70000 each, so the total lies
  // between -32000 and 420000.
  return static_cast<std::int32_t>(total);
}

}  // namespace kx

/*
 * Builds sentence candidates for a pinyin key by joining fixed function-word characters to strong
 * dictionary words, and reorders candidate lists whose key ends in a sentence particle.
 * build_function_word_sentence_partial first judges from the key's ending and exact entries
 * whether a sentence is wanted, then fills a TkxSentenceBuild and tries the special shapes before
 * the greedy walk. Lookups go through cached helpers on the shared build context, whose syllable
 * count must match the split key. Scores are word values plus fixed bases, so changing one
 * constant moves these candidates against the rest of a list.
 */
#include "engine/sources/kx_sources_everyday_phrases.h"

#include <algorithm>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "input/kx_pinyin_parser.h"

namespace kx {
namespace {

// Each row holds the syllable, its simplified and its traditional character. The syllable le is
// also in kFunctionWords, so a key ending in le takes the particle route and can still supply a
// function-word character.
constexpr TkxSyllableChar kParticles[] = {{u"ba", u"吧", u"吧"}, {u"ma", u"吗", u"嗎"}, {u"ne", u"呢", u"呢"},
                                          {u"a", u"啊", u"啊"},  {u"ya", u"呀", u"呀"}, {u"la", u"啦", u"啦"},
                                          {u"le", u"了", u"了"}, {u"wa", u"哇", u"哇"}};

// Each syllable has one row, and best_char_at takes that character before it looks in the
// dictionary. Adding a row therefore overrides the dictionary's single characters for that
// syllable in every sentence built here.
constexpr TkxSyllableChar kFunctionWords[] = {
    {u"wo", u"我", u"我"},    {u"ni", u"你", u"你"},    {u"ta", u"他", u"他"},  {u"he", u"和", u"和"},
    {u"qu", u"去", u"去"},    {u"shi", u"是", u"是"},   {u"yi", u"一", u"一"},  {u"bu", u"不", u"不"},
    {u"de", u"的", u"的"},    {u"bie", u"别", u"別"},   {u"hen", u"很", u"很"}, {u"geng", u"更", u"更"},
    {u"zui", u"最", u"最"},   {u"tai", u"太", u"太"},   {u"yao", u"要", u"要"}, {u"neng", u"能", u"能"},
    {u"ke", u"可", u"可"},    {u"zai", u"在", u"在"},   {u"ye", u"也", u"也"},  {u"le", u"了", u"了"},
    {u"dou", u"都", u"都"},   {u"sha", u"啥", u"啥"},   {u"mei", u"没", u"沒"}, {u"ying", u"应", u"應"},
    {u"jiang", u"将", u"將"}, {u"zheng", u"正", u"正"}, {u"you", u"又", u"又"}, {u"hai", u"还", u"還"},
    {u"jiu", u"就", u"就"},
};

// These syllables are finished words in themselves. A key ending in one does not count as open
// merely because its last syllable could be extended, and the greedy walk may keep such a syllable
// as its last character when an initial follows.
constexpr std::u16string_view kFunctionTails[] = {u"wo", u"ni",  u"ta", u"he",  u"qu", u"shi",
                                                  u"de", u"zai", u"ye", u"mei", u"le", u"yi"};

std::u16string char_for(const TkxEngineConfig& mode, std::u16string_view syllable,
                        std::span<const TkxSyllableChar> table) {
  return syllable_table_char(table, syllable, mode.traditional_script());
}

// --- The function-word sentence builder ---------------------------------------

struct TkxWord {
  std::u16string text;
  std::int32_t value = 0;
};

// Working state of one sentence attempt. ctx is a reference and must outlive the struct; n equals
// syllables.size(), which the entry function checks before any builder runs. h is 0 until
// build_greedy_head_sentence sets it, so helpers that read h work only from there.
struct TkxSentenceBuild {
  TkxCandidateBuildContext& ctx;
  TkxStringArray syllables;
  std::int32_t n = 0;
  std::int32_t h = 0;  // head syllables of the greedy walk

  // Empty when the syllable has no function word, which the builders use as their test. The index
  // is not checked, so i must lie in 0 to n - 1.
  std::u16string fchar(std::int32_t i) const {
    return function_word_char(lookup_mode(ctx), syllables[static_cast<std::size_t>(i)]);
  }
};

// Joins without a separator to form a dictionary key. The range is not checked here, so callers
// must keep from + count within the syllables.
std::u16string join_syllables(const TkxSentenceBuild& b, std::int32_t from, std::int32_t count) {
  std::u16string key;
  for (std::int32_t i = from; i < from + count; ++i) key += b.syllables[static_cast<std::size_t>(i)];
  return key;
}

// The strongest m-character word of the key with a value of at least 420.
bool best_strong_word_for_key(TkxSentenceBuild& b, const std::u16string& key, std::int32_t m, TkxWord& word) {
  // One-character words are refused because single characters are chosen by best_char_at under
  // other rules.
  if (m <= 1 || key.empty()) return false;
  TkxCandidateList list;
  // Two-syllable words use the general lookup unless the provider is the SQLite dictionary; longer
  // words use the exact lookup with any provider.
  const bool found = (m > 2 || is_sqlite_dictionary(b.ctx.provider()))
                         ? lookup_exact_candidates_cached(b.ctx, key, list)
                         : lookup_candidates_cached(b.ctx, key, list);
  if (!found) return false;
  bool have = false;
  // Only the first 12 entries are looked at, so a strong word further down the list is not found.
  for (std::size_t i = 0; i < std::min<std::size_t>(12, list.size()); ++i) {
    const TkxCandidate& c = list[i];
    // A comment holds syllables still to be converted, so an entry with one does not cover the
    // whole key.
    if (!c.comment.empty()) continue;
    const std::u16string text = trim(c.text);
    if (text.empty() || key_reading(b.ctx).count_text_units(text) != m) continue;
    const std::int32_t value =
        c.weight() + direction_compound_bonus(b.ctx, text) + learned_query_choice_bonus(b.ctx, key, text);
    // The limit applies after the bonuses: a word of weight 400 passes with a learned bonus of 20
    // or more. On equal values the earlier entry stays, because the next test needs a strictly
    // larger one.
    if (value < 420) continue;
    if (!have || value > word.value) {
      word = {text, value};
      have = true;
    }
  }
  return have;
}

// A word of m syllables at pos; its value becomes m x 120 + value + 950.
bool find_word_at(TkxSentenceBuild& b, std::int32_t pos, std::int32_t m, TkxWord& word) {
  if (m < 2 || m > 4 || pos < 0 || pos + m > b.n) return false;
  if (!best_strong_word_for_key(b, join_syllables(b, pos, m), m, word)) return false;
  // The length share favours longer words: with no other bonus, a two-character word of weight 700
  // becomes 700 + 240 + 950 = 1890. Callers that need the plain value use best_strong_word_for_key
  // instead.
  word.value += m * 120 + 950;
  return true;
}

// The function-word character (weight 900), else the strongest single character.
bool best_char_at(TkxSentenceBuild& b, std::int32_t pos, TkxWord& word) {
  if (pos < 0 || pos >= b.n) return false;
  const std::u16string f = b.fchar(pos);
  if (!f.empty()) {
    word = {f, 900};
    return true;
  }
  const std::u16string& key = b.syllables[static_cast<std::size_t>(pos)];
  TkxCandidateList list;
  const bool found = is_sqlite_dictionary(b.ctx.provider()) ? lookup_exact_candidates_cached(b.ctx, key, list)
                                                            : lookup_candidates_cached(b.ctx, key, list);
  if (!found) return false;
  bool have = false;
  // Unlike the word search, this scans the whole list and compares plain weights without learned
  // or other bonuses.
  for (const TkxCandidate& c : list) {
    if (!is_strong_single_cjk_candidate(c)) continue;
    if (!have || c.weight() > word.value) {
      word = {trim(c.text), c.weight()};
      have = true;
    }
  }
  return have;
}

// A function character that stands before a word of the following head syllables.
bool function_char_before_word(TkxSentenceBuild& b, std::int32_t pos, TkxWord& word) {
  if (b.fchar(pos).empty()) return false;
  bool word_follows = false;
  // The start value keeps the word inside the head, since find_word_at itself checks only against
  // n. For wo kan shu ba, h is 3, so at pos 0 the length is min(2, 3) = 2 and kanshu is tried.
  // With fewer than two head syllables left after pos the loop does not run.
  for (std::int32_t m = std::min(b.h - pos - 1, 3); m >= 2 && !word_follows; --m) {
    TkxWord next;
    word_follows = find_word_at(b, pos + 1, m, next);
  }
  if (!word_follows || !best_char_at(b, pos, word)) return false;
  // The word only has to exist; its own value is added when the walk reaches it. The function
  // character contributes 900 + 220 = 1120.
  word.value += 220;
  return true;
}

bool all_function_chars(const TkxSentenceBuild& b, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i)
    if (b.fchar(i).empty()) return false;
  return true;
}

// Stores the score as the dictionary weight too, so both figures of a built sentence agree. The
// source becomes cs_rule whatever words went into it.
void finish(TkxCandidate& out, std::u16string text, std::u16string comment, std::int32_t score) {
  out.text = std::move(text);
  out.comment = std::move(comment);
  out.score = score;
  out.source = cs_rule;
  out.has_dict_weight = true;
  out.dict_weight = score;
}

bool build_all_function_char_sentence(TkxSentenceBuild& b, TkxCandidate& out) {
  std::u16string text;
  for (std::int32_t i = 0; i < b.n; ++i) {
    const std::u16string& s = b.syllables[static_cast<std::size_t>(i)];
    // One unfinished or unlisted syllable rejects the whole shape, and out is left untouched for
    // the next builder.
    if (s.empty() || !key_reading(b.ctx).is_full_pinyin_key(s) || b.fchar(i).empty()) return false;
    text += b.fchar(i);
  }
  // Three syllables give 3 * 1200 + 18000 = 21600. The comment is empty because every syllable is
  // converted.
  finish(out, text, {}, b.n * 1200 + 18000);
  return true;
}

bool build_word_plus_he(TkxSentenceBuild& b, TkxCandidate& out) {
  if (b.n != 3 || b.syllables[2] != u"he") return false;
  TkxWord word, he;
  if (!best_strong_word_for_key(b, join_syllables(b, 0, 2), 2, word) || word.value < 420) return false;
  // The value 900 confirms that the character came from the function-word table and not from a
  // dictionary entry.
  if (!best_char_at(b, 2, he) || he.text != function_word_char(lookup_mode(b.ctx), u"he") || he.value != 900)
    return false;
  // word.value is the plain value without the length share of find_word_at, so a word of 800 gives
  // 800 + 900 + 19450 = 21150.
  finish(out, word.text + he.text, {}, word.value + 900 + 19450);
  return true;
}

// True when at least two of the first eight entries are complete two-character words for syllables
// 0 and 1. The threshold of 420 plays no part, so weak words count as well. The key must have two
// syllables or more.
bool has_ambiguous_first_pair(TkxSentenceBuild& b) {
  TkxCandidateList list;
  if (!lookup_candidates_cached(b.ctx, join_syllables(b, 0, 2), list)) return false;
  std::int32_t pairs = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(8, list.size()); ++i)
    if (list[i].comment.empty() && key_reading(b.ctx).count_text_units(trim(list[i].text)) == 2) ++pairs;
  return pairs >= 2;
}

bool build_four_syllable_function_phrase(TkxSentenceBuild& b, TkxCandidate& out) {
  if (b.n != 4) return false;
  const std::u16string f = b.fchar(0);
  TkxWord u;
  // With an unfinished last syllable, a function character and a word fill the first three places
  // and the last syllable stays as the comment. A word weight of 700 gives 1890 + 20570 = 22460.
  // If this does not fit, the two-word shape below is still tried.
  if (!key_reading(b.ctx).is_full_pinyin_key(b.syllables[3]) && !f.empty() && find_word_at(b, 1, 2, u)) {
    finish(out, f + u.text, b.syllables[3], u.value + 20570);
    return true;
  }
  if (!find_word_at(b, 0, 2, u)) return false;
  TkxCandidateList list;
  // A prefix lookup lets the second word be found while its last syllable is still being typed.
  if (!lookup_prefix_candidates_cached(b.ctx, join_syllables(b, 2, 2), list)) return false;
  const TkxCandidate* best = nullptr;
  const TkxCandidate* second = nullptr;
  for (std::size_t i = 0; i < std::min<std::size_t>(8, list.size()); ++i) {
    const TkxCandidate& c = list[i];
    if (!c.comment.empty() || key_reading(b.ctx).count_text_units(trim(c.text)) != 2 || c.weight() < 420) continue;
    if (!best || c.weight() > best->weight()) {
      // The old best moves down to second before it is replaced; otherwise the gap test below
      // would miss a close rival that came earlier in the list.
      second = best;
      best = &c;
    } else if (!second || c.weight() > second->weight()) {
      second = &c;
    }
  }
  if (!best) return false;
  const std::int32_t a = best->weight();
  // The second word must lead its rival by more than 160. With a best of 800, a rival of 639 is
  // accepted and one of 640 is refused, since the choice would be too uncertain.
  if (second && second->weight() >= a - 160) return false;
  // For 800 after a first word of weight 900 the score is 800 + (900 + 240 + 950) + 20900 = 23790.
  finish(out, u.text + trim(best->text), {}, a + u.value + 20900);
  return true;
}

// Steps 8 to 10: a greedy sentence over all syllables but the last.
bool build_greedy_head_sentence(TkxSentenceBuild& b, TkxCandidate& out) {
  // The last syllable stays out of the walk and becomes the comment. h must be set before the
  // loop, because function_char_before_word reads it.
  b.h = b.n - 1;
  if (b.h < 2) return false;
  std::u16string text;
  std::u16string comment = b.syllables[static_cast<std::size_t>(b.n - 1)];
  std::int64_t score = 18000;
  std::int32_t words = 0;
  bool last_single = false;
  std::int32_t last_added = 0;
  for (std::int32_t pos = 0; pos < b.h;) {
    TkxWord step;
    // This comes before the word search, so a function character followed by a word wins over a
    // word that starts at the same syllable.
    if (function_char_before_word(b, pos, step)) {
      text += step.text;
      score += step.value;
      last_single = true;
      last_added = step.value;
      ++pos;
      continue;
    }
    bool word_found = false;
    // Longest match first, without going back: once a word is taken, later failures do not lead to
    // a shorter one here.
    for (std::int32_t m = std::min(b.h - pos, 3); m >= 2; --m) {
      if (find_word_at(b, pos, m, step)) {
        text += step.text;
        score += step.value;
        ++words;
        last_single = false;
        pos += m;
        word_found = true;
        break;
      }
    }
    if (word_found) continue;
    // A syllable with no word and no usable character ends the attempt, since a sentence with a
    // gap cannot be shown.
    if (!best_char_at(b, pos, step)) return false;
    text += step.text;
    score += step.value + 220;
    last_single = true;
    last_added = step.value + 220;
    ++pos;
  }

  const std::u16string& last_head = b.syllables[static_cast<std::size_t>(b.h - 1)];
  // A single character at the end of the head is a weak guess, so it returns to the unconverted
  // tail. It stays if the head has only two syllables, or if an initial follows, the key is
  // shorter than eight syllables and the syllable is in kFunctionTails.
  if (last_single && b.h > 2 && (!b.ctx.has_initial_tail || b.n >= 8 || !is_function_word_tail_syllable(last_head))) {
    TkxStringArray chars = key_reading(b.ctx).split_text_units(text);
    chars.pop_back();
    text = join_text(chars, u"");
    comment = last_head + comment;
    --b.h;
    // last_added is exactly what the final step put into the score. Together with the smaller h it
    // leaves the score as if that syllable had never been converted.
    score -= last_added;
  }
  // The character count must match the syllables covered, or text and comment would not divide the
  // key correctly.
  if (key_reading(b.ctx).count_text_units(text) != b.h) return false;
  // Without a dictionary word, single characters are accepted only if each one comes from the
  // function-word table.
  if (words == 0 && !all_function_chars(b, b.h)) return false;
  // The 260 per syllable uses h after a possible give-back. For wo kan shu ba with a word weight
  // of 700: 18000 + 1120 + 1890 + 780 = 21790.
  finish(out, text, comment, static_cast<std::int32_t>(score + 260 * b.h));
  return true;
}

}  // namespace

std::u16string function_word_char(const TkxEngineConfig& mode, std::u16string_view syllable) {
  return char_for(mode, syllable, kFunctionWords);
}

bool is_function_word_tail_syllable(std::u16string_view syllable) {
  return std::find(std::begin(kFunctionTails), std::end(kFunctionTails), syllable) != std::end(kFunctionTails);
}

bool get_trailing_particle(const TkxEngineConfig& mode, const std::u16string& key, std::u16string& syllable,
                           std::u16string& character) {
  // Both outputs are cleared first, so they are empty whenever the result is false.
  syllable.clear();
  character.clear();
  const TkxPinyinParseResult parse = TkxPinyinParser().parse(normalize_lookup_key(key));
  if (parse.empty()) return false;
  const std::u16string last = normalize_lookup_key(parse.back().text);
  const std::u16string c = char_for(mode, last, kParticles);
  if (c.empty()) return false;
  syllable = last;
  character = c;
  return true;
}

// Needs no configuration because the syllable alone decides, whichever script is in use.
bool key_ends_with_particle_syllable(const std::u16string& key) {
  const TkxPinyinParseResult parse = TkxPinyinParser().parse(normalize_lookup_key(key));
  if (parse.empty()) return false;
  const std::u16string last = normalize_lookup_key(parse.back().text);
  return std::any_of(std::begin(kParticles), std::end(kParticles),
                     [&](const TkxSyllableChar& p) { return p.syllable == last; });
}

void promote_particle_ending_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  // p is the typed particle syllable and c its character in the current script. Keys of three
  // syllables or fewer are left as they are.
  std::u16string p, c;
  if (list.empty() || n <= 3 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) ||
      !get_trailing_particle(lookup_mode(ctx), ctx.lookup_key, p, c))
    return;

  std::size_t ending = list.size();
  std::size_t best = list.size();
  std::u16string best_head;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& entry = list[i];
    const std::u16string text = trim(entry.text);
    std::u16string head;
    if (!entry.comment.empty()) {
      // A partial can serve as a head only if the particle is all that remains: its comment equals
      // p and its text has n - 1 characters.
      if (!same_text_ascii_ci(normalize_lookup_key(trim_view(entry.comment)), p) ||
          key_reading(ctx).count_text_units(text) != n - 1)
        continue;
      head = text;
    } else {
      if (key_reading(ctx).count_text_units(text) != n) continue;
      const TkxStringArray chars = key_reading(ctx).split_text_units(text);
      if (static_cast<std::int32_t>(chars.size()) != n) continue;
      // The first complete entry that already ends in the particle settles the matter, so the
      // search for a head stops.
      if (chars.back() == c) {
        ending = i;
        break;
      }
      // A complete entry with another last character still offers a head: its first n - 1
      // characters.
      for (std::int32_t k = 0; k + 1 < n; ++k) head += chars[static_cast<std::size_t>(k)];
    }
    // On equal scores the earlier entry is kept.
    if (best == list.size() || entry.score > list[best].score) {
      best = i;
      best_head = head;
    }
  }

  if (ending < list.size()) {
    TkxCandidate promoted = list[ending];
    promoted.source = cs_rule;
    // The bonus is added even when the candidate is already first, so a second call on the same
    // list would add it again.
    promoted.score += 1800;
    promoted.dict_weight = promoted.has_dict_weight ? std::max(promoted.dict_weight, promoted.score) : promoted.score;
    promoted.has_dict_weight = true;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(ending));
    list.insert(list.begin(), std::move(promoted));
    return;
  }
  if (best == list.size()) return;

  TkxCandidate built = list[best];
  built.text = best_head + c;
  built.comment.clear();
  built.source = cs_rule;
  // Taking the larger of the front's score and the head's puts the new entry above both. A front
  // of 5000 and a head of 1000 give 6800.
  built.score = std::max(list.front().score, list[best].score) + 1800;
  built.has_dict_weight = true;
  built.dict_weight = built.score;
  // Records the split between head and particle, so the two segments can be told apart later for
  // this text.
  segment_path_memory(ctx).remember(built.text, built.comment, best_head + kx_path_separator + c, built.score);
  const bool head_present = std::any_of(list.begin(), list.end(), [&](const TkxCandidate& entry) {
    return entry.text == best_head && same_text_ascii_ci(normalize_lookup_key(entry.comment), p);
  });
  if (!head_present) {
    TkxCandidate head = built;
    head.text = best_head;
    head.comment = p;
    // The head partial is copied from built before built is moved into the list. It scores 320
    // less but goes to the end, so list order does not follow score here.
    head.score = built.score - 320;
    segment_path_memory(ctx).remember(head.text, head.comment, best_head, head.score);
    list.push_back(std::move(head));
  }
  list.insert(list.begin(), std::move(built));
}

bool build_two_syllable_head_partial(TkxCandidateBuildContext& ctx, TkxCandidate& candidate) {
  // Clearing the output first means a refused call leaves no old candidate behind.
  candidate = TkxCandidate();
  const std::int32_t n = ctx.syllable_count;
  if (!ctx.provider() || (!key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) && !ctx.has_initial_tail) ||
      (n != 3 && n != 4) || key_ends_with_particle_syllable(ctx.lookup_key) || has_exact_complete_entry(ctx))
    return false;

  // The context's own syllable split is preferred; the key is split afresh only if the count
  // disagrees with n. Without a matching count the head and the rest could not be separated.
  TkxStringArray syllables;
  for (const std::u16string& piece : split_text(ctx.key_syllable_text, u' ')) {
    const std::u16string s = normalize_lookup_key(piece);
    if (!s.empty()) syllables.push_back(s);
  }
  if (static_cast<std::int32_t>(syllables.size()) != n)
    syllables = key_reading(ctx).normalized_syllables(ctx.lookup_key);
  if (static_cast<std::int32_t>(syllables.size()) != n) return false;

  std::u16string rest;
  for (std::size_t i = 2; i < syllables.size(); ++i) rest += syllables[i];
  TkxCandidateList list;
  if (!lookup_exact_candidates_cached(ctx, syllables[0] + syllables[1], list)) return false;
  const TkxCandidate* best = nullptr;
  for (std::size_t i = 0; i < std::min<std::size_t>(6, list.size()); ++i) {
    const TkxCandidate& c = list[i];
    if (!c.comment.empty() || key_reading(ctx).count_text_units(trim(c.text)) != 2) continue;
    if (!best || c.weight() > best->weight()) best = &c;
  }
  if (!best) return false;
  candidate = *best;
  candidate.comment = rest;
  // Each syllable left over costs 80: a word of 900 scores 38620 with one left and 38540 with two.
  candidate.score = best->weight() - 80 * (n - 2) + 37800;
  candidate.has_dict_weight = true;
  candidate.dict_weight = candidate.score;
  return true;
}

bool build_function_word_sentence_partial(TkxCandidateBuildContext& ctx, TkxCandidate& candidate) {
  candidate = TkxCandidate();
  candidate.has_dict_weight = true;
  const std::int32_t n = ctx.syllable_count;
  const std::u16string& key = ctx.lookup_key;
  if (!ctx.provider() || key.empty() || n < 3) return false;
  // A complete entry of its own makes a sentence needless. For a particle ending that test is
  // replaced: the last syllable must be one that extends in place.
  if (!key_ends_with_particle_syllable(key)) {
    if (has_exact_complete_entry(ctx)) return false;
  } else if (!last_syllable_extends_in_place(ctx, key)) {
    return false;
  }
  // Members are initialised in order, so b.ctx is already bound when the second initialiser reads
  // it. ctx must therefore stay the first member.
  TkxSentenceBuild b{ctx, key_reading(b.ctx).normalized_syllables(key), n, 0};
  if (static_cast<std::int32_t>(b.syllables.size()) != n) return false;
  const std::u16string& last = b.syllables.back();

  // A trailing initial opens the tail in any case; a syllable that could merely be extended does
  // so only if it is not in kFunctionTails.
  const bool open_tail =
      ctx.has_initial_tail || ((current_key_has_open_tail(ctx) || key_has_extendable_tail_cached(ctx, key, n)) &&
                               !is_function_word_tail_syllable(last));
  // Without an open tail, only three-syllable keys and keys of eight or more go on. Long keys are
  // held back by a strong three-character ending, and by the state of their two-character ending.
  // Four to seven syllables need an open tail.
  const bool go_on = open_tail || (n == 3 && !has_strong_exact_complete_entry(ctx)) ||
                     (n >= 8 && !has_strong_exact_suffix_word(ctx, 3) &&
                      ((!has_strong_exact_suffix_word(ctx, 2) && !is_function_word_tail_syllable(last)) ||
                       has_exact_suffix_word(ctx, 2)));
  if (!go_on) return false;

  TkxCandidate out;
  // These two shapes convert the entire key, so they are tried before those that may leave a tail.
  if (build_all_function_char_sentence(b, out) || build_word_plus_he(b, out)) {
    candidate = out;
    return true;
  }
  const bool first_has_function_char = !b.fchar(0).empty();
  // Four-syllable keys always enter this branch. For three syllables the phrase builder returns
  // false at once, so the branch only stops the greedy walk when the first syllable has no
  // function character and an initial follows or the first pair is ambiguous.
  const bool phrases_apply =
      n < 5 && (n != 3 || ctx.has_initial_tail || first_has_function_char || has_ambiguous_first_pair(b));
  if (phrases_apply) {
    if (build_four_syllable_function_phrase(b, out)) {
      candidate = out;
      return true;
    }
    if (!first_has_function_char) return false;
  }
  if (!build_greedy_head_sentence(b, out)) return false;
  candidate = out;
  return true;
}

namespace {

// The complete m-character exact entries of the key's last m syllables.
bool exact_suffix_word(TkxCandidateBuildContext& ctx, std::int32_t m, std::int32_t& weight) {
  // weight is 0 on every failure path. An entry with a negative weight still counts as found,
  // though its weight is raised to 0 at the end.
  weight = 0;
  if (m <= 0 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key)) return false;
  const TkxStringArray syllables = key_reading(ctx).normalized_syllables(ctx.lookup_key);
  if (static_cast<std::int32_t>(syllables.size()) < m) return false;
  std::u16string suffix;
  for (std::size_t i = syllables.size() - static_cast<std::size_t>(m); i < syllables.size(); ++i)
    suffix += syllables[i];
  TkxCandidateList list;
  if (!lookup_exact_candidates_cached(ctx, suffix, list)) return false;
  bool found = false;
  for (const TkxCandidate& c : list) {
    if (!c.comment.empty() || key_reading(ctx).count_text_units(trim(c.text)) != m) continue;
    weight = found ? std::max(weight, c.weight()) : c.weight();
    found = true;
  }
  weight = std::max(weight, 0);
  return found;
}

}  // namespace

// A result of 0 can mean no entry or one without positive weight; has_exact_suffix_word tells them
// apart. Here m may also equal the syllable count, which makes the suffix the whole key.
std::int32_t best_exact_suffix_word_weight(TkxCandidateBuildContext& ctx, std::int32_t m) {
  std::int32_t weight = 0;
  exact_suffix_word(ctx, m, weight);
  return weight;
}

bool has_exact_suffix_word(TkxCandidateBuildContext& ctx, std::int32_t m) {
  std::int32_t weight = 0;
  return m < ctx.syllable_count && exact_suffix_word(ctx, m, weight);
}

}  // namespace kx

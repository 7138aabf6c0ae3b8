/*
 * Builds a whole text from a top candidate that covers just the first syllables of the typed
 * pinyin. split_exact_tail cuts the typed text into head and tail and confirms the head against
 * the dictionary; both public builders start from that split. kx_exact_tail_completion wants one
 * word for the whole tail, while kx_decode_tail_reading also joins several shorter words.
 * Dictionary weight orders the choices, and a ready character model may choose differently. No
 * state is kept between calls.
 */
#include "engine/completion/kx_completion_exact_tail.h"

#include <algorithm>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_intf.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/models/kx_char_lm.h"

namespace kx {
namespace {

constexpr std::size_t kMaxKeyLetters = 48;
// Applies to head and tail separately. It also bounds the decoding below to 8 segmentations and
// 3^4 = 81 combinations for one of them.
constexpr std::size_t kMaxSyllables = 4;
constexpr std::size_t kEntryLimit = 64;
constexpr std::size_t kLmTexts = 16;
// The combination loop in kx_decode_tail_reading counts in base 3 to match this, so the two have
// to change together.
constexpr std::size_t kSpanOptions = 3;
constexpr std::size_t kSegmentations = 6;
constexpr std::size_t kReadingsPerSegmentation = 4;
// Equals 6 segmentations times 4 readings.
constexpr std::size_t kMaxTexts = 24;
// A choice bonus below this is ignored entirely; from here on it is added to the weight and keeps
// the model out of the choice.
constexpr std::int32_t kChoiceBonus = 320;

// A comment that is not blank marks a candidate that leaves typed pinyin over, so it cannot count
// as complete.
bool qualifies(const TkxCandidate& c) { return trim_view(c.comment).empty() && c.fuzzy_cost == 0 && c.has_dict_weight; }

// The index of the highest model score (the earliest on ties), -1 when the
// model gives no score per text.
std::int32_t lm_choice(IkxCharLm* char_lm, const std::u16string& context, const std::vector<std::u16string>& texts,
                       std::int32_t favoured) {
  if (!char_lm || texts.size() < 2 || !char_lm->char_lm_ready()) return -1;
  std::vector<float> logp;
  const auto n = static_cast<std::int32_t>(texts.size());
  // A short or failed result is refused as a whole, since the scores are matched to the texts by
  // index.
  if (char_lm->score_texts(context, texts, n, 0, logp) != n || logp.size() != texts.size()) return -1;
  std::int32_t best = -1;
  double best_score = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    // The favoured text gets half a point, so the model has to prefer another text by more than
    // that to overturn the weight choice.
    const double s = logp[static_cast<std::size_t>(i)] + (i == favoured ? 0.5 : 0.0);
    if (best < 0 || s > best_score) {
      best = i;
      best_score = s;
    }
  }
  return best;
}

// One way to cut the tail into words: the span lengths in syllables from left to right, and the
// summed weight of the heaviest word of each span.
struct TkxTailSegmentation {
  std::vector<std::int32_t> spans;
  std::int64_t weight = 0;
  std::uint32_t mask = 0;
};

}  // namespace

std::u16string kx_normalize_pinyin_key(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'\'') continue;
    const char16_t l = ascii_lower_char(c);
    // One foreign character voids the whole key instead of being skipped, so a caller can treat an
    // empty key as a refusal.
    if (l < u'a' || l > u'z') return {};
    out += l;
  }
  return out;
}

bool kx_parse_full_syllables(const TkxPinyinParser& parser, std::u16string_view text, TkxPinyinParseResult& syllables) {
  syllables.clear();
  if (text.empty()) return false;
  syllables = parser.parse(text);
  // The comparison at the end drops apostrophes, so misplaced ones have to be refused here.
  if (text.front() == u'\'' || text.back() == u'\'' || text.find(u"''") != std::u16string_view::npos) return false;
  if (syllables.empty() || syllables.size() > kMaxSyllables) return false;
  std::u16string joined;
  for (const TkxPinyinSyllable& s : syllables) {
    if (!is_pinyin_syllable(s.text)) return false;
    joined += s.text;
  }
  // The syllables have to spell the text without a gap: shi and jie join to shijie, which matches
  // shi'jie after normalising. On failure the parsed syllables may stay in the output.
  return joined == kx_normalize_pinyin_key(text);
}

bool kx_candidate_reads_syllables(TkxDictionaryProvider& provider, const TkxCandidate& candidate,
                                  const TkxPinyinParseResult& syllables, std::int32_t start, std::int32_t count) {
  const auto total = static_cast<std::int32_t>(syllables.size());
  if (count < 0) count = total - start;
  // The length is compared in UTF-16 units, one unit to a syllable, which also keeps the substr
  // calls below in range.
  if (start < 0 || count <= 0 || start + count > total || !qualifies(candidate) ||
      static_cast<std::int32_t>(candidate.text.size()) != count)
    return false;
  for (std::int32_t i = 0; i < count; ++i)
    if (!provider.single_char_matches_pinyin(syllables[static_cast<std::size_t>(start + i)].text,
                                             candidate.text.substr(static_cast<std::size_t>(i), 1)))
      return false;
  return true;
}

// Fills the split step by step, so after a false result its fields may be partly set and are not
// to be used.
bool split_exact_tail(TkxDictionaryProvider* provider, const TkxPinyinParser& parser, const std::u16string& typed,
                      const TkxCandidateList& candidates, TkxExactTailSplit& split) {
  split = {};
  if (!provider || candidates.empty()) return false;
  const TkxCandidate& c0 = candidates.front();
  if (c0.text.empty() || c0.comment.empty() || c0.fuzzy_cost != 0) return false;
  const std::u16string lower = ascii_lower(trim_view(typed));
  const std::u16string key = kx_normalize_pinyin_key(lower);
  split.tail_key = kx_normalize_pinyin_key(c0.comment);
  // The tail has to be a proper suffix of the typed key; an equal length would leave no head.
  if (key.empty() || key.size() > kMaxKeyLetters || split.tail_key.empty() || split.tail_key.size() >= key.size() ||
      !ends_with(key, split.tail_key))
    return false;
  const std::size_t head_letters = key.size() - split.tail_key.size();
  std::size_t letters = 0;
  std::size_t end = 0;
  // Finds the head's last letter in the typed text, where apostrophes shift the positions. For
  // nihao'shijie the tail key has 6 of 11 letters, so the walk stops at the fifth letter, index 4,
  // and the tail starts with the apostrophe.
  for (; end < lower.size(); ++end) {
    if (lower[end] != u'\'') ++letters;
    if (letters == head_letters) break;
  }
  split.head_raw = lower.substr(0, end + 1);
  split.tail_raw = lower.substr(end + 1);
  // Just one separator is dropped. A second one stays in front and makes the syllable parse below
  // fail.
  if (!split.tail_raw.empty() && split.tail_raw.front() == u'\'') split.tail_raw.erase(0, 1);
  if (!kx_parse_full_syllables(parser, split.head_raw, split.head_syllables) ||
      !kx_parse_full_syllables(parser, split.tail_raw, split.tail_syllables))
    return false;
  // The top candidate carries a comment and so does not qualify itself. The dictionary has to hold
  // the same text as a complete entry for the head's letters alone, with a matching reading for
  // each character.
  TkxCandidateList heads;
  if (!provider->lookup_isolated_exact_component(key.substr(0, head_letters), heads)) return false;
  for (const TkxCandidate& h : heads)
    if (h.text == c0.text && kx_candidate_reads_syllables(*provider, h, split.head_syllables, 0, -1)) return true;
  return false;
}

// Picks a word by weight first and lets the model revise that pick. On a false result the
// completion is left empty.
bool kx_exact_tail_completion(TkxDictionaryProvider* provider, const std::u16string& typed,
                              const TkxCandidateList& candidates, TkxOneKeyCompletion& completion, IkxCharLm* char_lm,
                              const std::u16string& context) {
  completion = {};
  const TkxPinyinParser parser;
  TkxExactTailSplit split;
  if (!split_exact_tail(provider, parser, typed, candidates, split)) return false;
  TkxCandidateList items;
  if (!provider->lookup_isolated_exact_component(split.tail_key, items)) return false;
  const std::size_t limit = std::min(items.size(), kEntryLimit);
  std::int32_t chosen = -1;
  std::int64_t chosen_value = 0;
  bool boosted = false;
  // Indices into items of the qualifying words that are not user words; these are the texts the
  // model may choose from.
  std::vector<std::size_t> rivals;
  for (std::size_t i = 0; i < limit; ++i) {
    const TkxCandidate& item = items[i];
    if (!kx_candidate_reads_syllables(*provider, item, split.tail_syllables, 0, -1)) continue;
    std::int64_t value = item.dict_weight;
    bool bonus_used = false;
    if (item.source != cs_user) {
      rivals.push_back(i);
      const std::int32_t bonus = provider->get_query_choice_bonus(split.tail_key, item.text);
      if (bonus >= kChoiceBonus) {
        value += bonus;
        bonus_used = true;
      }
    }
    bool better = chosen < 0;
    if (!better) {
      const bool user = item.source == cs_user;
      const bool chosen_user = items[static_cast<std::size_t>(chosen)].source == cs_user;
      // A user word beats a dictionary word whatever the weights. Between two of the same kind a
      // strictly higher value is needed, so the earlier entry wins a tie.
      better = user != chosen_user ? user : value > chosen_value;
    }
    if (better) {
      chosen = static_cast<std::int32_t>(i);
      chosen_value = value;
      boosted = bonus_used;
    }
  }
  if (chosen < 0) return false;
  // The model is asked just when the pick rests on plain weight; a user word or a boosted word is
  // the user's own choice and stands.
  if (char_lm && items[static_cast<std::size_t>(chosen)].source != cs_user && !boosted) {
    std::stable_sort(rivals.begin(), rivals.end(),
                     [&](std::size_t a, std::size_t b) { return items[a].dict_weight > items[b].dict_weight; });
    // The cut cannot lose the chosen word: it won without a bonus, so no rival is heavier, and the
    // stable sort keeps it ahead of equal ones.
    if (rivals.size() > kLmTexts) rivals.resize(kLmTexts);
    std::vector<std::u16string> texts;
    std::int32_t favoured = -1;
    for (std::size_t k = 0; k < rivals.size(); ++k) {
      // The model scores the tail word together with the head, because the head is part of what
      // makes a tail likely.
      texts.push_back(candidates.front().text + items[rivals[k]].text);
      if (static_cast<std::int32_t>(rivals[k]) == chosen) favoured = static_cast<std::int32_t>(k);
    }
    const std::int32_t pick = lm_choice(char_lm, context, texts, favoured);
    // The pick is a position in the sorted rivals and has to be mapped back to an index into
    // items.
    if (pick >= 0) chosen = static_cast<std::int32_t>(rivals[static_cast<std::size_t>(pick)]);
  }
  const std::u16string& head = candidates.front().text;
  const std::u16string& tail = items[static_cast<std::size_t>(chosen)].text;
  // A complete candidate with the same text is already on the page, so offering it again would add
  // nothing.
  for (const TkxCandidate& c : candidates)
    if (trim_view(c.comment).empty() && c.text == head + tail) return false;
  completion.text = head + tail;
  // The join gets an apostrophe even when none was typed: nihaoshijie gives nihao'shijie.
  completion.full_pinyin = split.head_raw + u"'" + split.tail_raw;
  completion.path_text = head + kx_path_separator + tail;
  completion.popularity_prior = 0;
  completion.prefix_anchored = true;
  completion.source = okcs_exact_tail_fallback;
  return true;
}

// Collects words for each span of the tail, ranks the ways to cut the tail, spells out the
// heaviest readings and lets the model choose one. Both outputs are cleared first and stay empty
// on failure.
bool kx_decode_tail_reading(TkxDictionaryProvider* provider, const std::u16string& typed,
                            const TkxCandidateList& candidates, IkxCharLm* char_lm, const std::u16string& context,
                            std::u16string& anchor_text, std::u16string& anchor_path) {
  anchor_text.clear();
  anchor_path.clear();
  const TkxPinyinParser parser;
  TkxExactTailSplit split;
  if (!split_exact_tail(provider, parser, typed, candidates, split)) return false;
  const auto s = static_cast<std::int32_t>(split.tail_syllables.size());
  // options[a][n - 1]: the span's words, heaviest first.
  std::vector<std::vector<TkxCandidateList>> options(static_cast<std::size_t>(s));
  for (std::int32_t a = 0; a < s; ++a) {
    // A span starting at syllable a can be at most s - a long; with 3 syllables the rows hold 3, 2
    // and 1 lengths.
    options[static_cast<std::size_t>(a)].resize(static_cast<std::size_t>(s - a));
    for (std::int32_t n = 1; n <= s - a; ++n) {
      std::u16string reading;
      for (std::int32_t i = a; i < a + n; ++i) reading += split.tail_syllables[static_cast<std::size_t>(i)].text;
      TkxCandidateList found;
      TkxCandidateList& out = options[static_cast<std::size_t>(a)][static_cast<std::size_t>(n - 1)];
      // A span without words keeps an empty list, which later rules out the segmentations that use
      // it.
      if (!provider->lookup_isolated_exact_component(reading, found)) continue;
      for (std::size_t i = 0; i < std::min(found.size(), kEntryLimit); ++i) {
        const TkxCandidate& entry = found[i];
        if (!kx_candidate_reads_syllables(*provider, entry, split.tail_syllables, a, n)) continue;
        if (std::any_of(out.begin(), out.end(), [&](const TkxCandidate& o) { return o.text == entry.text; })) continue;
        // Inserting before the first lighter word keeps the list sorted, with equal weights in
        // lookup order.
        auto at = std::find_if(out.begin(), out.end(),
                               [&](const TkxCandidate& o) { return o.dict_weight < entry.dict_weight; });
        out.insert(at, entry);
        if (out.size() > kSpanOptions) out.resize(kSpanOptions);
      }
    }
  }
  std::vector<TkxTailSegmentation> segmentations;
  // Bit p - 1 of the mask cuts after syllable p. With 3 syllables, mask 2 skips p = 1, cuts at p =
  // 2 and ends at 3, which gives spans of 2 and 1. Mask 0 is the uncut tail.
  for (std::uint32_t mask = 0; mask < (1u << (s - 1)); ++mask) {
    TkxTailSegmentation seg;
    seg.mask = mask;
    std::int32_t start = 0;
    bool valid = true;
    for (std::int32_t p = 1; p <= s && valid; ++p) {
      if (p < s && !((mask >> (p - 1)) & 1u)) continue;
      const TkxCandidateList& opts = options[static_cast<std::size_t>(start)][static_cast<std::size_t>(p - start - 1)];
      if (opts.empty())
        valid = false;
      else {
        seg.spans.push_back(p - start);
        seg.weight += opts.front().dict_weight;
      }
      start = p;
    }
    if (valid) segmentations.push_back(std::move(seg));
  }
  std::stable_sort(segmentations.begin(), segmentations.end(),
                   [](const TkxTailSegmentation& a, const TkxTailSegmentation& b) {
                     // Fewer and so longer words come first; weight decides only between cuts with
                     // the same number of words.
                     if (a.spans.size() != b.spans.size()) return a.spans.size() < b.spans.size();
                     return a.weight > b.weight;
                   });
  const std::u16string& head = candidates.front().text;
  std::vector<std::u16string> texts;
  std::vector<std::u16string> paths;
  for (std::size_t g = 0; g < std::min(segmentations.size(), kSegmentations); ++g) {
    const TkxTailSegmentation& seg = segmentations[g];
    std::vector<std::pair<std::int64_t, std::vector<const TkxCandidate*>>> readings;
    std::uint32_t combinations = 1;
    for (std::size_t k = 0; k < seg.spans.size(); ++k) combinations *= 3;
    // The number's base 3 digits choose a word for each span, the first span taking the lowest
    // digit. With two spans, 5 takes the third word of the first and the second word of the
    // second.
    for (std::uint32_t number = 0; number < combinations; ++number) {
      std::vector<const TkxCandidate*> picks;
      std::int64_t weight = 0;
      std::int32_t start = 0;
      std::uint32_t rest = number;
      bool valid = true;
      for (std::int32_t len : seg.spans) {
        const TkxCandidateList& opts = options[static_cast<std::size_t>(start)][static_cast<std::size_t>(len - 1)];
        const std::uint32_t choice = rest % 3;
        rest /= 3;
        // This span has fewer than three words, so the digit points past its list and the
        // combination is dropped.
        if (choice >= opts.size()) {
          valid = false;
          break;
        }
        // The pointers lead into options, which must not change until the texts below are built.
        picks.push_back(&opts[choice]);
        weight += opts[choice].dict_weight;
        start += len;
      }
      if (valid) readings.emplace_back(weight, std::move(picks));
    }
    std::stable_sort(readings.begin(), readings.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t r = 0; r < std::min(readings.size(), kReadingsPerSegmentation); ++r) {
      std::u16string text = head;
      std::u16string path = head;
      for (const TkxCandidate* pick : readings[r].second) {
        text += pick->text;
        path += kx_path_separator;
        path += pick->text;
      }
      // Different cuts can spell the same text. The first is kept, and with it the path that has
      // the fewest words.
      if (texts.size() < kMaxTexts && std::find(texts.begin(), texts.end(), text) == texts.end()) {
        texts.push_back(text);
        paths.push_back(path);
      }
    }
  }
  if (texts.empty()) return false;
  // Without usable model scores the first text stands: the fewest words, then the greatest weight.
  std::int32_t choice = 0;
  if (char_lm && texts.size() >= 2 && char_lm->char_lm_ready()) {
    std::vector<float> logp;
    const auto n = static_cast<std::int32_t>(texts.size());
    // The highest score wins outright here, with no half point for the weight choice; on a tie the
    // earlier text stays.
    if (char_lm->score_texts(context, texts, n, 0, logp) == n && logp.size() == texts.size())
      choice = static_cast<std::int32_t>(std::max_element(logp.begin(), logp.end()) - logp.begin());
  }
  anchor_text = texts[static_cast<std::size_t>(choice)];
  anchor_path = paths[static_cast<std::size_t>(choice)];
  return true;
}

}  // namespace kx

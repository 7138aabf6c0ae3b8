// Long-key structure leader.
#include "engine/finishing/kx_finishing_long_key_leader.h"

#include <algorithm>

#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_pipeline_frame.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_key_facts.h"

namespace kx {

using namespace pipeline_terms;

namespace {

// Both ends are inclusive syllable indexes: a = 0 and b = 1 join the first two syllables.
std::u16string piece(const TkxLongKeyStructureMemo& memo, std::int32_t a, std::int32_t b) {
  return join_syllable_keys(memo.syllables, a, b - a + 1);
}

// The provider's exact lookup of the piece, else its general lookup.
TkxCandidateList exact_or_lookup(TkxCandidateBuildContext& ctx, const std::u16string& key) {
  TkxCandidateList entries;
  timed_provider_call(ctx, [&](TkxDictionaryProvider& p) { return p.lookup_exact_full_pinyin(key, entries); });
  if (entries.empty()) timed_provider_call(ctx, [&](TkxDictionaryProvider& p) { return p.lookup(key, entries); });
  return entries;
}

// 1 agrees, -1 disagrees, 0 no verdict.
std::int32_t head_word_verdict(TkxCandidateBuildContext& ctx, TkxLongKeyStructureMemo& memo,
                               const TkxStringArray& units) {
  const auto u = static_cast<std::int32_t>(units.size());
  // The first complete entry of the right length decides, for or against. Three syllables are
  // tried only when the first two have no two-character entry, so a disagreement on two is not
  // overruled by a match on three.
  for (std::int32_t length = 2; length <= 3 && length <= u; ++length) {
    for (const TkxCandidate& entry : exact_or_lookup(ctx, piece(memo, 0, length - 1)))
      if (entry.is_complete() && length_of(ctx, entry) == length)
        return same_text(trim(entry.text), join_text_units(units, 0, length)) ? 1 : -1;
  }
  return 0;
}

// Shape checks shared by the score and the consistency test; units gets the
// candidate's characters.
bool scorable(TkxCandidateBuildContext& ctx, const TkxCandidate& c, TkxStringArray& units, std::u16string& comment) {
  const std::u16string text = trim(c.text);
  if (text.empty()) return false;
  units = key_reading(ctx).split_text_units(text);
  comment = normalize_lookup_key(trim_view(c.comment));
  // Later code indexes the memo's syllables by character position, so a text with more characters
  // than the key has syllables must be refused here.
  if (units.empty() || static_cast<std::int32_t>(units.size()) > ctx.syllable_count) return false;
  // A partial is compared only when the part it leaves open is itself full pinyin.
  return comment.empty() || key_reading(ctx).is_full_pinyin_key(comment);
}

}  // namespace

// True when the first i syllables have a complete entry of i characters. The memo slot holds 0 for
// not asked, 1 for no and 2 for yes, so each prefix length is looked up once per memo. A prefix of
// one syllable is refused.
bool prefix_forms_word(TkxCandidateBuildContext& ctx, TkxLongKeyStructureMemo& memo, std::int32_t i) {
  if (i <= 1 || i >= static_cast<std::int32_t>(memo.prefix_word.size())) return false;
  // A reference, so the answer is written back into the memo.
  std::int32_t& verdict = memo.prefix_word[static_cast<std::size_t>(i)];
  if (verdict == 0) {
    verdict = 1;
    for (const TkxCandidate& entry : exact_or_lookup(ctx, piece(memo, 0, i - 1)))
      if (entry.is_complete() && length_of(ctx, entry) == i) {
        verdict = 2;
        break;
      }
  }
  return verdict == 2;
}

std::u16string top_single_char_of_syllable(TkxCandidateBuildContext& ctx, TkxLongKeyStructureMemo& memo,
                                           const std::u16string& syllable) {
  const std::u16string key = normalize_lookup_key(syllable);
  for (std::size_t i = 0; i < memo.top_char_syllables.size(); ++i)
    if (memo.top_char_syllables[i] == key) return memo.top_chars[i];
  std::u16string top;
  TkxCandidateList entries;
  if (provider_of(ctx)) timed_provider_call(ctx, [&](TkxDictionaryProvider& p) { return p.lookup(key, entries); });
  // The first single character in lookup order counts as the top; weights are not compared.
  for (const TkxCandidate& entry : entries)
    if (entry.is_complete() && length_of(ctx, entry) == 1) {
      top = trim(entry.text);
      break;
    }
  // One index reads both arrays, so they must grow together. An empty answer is stored too, which
  // spares a second lookup of a syllable without single characters.
  memo.top_char_syllables.push_back(key);
  memo.top_chars.push_back(top);
  return top;
}

// Adds up rewards and penalties for how well the text fits the dictionary's words along the key. A
// text that cannot be scored gives kx_no_score and zero characters.
std::int32_t long_key_structure_score(TkxCandidateBuildContext& ctx, TkxLongKeyStructureMemo& memo,
                                      const TkxCandidate& c, std::int32_t& characters) {
  TkxStringArray units;
  std::u16string comment;
  characters = 0;
  if (!scorable(ctx, c, units, comment)) return kx_no_score;
  const auto u = static_cast<std::int32_t>(units.size());
  characters = u;
  std::int64_t s = 0;
  const std::int32_t head = head_word_verdict(ctx, memo, units);
  s += head > 0 ? 5200 : head < 0 ? -7000 : 0;
  for (std::int32_t i = 1; i < u; ++i) {
    const std::u16string top = top_single_char_of_syllable(ctx, memo, memo.syllables[static_cast<std::size_t>(i)].text);
    // Where the syllables before position i form a word, the next character is expected to be its
    // syllable's top one. One-syllable prefixes are refused, so the third character is the first
    // that can be judged.
    if (top.empty() || !prefix_forms_word(ctx, memo, i)) continue;
    s += units[static_cast<std::size_t>(i)] == top ? 2800 : -4200;
  }
  // Marks characters already claimed by a word. Windows run from six characters down to two and
  // from left to right, so longer words claim first and no character is counted twice.
  std::vector<bool> covered(static_cast<std::size_t>(u), false);
  std::int32_t covered_count = 0;
  for (std::int32_t w = std::min(u, 6); w >= 2; --w)
    for (std::int32_t p = 0; p + w <= u; ++p) {
      bool overlaps = false;
      for (std::int32_t k = p; k < p + w; ++k) overlaps = overlaps || covered[static_cast<std::size_t>(k)];
      if (overlaps) continue;
      TkxCandidateList entries;
      lookup_exact_full_pinyin_cached(ctx, piece(memo, p, p + w - 1), entries);
      const std::u16string window = join_text_units(units, p, w);
      // The best score of any entry that fits the window; own is the score of the candidate's own
      // text there.
      std::int64_t f = kx_no_score;
      bool has_own = false;
      std::int64_t own = 0;
      for (const TkxCandidate& entry : entries) {
        if (!entry.is_complete() || length_of(ctx, entry) != w) continue;
        f = std::max<std::int64_t>(f, entry.score);
        if (same_text(entry.text, window)) {
          has_own = true;
          own = entry.score;
        }
      }
      // A two-character word needs a score of 4096 to count. A longer window whose text is not an
      // entry costs w * 2200 when a rival scores above 8191, so 6600 for three characters, and
      // leaves its characters free for shorter words.
      if (!has_own || (w == 2 && own < 4096)) {
        if (w > 2 && f > 8191) s -= w * 2200;
        continue;
      }
      for (std::int32_t k = p; k < p + w; ++k) covered[static_cast<std::size_t>(k)] = true;
      covered_count += w;
      // A three-character word scoring 8000 adds 4500 + 1000 = 5500; the second part stops growing
      // at a score of 12800.
      s += w * 1500 + std::min<std::int64_t>(1600, std::max<std::int64_t>(own / 8, 0));
    }
  // Nine characters need seven covered, five need four.
  if ((u >= 6 && covered_count >= u - 2) || (u < 6 && covered_count >= 4)) s += 3200;
  s += 800;
  if (comment.empty()) s += 400;
  s += static_cast<std::int64_t>(u) * 1200;
  s += std::min<std::int64_t>(1800, std::max<std::int64_t>(c.weight() / 16, 0));
  // The lower bound lies one above kx_no_score, so a scored candidate can never be mistaken for
  // one that was refused.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(s, kx_no_score + 1, 2147483647));
}

// Repeats the head word and next character checks of the score as a plain yes or no. Only a
// disagreement fails; a missing verdict or an unknown top character passes.
bool is_structure_consistent(TkxCandidateBuildContext& ctx, TkxLongKeyStructureMemo& memo, const TkxCandidate& c,
                             std::int32_t& characters) {
  TkxStringArray units;
  std::u16string comment;
  characters = 0;
  if (!scorable(ctx, c, units, comment)) return false;
  const auto u = static_cast<std::int32_t>(units.size());
  characters = u;
  if (head_word_verdict(ctx, memo, units) < 0) return false;
  for (std::int32_t i = 1; i < u; ++i) {
    const std::u16string top = top_single_char_of_syllable(ctx, memo, memo.syllables[static_cast<std::size_t>(i)].text);
    if (!top.empty() && prefix_forms_word(ctx, memo, i) && units[static_cast<std::size_t>(i)] != top) return false;
  }
  return true;
}

void promote_long_key_structure_leader(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (list.size() < 2 || list.size() > 48 || !key_is_full_pinyin(ctx) || (n != 9 && n != 10)) return;
  TkxLongKeyStructureMemo memo;
  memo.syllables = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  // Positions are used as indexes into these syllables, so their number must match the context's
  // count.
  if (static_cast<std::int32_t>(memo.syllables.size()) != n) return;
  // One slot more than there are syllables, so that a prefix length can serve directly as index.
  memo.prefix_word.assign(static_cast<std::size_t>(n) + 1, 0);

  std::int32_t u0 = 0;
  const std::int64_t s0 = long_key_structure_score(ctx, memo, list.front(), u0);
  std::int32_t unused = 0;
  const bool a0 = is_structure_consistent(ctx, memo, list.front(), unused);
  // Stays -1 while nothing beats the front candidate, whose values are the first to beat.
  std::int32_t best = -1;
  std::int64_t best_score = s0;
  std::int32_t best_chars = u0;
  bool best_consistent = a0;
  const std::size_t last = std::min<std::size_t>(list.size() - 1, 47);
  for (std::size_t i = 1; i <= last; ++i) {
    std::int32_t ud = 0;
    const std::int64_t e = long_key_structure_score(ctx, memo, list[i], ud);
    if (e == kx_no_score) continue;
    std::int32_t chars = 0;
    const bool consistent = is_structure_consistent(ctx, memo, list[i], chars);
    bool take = false;
    // Once a consistent candidate leads, an inconsistent one cannot replace it. Among consistent
    // ones more characters may cost up to 2400 points: against 20000 with nine characters, ten
    // characters win with 18000 but not with 17000.
    if (consistent) {
      take = !best_consistent || e > best_score + 2400 || (e + 2400 >= best_score && ud > best_chars) ||
             (ud == best_chars && e > best_score);
    } else if (!best_consistent) {
      take = e > best_score || (e == best_score && ud > best_chars);
    }
    if (!take) continue;
    best = static_cast<std::int32_t>(i);
    best_score = e;
    best_chars = ud;
    best_consistent = consistent;
  }
  if (best < 0) return;
  // The winner is measured against the front again because small concessions add up. From a
  // consistent front of 20000 with eight characters the lead may pass to 18000 with nine and then
  // to 16000 with ten; the last is 4000 below the front, so the list stays as it is.
  bool move = false;
  if (best_consistent)
    move = !a0 || best_score > s0 + 2400 || (best_score + 2400 >= s0 && best_chars > u0) ||
           (best_chars == u0 && best_score > s0);
  else
    move = best_score >= s0 + 2400 || s0 < 0;
  if (move) move_to_top(list, static_cast<std::size_t>(best));
}

}  // namespace kx

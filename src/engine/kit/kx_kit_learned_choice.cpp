/*
 * Finds the text that earlier choices support for the current query and uses it to raise scores or
 * to put that text on top. lookup_learned_query_choice is the centre: it gates the key, takes a
 * text from the session or else the provider, filters it and remembers the outcome.
 * learned_query_choice_bonus compares a text with that outcome, and the two list functions build
 * on both. Results are kept in ctx.memos.learned_choice and the exact list in the build lookup
 * cache, so a bonus that changes after the first question is not noticed while those entries last.
 */
#include "engine/kit/kx_kit_learned_choice.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"

namespace kx {

namespace {

// Marks a key whose learned choice was rejected in this lookup.
const std::u16string kNoChoice(1, u'\0');

// The separator keeps different splits apart: "ab" with "c" and "a" with "bc" would otherwise give
// the same map key.
std::u16string pair_key(const std::u16string& key, const std::u16string& text) { return key + u'\x01' + text; }

}  // namespace

bool is_current_short_query_key(TkxCandidateBuildContext& ctx, const std::u16string& key) {
  if (key.empty()) return false;
  const TkxRankingServices e = ranking_services(ctx);
  if (!e.provider) return false;
  // This counts the syllables of the whole lookup, not of key; the comparison at the end is what
  // ties the two together.
  if (ctx.syllable_count < 2 || ctx.syllable_count > 4) return false;
  if (!e.is_full_pinyin_key(key)) return false;
  // Only the lookup key is normalized here, so callers have to pass a key that already is. During
  // a lookup of wonihao, the key nihao fails at this point.
  return same_text_ascii_ci(key, normalize_lookup_key(ctx.lookup_key));
}

bool learned_choice_overridden(TkxCandidateBuildContext& ctx, const std::u16string& key, const std::u16string& text) {
  const std::u16string k = normalize_lookup_key(key);
  const std::u16string t = trim(text);
  const TkxRankingServices e = ranking_services(ctx);
  if (k.empty() || t.empty() || !e.provider) return false;
  TkxLearnedChoiceMemo& memo = ctx.memos.learned_choice;
  const std::u16string verdict_key = pair_key(k, t);
  if (auto it = memo.choice_override_verdicts.find(verdict_key); it != memo.choice_override_verdicts.end())
    return it->second;
  TkxDictionaryProvider& provider = *e.provider;
  // The comparison below is strict, so a tie keeps the choice: with 300 here, a rival at 300
  // changes nothing and one at 301 overrides.
  const std::int32_t own = provider.get_query_choice_bonus(k, t);
  const std::int32_t length = count_text_units(t);
  // The prefix keeps this list apart from anything cached under the bare key.
  const std::u16string cache_key = u"#choice_override#" + k;
  TkxStringMap<TkxCandidateList>& cache = *ctx.build_lookup_cache;
  auto it = cache.find(cache_key);
  if (it != cache.end()) {
    ++ctx.cache_hits;
  } else {
    ++ctx.cache_misses;
    TkxCandidateList list;
    // A failed call leaves an empty list, which is cached like a real one: the verdict becomes
    // false and the list is not requested again while the entry exists.
    if (!timed_provider_call(ctx, [&](TkxDictionaryProvider& p) { return p.lookup_exact_full_pinyin(k, list); }))
      list.clear();
    it = cache.emplace(cache_key, std::move(list)).first;
  }
  bool verdict = false;
  for (const TkxCandidate& c : it->second) {
    if (!trim_view(c.comment).empty()) continue;
    const std::u16string other = trim(c.text);
    // Only rivals of equal length count, so a longer or shorter word with a bigger bonus does not
    // displace the choice.
    if (other.empty() || same_text_ascii_ci(other, t) || count_text_units(other) != length) continue;
    if (provider.get_query_choice_bonus(k, other) > own) {
      verdict = true;
      break;
    }
  }
  memo.choice_override_verdicts[verdict_key] = verdict;
  return verdict;
}

bool lookup_learned_query_choice(TkxCandidateBuildContext& ctx, const std::u16string& key, std::u16string& text,
                                 std::int32_t& bonus) {
  // Cleared before any return, so a false result leaves an empty text and a bonus of 0.
  text.clear();
  bonus = 0;
  const std::u16string k = normalize_lookup_key(key);
  if (k.empty() || !is_current_short_query_key(ctx, k)) return false;
  TkxLearnedChoiceMemo& memo = ctx.memos.learned_choice;
  if (auto it = memo.learned_choice_text_by_key.find(k); it != memo.learned_choice_text_by_key.end()) {
    // The marker tells a rejected key from one not yet examined, which has no entry at all.
    if (it->second == kNoChoice) return false;
    text = it->second;
    auto b = memo.learned_choice_bonus_by_key.find(k);
    bonus = b != memo.learned_choice_bonus_by_key.end() ? b->second : 0;
    return true;
  }
  const TkxRankingServices e = ranking_services(ctx);
  std::u16string found;
  bool from_session = false;
  // A session text replaces the provider's outright: if it fails a check below, the key is
  // rejected and the provider's text is not tried instead.
  if (auto it = e.session.m_session_query_latest_text.find(k); it != e.session.m_session_query_latest_text.end()) {
    found = it->second;
    from_session = true;
  } else {
    found = e.get_query_latest_choice_text_cached(k);
  }
  found = trim(found);
  const std::int32_t units = count_text_units(found);
  std::int32_t found_bonus = 0;
  // One character per syllable: for nihao, 你好 passes with two units and a three-character text is
  // dropped.
  bool accepted = !found.empty() && units == ctx.syllable_count && units <= 4;
  if (accepted && !from_session && e.is_low_evidence_admin_place_alias_cached(k, found)) accepted = false;
  if (accepted) {
    found_bonus = e.provider->get_query_choice_bonus(k, found);
    accepted = found_bonus > 0;
  }
  // Placed last because it may fetch the exact list; a text that has already failed skips that
  // work.
  if (accepted && learned_choice_overridden(ctx, k, found)) accepted = false;
  if (!accepted) {
    memo.learned_choice_text_by_key[k] = kNoChoice;
    memo.learned_choice_bonus_by_key[k] = 0;
    return false;
  }
  memo.learned_choice_text_by_key[k] = found;
  memo.learned_choice_bonus_by_key[k] = found_bonus;
  text = found;
  bonus = found_bonus;
  return true;
}

// Reports a bonus only for the single accepted choice. If that is 你好 with 300, another text gets 0
// even when the provider holds a smaller bonus for it. Zero results are remembered as well.
std::int32_t learned_query_choice_bonus(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                        const std::u16string& text) {
  const std::u16string k = normalize_lookup_key(key);
  const std::u16string t = trim(text);
  if (k.empty() || t.empty() || !is_current_short_query_key(ctx, k)) return 0;
  TkxLearnedChoiceMemo& memo = ctx.memos.learned_choice;
  const std::u16string cache_key = pair_key(k, t);
  if (auto it = memo.learned_choice_pair_bonus.find(cache_key); it != memo.learned_choice_pair_bonus.end())
    return it->second;
  std::u16string choice;
  std::int32_t bonus = 0;
  const std::int32_t result =
      lookup_learned_query_choice(ctx, k, choice, bonus) && same_text_ascii_ci(choice, t) ? bonus : 0;
  memo.learned_choice_pair_bonus[cache_key] = result;
  return result;
}

// Changes scores in place without reordering, so the caller has to sort if order matters. Each
// call adds the bonus again, so a list must pass through once.
void add_learned_query_choice_bonuses(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                      TkxCandidateList& list) {
  const std::u16string k = normalize_lookup_key(key);
  if (k.empty()) return;
  for (TkxCandidate& c : list) {
    if (!trim_view(c.comment).empty()) continue;
    const std::int32_t bonus = learned_query_choice_bonus(ctx, k, trim(c.text));
    if (bonus != 0) c.score += bonus;
  }
}

// Has two outcomes: a complete entry that already carries the choice is moved to the front,
// otherwise the choice is inserted there as a new entry.
void ensure_learned_query_choice_visible(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                         TkxCandidateList& list) {
  if (list.empty() || key.empty()) return;
  const TkxRankingServices e = ranking_services(ctx);
  std::u16string learned;
  std::int32_t learned_bonus = 0;
  bool valid = lookup_learned_query_choice(ctx, key, learned, learned_bonus);
  if (valid) {
    const TkxPinyinParseResult split = e.split_query_syllables(key, false);
    valid = !split.empty() && e.split_text_units(learned).size() == split.size() && e.is_full_pinyin_key(key);
  }
  // Read without looking at the front entry's comment, whereas the loop below skips entries that
  // have one.
  const std::int32_t top_bonus = learned_query_choice_bonus(ctx, key, trim(list.front().text));

  // The entry with the best bonus; on equal positive bonuses a text without
  // "/" beats one with it, and of two of a kind the longer text wins.
  std::int32_t best = -1;
  std::int32_t best_bonus = 0;
  bool best_plain = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    const std::u16string x = trim(c.text);
    if (!trim_view(c.comment).empty() || x.empty()) continue;
    const bool plain = x.find(u'/') == std::u16string::npos;
    if (i == 0) best_plain = plain;
    const std::int32_t f = learned_query_choice_bonus(ctx, key, x);
    if (f > best_bonus) {
      best = static_cast<std::int32_t>(i);
      best_bonus = f;
      best_plain = plain;
    } else if (best >= 0 && f == best_bonus && best_bonus > 0) {
      if (plain && !best_plain) {
        best = static_cast<std::int32_t>(i);
        best_plain = true;
      } else if (plain == best_plain &&
                 count_text_units(x) > count_text_units(trim_view(list[static_cast<std::size_t>(best)].text))) {
        best = static_cast<std::int32_t>(i);
      }
    }
  }

  if (valid && best == -1 && learned_bonus > 0) {
    // The front entry can carry the learned text and still have been skipped for its comment;
    // inserting would then show the same text twice.
    if (same_text_ascii_ci(trim_view(list.front().text), trim_view(learned))) return;
    TkxCandidate c;
    c.text = learned;
    c.source = cs_rule;
    c.display_kind = cdk_default;
    // Puts the new entry above the front one and at no less than 50000 plus the bonus. With a
    // bonus of 300, a front score of 1000 gives max(3048, 50300) = 50300, and 60000 gives 62048.
    // The sum is taken in 64 bits and then capped, so a front score near the 32-bit limit cannot
    // wrap around.
    const std::int64_t score = std::max<std::int64_t>(static_cast<std::int64_t>(list.front().score) + 2048,
                                                      static_cast<std::int64_t>(learned_bonus) + 50000);
    c.score = static_cast<std::int32_t>(std::min<std::int64_t>(score, std::numeric_limits<std::int32_t>::max()));
    list.insert(list.begin(), c);
    return;
  }
  // Index 0 needs no move. Equality is enough because a commented front entry with the same text
  // earns the same bonus, and the complete entry should pass it.
  if (best > 0 && best_bonus > 0 && best_bonus >= top_bonus) {
    // Copied out before erase invalidates the slot. The score stays as it was and the other
    // entries keep their relative order.
    TkxCandidate c = list[static_cast<std::size_t>(best)];
    list.erase(list.begin() + best);
    list.insert(list.begin(), std::move(c));
  }
}

}  // namespace kx

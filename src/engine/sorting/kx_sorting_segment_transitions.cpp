/*
 * Scores one step of a segment search: given the words already placed and an entry for syllables
 * start to end, a scorer returns a signed amount to add. On the context side segment_context_bonus
 * gathers pair, phrase and split evidence, then adds the boundary rule; the shape side judges
 * lengths, weights and the position tables. There j is the entry's syllable count and rest the
 * syllables still uncovered after end. The tables have to be filled before the scorers that read
 * them run, since an empty table counts as no evidence.
 */
#include "engine/sorting/kx_sorting_segment_transitions.h"

#include <algorithm>
#include <cstdlib>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_char_sets.h"

namespace kx {
namespace {

// A character may stand in more than one of these sets (用 and 问 are both verb and topic noun), so
// a caller has to choose which test goes first.
constexpr std::u16string_view kActionVerbs =
    u"做写利到去回开想成打找拿持接提改放来用看着研给继胡见让记讲说走跑转输过送选问";
constexpr std::u16string_view kLocatives = u"上下东中北南国地场城外学家层屋工市年方时月本西里间";
constexpr std::u16string_view kTopicNouns =
    u"事人件公关内分功图地城声学工市年形情数文方服本机模次法理用目系结网能规计语问面项";

std::int32_t combine(std::int32_t x, std::int32_t y) { return static_cast<std::int32_t>(soft_sum(x, y)); }

TkxDictionaryProvider* provider_of(TkxSegmentBuildContext& sc) { return sc.services.provider(); }

}  // namespace

bool is_action_verb_char(std::u16string_view text) { return one_unit_of(text, kActionVerbs); }
bool is_locative_char(std::u16string_view text) { return one_unit_of(text, kLocatives); }
bool is_topic_noun_char(std::u16string_view text) { return one_unit_of(text, kTopicNouns); }

// Takes the session count at 80 a time, full at five, merges it with the provider's bonus, cuts
// the sum at 520 and keeps three quarters. The result never exceeds 390 (520 * 75 / 100), and the
// session count still works without a provider.
std::int32_t context_pair_bonus(TkxSegmentBuildContext& sc, const std::u16string& p, const std::u16string& w) {
  if (p.empty() || w.empty()) return 0;
  std::int32_t x = 0;
  const auto& pairs = sc.services.session().m_context_pairs;
  if (auto it = pairs.find(p + u'\u0001' + w); it != pairs.end() && it->second > 0) x = std::min(it->second * 80, 400);
  TkxDictionaryProvider* provider = provider_of(sc);
  const std::int32_t y = provider ? provider->get_context_bonus(p, w) : 0;
  return std::min(combine(x, y), 520) * 75 / 100;
}

std::int32_t phrase_context_bonus(TkxSegmentBuildContext& sc, const std::u16string& pp, const std::u16string& p,
                                  const std::u16string& w) {
  if (pp.empty() || p.empty() || w.empty()) return 0;
  const TkxSessionMemoryState& session = sc.services.session();
  const std::u16string key = pp + u'\u0002' + p + u'\u0001' + w;
  auto it = session.m_phrase_context_pairs.find(key);
  if (it == session.m_phrase_context_pairs.end() || it->second <= 0) return 0;
  // Three sightings give 288; the fourth reaches the cap of 300, so from there only freshness can
  // raise the result.
  std::int32_t r = std::min(it->second * 96, 300);
  if (auto seen = session.m_phrase_context_last_seen.find(key); seen != session.m_phrase_context_last_seen.end()) {
    const std::int64_t s = seen->second;
    // Age is a distance between commit serials, not clock time. Serial 10 with last seen 8 is age
    // 2 and adds 84; from age 7 on only the count remains. A last-seen value of zero, or one ahead
    // of the current serial, adds nothing.
    if (s > 0 && session.m_session_commit_serial >= s) {
      const std::int64_t age = session.m_session_commit_serial - s;
      if (age <= 1)
        r += 140;
      else if (age <= 3)
        r += 84;
      else if (age <= 6)
        r += 40;
    }
  }
  return r;
}

std::int32_t split_phrase_context_bonus(TkxSegmentBuildContext& sc, const std::u16string& p, const std::u16string& w) {
  if (p.empty() || w.empty()) return 0;
  const TkxStringArray chars = sc.reading().split_text_units(p);
  if (chars.size() < 2) return 0;
  TkxDictionaryProvider* provider = provider_of(sc);
  std::int32_t best = 0;
  // Starts at 1 so that both halves hold text: ABC is tried as A + BC and AB + C. The best cut
  // counts, not the sum, so a longer word gains nothing merely from having more cuts.
  for (std::size_t i = 1; i < chars.size(); ++i) {
    std::u16string left;
    std::u16string right;
    for (std::size_t k = 0; k < chars.size(); ++k) (k < i ? left : right) += chars[k];
    const std::int32_t b = phrase_context_bonus(sc, left, right, w);
    const std::int32_t c = provider ? provider->get_context_trigram_bonus(left, right, w) : 0;
    best = std::max(best, combine(b, c));
  }
  return best;
}

std::int32_t function_char_boundary_bonus(const std::u16string& p, const std::u16string& w) {
  const std::u16string tp = trim(p);
  const std::u16string tw = trim(w);
  if (tp.empty() || tw.empty()) return 0;
  const char16_t last = tp.back();
  const std::u16string first(1, tw.front());
  const bool V = is_action_verb_char(first);
  const bool L = is_locative_char(first);
  // Places count as nouns too, so the rules for 于 and 在 fire for both sets, while those for 与, 再
  // and 道 look at places only.
  const bool N = L || is_topic_noun_char(first);
  switch (last) {
    case u'于': return N ? 5200 : 0;
    case u'与': return L ? -2600 : 0;
    case u'在': return N ? 2800 : 0;
    case u'再': return L ? -2400 : 0;
    // The verb test wins when a character is in both sets: 用 gives 4200 after 地, not -3600, and
    // -1800 after 的, not 2600.
    case u'地': return V ? 4200 : (N ? -3600 : 0);
    case u'的': return V ? -1800 : (N ? 2600 : 0);
    case u'到': return (L || V) ? 2400 : 0;
    case u'道': return L ? -1800 : 0;
    default: return 0;
  }
}

std::int32_t segment_context_bonus(TkxSegmentBuildContext& sc, TkxSegmentPathTables& tables, const std::u16string& pp,
                                   const std::u16string& p, const std::u16string& w) {
  if (p.empty() || w.empty()) return 0;
  const std::u16string key = pp + u'\u0002' + p + u'\u0001' + w;
  // Zero results are stored as well, and an entry is not refreshed, so session memories that
  // change while these tables live have no effect on a key already scored.
  if (auto it = tables.full_path_score_cache.find(key); it != tables.full_path_score_cache.end()) return it->second;
  TkxDictionaryProvider* provider = provider_of(sc);
  const std::int32_t b = context_pair_bonus(sc, p, w);
  const std::int32_t c = phrase_context_bonus(sc, pp, p, w);
  const std::int32_t d = (!pp.empty() && provider) ? provider->get_context_trigram_bonus(pp, p, w) : 0;
  // With no earlier word c and d are both 0, so p itself is cut in two to supply the missing left
  // context.
  const std::int32_t e = pp.empty() ? split_phrase_context_bonus(sc, p, w) : 0;
  std::int32_t a = combine(c, d);
  if (a < e) a = e;
  // Three-part evidence leads and the pair adds half; without it the pair counts in full. With a =
  // 332 and b = 300 the sum is 482; with a = 0 it is 300.
  if (a > 0)
    a += b / 2;
  else
    a = b;
  // Added after the merge, so it is neither halved nor capped: at up to 5200 it outweighs any pair
  // bonus.
  a += function_char_boundary_bonus(p, w);
  tables.full_path_score_cache[key] = a;
  return a;
}

std::int32_t segment_transition_path_bonus(TkxSegmentBuildContext& sc, TkxSegmentPathTables& tables,
                                           const std::u16string& prev_pinyin, const std::u16string& pinyin,
                                           const std::u16string& p, const std::u16string& w) {
  if (provider_of(sc) == nullptr || prev_pinyin.empty() || pinyin.empty() || p.empty() || w.empty()) return 0;
  const std::u16string query = prev_pinyin + pinyin;
  const std::u16string path = p + kx_path_separator + w;
  // The leading U+0004 keeps these keys apart from the context keys in the same map, which begin
  // with pp or U+0002.
  const std::u16string key = u'\u0004' + query + u'\u0001' + path;
  if (auto it = tables.full_path_score_cache.find(key); it != tables.full_path_score_cache.end()) return it->second;
  const TkxPathEvidence evidence = sc.path_evidence();
  // Each side is capped before the subtraction, so the result stays within -520..520 and a huge
  // bonus cannot swallow a penalty.
  const std::int32_t bonus = std::clamp(evidence.query_path_bonus(query, path), 0, 520);
  const std::int32_t penalty = std::clamp(evidence.query_path_penalty(query, path), 0, 520);
  tables.full_path_score_cache[key] = bonus - penalty;
  return bonus - penalty;
}

std::int32_t segment_fit_bonus(const TkxSegmentBuildContext& sc, const TkxCandidate& entry, std::int32_t j,
                               std::int32_t start, std::int32_t end) {
  const std::int32_t units = count_segment_text_units(trim_view(entry.text));
  if (units <= 0) return 0;
  const std::int32_t n = sc.syllable_count();
  const std::int32_t rest = n - end;
  // User entries are judged by length alone; their stored weight is not consulted, and a mismatch
  // costs them nothing.
  if (entry.source == cs_user) return (units == j && j >= 2) ? 12 * j + 84 : 0;
  const std::int32_t w = entry.stored_weight();
  if (units == j && j >= 2) {
    // A three-unit word of weight 500 that covers a whole three-syllable key gets 84 + 28 + 96 =
    // 208; ending two syllables before the end of a longer key it gets 84 + 28 + 20 = 132.
    std::int32_t r = w >= 760 ? 180 : w >= 620 ? 128 : w >= 480 ? 84 : w >= 340 ? 40 : 0;
    if (j >= 3 && w >= 420) r += 10 * (j - 3) + 28;
    if (end == n)
      r += start == 0 ? 96 : 44;
    else if (rest <= 2)
      r += 20;
    return r;
  }
  // Runs before the mismatch test, so a one-syllable entry with syllables left pays by weight even
  // if its text is longer than one unit.
  if (j == 1 && rest > 0) return w < 260 ? -72 : w < 360 ? -44 : -18;
  if (units != j) return -36 * std::abs(units - j);
  return 0;
}

// Here text and path describe the sentence before this entry, so an empty path means the entry
// opens it.
std::int32_t segment_chain_bonus(const TkxSegmentBuildContext& sc, const std::u16string& text,
                                 const std::u16string& path, std::int32_t units, std::int32_t j, std::int32_t start,
                                 std::int32_t end) {
  if (units <= 0) return 0;
  const std::int32_t segs = count_path_segments(path);
  const std::int32_t cu = count_segment_text_units(trim_view(text));
  const std::int32_t rest = sc.syllable_count() - end;
  if (units == j && j >= 2) {
    // These rewards add up. In a five-syllable key a matching two-syllable word at start 1 has a
    // segment before it and two syllables after it: 54 + 86 = 140.
    std::int32_t r = 0;
    if (segs >= 1) r += 54;
    if (j == 2 && rest == 2) r += 86;
    if (start == 0 && rest >= 1 && rest <= 3) r += 44;
    if (rest == 0 && cu >= 2) r += 112;
    return r;
  }
  if (units == 1 && j == 1 && segs >= 1) {
    if (rest > 0) return -72;
    return cu >= 2 ? -36 : 0;
  }
  if (units != j && j >= 2 && std::abs(units - j) == 1 && segs >= 1) return -24;
  return 0;
}

std::int32_t head_split_evidence(TkxSegmentBuildContext& sc, const TkxSegmentPathTables& tables,
                                 const std::u16string& text, const TkxCandidate& entry, std::int32_t units,
                                 std::int32_t j, std::int32_t start, std::int32_t end) {
  const std::int32_t n = sc.syllable_count();
  const std::int32_t rest = n - end;
  const std::int32_t c = count_segment_text_units(trim_view(text));
  // Reads 0 outside the table, which covers end == n as well as tables that were not sized.
  const auto table_at = [](const std::vector<std::int32_t>& t, std::int32_t at) {
    return (at >= 0 && at < static_cast<std::int32_t>(t.size())) ? t[static_cast<std::size_t>(at)] : 0;
  };
  // Stays 0 unless the entry matches its syllables, has at least two and is not plain ASCII; the
  // branches below take 0 as no word.
  const std::int32_t w =
      (units == j && j >= 2 && has_non_ascii_char(trim_view(entry.text))) ? entry.stored_weight() : 0;
  const std::int32_t d = table_at(tables.word_start_weight, end);
  const std::int32_t e3 = (start == 0 && n == 3) ? table_at(tables.word_start_weight, 1) : 0;
  std::int32_t f = 0;
  if (start == 0 && j == 1 && rest == 2 && end + 1 < static_cast<std::int32_t>(tables.strong_single_char_weight.size()))
    f = table_at(tables.strong_single_char_weight, end) + table_at(tables.strong_single_char_weight, end + 1);
  std::int32_t g = 0;
  std::u16string ttext;
  std::int32_t ts = 0;
  if (j >= 2 && rest == 1 && end >= 0 && end < n) g = particle_tail_strength(sc, end, std::u16string(), 0, ttext, ts);
  std::int32_t r = 0;
  if (start == 0 && rest > 0 && j == 1) {
    if (d > 0)
      r += std::min(d / 7, 132);
    else if (rest >= 2)
      r -= 24;
    // Weighs a one-syllable head against a word on the last two syllables. With d = 500 the step
    // above gave 71; f = 700 makes 50000 < 59500, so 520 comes off and r is -449. With f = 0 it
    // gains 125 + 132 and r is 328.
    if (n == 3 && rest == 2 && d > 0) {
      if (f > 0 && d * 100 < f * 85)
        r -= std::min((f - d) / 2, 180) + 420;
      else
        r += std::min(d / 4, 164) + 132;
    }
  } else if (start == 0 && rest > 0 && j >= 2 && w > 0) {
    if (rest == 1) {
      r += std::min(w / 6, 132);
      // The rival split is one syllable plus a word from position 1. With w = 800 and e3 = 400,
      // 80000 <= 92000 takes 66 + 284 off the 132 just added, leaving -218; w = 1000 falls in the
      // milder band and ends at -20.
      if (n == 3 && e3 > 0) {
        if (static_cast<std::int64_t>(w) * 100 <= static_cast<std::int64_t>(e3) * 230)
          r -= std::min(e3 / 6, 156) + 284;
        else if (static_cast<std::int64_t>(w) * 100 <= static_cast<std::int64_t>(e3) * 280)
          r -= std::min(e3 / 10, 92) + 112;
      }
      if (g > 0 && ts > 0 && !ttext.empty()) r += std::min(g * 2 / 3, 420);
    } else if (rest >= 2 && d > w + 120) {
      r -= 42;
    }
  } else if (start > 0 || rest == 0) {
    if (rest == 0 && c == 1 && w > 0) r += std::min(w / 10, 64);
  }
  return r;
}

// Averages over the positions that have ranks: rank 0 is worth 144, rank 5 is worth 24 and an
// unranked character -60. A position without a rank map is left out rather than charged, so 0
// means no evidence or a length that differs from j.
std::int32_t single_char_rank_agreement(TkxSegmentBuildContext& sc, const TkxSegmentPathTables& tables,
                                        std::int32_t start, std::int32_t j, const std::u16string& word) {
  if (start < 0 || j <= 0) return 0;
  const TkxStringArray chars = sc.reading().split_text_units(word);
  if (static_cast<std::int32_t>(chars.size()) != j) return 0;
  std::int32_t counted = 0;
  std::int32_t total = 0;
  for (std::int32_t i = 0; i < j; ++i) {
    const std::int32_t at = start + i;
    if (at >= static_cast<std::int32_t>(tables.single_char_ranks.size())) continue;
    const TkxStringMap<std::int32_t>& ranks = tables.single_char_ranks[static_cast<std::size_t>(at)];
    if (ranks.empty()) continue;
    ++counted;
    auto it = ranks.find(chars[static_cast<std::size_t>(i)]);
    total += it != ranks.end() ? (6 - it->second) * 24 : -60;
  }
  if (counted == 0) return 0;
  return std::clamp(total / counted, -140, 140);
}

}  // namespace kx

/*
 * Handles keys that end in a sentence-final particle syllable such as ba or ma. Two of the
 * builders look up the part before the particle as an exact word and append the particle
 * character, while another extends partial candidates of a list it is given. The remaining passes
 * edit an existing list so that a sentence ending in the particle is added, raised or put on top;
 * they share one check of the key and leave the list alone when it fails. Sentences are taken
 * apart through the segment path memory of the build context, where the paths of newly built
 * sentences are stored too. Throughout, a non-empty comment marks a partial candidate.
 */
#include "engine/sources/kx_sources_particles.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"

namespace kx {
namespace {

// The last unit of the trimmed text is the (one-unit) character, ASCII case folded.
bool ends_with_char(const std::u16string& text, const std::u16string& character) {
  // Compares just the final UTF-16 unit, so a head word that already ends in the particle can be
  // skipped instead of doubled: 知吧 plus 吧 is not made. Empty text or an empty particle is no
  // match, which also guards both back() calls.
  const std::u16string t = trim(text);
  return !t.empty() && !character.empty() && ascii_lower_char(t.back()) == ascii_lower_char(character.back());
}

// The exact lookup of k holds a complete word with one character per syllable.
bool passes_full_length_exact_test(TkxCandidateBuildContext& ctx, const std::u16string& k) {
  TkxCandidateList entries;
  if (!lookup_exact_candidates_cached(ctx, k, entries)) return false;
  // Counted from k itself, not taken from ctx.syllable_count, because k is whatever key the caller
  // passes.
  const std::int32_t n = static_cast<std::int32_t>(key_reading(ctx).split_syllables(k, false).size());
  for (const TkxCandidate& entry : entries) {
    const std::u16string t = trim(entry.text);
    // An entry with a comment covers just part of the key, so it does not count as a word for the
    // whole of it.
    if (trim_view(entry.comment).empty() && !t.empty() && key_reading(ctx).count_text_units(t) == n) return true;
  }
  return false;
}

// Sentence-final particles by syllable; empty for any other syllable.
std::u16string sentence_final_particle_char(const TkxEngineConfig& mode, const std::u16string& syllable) {
  if (syllable == u"ba") return u"\u5427";  // 吧
  // The one syllable in this table whose character depends on the script.
  if (syllable == u"ma") return mode.traditional_script() ? u"\u55ce" : u"\u5417";
  if (syllable == u"ne") return u"\u5462";  // 呢
  if (syllable == u"a") return u"\u554a";   // 啊
  if (syllable == u"ya") return u"\u5440";  // 呀
  if (syllable == u"la") return u"\u5566";  // 啦
  if (syllable == u"le") return u"\u4e86";  // 了
  if (syllable == u"wa") return u"\u54c7";  // 哇
  return {};
}

// What both rewrite passes need of the key: its syllables (exactly the
// build's count, at least min_syllables) and the particle of its last one.
struct TkxParticleKey {
  TkxPinyinParseResult split;
  // Normalized, so callers can compare it directly with plain syllables such as le or ba.
  std::u16string last;
  std::u16string particle;
};

// Gate for the passes that edit a list. Success promises a non-empty list, a split of exactly
// ctx.syllable_count entries and a particle, so callers may use list.front() and index the split
// at n - 1, n - 2 and, with a minimum of 4, n - 3 without further checks. On false, out may be
// partly filled and must not be used.
bool particle_key_facts(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, std::int32_t min_syllables,
                        TkxParticleKey& out) {
  const std::int32_t n = ctx.syllable_count;
  if (list.empty() || n < min_syllables || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key)) return false;
  out.split = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  // The passes compare text lengths with n and index the split by it, so a split of another size
  // makes the key unusable.
  if (static_cast<std::int32_t>(out.split.size()) != n) return false;
  out.last = normalize_lookup_key(out.split[n - 1].text);
  out.particle = sentence_final_particle_char(lookup_mode(ctx), out.last);
  return !out.particle.empty();
}

// The candidate's segments, trimmed; index is its list position or -1.
TkxStringArray trimmed_segments(const TkxSegmentPathMemory& paths, const TkxCandidate& candidate, std::int32_t index) {
  // A candidate without a remembered path yields an empty array, which callers treat as nothing to
  // rewrite. U+0003 is also the separator used when paths are written below.
  const std::u16string path = paths.candidate_path(candidate, index);
  TkxStringArray out;
  if (count_path_segments(path) < 1) return out;
  for (const std::u16string& segment : split_text(path, u'\u0003')) out.push_back(trim(segment));
  return out;
}

// Inserting keeps the length: the last candidate drops off.
void insert_at_top(TkxCandidateList& list, const TkxCandidate& candidate) {
  // A list of one is therefore replaced outright. Rows shift, so a reference or index taken before
  // the call no longer names the same row.
  list.insert(list.begin(), candidate);
  list.pop_back();
}

// Only the candidates above index shift down.
void move_to_top(TkxCandidateList& list, std::int32_t index, const TkxCandidate& candidate) {
  // The candidate must be a copy taken beforehand: the erase comes first, and a reference to a row
  // of the list would then name another row or none.
  list.erase(list.begin() + index);
  list.insert(list.begin(), candidate);
}

}  // namespace

std::int32_t particle_join_score(std::int32_t weight, std::int32_t head_syllables) {
  // The step at 80 is steep: with a head of two syllables, 79 gives 79 + 8 = 87 but 80 gives 80 +
  // 48 + 160 = 288. Below 80 the head length has no effect.
  const std::int32_t w = std::max(0, weight);
  return w >= 80 ? w + 24 * head_syllables + 160 : w + 8;
}

void add_particle_joined_head_words(TkxCandidateBuildContext& ctx, const TkxCandidateList& entries, std::int32_t h,
                                    const std::u16string& particle_char, TkxCandidateList& out) {
  TkxStringMap<bool> made;
  // Seeded with what out already holds, in lower case, so a repeated call on the same out adds no
  // text twice.
  for (const TkxCandidate& c : out) made.emplace(ascii_lower(trim_view(c.text)), true);
  // The limit of 8 counts entries looked at, not entries accepted: skipped ones use it up too.
  for (std::size_t i = 0; i < entries.size() && i < 8; ++i) {
    const TkxCandidate& entry = entries[i];
    if (!trim_view(entry.comment).empty()) continue;
    if (is_runtime_made_candidate(ctx.long_search(), entry)) continue;
    const std::u16string t = trim(entry.text);
    if (t.empty() || key_reading(ctx).count_text_units(t) != h || ends_with_char(t, particle_char)) continue;
    const std::u16string text = t + particle_char;
    if (!made.emplace(ascii_lower(text), true).second) continue;
    const std::int32_t w = entry.weight();
    TkxCandidate c;
    c.text = text;
    c.source = cs_rule;
    // User words get 1000 more before scoring, which takes even a weight of 0 past the threshold
    // of 80, while dict_weight keeps the plain w. With w = 79 and h = 2 that is 1079 + 48 + 160 =
    // 1287, against 87 for another source.
    c.score = particle_join_score(entry.source == cs_user ? w + 1000 : w, h);
    c.has_dict_weight = true;
    c.dict_weight = w;
    out.push_back(std::move(c));
  }
}

// Cuts the particle syllable off the key, looks up the rest as an exact word and joins the two:
// zhidaoba gives zhidao, then 知道吧. out is cleared first, so an early return leaves it empty, and
// the result tells whether anything was made.
bool build_trailing_particle_split_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                              TkxCandidateList& out) {
  out.clear();
  const std::u16string k = normalize_lookup_key(key);
  if (!ctx.provider() || k.empty()) return false;
  std::u16string particle_key;
  std::u16string particle_char;
  std::u16string head;
  if (!ranking_services(ctx).split_trailing_particle(k, particle_key, particle_char, head) || head.empty())
    return false;
  // A dictionary word for the whole key ends the split, except for a: zhidaoa is still split when
  // 知道啊 is itself an entry.
  if (passes_full_length_exact_test(ctx, k) && particle_key != u"a") return false;
  const std::int32_t h = key_reading(ctx).count_key_syllables(head, false);
  if (h != 2 && h != 3) return false;
  TkxCandidateList entries;
  if (lookup_exact_candidates_cached(ctx, head, entries))
    add_particle_joined_head_words(ctx, entries, h, particle_char, out);
  sort_candidates_lightweight(ctx, out);
  return !out.empty();
}

// Works from candidates already in the list rather than from a lookup. A row whose comment is just
// the particle syllable lacks only that character, so appending it completes the row: 知道 with
// comment ba becomes 知道吧. When the key has no trailing particle or the head has fewer than two
// syllables, out is emptied, and with it the list if the caller passed the same object.
bool attach_trailing_particle_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                         const TkxCandidateList& list, TkxCandidateList& out) {
  TkxCandidateList made;
  std::u16string particle_key;
  std::u16string particle_char;
  std::u16string head;
  if (!ranking_services(ctx).split_trailing_particle(normalize_lookup_key(key), particle_key, particle_char, head)) {
    out.clear();
    return false;
  }
  const std::int32_t h = key_reading(ctx).count_key_syllables(head, false);
  if (h <= 1) {
    out.clear();
    return false;
  }
  TkxStringMap<bool> seen;
  for (const TkxCandidate& entry : list) {
    // Normalizing lets a comment written with capitals or outer spaces match the key form of the
    // particle.
    if (normalize_lookup_key(trim_view(entry.comment)) != particle_key) continue;
    const std::u16string t = trim(entry.text);
    if (t.empty() || key_reading(ctx).count_text_units(t) != h || ends_with_char(t, particle_char)) continue;
    const std::u16string text = t + particle_char;
    // The first row with a given text wins, even if a later one scores higher.
    if (!seen.emplace(ascii_lower(text), true).second) continue;
    TkxCandidate c = entry;
    // A positive dictionary weight is preferred to the row's score. The chosen base feeds the join
    // score and also becomes the new dict_weight.
    const std::int32_t base = entry.has_dict_weight && entry.dict_weight > 0 ? entry.dict_weight : entry.score;
    c.text = text;
    c.comment.clear();
    c.source = cs_rule;
    c.score = particle_join_score(base, h);
    c.has_dict_weight = true;
    c.dict_weight = base;
    made.push_back(std::move(c));
  }
  sort_candidates_lightweight(ctx, made);
  // The list may be the output itself: it is replaced only once read.
  out = std::move(made);
  return !out.empty();
}

// Differs from the split builder above in three ways: the particle comes from the syllable table,
// a le before it joins the ending, and the head may have any length from one syllable up. A
// whole-key word stops the build for every particle here, a included.
bool build_sentence_final_particle_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                              TkxCandidateList& out) {
  out.clear();
  const std::u16string k = normalize_lookup_key(key);
  if (!ctx.provider() || k.empty()) return false;
  const TkxPinyinParseResult split = key_reading(ctx).split_syllables(k, false);
  const std::int32_t n = static_cast<std::int32_t>(split.size());
  if (n <= 2 || passes_full_length_exact_test(ctx, k)) return false;
  const std::u16string last = normalize_lookup_key(split[n - 1].text);
  const std::u16string c = sentence_final_particle_char(lookup_mode(ctx), last);
  if (c.empty()) return false;
  const std::u16string le = u"\u4e86";  // 了
  TkxStringArray particles;
  // zhidaolema splits into zhi, dao, le, ma: n = 4, the particles are 了 and 吗, and the head is
  // zhidao. A final le stays a single particle, even after another le. As n is at least 3 and at
  // most two particles are taken, one head syllable or more remains.
  if (last == u"le")
    particles = {le};
  else if (normalize_lookup_key(split[n - 2].text) == u"le")
    particles = {le, c};
  else
    particles = {c};
  const std::int32_t size = static_cast<std::int32_t>(particles.size());
  std::u16string head;
  for (std::int32_t i = 0; i < n - size; ++i) head += normalize_lookup_key(split[i].text);
  TkxCandidateList entries;
  if (head.empty() || !lookup_exact_candidates_cached(ctx, head, entries)) return false;
  std::u16string joined_particles;
  std::u16string particle_path;
  for (const std::u16string& p : particles) {
    joined_particles += p;
    particle_path += u'\u0003' + p;
  }
  for (const TkxCandidate& entry : entries) {
    // Stops after three accepted entries in lookup order, before the sort, so a fourth is left out
    // whatever its weight.
    if (out.size() >= 3) break;
    if (!trim_view(entry.comment).empty()) continue;
    const std::u16string t = trim(entry.text);
    if (t.empty() || key_reading(ctx).count_text_units(t) != n - size || ends_with_char(t, c)) continue;
    TkxCandidate cand = derived_rule_candidate(entry, t + joined_particles, entry.weight() + 1280);
    // The head stays one segment and each particle gets its own: 知道, 了, 吗.
    segment_path_memory(ctx).remember(cand.text, u"", t + particle_path, cand.score);
    out.push_back(std::move(cand));
  }
  sort_candidates_lightweight(ctx, out);
  return !out.empty();
}

// Handles endings of le plus another particle, such as lema. One scan sorts the rows into cases,
// then one case is acted on: a partial to complete, else a finished sentence to move up, else a
// sentence whose last two one-character segments are swapped for 了 and the particle. A key that
// ends in le itself, or has no le before the particle, leaves the list as it is.
void promote_sentence_final_particle_sentence(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  TkxParticleKey pk;
  if (!particle_key_facts(ctx, list, 5, pk) || pk.last == u"le") return;
  const std::int32_t n = ctx.syllable_count;
  if (normalize_lookup_key(pk.split[n - 2].text) != u"le") return;
  const std::u16string le = u"\u4e86";  // 了
  const std::u16string& c = pk.particle;
  const std::u16string a_comment = u"le" + pk.last;
  // Row numbers, -1 while unset. best_a is a partial lacking 了 and the particle, best_b a partial
  // that ends in 了 and lacks the particle, best_c a complete sentence with the wanted ending,
  // best_d a complete sentence to rewrite. existing is a row that already holds a rewritten text.
  std::int32_t best_a = -1;
  std::int32_t best_b = -1;
  std::int32_t best_c = -1;
  std::int32_t best_d = -1;
  std::int32_t existing = -1;
  // Strictly greater, so of equal scores the earlier row stays.
  auto better = [&](std::int32_t best, const TkxCandidate& cand) { return best < 0 || cand.score > list[best].score; };
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(list.size()); ++i) {
    const TkxCandidate& cand = list[i];
    const std::u16string t = trim(cand.text);
    const std::u16string comment = trim(cand.comment);
    const TkxStringArray chars = key_reading(ctx).split_text_units(t);
    const std::int32_t m = static_cast<std::int32_t>(chars.size());
    if (!comment.empty()) {
      const std::u16string cm = normalize_lookup_key(comment);
      // For wozhidaolema n is 5: 我知道 with comment lema has n - 2 = 3 characters and fits here,
      // 我知道了 with comment ma has 4 and fits the next test.
      if (cm == a_comment && m == n - 2 && better(best_a, cand)) best_a = i;
      if (cm == pk.last && m == n - 1 && m > 0 && chars.back() == le && better(best_b, cand)) best_b = i;
      continue;
    }
    if (m != n) continue;
    if (m >= 2 && chars[m - 2] == le && chars[m - 1] == c) {
      if (better(best_c, cand)) best_c = i;
      continue;
    }
    const TkxStringArray segments = trimmed_segments(segment_path_memory(ctx), cand, i);
    const std::size_t count = segments.size();
    // Three segments are the least that leave something in front of the two to be replaced. Both
    // of those must be one character long, because the new ending puts in one for each and the
    // length has to stay n.
    if (count < 3 || key_reading(ctx).count_text_units(segments[count - 1]) != 1 ||
        key_reading(ctx).count_text_units(segments[count - 2]) != 1)
      continue;
    const std::u16string rebuilt = join_text(TkxStringArray(segments.begin(), segments.end() - 2), u"") + le + c;
    if (rebuilt == t) {
      if (best_c < 0) best_c = i;
      continue;
    }
    if (existing < 0) existing = find_complete_text(list, rebuilt);
    if (better(best_d, cand)) best_d = i;
  }
  // Partials go first, and one lacking both characters wins over one lacking just the last,
  // whatever their scores.
  if (best_a >= 0 || best_b >= 0) {
    const bool from_a = best_a >= 0;
    const TkxCandidate& base = list[from_a ? best_a : best_b];
    const std::u16string t = trim(base.text);
    const std::u16string ending = from_a ? le + c : c;
    std::u16string path = segment_path_memory(ctx).candidate_path(base, from_a ? best_a : best_b);
    // Without a remembered path the whole text stands as one segment.
    if (path.empty()) path = t;
    path += from_a ? u"\u0003" + le + u"\u0003" + c : u"\u0003" + c;
    // Starting from the higher of the row's and the front's score lets the new sentence outrank
    // the former top: 500 and 2000 give 3180. It is built before the insertion, while base still
    // refers to a valid row.
    const TkxCandidate made = derived_rule_candidate(base, t + ending, std::max(base.score, list.front().score) + 1180);
    segment_path_memory(ctx).remember(made.text, u"", path, made.score);
    insert_at_top(list, made);
    return;
  }
  // A sentence at row 0 needs no move; control then goes on to best_d.
  if (best_c > 0) {
    TkxCandidate moved = list[best_c];
    moved.score += 1180;
    moved.comment.clear();
    moved.source = cs_rule;
    move_to_top(list, best_c, moved);
    return;
  }
  if (best_d < 0) return;
  if (existing < 0) {
    const TkxCandidate& base = list[best_d];
    const TkxStringArray segments = trimmed_segments(segment_path_memory(ctx), base, best_d);
    // best_d is set just for rows with three or more segments, so cutting two leaves a head.
    const TkxStringArray head(segments.begin(), segments.end() - 2);
    std::u16string path = join_text(head, u"\u0003");
    path += u"\u0003" + le + u"\u0003" + c;
    // The 1180 goes on the row's own score, without regard to the front; the place on top comes
    // from the insertion, not from the score.
    const TkxCandidate made = derived_rule_candidate(base, join_text(head, u"") + le + c, base.score + 1180);
    segment_path_memory(ctx).remember(made.text, u"", path, made.score);
    insert_at_top(list, made);
    return;
  }
  TkxCandidate copy = list[existing];
  copy.score += 1180;
  copy.comment.clear();
  copy.source = cs_rule;
  insert_at_top(list, copy);
}

// Keeps the list order, unlike the promotion above: a new sentence goes to the end and an existing
// one is raised where it stands. A last segment of one character is swapped for the particle, so
// 我知道 + 八 becomes 我知道 + 吧. A key ending in le is accepted here.
void add_particle_tail_rewrite_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  TkxParticleKey pk;
  if (!particle_key_facts(ctx, list, 4, pk)) return;
  const std::int32_t n = ctx.syllable_count;
  std::int32_t best = -1;
  std::int32_t existing = -1;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(list.size()); ++i) {
    const TkxCandidate& cand = list[i];
    if (!trim_view(cand.comment).empty()) continue;
    const std::u16string t = trim(cand.text);
    if (key_reading(ctx).count_text_units(t) != n) continue;
    const TkxStringArray segments = trimmed_segments(segment_path_memory(ctx), cand, -1);
    if (segments.size() < 2 || key_reading(ctx).count_text_units(segments.back()) != 1) continue;
    const std::u16string rebuilt = join_text(TkxStringArray(segments.begin(), segments.end() - 1), u"") + pk.particle;
    // A row that the rewrite would change competes for best; one already in that form is noted as
    // the existing sentence.
    if (rebuilt != t) {
      if (existing < 0) existing = find_complete_text(list, rebuilt);
      if (best < 0 || cand.score > list[best].score) best = i;
    } else if (existing < 0) {
      existing = i;
    }
  }
  // Without a row to rewrite nothing is raised either, even if a sentence in the particle form is
  // in the list.
  if (best < 0) return;
  const TkxStringArray segments = trimmed_segments(segment_path_memory(ctx), list[best], -1);
  const TkxStringArray head(segments.begin(), segments.end() - 1);
  const std::u16string rebuilt = join_text(head, u"") + pk.particle;
  const std::u16string path = join_text(head, u"\u0003") + u"\u0003" + pk.particle;
  if (existing < 0) {
    TkxCandidate made = derived_rule_candidate(list[best], rebuilt, list[best].score + 980);
    segment_path_memory(ctx).remember(made.text, u"", path, made.score);
    list.push_back(std::move(made));
    return;
  }
  list[existing].score += 980;
  list[existing].source = cs_rule;
  segment_path_memory(ctx).remember(rebuilt, u"", path, list[existing].score);
}

bool is_measure_word_char(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  // Measure words whose form follows the variant: simplified, traditional.
  static constexpr std::u16string_view kVariant[][2] = {
      {u"\u4e2a", u"\u500b"}, {u"\u8f6e", u"\u8f2a"}, {u"\u6761", u"\u689d"},  // 个 轮 条
      {u"\u53f0", u"\u81fa"}, {u"\u5bf9", u"\u5c0d"}, {u"\u53cc", u"\u96d9"},  // 台 对 双
      {u"\u680b", u"\u68df"}, {u"\u76d8", u"\u76e4"}, {u"\u53ea", u"\u96bb"},  // 栋 盘 只
  };
  // 次 天 日 步 根 批 匹 把 副 瓶 桶 幢 片, alike in both variants.
  static constexpr std::u16string_view kShared =
      u"\u6b21\u5929\u65e5\u6b65\u6839\u6279\u5339\u628a\u526f\u74f6\u6876\u5e62\u7247";
  // Needed before the search in kShared, where empty text or two neighbouring characters such as
  // 次天 would also be found.
  if (text.size() != 1) return false;
  const std::size_t column = lookup_mode(ctx).traditional_script() ? 1 : 0;
  for (const auto& pair : kVariant)
    if (pair[column] == text) return true;
  return kShared.find(text) != std::u16string_view::npos;
}

namespace {

// The yi + measure + ba form of the key: 一, the measure character and the
// particle, with the weight of the dictionary's numeral-measure word.
struct TkxMeasureForm {
  bool found = false;
  std::u16string text;
  TkxStringArray chars;
  std::int32_t weight = 0;
};

// Applies to ba alone and reads the last three syllables: womenzouyiciba ends in yi, ci, ba, so
// yici is looked up and 一次 gives the form 一次吧. found stays false when a step fails, and the other
// fields then carry nothing.
TkxMeasureForm find_yi_measure_particle_form(TkxCandidateBuildContext& ctx, const TkxParticleKey& pk) {
  TkxMeasureForm form;
  const std::int32_t n = ctx.syllable_count;
  if (pk.last != u"ba" || n <= 2 || normalize_lookup_key(pk.split[n - 3].text) != u"yi") return form;
  const std::u16string key = u"yi" + normalize_lookup_key(pk.split[n - 2].text);
  if (key.size() <= 2) return form;
  TkxCandidateList entries;
  if (!lookup_exact_candidates_cached(ctx, key, entries)) return form;
  for (const TkxCandidate& entry : entries) {
    if (!trim_view(entry.comment).empty()) continue;
    const std::u16string t = trim(entry.text);
    const TkxStringArray chars = key_reading(ctx).split_text_units(t);
    // The first entry in lookup order made of 一 and a measure character of the current variant is
    // taken; its weight later goes into the scores.
    if (chars.size() != 2 || chars[0] != u"\u4e00" || !is_measure_word_char(ctx, chars[1])) continue;
    form.found = true;
    form.text = t + pk.particle;
    form.chars = key_reading(ctx).split_text_units(form.text);
    form.weight = entry.weight();
    return form;
  }
  return form;
}

bool ends_with_units(const TkxStringArray& chars, const TkxStringArray& tail) {
  // The size check must precede the iterator arithmetic, which would otherwise start before
  // chars.begin().
  if (tail.empty() || chars.size() < tail.size()) return false;
  return std::equal(tail.begin(), tail.end(), chars.end() - static_cast<std::ptrdiff_t>(tail.size()));
}

bool is_yi_measure_particle_ending(TkxCandidateBuildContext& ctx, const TkxStringArray& chars,
                                   const std::u16string& particle) {
  const std::size_t m = chars.size();
  // Looser than the dictionary form: no lookup is made and the particle need not be ba, so 一次吗
  // passes as well.
  return m >= 3 && chars[m - 1] == particle && chars[m - 3] == u"\u4e00" && is_measure_word_char(ctx, chars[m - 2]);
}

// Below the top, full-length complete sentences that do not end with the
// measure form are removed.
void drop_non_measure_form_sentences(TkxCandidateBuildContext& ctx, const TkxMeasureForm& form,
                                     TkxCandidateList& list) {
  if (!form.found) return;
  // Walks from the end down to row 1: the test sees the old value of i, so 2 is the last to pass
  // and the body then sees 1. Going backwards, an erase shifts only rows already checked.
  for (std::size_t i = list.size(); i-- > 1;) {
    const TkxCandidate& c = list[i];
    if (!trim_view(c.comment).empty()) continue;
    const TkxStringArray chars = key_reading(ctx).split_text_units(trim(c.text));
    if (static_cast<std::int32_t>(chars.size()) == ctx.syllable_count && !ends_with_units(chars, form.chars))
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// The best of one kind: the highest value, the first to reach it.
struct TkxTracker {
  std::int32_t index = -1;
  std::int32_t value = 0;
  std::u16string text;
  std::u16string path;
  bool offer(std::int32_t i, std::int32_t v) {
    // The first offer is taken at any value, even a negative one; after that a tie keeps the
    // earlier row. Text and path are filled in by callers on true, which keeps them in step with
    // index.
    if (index >= 0 && v <= value) return false;
    index = i;
    value = v;
    return true;
  }
};

}  // namespace

// Scans once, then makes at most one edit, in this order: move up a sentence already ending in the
// particle (g), insert a built measure or word ending (h), insert the plain last-segment rewrite
// (f), or copy the row that already holds such a rewrite (x). After an edit, sentences that miss
// the measure form are dropped; without one the list is unchanged.
void apply_particle_and_measure_word_tails(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  TkxParticleKey pk;
  if (!particle_key_facts(ctx, list, 4, pk)) return;
  const std::int32_t n = ctx.syllable_count;
  const std::u16string& c = pk.particle;
  const TkxMeasureForm form = find_yi_measure_particle_form(ctx, pk);
  // The form without its particle, 一次 for 一次吧, which recognises partials that lack just the
  // particle.
  const TkxStringArray form_head =
      form.found ? TkxStringArray(form.chars.begin(), form.chars.end() - 1) : TkxStringArray{};
  TkxTracker g;
  TkxTracker f;
  TkxTracker h;
  std::int32_t x = -1;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(list.size()); ++i) {
    const TkxCandidate& cand = list[i];
    const std::u16string t = trim(cand.text);
    const TkxStringArray chars = key_reading(ctx).split_text_units(t);
    const std::int32_t m = static_cast<std::int32_t>(chars.size());
    const std::u16string cm = normalize_lookup_key(trim_view(cand.comment));
    if (form.found && cm == pk.last && m == n - 1 && ends_with_units(chars, form_head)) {
      if (h.offer(i, cand.score + form.weight + 60960)) {
        h.text = t + c;
        std::u16string path = segment_path_memory(ctx).candidate_path(cand, i);
        if (path.empty()) path = t;
        h.path = path + u'\u0003' + c;
      }
    }
    if (!cm.empty()) continue;
    if (m == n && m > 0 && chars.back() == c) {
      // Once a measure form is known, a sentence with another ending before the particle is passed
      // over: the continue below keeps it from the rewrites too.
      if (!(form.found && !ends_with_units(chars, form.chars))) {
        // The 60000 only settles which row wins; the moved row later gets its own score plus 960.
        g.offer(i, cand.score + (is_yi_measure_particle_ending(ctx, chars, c) ? 60000 : 0));
      }
      continue;
    }
    if (form.found && m == n && !ends_with_units(chars, form.chars)) {
      std::u16string built;
      // Keeps the first n - 3 characters and adds the three of the form, so the length stays n:
      // 我们走一次八 becomes 我们走 + 一次吧.
      for (std::int32_t j = 0; j < n - 3; ++j) built += chars[j];
      built += form.text;
      if (built != t && h.offer(i, cand.score + form.weight + 60960)) {
        h.text = built;
        // Cleared because h may still hold the path of an earlier, lower offer.
        h.path.clear();
      }
    }
    if (m != n) continue;
    const TkxStringArray segments = trimmed_segments(segment_path_memory(ctx), cand, -1);
    if (segments.size() < 2) continue;
    const std::int32_t last_len = key_reading(ctx).count_text_units(segments.back());
    const TkxStringArray head(segments.begin(), segments.end() - 1);
    if (last_len == 1) {
      const std::u16string rebuilt = join_text(head, u"") + c;
      if (rebuilt != t) {
        if (x < 0) x = find_complete_text(list, rebuilt);
        f.offer(i, cand.score);
      } else if (x < 0) {
        x = i;
      }
    } else if (last_len >= 2) {
      std::u16string key;
      // The last segment covers last_len syllables, of which the final one is the particle's; the
      // rest form the lookup key. For wozhidaoba ending in 道八, n = 4 and last_len = 2, so j is
      // just 2 and the key is dao. The entry 到 then gives 我知 + 到 + 吧.
      for (std::int32_t j = n - last_len; j <= n - 2; ++j) key += normalize_lookup_key(pk.split[j].text);
      TkxCandidateList entries;
      if (!lookup_exact_candidates_cached(ctx, key, entries)) continue;
      for (const TkxCandidate& entry : entries) {
        if (!trim_view(entry.comment).empty()) continue;
        const std::u16string word = trim(entry.text);
        if (key_reading(ctx).count_text_units(word) != last_len - 1) continue;
        const std::u16string built = join_text(head, u"") + word + c;
        const std::u16string path = join_text(head, u"\u0003") + u'\u0003' + word + u'\u0003' + c;
        if (built != t && h.offer(i, entry.weight() + cand.score + 960)) {
          h.text = built;
          h.path = path;
        }
        // Only the first complete entry of the right length is tried, whether or not its offer
        // won.
        break;
      }
    }
  }
  // An existing sentence comes before a built one even if h.value is higher. At index 0 there is
  // nothing to move, and the h and f cases are tried instead.
  if (g.index > 0) {
    TkxCandidate moved = list[g.index];
    moved.score += 960;
    moved.comment.clear();
    moved.source = cs_rule;
    move_to_top(list, g.index, moved);
  } else if (h.index >= 0) {
    const TkxCandidate made = derived_rule_candidate(list[h.index], h.text, h.value);
    segment_path_memory(ctx).remember(made.text, u"", h.path, made.score);
    insert_at_top(list, made);
  } else if (f.index >= 0 && x < 0) {
    const TkxStringArray segments = trimmed_segments(segment_path_memory(ctx), list[f.index], -1);
    const TkxStringArray head(segments.begin(), segments.end() - 1);
    const TkxCandidate made =
        derived_rule_candidate(list[f.index], join_text(head, u"") + c, list[f.index].score + 960);
    const std::u16string path = head.empty() ? c : join_text(head, u"\u0003") + u'\u0003' + c;
    segment_path_memory(ctx).remember(made.text, u"", path, made.score);
    insert_at_top(list, made);
  } else if (f.index >= 0) {
    // The copy is taken before the drop, which may shift or remove the row at x.
    TkxCandidate copy = list[x];
    drop_non_measure_form_sentences(ctx, form, list);
    copy.score += 960;
    copy.comment.clear();
    copy.source = cs_rule;
    insert_at_top(list, copy);
  } else {
    return;
  }
  // Must follow the edit: the drop spares row 0, which now holds the sentence just placed there.
  drop_non_measure_form_sentences(ctx, form, list);
}

}  // namespace kx

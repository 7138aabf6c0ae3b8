/*
 * Completes rows that leave the end of the query unread, and puts the result at the front of the
 * list. A composer takes a partial row near the top, checks that its comment is the missing end
 * and that its head is credible, and adds a tail character, with an exact word behind it in one
 * case. If the finished text is already a complete row, that row is moved up; otherwise a copy of
 * the partial with a raised score is inserted with its segment path. The last stage works the
 * other way round and removes poor compositions once a good one is near the top. The composers
 * need one parsed syllable per counted syllable and give up otherwise.
 */
#include "engine/ranking/kx_ranking_tail_compositions.h"

#include <algorithm>
#include <optional>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_composition_scores.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "engine/kit/kx_kit_candidate_terms.h"

namespace kx {
namespace {

bool is_particle_tail_syllable(std::u16string_view syllable) {
  const std::u16string k = normalize_lookup_key(syllable);
  return k == u"de" || k == u"le" || k == u"ba" || k == u"ma";
}

// The exact lookup is asked first, then the base and user entries; without a provider the exact
// lookup alone decides.
bool is_word_of(const TkxRankingServices& e, const std::u16string& key, const std::u16string& text) {
  if (key.empty() || text.empty()) return false;
  if (exact_lookup_has_text(e, key, text)) return true;
  TkxDictionaryProvider* provider = e.provider;
  return provider && (provider->is_base_entry(key, text) || provider->is_user_entry(key, text));
}

// A copy of the partial (or forced top) closed into `text`.
TkxCandidate closed_candidate(const TkxCandidate& from, const std::u16string& text, std::int32_t bonus) {
  // The bonus is added in 64 bits and then saturated, so a partial with a very high score cannot
  // wrap round to a negative one.
  return derived_rule_candidate(from, text, saturate_int32(static_cast<std::int64_t>(from.score) + bonus));
}

// The empty comment restricts the search to complete rows; a negative result means that there is
// none.
std::int32_t find_complete_row(const TkxRankingServices& e, const std::u16string& text) {
  return find_display_candidate(e, text, u"");
}

// The forced language-model top of a five-syllable query ending in a
// particle syllable, closed with the tail character when both of its words
// are known.
void compose_forced_lm_top_with_tail_char(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& last,
                                          const std::u16string& tail) {
  const TkxVisibleCacheState& v = e.visible;
  const TkxCandidate& forced = v.m_forced_visible_top_candidate;
  // The forced top is remembered state, so it must still match the current composition text and
  // lookup key, and its comment must be the last syllable. Without these checks a top kept from
  // another query could be closed with this query's tail.
  if (frame.syllable_count != 5 || !is_particle_tail_syllable(last) || !e.provider ||
      !v.m_has_forced_visible_top_candidate || !v.m_forced_visible_top_from_incremental_lm_prefix ||
      forced.display_kind != cdk_lm_compound ||
      v.m_forced_visible_top_composition_text != e.composition.m_composition_text ||
      !same_text_ascii_ci(v.m_forced_visible_top_lookup_key, e.last_lookup.m_last_lookup_key) ||
      normalize_lookup_key(trim_view(forced.comment)) != last)
    return;
  const std::u16string t = trim(forced.text);
  const TkxStringArray units = e.split_text_units(t);
  if (units.size() != 4) return;
  const std::u16string w1 = units[0] + units[1], w2 = units[2] + units[3];
  // The four characters are taken as 2 + 2, and each half must be a known word of its own two
  // syllables; a head built 1 + 3 fails here unless its halves are words as well.
  if (!is_word_of(e, query_span_key(frame, 0, 2), w1) || !is_word_of(e, query_span_key(frame, 2, 2), w2)) return;
  const std::u16string composed = t + tail;
  if (const std::int32_t row = find_complete_row(e, composed); row >= 0) {
    promote_display_candidate(e, frame, row);
    return;
  }
  TkxCandidate c = closed_candidate(forced, composed, 20000);
  // Set so that the closed row does not pass as a language-model compound, a kind that
  // validated_particle_head_path accepts as evidence.
  c.display_kind = cdk_default;
  insert_display_candidate(e, frame, c, join_display_path({w1, w2, tail}), 0);
  // The insert need not leave the row at 0, so it is looked up again and promoted if it stands
  // lower.
  if (const std::int32_t row = find_complete_row(e, composed); row > 0) promote_display_candidate(e, frame, row);
}

// Another full-length complete row begins with the head and ends in an exact
// word of 2-4 characters read syllable by syllable.
bool sibling_has_exact_word_tail(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& head,
                                 const std::u16string& tail, const std::u16string& last) {
  const std::int32_t n = frame.syllable_count;
  // Limited to queries of four or five syllables; the provider is needed for the check of single
  // readings below.
  if (!e.provider || (n != 4 && n != 5)) return false;
  bool found = false;
  const TkxCandidateList& list = e.list;
  for (std::size_t k = 0; k < list.size(); ++k) {
    const TkxCandidate& row = list[k];
    const std::u16string t = trim(row.text);
    // The text about to be composed is left out, since it cannot be evidence against itself.
    if (!row.is_complete() || e.count_text_units(t) != n || t.compare(0, head.size(), head) != 0 || t == head + tail)
      continue;
    const TkxStringArray segments =
        display_path_segments(display_candidate_segment_path(e, frame, row, static_cast<std::int32_t>(k)));
    // The last segment can be matched to the last syllables only if the path spells the whole row.
    if (segments.empty() || join_text(segments, u"") != t) continue;
    const std::u16string& word = segments.back();
    const std::int32_t c = e.count_text_units(word);
    if (c < 2 || c > 4) continue;
    // The word covers the last c syllables: with n = 5 and c = 3 it starts at syllable 2.
    const std::int32_t s = n - c;
    if (!exact_lookup_has_text(e, query_span_key(frame, s, c), word)) continue;
    const TkxStringArray chars = e.split_text_units(word);
    bool reads = true;
    for (std::int32_t j = 0; j < c && reads; ++j)
      reads = e.provider->single_char_matches_pinyin(
          normalize_lookup_key(frame.query_parse[static_cast<std::size_t>(s + j)].text),
          chars[static_cast<std::size_t>(j)]);
    if (!reads) continue;
    // If the word without its last character is an exact word too, the particle may just as well
    // follow that shorter word. The row is then no argument against the composition, and the
    // search ends with false even if an earlier row had counted.
    if (is_particle_tail_syllable(last) && c >= 3) {
      const std::u16string lead = join_text(TkxStringArray(chars.begin(), chars.end() - 1), u"");
      if (exact_lookup_has_text(e, query_span_key(frame, s, c - 1), lead)) return false;
    }
    found = true;
  }
  return found;
}

// The head's path when every segment is a known word of its syllables and
// the head is a language-model compound or a known pair text.
bool validated_particle_head_path(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t index, std::int32_t h,
                                  const std::u16string& head, std::u16string& path) {
  // The path is cleared on each way to false, so callers get either a fully checked path or an
  // empty one.
  path.clear();
  const TkxCandidateList& list = e.list;
  if (index < 0 || static_cast<std::size_t>(index) >= list.size() || h < 2) return false;
  const TkxCandidate& row = list[static_cast<std::size_t>(index)];
  path = display_candidate_segment_path(e, frame, row, index);
  const std::u16string key0 = query_span_key(frame, 0, h);
  bool ok = row.display_kind == cdk_lm_compound;
  if (!key0.empty()) {
    std::u16string pair_path;
    std::int32_t evidence = 0;
    // Known pair evidence can stand in for the compound kind. For four characters it also replaces
    // the row's own path, so the segments checked below are those of the pair.
    if (h == 4 && e.get_four_syllable_pair_evidence(key0, head, pair_path, evidence)) {
      path = pair_path;
      ok = true;
    } else if (h == 3 && e.is_short_three_exact_pair_text(key0, head)) {
      ok = true;
    } else if (h == 2 && e.is_short_two_single_pair_text(key0, head)) {
      ok = true;
    }
  }
  const TkxStringArray segments = display_path_segments(path);
  if (!ok || segments.size() < 2) {
    path.clear();
    return false;
  }
  std::int32_t o = 0;
  // Walks the segments with a running offset: each must be a known word of exactly the syllables
  // it covers, and together they must cover all h. Segments of 2 + 1 characters pass for h = 3 but
  // not for h = 4.
  for (const std::u16string& s : segments) {
    const std::int32_t len = e.count_text_units(s);
    if (s.empty() || o + len > h || !is_word_of(e, query_span_key(frame, o, len), s)) {
      path.clear();
      return false;
    }
    o += len;
  }
  if (o != h) path.clear();
  return o == h;
}

bool pair_straddles_exact_words(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& segments,
                                std::int32_t p) {
  if (segments.size() < 2) return false;
  std::int32_t o = 0;
  for (std::size_t s = 0; s + 1 < segments.size(); ++s) {
    if (segments[s].empty()) return false;
    const std::int32_t len = e.count_text_units(segments[s]);
    // True when p is the last character of this segment, so that the pair p, p + 1 lies across a
    // word boundary. For segments of 2 + 2 characters that is p = 1. Such a pair is excused only
    // if both neighbours are exact words of at least two characters.
    if (o + len - 1 == p) {
      const std::int32_t next = e.count_text_units(segments[s + 1]);
      return len >= 2 && next >= 2 && exact_lookup_has_text(e, query_span_key(frame, o, len), segments[s]) &&
             exact_lookup_has_text(e, query_span_key(frame, o + len, next), segments[s + 1]);
    }
    o += len;
  }
  return false;
}

// The index must name a row of the list, since it is used without a check.
bool head_crosses_stronger_exact_pair(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t index,
                                      const std::u16string& head, std::int32_t h) {
  const TkxStringArray units = e.split_text_units(head);
  if (h < 3 || static_cast<std::int32_t>(units.size()) != h) return false;
  const TkxCandidate& row = e.list[static_cast<std::size_t>(index)];
  const TkxStringArray segments = display_path_segments(display_candidate_segment_path(e, frame, row, index));
  for (std::int32_t p = 0; p + 1 < h; ++p) {
    const std::u16string key = query_span_key(frame, p, 2);
    std::u16string word;
    std::int32_t best = 0;
    const std::u16string pair = units[static_cast<std::size_t>(p)] + units[static_cast<std::size_t>(p) + 1];
    // Looks for a strong rival to two neighbouring characters of the head: a different word of
    // weight 700 or more for the same two syllables.
    if (key.empty() || !best_exact_span_word(e, frame, p, 2, word, best) || best < 700 ||
        same_text_ascii_ci(word, pair))
      continue;
    std::int32_t own = 0;
    // A pair without an entry counts as weight 0 and loses to any such rival. A pair with an entry
    // loses only by 400 or more: against 900, a weight of 500 loses and 501 holds.
    if (!best_exact_weight_for_text(e, key, pair, 2, own)) own = 0;
    if ((own <= 0 || static_cast<std::int64_t>(best) >= static_cast<std::int64_t>(own) + 400) &&
        !pair_straddles_exact_words(e, frame, segments, p))
      return true;
  }
  return false;
}

}  // namespace

void compose_head_plus_tail_char_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  if (n < 3 || static_cast<std::int32_t>(frame.query_parse.size()) != n) return;
  const std::u16string last = normalize_lookup_key(frame.query_parse.back().text);
  const std::u16string tail = tail_syllable_char(e.mode, last);
  if (tail.empty()) return;
  // Runs before the scan and may already change the list; the scan below then works on the changed
  // rows.
  compose_forced_lm_top_with_tail_char(e, frame, last, tail);
  const std::int32_t h = n - 1;
  const std::u16string key0 = query_span_key(frame, 0, h);
  const std::int32_t rows = static_cast<std::int32_t>(std::min<std::size_t>(e.list.size(), 9));
  for (std::int32_t i = 0; i < rows; ++i) {
    // A copy, because the row is still needed while the list it came from is being edited.
    const TkxCandidate row = e.list[static_cast<std::size_t>(i)];
    const std::u16string head = trim(row.text);
    if (!same_text_ascii_ci(trim_view(row.comment), last) || e.count_text_units(head) != h) continue;
    // A listed sentence with the same head and a real word at its end is the better reading, so
    // this head is not closed with a bare tail character.
    if (sibling_has_exact_word_tail(e, frame, head, tail, last)) continue;
    std::u16string path;
    const bool validated = is_particle_tail_syllable(last) && validated_particle_head_path(e, frame, i, h, head, path);
    // Four syllables are held to the strictest rule: the three-character head must be an exact
    // entry itself, and no stronger pair may cut across it. A validated path does not make up for
    // either.
    if (n == 4 && (!exact_lookup_has_text(e, key0, head) || head_crosses_stronger_exact_pair(e, frame, i, head, h)))
      continue;
    // If the dictionary has words as long as the head and the head is not among them, only a
    // validated path before a particle lets it through. If it has no such word, the head is
    // accepted as it is.
    if (exact_lookup_has_length(e, key0, h) && !exact_lookup_has_text(e, key0, head) && !validated) continue;
    const std::u16string composed = head + tail;
    if (const std::int32_t listed = find_complete_row(e, composed); listed >= 0) {
      promote_display_candidate(e, frame, listed);
      return;
    }
    // The path keeps the validated segments where there are any and otherwise treats the head as
    // one segment. The first row that gets this far ends the scan, so the loop closes one row at
    // most.
    insert_display_candidate(e, frame, closed_candidate(row, composed, 20000),
                             (validated ? path : head) + u'\u0003' + tail, 0);
    return;
  }
}

void compose_head_tail_word_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  if (n < 4 || static_cast<std::int32_t>(frame.query_parse.size()) != n) return;
  // Looks at the first 9 rows for four syllables and at the first 25 for longer queries.
  const std::size_t limit = std::min<std::size_t>(e.list.size(), (n == 4 ? 8 : 24) + 1);
  struct TkxBest {
    std::u16string text, path;
    std::int32_t score = 0, segments = 0;
    TkxCandidate partial;
  };
  std::optional<TkxBest> best;
  for (std::size_t i = 0; i < limit; ++i) {
    const TkxCandidate row = e.list[i];
    const std::u16string head = trim(row.text);
    const std::u16string rest = normalize_lookup_key(trim_view(row.comment));
    if (head.empty() || rest.empty()) continue;
    const TkxPinyinParseResult parse = e.split_query_syllables(rest, false);
    const std::int32_t h = e.count_text_units(head);
    // The comment must hold at least two syllables, the first for the tail character and the
    // others for the word. With n = 5, a head of two characters and a comment of three syllables
    // leave a word of two.
    if (parse.size() < 2 || h + static_cast<std::int32_t>(parse.size()) != n) continue;
    const std::u16string key0 = query_span_key(frame, 0, h);
    // A head that is no entry is passed over when the dictionary does have words of its length for
    // these syllables.
    if (!key0.empty() && exact_lookup_has_length(e, key0, h) && !exact_lookup_has_text(e, key0, head)) continue;
    const std::u16string tail = tail_syllable_char(e.mode, parse.front().text);
    if (tail.empty()) continue;
    std::u16string word_key;
    for (std::size_t k = 1; k < parse.size(); ++k) word_key += normalize_lookup_key(parse[k].text);
    const auto m = static_cast<std::int32_t>(parse.size()) - 1;
    TkxCandidateList entries;
    if (word_key.empty() || !lookup_exact_display_cached(e, word_key, entries)) continue;
    for (std::size_t k = 0; k < std::min<std::size_t>(entries.size(), 8); ++k) {
      const std::u16string w = trim(entries[k].text);
      if (!entries[k].is_complete() || e.count_text_units(w) != m) continue;
      const std::u16string composed = head + tail + w;
      // With four syllables the first word that fits is used at once; longer queries go on and
      // compare all the finds.
      if (n == 4) {
        if (const std::int32_t listed = find_complete_row(e, composed); listed >= 0)
          move_display_candidate_guarded(e, frame, listed, 0);
        else
          insert_display_candidate(e, frame, closed_candidate(row, composed, 22000), join_display_path({head, tail, w}),
                                   0);
        return;
      }
      std::int32_t score = 0, segments = 0;
      const std::u16string path =
          e.infer_segment_path_for_query_text_with_score(frame.query_key, composed, score, segments, false);
      // A composed text that cannot be laid out over the query's syllables has no path and is not
      // considered.
      if (path.empty()) continue;
      // The higher path score wins, then the path with fewer segments, then the partial with the
      // higher score. A full tie keeps the earlier find, and so the order of the list.
      if (!best || score > best->score || (score == best->score && segments < best->segments) ||
          (score == best->score && segments == best->segments && row.score > best->partial.score))
        best = TkxBest{composed, path, score, segments, row};
    }
  }
  if (!best) return;
  // Only the winner touches the list, after the scan, so the rows do not shift while they are
  // being compared.
  if (const std::int32_t listed = find_complete_row(e, best->text); listed >= 0)
    move_display_candidate_guarded(e, frame, listed, 0);
  else
    insert_display_candidate(e, frame, closed_candidate(best->partial, best->text, 22000), best->path, 0);
}

void compose_yi_measure_tail_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  // The query must end in yi, a measure word and one more syllable; yi is third from the end,
  // which the minimum of four syllables keeps inside the parse.
  if (n < 4 || static_cast<std::int32_t>(frame.query_parse.size()) != n ||
      normalize_lookup_key(frame.query_parse[static_cast<std::size_t>(n - 3)].text) != u"yi")
    return;
  const std::u16string last = normalize_lookup_key(frame.query_parse.back().text);
  const std::u16string tail = tail_syllable_char(e.mode, last);
  const std::u16string measure = measure_word_char(e.mode, frame.query_parse[static_cast<std::size_t>(n - 2)].text);
  if (last.empty() || tail.empty() || measure.empty()) return;
  const std::size_t rows = std::min<std::size_t>(e.list.size(), 9);
  for (std::size_t i = 0; i < rows; ++i) {
    const TkxCandidate row = e.list[i];
    const std::u16string head = trim(row.text);
    if (!same_text_ascii_ci(normalize_lookup_key(trim_view(row.comment)), last)) continue;
    const TkxStringArray units = e.split_text_units(head);
    // The size is tested first, which makes the access to the last but one unit valid: n is at
    // least 4, so a row that passes has three units or more.
    if (static_cast<std::int32_t>(units.size()) != n - 1 || units[units.size() - 2] != u"一" ||
        !same_text_ascii_ci(units.back(), measure))
      continue;
    const std::u16string composed = head + tail;
    if (const std::int32_t listed = find_complete_row(e, composed); listed >= 0)
      promote_display_candidate(e, frame, listed);
    else
      insert_display_candidate(e, frame, closed_candidate(row, composed, 60000), head + u'\u0003' + tail, 0);
    return;
  }
}

void drop_bad_tail_and_measure_compositions(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  if (frame.syllable_count < 4 || list.empty()) return;
  const std::size_t window = std::min<std::size_t>(list.size(), 9);
  bool triggered = false;
  // Bad compositions are removed only if one of the first nine rows scores as a good one, by its
  // tail or else by its measure word. Without such a row the list stays as it is.
  for (std::size_t i = 0; i < window && !triggered; ++i) triggered = tail_char_composition_score(e, frame, list[i]) > 0;
  for (std::size_t i = 0; i < window && !triggered; ++i)
    triggered = numeral_measure_composition_score(e, frame, list[i]) > 0;
  if (!triggered) return;
  // A negative measure score removes a row outright, even one listed for the whole key. A negative
  // tail score counts only where the measure score is 0, and an exact entry of the whole key
  // survives it. A positive measure score keeps the row whatever its tail.
  drop_display_candidates_if(e, [&](const TkxCandidate& c) {
    const std::int32_t m = numeral_measure_composition_score(e, frame, c);
    if (m < 0) return true;
    return m == 0 && tail_char_composition_score(e, frame, c) < 0 &&
           !is_exact_listed_full_candidate(e, frame, frame.query_key, c);
  });
}

}  // namespace kx

// What the lightweight beam adds after its best readings: the span repair and
// the word-merge repair of each emitted reading, the prefix-character rewrite,
// the sentence-prefix partials, the final-character alternatives and the
// candidates of a trailing incomplete syllable.
#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/spans/kx_spans_light_completions.h"

namespace kx {
namespace {

// Adds further candidates once the beam has finished, working from its kept states, the emitted
// list m_out and exact dictionary lookups. run() calls the two repairs for a final state just
// after emitting it, then the passes that rewrite, shorten or extend readings. New entries go
// through emit_light_candidate, which also remembers their segment path, so paths built here use
// the beam's U+0003 separator. The syllables below are those complete_trailing_fragment_char can
// turn a typed fragment into. Several passes index characters by syllable position, so they first
// require one character per syllable.
constexpr const char16_t* k_fragment_syllables[] = {u"wo",  u"he",   u"yi", u"yu",  u"you", u"yao",
                                                    u"shi", u"zai",  u"bu", u"le",  u"hai", u"hen",
                                                    u"hui", u"neng", u"qu", u"lai", u"gei", u"de"};

// Gate of best_final_single_char: a last syllable outside these two lists gets no single-character
// guess there. ASCII case is ignored, unlike the prefix match in complete_trailing_fragment_char.
bool is_final_single_syllable(const std::u16string& key) {
  for (const char16_t* s : k_fragment_syllables)
    if (same_text_ascii_ci(key, s)) return true;
  for (const char16_t* s : {u"ba", u"ma", u"ne", u"a", u"ya", u"la"})
    if (same_text_ascii_ci(key, s)) return true;
  return false;
}

// Tells fragments of two or more letters, and the lone letters w and h, from other single letters:
// "zh" and "w" pass, "g" does not. An empty fragment passes too, because its size is not 1, so
// callers have to rule that out first.
bool is_multi_letter_or_wh_fragment(const std::u16string& fragment) {
  return fragment.size() != 1 || same_text_ascii_ci(fragment, u"w") || same_text_ascii_ci(fragment, u"h");
}

// Returns an empty string when the range does not fit the array, instead of clipping it.
std::u16string join_units_range(const TkxStringArray& chars, std::int32_t start, std::int32_t count) {
  if (start < 0 || count < 0 || start + count > static_cast<std::int32_t>(chars.size())) return {};
  std::u16string out;
  for (std::int32_t i = start; i < start + count; ++i) out += chars[static_cast<std::size_t>(i)];
  return out;
}

// Skips a blank segment together with its separator, so the joined path has no empty part, which
// repair_light_sentence_spans would refuse.
void append_merge_segment(std::u16string& path, const std::u16string& segment) {
  if (trim_view(segment).empty()) return;
  if (!path.empty()) path += u'\u0003';
  path += segment;
}

// Keeps empty parts so that the caller can notice them: two separators in a row yield an empty
// part between them, and an empty path yields one empty part.
std::vector<std::u16string> split_path(const std::u16string& path) {
  std::vector<std::u16string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = path.find(u'\u0003', from);
    parts.push_back(trim(path.substr(from, at == std::u16string::npos ? std::u16string::npos : at - from)));
    if (at == std::u16string::npos) break;
    from = at + 1;
  }
  return parts;
}

}  // namespace

// ---- Repairs ----

bool TkxLightSentenceContext::segment_value_in_list(const TkxCandidateList& list, const std::u16string& seg,
                                                    std::int32_t start, std::int32_t length, const std::u16string& key,
                                                    std::int32_t& value) {
  value = 0;
  for (const TkxCandidate& c : list) {
    // The segment must pass the same acceptance test as in chunk_plan. Text that is listed but
    // rejected for this position yields no value, and the repair then leaves that segment alone.
    if (!accepts_chunk_candidate(c, start, length) || !same_text_ascii_ci(trim_view(c.text), seg)) continue;
    value = light_candidate_value(c, key, trim(c.text));
    return true;
  }
  return false;
}

void TkxLightSentenceContext::raise_or_emit_repaired(const TLightSentenceState& t, const std::u16string& text,
                                                     const std::u16string& path, std::int64_t bonus) {
  const std::int32_t s = light_clamp(static_cast<std::int64_t>(t.score) + bonus);
  const std::int32_t existing = find_complete_candidate(text);
  if (existing >= 0) {
    TkxCandidate& c = m_out[static_cast<std::size_t>(existing)];
    // A candidate that already scores as high keeps its score and its remembered path. Otherwise
    // the weight fields and the path move with the score. Here the path is stored with the full
    // score s, whereas a new candidate below stores the state's lexical rank score plus the bonus.
    if (c.score < s) {
      c.score = s;
      c.dict_weight = s;
      c.has_dict_weight = true;
      m_paths.remember(trim(c.text), u"", path, s);
    }
    return;
  }
  emit_light_candidate(text, u"", path, s, light_clamp(static_cast<std::int64_t>(t.lexical_rank_score) + bonus),
                       t.fuzzy_cost, t.fuzzy_rules);
}

// Replaces multi-syllable segments of a reading by the best word of the same span. It walks the
// path with pos as the syllable cursor, taking one character per syllable, and gives up on the
// whole reading if a part is empty or would run past m_n.
void TkxLightSentenceContext::repair_light_sentence_spans(const TLightSentenceState& t) {
  if (m_n < 5 || trim_view(t.path).empty()) return;
  std::vector<std::u16string> parts = split_path(t.path);
  if (parts.size() < 2) return;
  std::int32_t pos = 0;
  std::int64_t gain = 0;
  bool changed = false;
  for (std::u16string& seg : parts) {
    const std::int32_t u = units(seg);
    if (seg.empty() || u <= 0 || pos + u > m_n) return;
    if (u > 1) {
      const std::u16string key = light_span_key(pos, u);
      TkxCandidateList list;
      if (!key.empty() && lookup_exact_candidates_cached(m_ctx, key, list)) {
        const TLightBestWord best = best_chunk_word(list, pos, u, key);
        std::int32_t sv = 0;
        // A swap needs a different best word, a current segment that is itself accepted in the
        // same list, and a lead of at least 160. With the segment at 500, a best word at 660
        // replaces it and one at 659 does not.
        if (best.index >= 0 && !same_text_ascii_ci(best.text, seg) &&
            segment_value_in_list(list, seg, pos, u, key, sv) &&
            static_cast<std::int64_t>(best.value) >= static_cast<std::int64_t>(sv) + 160) {
          if (m_mode.debug_mode)
            m_notes += u" spanrepair=[" + seg + u">" + best.text + u" gap=" +
                       int_to_text(static_cast<std::int64_t>(best.value) - sv) + u"]";
          gain += static_cast<std::int64_t>(best.value) - sv;
          // seg is a reference into parts, so this assignment changes the text and path that are
          // joined after the walk.
          seg = best.text;
          changed = true;
        }
      }
    }
    pos += u;
  }
  // Parts that stop short of m_n would leave syllables uncovered, so such a walk is dropped even
  // if a segment was swapped.
  if (!changed || pos != m_n) return;
  std::u16string text;
  std::u16string path;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    text += parts[i];
    if (i > 0) path += u'\u0003';
    path += parts[i];
  }
  if (text.empty() || same_text_ascii_ci(text, trim_view(t.text))) return;
  // Four times the summed lead, capped at 8000, plus a flat 1800 on the call. The smallest lead of
  // 160 gives 640 + 1800 = 2440; the cap is reached at a lead of 2000 and gives 9800. The
  // unrepaired reading was emitted at the state's score plus 320, so the repaired one scores above
  // it unless clamping intervenes.
  const std::int64_t bonus = std::min<std::int64_t>(4 * gain, 8000);
  raise_or_emit_repaired(t, text, path, bonus + 1800);
}

// Looks for longer words from left to right, ignoring the reading's own segment boundaries. Where
// a word is found the cursor jumps past it; elsewhere one character is copied and the cursor moves
// by one, so unmerged stretches become single-character segments in the new path even if they were
// words before.
void TkxLightSentenceContext::merge_single_chars_into_words(const TLightSentenceState& t) {
  if (m_n < 5 || trim_view(t.text).empty()) return;
  TkxStringArray chars = m_services.reading.split_text_units(trim(t.text));
  // From here on chars is indexed by syllable position, which needs exactly one character per
  // syllable.
  if (static_cast<std::int32_t>(chars.size()) != m_n) return;
  std::int32_t pos = 0;
  std::int64_t gain = 0;
  std::int64_t merged = 0;
  std::int32_t replacements = 0;
  std::u16string path;
  while (pos < m_n) {
    TLightBestWord taken;
    std::int32_t taken_len = 0;
    // The longest window wins: five syllables, then four, then three, limited by what is left.
    // With two or fewer left the loop does not run and the characters are copied.
    for (std::int32_t l = std::min(m_n - pos, 5); l >= 3 && taken_len == 0; --l) {
      TLightBestWord w;
      if (!best_exact_window_word(pos, l, w) || w.value < 260 || w.text.empty() || units(w.text) != l) continue;
      // A window that already reads as its best word brings no change, so a shorter one is tried
      // at the same position.
      if (same_text_ascii_ci(w.text, join_units_range(chars, pos, l))) continue;
      taken = w;
      taken_len = l;
    }
    if (taken_len == 0) {
      append_merge_segment(path, chars[static_cast<std::size_t>(pos)]);
      ++pos;
      continue;
    }
    const TkxStringArray word_chars = m_services.reading.split_text_units(taken.text);
    // The length test on w.text above guards this copy; a word with another number of characters
    // would fall out of step with the syllables.
    for (std::int32_t i = 0; i < taken_len; ++i)
      chars[static_cast<std::size_t>(pos + i)] = word_chars[static_cast<std::size_t>(i)];
    gain += taken.value;
    // A word at index 0 earns 300 more, which counts as 900 after the factor of 3 below.
    if (taken.index == 0) gain += 300;
    merged += taken_len;
    append_merge_segment(path, taken.text);
    pos += taken_len;
    ++replacements;
  }
  if (replacements == 0) return;
  const std::u16string text = join_units_range(chars, 0, static_cast<std::int32_t>(chars.size()));
  if (text.empty() || same_text_ascii_ci(text, trim_view(t.text))) return;
  // One three-syllable word of value 260 at index 0 gives 1400 * 3 + 3 * 560 = 5880, and with the
  // 9000 on the call 14880 in total. The cap of 24000 bounds that total at 33000 however many
  // words are merged.
  const std::int64_t bonus = std::min<std::int64_t>(1400 * merged + 3 * gain, 24000);
  raise_or_emit_repaired(t, text, path, bonus + 9000);
}

// ---- Completion passes ----

void TkxLightSentenceContext::rewrite_prefix_char_words() {
  // The count is fixed before the loop, so candidates appended by this pass are not rewritten
  // again. m_out is still in emission order here, so the first four may include repaired readings.
  const std::size_t count = std::min<std::size_t>(4, m_out.size());
  for (std::size_t ci = 0; ci < count; ++ci) {
    // A copy, because emit_light_candidate appends to m_out and a reallocation would leave a
    // reference dangling.
    const TkxCandidate c = m_out[ci];
    if (!trim_view(c.comment).empty()) continue;
    const std::u16string ctext = trim(c.text);
    const TkxStringArray chars = m_services.reading.split_text_units(ctext);
    if (static_cast<std::int32_t>(chars.size()) != m_n) continue;
    // Stops at m_n - 3 to leave at least two syllables after the prefix character, the shortest
    // word tried below. With m_n = 6 and p = 3, l can only be 2.
    for (std::int32_t p = 0; p <= m_n - 3; ++p) {
      std::u16string fc;
      std::int32_t fs = 0;
      if (!best_prefix_char(piece(p), fc, fs)) continue;
      for (std::int32_t l = 2; l <= std::min(m_max_segment_syllables, m_n - p - 1); ++l) {
        TLightResolution r;
        if (!try_resolve_best_exact_sentence_subspan(p + 1, l, r) || units(r.text) != l || r.weight < 700) continue;
        const std::u16string pair =
            trim(chars[static_cast<std::size_t>(p)]) + trim(chars[static_cast<std::size_t>(p) + 1]);
        // Protects a word that straddles the new boundary: if the characters at p and p + 1
        // already form the best word of their span, and its value is at least 400 above the
        // resolved word's weight, this length is skipped. Against a weight of 700 the pair needs
        // 1100.
        const std::u16string pair_key = light_span_key(p, 2);
        TkxCandidateList pair_list;
        if (!pair_key.empty() && lookup_exact_candidates_cached(m_ctx, pair_key, pair_list)) {
          const TLightBestWord best = best_chunk_word(pair_list, p, 2, pair_key);
          if (best.index >= 0 && same_text_ascii_ci(best.text, pair) &&
              static_cast<std::int64_t>(best.value) >= static_cast<std::int64_t>(r.weight) + 400)
            continue;
        }
        TkxStringArray next = chars;
        next[static_cast<std::size_t>(p)] = fc;
        const TkxStringArray word_chars = m_services.reading.split_text_units(r.text);
        for (std::int32_t i = 0; i < l; ++i)
          next[static_cast<std::size_t>(p + 1 + i)] = word_chars[static_cast<std::size_t>(i)];
        const std::u16string text = join_units_range(next, 0, static_cast<std::int32_t>(next.size()));
        if (same_text_ascii_ci(text, ctext) || find_complete_candidate(text) >= 0) continue;
        std::u16string path;
        // Positions outside the new word become single-character segments. With m_n = 5, p = 1 and
        // l = 2 the path is character 0, the prefix character, the word and character 4.
        for (std::int32_t i = 0; i < p; ++i) append_merge_segment(path, next[static_cast<std::size_t>(i)]);
        append_merge_segment(path, fc);
        append_merge_segment(path, r.text);
        for (std::int32_t i = p + l + 1; i < m_n; ++i) append_merge_segment(path, next[static_cast<std::size_t>(i)]);
        // The word's weight counts up to 1800. A weight of 2500 with two anchor units adds 1800 +
        // 720 + 6200 = 8720 to the source candidate's score, which already holds its emission or
        // repair bonus. The same sum is remembered as the path's score.
        const std::int32_t s = light_clamp(static_cast<std::int64_t>(c.score) + std::min(r.weight, 1800) +
                                           360 * static_cast<std::int64_t>(r.anchor_units) + 6200);
        emit_light_candidate(text, u"", path, s, s, c.fuzzy_cost, c.fuzzy_rules);
      }
    }
  }
}

// Offers readings of a leading part of the query, with the key of the unread syllables as comment;
// that comment keeps find_complete_candidate from taking them for whole readings. Longer prefixes
// come first and so use up the limit of twelve before shorter ones are reached.
void TkxLightSentenceContext::emit_sentence_prefix_partials() {
  if (!m_trailing_fragment.empty()) return;
  std::int32_t emitted = 0;
  for (std::int32_t start = m_n - 1; start >= 2; --start) {
    const std::u16string key = light_span_key(start, m_n - start);
    if (key.empty()) continue;
    const std::vector<TLightSentenceState> states = m_beam[static_cast<std::size_t>(start)];
    for (std::size_t i = 0; i < states.size() && i < 8; ++i) {
      const TLightSentenceState& s = states[i];
      const std::u16string text = trim(s.text);
      if (units(text) <= 1) continue;
      bool present = false;
      // Equal text alone does not make a duplicate, since the same text may stand before a
      // different unread remainder.
      for (const TkxCandidate& c : m_out)
        if (same_text_ascii_ci(trim_view(c.text), text) && same_text_ascii_ci(normalize_lookup_key(c.comment), key)) {
          present = true;
          break;
        }
      if (present) continue;
      // With m_n = 6 and start = 4 two syllables remain, which gives 72 + 220 = 292. If the prefix
      // ends in the function character of its last syllable, 560 more makes 852.
      std::int64_t e = 36 * static_cast<std::int64_t>(m_n - start) + 220;
      if (s.last_segment_syllable_count == 1) {
        const std::u16string f = light_function_char(piece(start - 1));
        if (!f.empty() && same_text_ascii_ci(f, trim_view(s.prev_text))) e += 560;
      }
      emit_light_candidate(text, key, s.path, light_clamp(s.score + e), light_clamp(s.lexical_rank_score + e),
                           s.fuzzy_cost, s.fuzzy_rules);
      if (++emitted >= 12) return;
    }
  }
}

// Rebuilds the ending of whole readings: states that stop one syllable early are extended by a
// character chosen for the last syllable alone. This can bring back endings that pruning dropped
// from the last slot.
void TkxLightSentenceContext::emit_final_char_alternatives() {
  if (!m_trailing_fragment.empty() || m_n < 2) return;
  const std::u16string key = light_span_key(m_n - 1, 1);
  if (key.empty() || !m_services.reading.is_full_pinyin_key(key) ||
      m_services.reading.count_key_syllables(key, false) != 1)
    return;
  std::int32_t emitted = 0;
  const std::vector<TLightSentenceState> states = m_beam[static_cast<std::size_t>(m_n) - 1];
  for (std::size_t i = 0; i < states.size() && i < 8; ++i) {
    const TLightSentenceState& s = states[i];
    const std::u16string text = trim(s.text);
    if (units(text) < 2) continue;
    std::u16string ch;
    // The first chooser demands a clear lead over its runner-up. When it cannot decide, the second
    // takes the best-scoring character of this exact syllable without such a margin.
    if (!complete_trailing_fragment_char(key, s.prev_prev_text, s.prev_text, ch) &&
        !best_final_single_char(key, s.prev_prev_text, s.prev_text, ch))
      continue;
    const std::u16string t = text + ch;
    if (find_complete_candidate(t) >= 0) continue;
    const std::u16string path = s.path.empty() ? t : s.path + u'\u0003' + ch;
    emit_light_candidate(t, u"", path, light_clamp(static_cast<std::int64_t>(s.score) + 1020),
                         light_clamp(static_cast<std::int64_t>(s.lexical_rank_score) + 1020), s.fuzzy_cost,
                         s.fuzzy_rules);
    if (++emitted >= 8) return;
  }
}

void TkxLightSentenceContext::emit_trailing_fragment_candidates() {
  const std::vector<TLightSentenceState>& finals = m_beam[static_cast<std::size_t>(m_n)];
  if (finals.empty()) return;
  const TLightSentenceState t0 = finals.front();
  const std::u16string& f = m_trailing_fragment;
  // A lone letter other than w or h gets 140 + 260 = 400. Longer fragments, w and h get 140, and
  // for those the chooser below may also find a completed character.
  std::int64_t bonus = 140;
  if (!is_multi_letter_or_wh_fragment(f)) bonus += 260;
  emit_light_candidate(t0.text, f, t0.path, light_clamp(t0.score + bonus), t0.lexical_rank_score, t0.fuzzy_cost,
                       t0.fuzzy_rules);
  std::u16string ch;
  // The completed character makes this a whole reading with an empty comment, 260 above the
  // state's score.
  if (complete_trailing_fragment_char(f, t0.prev_prev_text, t0.prev_text, ch))
    emit_light_candidate(
        t0.text + ch, u"", t0.path + u'\u0003' + ch, light_clamp(static_cast<std::int64_t>(t0.score) + 260),
        light_clamp(static_cast<std::int64_t>(t0.lexical_rank_score) + 260), t0.fuzzy_cost, t0.fuzzy_rules);
}

// Picks a character for an unfinished syllable by scoring the first six exact entries of the
// listed syllables that begin with the fragment. "h" tries he, hai, hen and hui, "w" tries wo, and
// a single "y" is refused at once. ch stays empty on failure.
bool TkxLightSentenceContext::complete_trailing_fragment_char(const std::u16string& fragment, const std::u16string& pp,
                                                              const std::u16string& prev, std::u16string& ch) {
  ch.clear();
  if (fragment.empty() || !is_multi_letter_or_wh_fragment(fragment)) return false;
  bool has_best = false;
  bool has_second = false;
  std::int64_t best = 0;
  std::int64_t second = 0;
  std::u16string kept;
  for (const char16_t* y : k_fragment_syllables) {
    const std::u16string syllable = y;
    if (syllable.size() < fragment.size() || syllable.compare(0, fragment.size(), fragment) != 0) continue;
    TkxCandidateList list;
    if (!lookup_exact_candidates_cached(m_ctx, syllable, list)) continue;
    for (std::size_t i = 0; i < list.size() && i < 6; ++i) {
      const std::u16string text = trim(list[i].text);
      bool strong = false;
      if (units(text) != 1 || !m_services.reading.single_char_matches_key(syllable, text, strong)) continue;
      std::int64_t e = list[i].weight();
      if (strong) e += 60;
      if (is_light_standalone_char(text)) e += 80;
      if (has_provider() && !prev.empty()) {
        e += light_context_bonus(prev, text);
        if (!pp.empty()) e += light_context_trigram_bonus(pp, prev, text);
      }
      // A displaced best becomes the runner-up, so second holds the next-highest score whatever
      // the order of the entries.
      if (!has_best || e > best) {
        if (has_best) {
          second = best;
          has_second = true;
        }
        best = e;
        has_best = true;
        kept = text;
      } else if (!has_second || e > second) {
        second = e;
        has_second = true;
      }
    }
  }
  // An ambiguous choice is refused: 900 against 780 passes with a lead of 120, 900 against 781
  // does not. A single contender needs no lead.
  if (!has_best || (has_second && best - second < 120)) return false;
  ch = kept;
  return true;
}

// Unlike complete_trailing_fragment_char, this stays with one exact syllable, looks at up to
// eighteen entries and takes the top score however small its lead. On a tie the earlier entry
// stays.
bool TkxLightSentenceContext::best_final_single_char(const std::u16string& key, const std::u16string& pp,
                                                     const std::u16string& prev, std::u16string& ch) {
  ch.clear();
  if (key.empty() || !is_final_single_syllable(key) || !m_services.reading.is_full_pinyin_key(key)) return false;
  TkxCandidateList list;
  if (!lookup_exact_candidates_cached(m_ctx, key, list)) return false;
  bool found = false;
  std::int64_t best = 0;
  for (std::size_t i = 0; i < list.size() && i < 18; ++i) {
    const std::u16string text = trim(list[i].text);
    bool strong = false;
    if (units(text) != 1 || !m_services.reading.single_char_matches_key(key, text, strong)) continue;
    std::int64_t b = list[i].weight();
    if (strong) b += 90;
    if (is_light_standalone_char(text)) b += 120;
    if (has_provider() && !prev.empty()) {
      b += light_context_bonus(prev, text);
      if (!pp.empty()) b += light_context_trigram_bonus(pp, prev, text);
    }
    if (!found || b > best) {
      best = b;
      ch = text;
      found = true;
    }
  }
  return found;
}

}  // namespace kx

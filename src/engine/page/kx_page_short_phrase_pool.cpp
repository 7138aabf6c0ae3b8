/*
 * Composes, scores and orders the whole-key texts that may stand for a short pinyin key. The key
 * is cut into a fixed number of syllables in several ways, each cut is split into spans, and the
 * dictionary options of the spans are joined into readings. The character LM then scores the
 * readings, and ranking permutes a list of indices while the readings themselves stay in place.
 * Span options are memoized per cut and read for the currently selected cut, so that cut must be
 * chosen first. Judging needs the built pool, and ranking does nothing until a judging has
 * finished.
 */
#include "engine/page/kx_page_short_phrase_pool.h"

#include <algorithm>
#include <map>

#include "common/kx_long_ablation.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/models/kx_char_lm.h"
#include "engine/page/kx_page_char_lm.h"
#include "input/kx_pinyin_parser.h"

namespace kx {
namespace {

// Next-character scores at or below this bound count as no score at all; judge_pool skips them
// both as the best and as the reading's own character.
constexpr float kx_absent_logp = -5e29f;

std::u16string joined_syllables(const std::vector<std::u16string>& cut, char16_t sep) {
  std::u16string out;
  for (std::size_t i = 0; i < cut.size(); ++i) {
    if (i > 0) out += sep;
    out += cut[i];
  }
  return out;
}

// Strips the marks inside an encoded path so that it can be compared with the plain text of a
// reading.
std::u16string without_path_marks(const std::u16string& path) {
  std::u16string out;
  for (char16_t c : path)
    if (c != kx_path_separator && c != u'|') out += c;
  return out;
}

}  // namespace

// Only the addresses of config and left are kept, so both must outlive the run. The size of cut0
// fixes n, the syllable count that later cuts must match, and cut0 itself stays at index 0.
TkxShortPhraseRun::TkxShortPhraseRun(const TkxPassServices& pass_services, const TkxEngineConfig& config,
                                     const TkxLeftContextState& left, std::u16string query_key,
                                     std::vector<std::u16string> cut0)
    : services(pass_services),
      mode(&config),
      left_context(&left),
      key(std::move(query_key)),
      n(static_cast<std::int32_t>(cut0.size())) {
  cuts.push_back(std::move(cut0));
}

// Returns the words for count syllables from start in the given cut, looking them up on first use
// only. The caller guarantees the ranges; the public accessors below check start and count before
// coming here.
TkxShortPhraseRun::TSpan& TkxShortPhraseRun::span(std::int32_t cut, std::int32_t start, std::int32_t count) {
  if (m_memo.size() < cuts.size()) m_memo.resize(cuts.size());
  std::vector<TSpan>& memo = m_memo[static_cast<std::size_t>(cut)];
  if (memo.empty()) memo.resize(static_cast<std::size_t>(n) * 5);
  // Five slots per start leave room for counts 0 to 4: start 2 with count 3 is slot 13. A count of
  // 5 would land in the next start's slots.
  TSpan& s = memo[static_cast<std::size_t>(start) * 5 + static_cast<std::size_t>(count)];
  if (s.computed) return s;
  // Marked before the lookup, so an empty result, or a missing provider, is remembered too and not
  // tried again.
  s.computed = true;
  const std::vector<std::u16string>& syllables = cuts[static_cast<std::size_t>(cut)];
  std::u16string span_key;
  for (std::int32_t i = start; i < start + count; ++i) span_key += syllables[static_cast<std::size_t>(i)];
  TkxDictionaryProvider* provider = services.provider;
  if (!provider) return s;
  const std::size_t limit = static_cast<std::size_t>(phrase_span_option_limit(count));
  TkxCandidateList entries;
  if (provider->lookup_isolated_exact_component(span_key, entries)) {
    for (const TkxCandidate& entry : entries) {
      if (s.texts.size() >= limit) break;
      const std::u16string t = trim(entry.text);
      // Only uncommented entries with exactly one UTF-16 unit per syllable are kept. Later code
      // relies on this when it uses a character's index in the text as its syllable index.
      if (!trim_view(entry.comment).empty() || t.size() != static_cast<std::size_t>(count) ||
          services.reading.count_text_units(t) != count)
        continue;
      s.texts.push_back(t);
      s.weights.push_back(entry.score);
    }
  }
  // Spans of three or four syllables without an exact entry fall back to pair-path evidence. Each
  // round takes the unpicked path with the highest positive weight, the earlier one on a tie. A
  // path rejected for its length or as a duplicate still uses up its round.
  if (count >= 3 && s.texts.empty()) {
    TkxPairPathEvidenceList evidence;
    if (provider->get_exact_pair_path_evidence(span_key, evidence)) {
      std::vector<bool> picked(evidence.size(), false);
      for (std::size_t round = 0; round < limit; ++round) {
        std::size_t best = evidence.size();
        for (std::size_t i = 0; i < evidence.size(); ++i) {
          if (picked[i] || evidence[i].lm_transition_weight <= 0) continue;
          if (best == evidence.size() || evidence[i].lm_transition_weight > evidence[best].lm_transition_weight)
            best = i;
        }
        if (best == evidence.size()) break;
        picked[best] = true;
        std::u16string t;
        for (char16_t c : trim(evidence[best].encoded_path))
          if (c != kx_path_separator) t += c;
        if (t.size() != static_cast<std::size_t>(count) || services.reading.count_text_units(t) != count ||
            std::find(s.texts.begin(), s.texts.end(), t) != s.texts.end())
          continue;
        s.texts.push_back(t);
        s.weights.push_back(evidence[best].lm_transition_weight);
      }
    }
  }
  return s;
}

std::u16string TkxShortPhraseRun::phrase_span_key(std::int32_t start, std::int32_t count) const {
  std::u16string out;
  const std::vector<std::u16string>& syllables = cuts[static_cast<std::size_t>(current_cut)];
  for (std::int32_t i = start; i < start + count && i < n; ++i) out += syllables[static_cast<std::size_t>(i)];
  return out;
}

// Gives the option at rank number, counted from 0, for a span of the current cut. Bad ranges and
// ranks past the end both give an empty string, which callers read as "no such option".
std::u16string TkxShortPhraseRun::phrase_span_option(std::int32_t start, std::int32_t count, std::int32_t number) {
  if (start < 0 || count < 1 || count > 4 || start + count > n || number < 0) return {};
  const TSpan& s = span(current_cut, start, count);
  return static_cast<std::size_t>(number) < s.texts.size() ? s.texts[static_cast<std::size_t>(number)]
                                                           : std::u16string();
}

// Takes the cut as an argument, so a reading can be weighed against its own cut whatever cut is
// selected now. The result is -1 when the span is out of range or does not offer this text.
std::int32_t TkxShortPhraseRun::phrase_span_option_weight(std::int32_t cut, std::int32_t start, std::int32_t count,
                                                          const std::u16string& text) {
  if (start < 0 || count < 1 || count > 4 || start + count > n) return -1;
  const TSpan& s = span(cut, start, count);
  for (std::size_t i = 0; i < s.texts.size(); ++i)
    if (s.texts[i] == text) return s.weights[i];
  return -1;
}

// Depth-first search over the key that tries longer pieces first. With n = 3, dafangan gives
// da'fang'an and then da'fan'gan. The vector cut is shared by the recursion, so each push is
// undone after the call.
void TkxShortPhraseRun::cut_search(std::size_t at, std::vector<std::u16string>& cut) {
  if (cuts.size() >= kx_max_cuts) return;
  if (at == key.size()) {
    if (cut.size() != static_cast<std::size_t>(n)) return;
    // The first cut is already in the list when the search runs, so the joined form is compared to
    // keep it from being added twice.
    const std::u16string joined = joined_syllables(cut, u'\'');
    for (const auto& existing : cuts)
      if (joined_syllables(existing, u'\'') == joined) return;
    cuts.push_back(cut);
    return;
  }
  if (cut.size() >= static_cast<std::size_t>(n)) return;
  // Six letters are the longest a pinyin syllable gets, as in zhuang.
  const std::size_t longest = std::min<std::size_t>(key.size() - at, 6);
  for (std::size_t length = longest; length >= 1; --length) {
    // Checked again here because the recursive call may have filled the list since the last piece.
    if (cuts.size() >= kx_max_cuts) return;
    const std::u16string piece = key.substr(at, length);
    // A bare r is refused whatever the syllable test says of it.
    if (piece == u"r" || !is_pinyin_syllable(piece)) continue;
    cut.push_back(piece);
    cut_search(at + length, cut);
    cut.pop_back();
  }
}

// Adds the other cuts behind the one given at construction, then sizes the per-cut tables to
// match, so that every cut index is valid in them.
void TkxShortPhraseRun::enumerate_syllable_cuts() {
  std::vector<std::u16string> cut;
  cut_search(0, cut);
  m_memo.resize(cuts.size());
  m_segmentations.resize(cuts.size());
}

// An index out of range is ignored and the previous cut stays selected.
void TkxShortPhraseRun::select_syllable_cut(std::int32_t i) {
  if (i < 0 || static_cast<std::size_t>(i) >= cuts.size()) return;
  current_cut = i;
  if (m_memo.size() < cuts.size()) m_memo.resize(cuts.size());
  if (m_segmentations.size() < cuts.size()) m_segmentations.resize(cuts.size());
}

// Collects the ways to split the syllables into spans of one to four that each have at least one
// option. If all spans have one, n = 4 gives 3+1, 2+2, 2+1+1, 1+3, 1+2+1, 1+1+2 and 1+1+1+1, in
// that order.
void TkxShortPhraseRun::segmentation_search(std::int32_t at, std::vector<std::int32_t>& parts) {
  if (at == n) {
    segmentations().push_back(parts);
    return;
  }
  for (std::int32_t length = std::min(n - at, 4); length >= 1; --length) {
    // The whole key as one span is left out, so each segmentation has at least two parts.
    if (at == 0 && length == n) continue;
    if (phrase_span_option(at, length, 0).empty()) continue;
    parts.push_back(length);
    segmentation_search(at + length, parts);
    parts.pop_back();
  }
}

// Selecting the current cut again makes sure its slot in the segmentation table exists; the clear
// keeps a repeated call from adding the same splits twice.
void TkxShortPhraseRun::enumerate_phrase_segmentations() {
  select_syllable_cut(current_cut);
  segmentations().clear();
  std::vector<std::int32_t> parts;
  segmentation_search(0, parts);
}

// Joins one option per span: the first two spans use the given picks, later ones their best
// option. If a span lacks the asked option, the text is empty and strong_units is 0.
std::u16string TkxShortPhraseRun::compose_segmentation_text(const std::vector<std::int32_t>& parts,
                                                            std::int32_t first_pick, std::int32_t second_pick,
                                                            std::int32_t& strong_units) {
  strong_units = 0;
  std::u16string text;
  std::int32_t at = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::int32_t pick = i == 0 ? first_pick : i == 1 ? second_pick : 0;
    const std::u16string option = phrase_span_option(at, parts[i], pick);
    if (option.empty()) {
      strong_units = 0;
      return {};
    }
    // Counts syllables, not words: parts 2+1+2 with weights 1200, 5000 and 400 give 2, since
    // single characters never count and the last word is under 1000.
    if (parts[i] >= 2 && phrase_span_option_weight(current_cut, at, parts[i], option) >= 1000) strong_units += parts[i];
    text += option;
    at += parts[i];
  }
  return text;
}

// Tells whether text can be read with the syllables of the current cut. The text must hold n
// characters, as they are addressed by syllable index. Without a provider the answer is false, so
// no new reading enters the pool.
bool TkxShortPhraseRun::reads_current_cut(const std::u16string& text, const std::vector<std::int32_t>& parts) {
  TkxDictionaryProvider* provider = services.provider;
  if (!provider) return false;
  const std::vector<std::u16string>& syllables = cuts[static_cast<std::size_t>(current_cut)];
  std::vector<bool> covered(static_cast<std::size_t>(n), false);
  std::int32_t at = 0;
  for (std::int32_t length : parts) {
    // A word whose letters split into syllables in only one way cannot have been found under
    // another reading, so its characters skip the single-character check. Spans with an ambiguous
    // split are checked character by character.
    if (length >= 2 && has_unique_syllable_segmentation(phrase_span_key(at, length), length))
      for (std::int32_t i = at; i < at + length && i < n; ++i) covered[static_cast<std::size_t>(i)] = true;
    at += length;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    if (covered[static_cast<std::size_t>(i)]) continue;
    if (!provider->single_char_matches_pinyin(syllables[static_cast<std::size_t>(i)],
                                              text.substr(static_cast<std::size_t>(i), 1)))
      return false;
  }
  return !provider->text_misreads_typed_syllables(text, syllables, parts);
}

// Adds a text once. A repeat only raises the support to the larger value and supplies parts if
// there were none, which is how a top entered without parts can gain them; the cut of the first
// entry is kept.
void TkxShortPhraseRun::add_phrase_reading(const std::u16string& text, std::int32_t support,
                                           const std::vector<std::int32_t>& parts) {
  if (text.size() != static_cast<std::size_t>(n) || readings.size() >= kx_max_readings) return;
  for (TkxShortPhraseReading& r : readings) {
    if (r.text != text) continue;
    r.support = std::max(r.support, support);
    if (r.parts.empty() && parts.size() >= 2) r.parts = parts;
    return;
  }
  if (!reads_current_cut(text, parts)) return;
  TkxShortPhraseReading r;
  r.text = text;
  r.support = support;
  r.cut = current_cut;
  if (parts.size() >= 2) r.parts = parts;
  readings.push_back(std::move(r));
}

// Fills the pool in order of preference, because its size is capped: for each cut the current top
// and the compositions of best options come first, and lower-ranked options only follow after all
// cuts had their turn.
void TkxShortPhraseRun::build_pool() {
  for (std::size_t c = 0; c < cuts.size(); ++c) {
    select_syllable_cut(static_cast<std::int32_t>(c));
    // Entered before any composition, so the top is reading 0 if it reads the first cut; rank_pool
    // looks for it there.
    if (top_full) add_phrase_reading(top_text, 0, {});
    enumerate_phrase_segmentations();
    for (const std::vector<std::int32_t>& parts : segmentations()) {
      std::int32_t strong = 0;
      const std::u16string text = compose_segmentation_text(parts, 0, 0, strong);
      if (!text.empty()) add_phrase_reading(text, strong, parts);
    }
  }
  // Two-part splits are varied by rising sum of the two ranks: k = 2 tries the picks (0,2), (1,1)
  // and (2,0). The segmentations stored per cut by the loop above are reused.
  for (std::int32_t k = 1; k <= 4; ++k) {
    for (std::size_t c = 0; c < cuts.size(); ++c) {
      select_syllable_cut(static_cast<std::int32_t>(c));
      for (const std::vector<std::int32_t>& parts : segmentations()) {
        if (parts.size() != 2) continue;
        for (std::int32_t j = 0; j <= k; ++j) {
          std::int32_t strong = 0;
          const std::u16string text = compose_segmentation_text(parts, j, k - j, strong);
          if (!text.empty()) add_phrase_reading(text, strong, parts);
        }
      }
    }
  }
  order.clear();
  for (std::size_t i = 0; i < readings.size(); ++i) order.push_back(static_cast<std::int32_t>(i));
}

// Cuts the text back into the spans it was composed from; a reading without parts gives no pieces
// and so takes no part in the substitution test.
std::vector<std::u16string> TkxShortPhraseRun::reading_pieces(std::size_t reading) const {
  std::vector<std::u16string> pieces;
  const TkxShortPhraseReading& r = readings[reading];
  std::size_t at = 0;
  for (std::int32_t length : r.parts) {
    pieces.push_back(r.text.substr(at, static_cast<std::size_t>(length)));
    at += static_cast<std::size_t>(length);
  }
  return pieces;
}

// Closes the text with punctuation so the model also judges how well it ends. A final 没 read as
// mei usually asks a question, as in 吃了没, so it gets a question mark; everything else gets a
// comma.
std::u16string TkxShortPhraseRun::lm_query_form(const std::u16string& text, std::int32_t cut) const {
  const char16_t mei = mode->traditional_script() ? u'沒' : u'没';
  if (!text.empty() && text.back() == mei && cut >= 0 && static_cast<std::size_t>(cut) < cuts.size() &&
      cuts[static_cast<std::size_t>(cut)].size() == text.size() && cuts[static_cast<std::size_t>(cut)].back() == u"mei")
    return text + u"？";
  return text + u"，";
}

// The stored alignment takes precedence for the draft's cut; other cuts are joined from their
// syllables.
std::u16string TkxShortPhraseRun::aligned_pinyin_of_cut(std::int32_t cut) const {
  if (cut == draft_cut && !corrector_aligned.empty()) return corrector_aligned;
  if (cut < 0 || static_cast<std::size_t>(cut) >= cuts.size()) return {};
  return joined_syllables(cuts[static_cast<std::size_t>(cut)], kx_path_separator);
}

// Recounts the strong syllables for another text laid over the parts of this reading. Weights come
// from the reading's own cut, and a text that is too short ends the count early.
std::int32_t TkxShortPhraseRun::reading_strong_units(std::size_t reading, const std::u16string& text) {
  const TkxShortPhraseReading& r = readings[reading];
  std::int32_t units = 0, at = 0;
  for (std::int32_t length : r.parts) {
    if (static_cast<std::size_t>(at + length) > text.size()) break;
    const std::u16string piece = text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(length));
    if (length >= 2 && phrase_span_option_weight(r.cut, at, length, piece) >= 1000) units += length;
    at += length;
  }
  return units;
}

// Splits the text greedily into the longest known words of four down to two characters and returns
// the lowest frequency among them. Characters that start no known word are stepped over, and -1
// means that no word was found.
std::int32_t TkxShortPhraseRun::weakest_word_frequency(const std::u16string& text) {
  TkxDictionaryProvider* provider = services.provider;
  if (!provider) return -1;
  std::int32_t weakest = -1;
  std::size_t at = 0;
  while (text.size() - at >= 2 && at < text.size()) {
    bool taken = false;
    for (std::size_t length = std::min<std::size_t>(text.size() - at, 4); length >= 2; --length) {
      const std::int32_t f = provider->get_word_frequency_score(text.substr(at, length));
      if (f <= 0) continue;
      weakest = weakest < 0 ? f : std::min(weakest, f);
      at += length;
      taken = true;
      break;
    }
    if (!taken) ++at;
  }
  return weakest;
}

// True when a contains a word of frequency 300 or less and the weakest word of b is at least 150
// higher: 200 against 350 passes, 200 against 349 does not. A text without known words fails on
// either side.
bool TkxShortPhraseRun::is_rarer_reading(const std::u16string& a, const std::u16string& b) {
  const std::int32_t wa = weakest_word_frequency(a);
  return wa >= 0 && wa <= 300 && static_cast<std::int64_t>(weakest_word_frequency(b)) >= wa + 150;
}

// The other readings keep their relative order.
void TkxShortPhraseRun::move_reading_to_front(std::int32_t reading) {
  const auto it = std::find(order.begin(), order.end(), reading);
  if (it == order.end()) return;
  order.erase(it);
  order.insert(order.begin(), reading);
}

bool TkxShortPhraseRun::has_unvouched_substitution(std::size_t reading) const {
  return judged > 0 && !readings[reading].vouched && readings[reading].substitution_gain > 3.0f;
}

// Compares the leader's advantage in the plain scores with its advantage in the punctuated ones.
// If it leads by 8 without punctuation but by 2 with it, the difference of 6 is over the limit of
// 4.
bool TkxShortPhraseRun::plain_gap_exceeds_query_gap(std::size_t reading) const {
  if (judged == 0 || !no_context || order.empty()) return false;
  const TkxShortPhraseReading& l = readings[static_cast<std::size_t>(order.front())];
  const TkxShortPhraseReading& r = readings[reading];
  return (static_cast<double>(l.b) - r.b) - (static_cast<double>(l.a) - r.a) > 4.0;
}

// Scores each reading with and without closing punctuation and measures whether another character
// would fit better at a one-character span. Any early return leaves judged at 0 and the order as
// built, so later steps treat the pool as unjudged.
void TkxShortPhraseRun::judge_pool() {
  judged = 0;
  order.clear();
  for (std::size_t i = 0; i < readings.size(); ++i) order.push_back(static_cast<std::int32_t>(i));
  const std::shared_ptr<IkxCharLm>& model = services.models->m_char_lm;
  if (readings.size() < 2 || !services.models->m_char_lm_short_enabled || !model || !model->char_lm_ready() ||
      is_long_ablated(las_short_phrase_draft))
    return;
  lm_context = page_pass_left_context(*left_context);
  // Remembered before the comma is put in, because the support bonus and several ranking rules
  // apply only when there is no real left context.
  no_context = lm_context.empty();
  if (no_context) lm_context = u"，";
  const std::size_t p = readings.size();
  std::vector<std::u16string> texts;
  // With p readings, the texts are laid out as p punctuated forms, p plain forms, and then the
  // prefixes for the next-character requests; the scores are read back by these positions.
  for (const TkxShortPhraseReading& r : readings) texts.push_back(lm_query_form(r.text, r.cut));
  for (const TkxShortPhraseReading& r : readings) texts.push_back(r.text);

  // Next-character requests at the boundaries before a one-character piece.
  const auto query = query_char_lm<IkxCharLmQuery>(model);
  std::map<std::u16string, std::size_t> request_of;
  std::vector<std::int32_t> request_texts;
  std::vector<std::u16string> query_chars;
  const auto request_key = [](std::int32_t cut, const std::u16string& prefix) {
    return int_to_text(cut) + u'\u0001' + prefix;
  };
  if (query) {
    // phrase_span_option reads the selected cut, so the loop switches to each reading's cut and
    // the caller's choice is restored afterwards.
    const std::int32_t before = current_cut;
    for (std::size_t r = 0; r < p; ++r) {
      const std::vector<std::u16string> pieces = reading_pieces(r);
      if (pieces.size() < 2) continue;
      select_syllable_cut(readings[r].cut);
      std::u16string prefix;
      for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        prefix += pieces[i];
        if (pieces[i + 1].size() != 1) continue;
        // The cut is part of the key because the same prefix may be followed by a different
        // syllable, and so by other characters, in another cut.
        const std::u16string rk = request_key(readings[r].cut, prefix);
        if (request_of.count(rk) != 0) continue;
        std::size_t position = texts.size();
        for (std::size_t t = 2 * p; t < texts.size(); ++t)
          if (texts[t] == prefix) position = t;
        if (position == texts.size()) {
          // At 256 texts no further prefix is added; such a boundary has no request and simply
          // yields no substitution gain.
          if (texts.size() >= 256) continue;
          texts.push_back(prefix);
        }
        request_of[rk] = request_texts.size();
        request_texts.push_back(static_cast<std::int32_t>(position));
        // Six entries are pushed even when the syllable has fewer options, so the scores of
        // request q start at q * 6.
        for (std::int32_t t = 0; t < 6; ++t)
          query_chars.push_back(phrase_span_option(static_cast<std::int32_t>(prefix.size()), 1, t));
      }
    }
    select_syllable_cut(before);
  }
  std::vector<float> logp, query_logp;
  std::int32_t scored = -1;
  const std::int32_t count = static_cast<std::int32_t>(texts.size());
  try {
    if (query && !request_texts.empty())
      scored = query->score_texts_query(lm_context, texts, count, 128, request_texts, query_chars, 6, logp, query_logp);
    else
      scored = model->score_texts(lm_context, texts, count, 128, logp);
  } catch (...) {
    return;
  }
  if (scored != count || logp.size() != texts.size()) return;
  // If the next-character scores do not have the expected size, only the substitution test is
  // dropped; the text scores are still used.
  const bool have_query = !request_texts.empty() && query_logp.size() == request_texts.size() * 6;

  TkxPairPathEvidenceList evidence;
  if (services.provider) services.provider->get_exact_pair_path_evidence(key, evidence);
  for (std::size_t r = 0; r < p; ++r) {
    TkxShortPhraseReading& reading = readings[r];
    reading.a = logp[r];
    reading.b = logp[p + r];
    reading.substitution_gain = 0.0f;
    reading.substitute.clear();
    if (have_query) {
      const std::vector<std::u16string> pieces = reading_pieces(r);
      std::u16string prefix;
      for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        prefix += pieces[i];
        if (pieces[i + 1].size() != 1) continue;
        const auto it = request_of.find(request_key(reading.cut, prefix));
        if (it == request_of.end()) continue;
        const std::size_t base = it->second * 6;
        bool has_best = false, has_own = false;
        float best = 0.0f, own = 0.0f;
        std::u16string best_char;
        for (std::size_t t = 0; t < 6; ++t) {
          const float v = query_logp[base + t];
          if (v <= kx_absent_logp) continue;
          if (!has_best || v > best) {
            best = v;
            best_char = query_chars[base + t];
            has_best = true;
          }
          if (query_chars[base + t] == pieces[i + 1]) {
            own = v;
            has_own = true;
          }
        }
        // Keeps the largest gain over the boundaries of the reading. With its own character at
        // -5.0 and the best at -1.5 the gain is 3.5. If its own character is not among the six
        // scored ones, nothing is recorded.
        if (has_own && has_best && static_cast<double>(best) - own > reading.substitution_gain) {
          reading.substitution_gain = static_cast<float>(static_cast<double>(best) - own);
          reading.substitute = best_char;
        }
      }
    }
    // A reading is vouched for when a pair path over the whole key spells exactly the same text.
    reading.vouched = std::any_of(evidence.begin(), evidence.end(), [&](const TkxPairPathEvidence& ev) {
      return without_path_marks(ev.encoded_path) == reading.text;
    });
    // Without context, dictionary support helps the model along: four strong syllables add 3.2 to
    // both scores.
    if (no_context) {
      reading.a = static_cast<float>(reading.a + 0.8 * reading.support);
      reading.b = static_cast<float>(reading.b + 0.8 * reading.support);
    }
  }
  // Set last, so a positive count means that the scores of all readings are complete.
  judged = static_cast<std::int32_t>(p);
}

// Orders the readings by punctuated score, then lets the plain score and the dictionary evidence
// correct who leads. Only indices move, so reading 0 still means the first one added.
void TkxShortPhraseRun::rank_pool() {
  if (judged == 0 || readings.empty()) return;
  const auto& R = readings;
  const auto A = [&](std::int32_t r) { return static_cast<double>(R[static_cast<std::size_t>(r)].a); };
  const auto B = [&](std::int32_t r) { return static_cast<double>(R[static_cast<std::size_t>(r)].b); };
  for (std::size_t i = 0; i < order.size(); ++i)
    for (std::size_t j = i + 1; j < order.size(); ++j)
      if (A(order[j]) > A(order[i])) std::swap(order[i], order[j]);
  // Without context a leader whose plain score trails the best by more than 6 is replaced by the
  // next in order within 6. With a best of -10 and a leader at -17, one at -15 may take over; the
  // best itself always qualifies, so the search succeeds.
  if (no_context) {
    double best_b = B(order.front());
    for (std::int32_t r : order) best_b = std::max(best_b, B(r));
    if (best_b - B(leader()) > 6.0) {
      for (std::size_t i = 1; i < order.size(); ++i) {
        if (best_b - B(order[i]) <= 6.0) {
          move_reading_to_front(order[i]);
          break;
        }
      }
    }
  }
  std::int32_t b = 0;
  for (std::size_t r = 1; r < R.size(); ++r)
    if (B(static_cast<std::int32_t>(r)) > B(b)) b = static_cast<std::int32_t>(r);
  if (b != leader()) {
    const std::int32_t l = leader();
    // The best plain reading takes the lead if it gains at least 2 there and loses at most 1 in
    // the punctuated score. Without context a loss of up to 4 is accepted, but only for a gain of
    // 3 and a leader built on a rarer word.
    if (B(b) - B(l) >= 2.0 && A(l) - A(b) <= 1.0) {
      move_reading_to_front(b);
    } else if (no_context && B(b) - B(l) >= 3.0 && A(l) - A(b) <= 4.0 &&
               is_rarer_reading(R[static_cast<std::size_t>(l)].text, R[static_cast<std::size_t>(b)].text)) {
      move_reading_to_front(b);
    }
  }
  // Read again because the steps above may have changed the leader.
  const std::int32_t l = leader();
  // The current top gets its place back when pair-path evidence backs it but not the leader, and
  // its plain score is no worse.
  if (top_full && R.front().text == top_text && l != 0 && R.front().vouched &&
      !R[static_cast<std::size_t>(l)].vouched && B(0) >= B(l))
    move_reading_to_front(0);
}

}  // namespace kx

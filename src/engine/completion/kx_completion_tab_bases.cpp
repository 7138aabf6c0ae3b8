/*
 * Prepares the one-key completion for full-pinyin input, both when the last syllable is typed in
 * full and when it is only begun. build_tab_bases splits the composition, remembers the text shown
 * for a complete key as a base, and finds that base again when further letters follow. Typed
 * memory is tried first, then the carried proposal; after that a neural request may be left
 * pending, and apply_partial_neural_completion installs its answer if the request still matches.
 * The steps share the proposal and the pending request in TkxOneKeyCompletionState, so their order
 * decides which source wins.
 */
#include "engine/completion/kx_completion_tab_bases.h"

#include "common/kx_long_ablation.h"
#include "common/kx_text.h"
#include "engine/completion/kx_completion_support.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/models/kx_char_lm_continuation.h"
#include "input/kx_pinyin_parser.h"
#include "input/kx_wubi_input.h"

namespace kx {
namespace {

constexpr std::size_t kMaxTabBases = 4;
constexpr std::int32_t kPrefixCharLimit = 128;

// The composition has to be the whole input, with nothing confirmed, no pending commit and the
// first page shown. The visible cache must fit the current page size and hold one source index per
// row, because complete_syllables_step uses the same row number in both lists.
bool tab_bases_state_suitable(const TkxCompletionParts& e) {
  const TkxEngineConfig& config = e.settings.m_config;
  const TkxVisibleCacheState& v = e.visible;
  return !is_long_ablated(las_tab_partial_syllable) && e.dictionary.m_dictionary && e.models.m_char_lm &&
         e.models.m_char_lm_long_enabled && e.settings.m_allow_one_key_completion_lookup &&
         config.input_mode == im_chinese && e.confirmed.m_confirmed_text.empty() &&
         !e.pending_commit.m_has_pending_commit && e.paging.m_page_index == 0 &&
         config.pinyin_input_scheme == pis_full_pinyin && !config.fuzzy_pinyin_active() &&
         e.m_quick_input.kind == qik_none && !e.wubi.m_wubi_page && !e.raw_input.m_raw_input_selected &&
         e.composition.m_composition_text.find(u'\'') == std::u16string::npos &&
         e.visible_cache_matches(e.effective_page_size()) &&
         v.m_visible_candidates_cache.size() == v.m_visible_candidate_source_indices_cache.size();
}

// The newest base remembered for query, or null.
const TkxTabBase* find_tab_base(const TkxTabBaseMemory& memory, const std::u16string& query) {
  // The result points into this vector, so it must not be kept across remember_tab_base, which
  // erases and appends entries.
  const std::vector<TkxTabBase>& bases = memory.m_tab_bases;
  for (auto it = bases.rbegin(); it != bases.rend(); ++it)
    if (it->query == query) return &*it;
  return nullptr;
}

// Erasing the same query first keeps one base per query and makes the renewed one the newest. With
// four bases held, a fifth query pushes out the oldest.
void remember_tab_base(TkxTabBaseMemory& memory, const TkxTabBase& base) {
  std::vector<TkxTabBase>& bases = memory.m_tab_bases;
  std::erase_if(bases, [&](const TkxTabBase& b) { return b.query == base.query; });
  while (bases.size() >= kMaxTabBases) bases.erase(bases.begin());
  bases.push_back(base);
}

// The carried proposal's pinyin runs on past key by at least two letters.
bool carry_extends_key(const TkxOneKeyCompletion& carry, const std::u16string& key) {
  // For key nihao (5 letters) a carry read nihaoma (7) qualifies, while nihaoa (6) does not.
  return !carry.text.empty() && starts_with_ci(carry.full_pinyin, key) && carry.full_pinyin.size() >= key.size() + 2;
}

// Offers the carry under the longer key with its own weight as score. The memory is const here, so
// the same carry remains for the next letter.
void carry_the_carry(const TkxCompletionParts& e, const TkxTabBaseMemory& memory, const std::u16string& key) {
  TkxOneKeyCompletionState& c = e.completion;
  c.offer(memory.m_tab_carry, key, memory.m_tab_carry.weight);
}

// The flag alone tells whether a request counts as pending, so it is cleared together with the
// request and the prefix lock; a late answer then finds nothing to match.
void drop_neural_request(TkxOneKeyCompletionState& c) {
  c.m_long_neural_completion_request = {};
  c.m_has_long_neural_completion_request = false;
  c.m_long_neural_completion_prefix_locked = false;
}

// The pending request, a new one for key when none is pending.
TkxLongNeuralCompletionRequest& pending_request_for(const TkxCompletionParts& e, const std::u16string& key,
                                                    const std::u16string& quoted, const std::u16string& context) {
  // A request already pending keeps its fields, which lets complete_syllables_step put the
  // begun-syllable part and the next-character part into one request.
  TkxOneKeyCompletionState& c = e.completion;
  if (!c.m_has_long_neural_completion_request) {
    c.m_long_neural_completion_request = {};
    c.m_long_neural_completion_request.query_prefix = key;
    c.m_long_neural_completion_request.query_syllables = quoted;
    c.m_long_neural_completion_request.context_text = context;
    c.m_has_long_neural_completion_request = true;
  }
  return c.m_long_neural_completion_request;
}

// An empty proposal gives false, as there is nothing to yield; the callers handle the empty case
// themselves.
bool yields_to_model(const TkxOneKeyCompletion& shown) {
  return !shown.text.empty() && is_lexical_completion_source(shown.source) &&
         !is_long_ablated(las_tab_model_over_dictionary);
}

// Every syllable typed in full.
void complete_syllables_step(const TkxCompletionParts& e, TkxTabBaseMemory& memory, const TkxPinyinParseResult& syl,
                             const std::u16string& key, const std::u16string& quoted, const std::u16string& context) {
  TkxOneKeyCompletionState& c = e.completion;
  const TkxVisibleCacheState& v = e.visible;
  const auto size = static_cast<std::int32_t>(syl.size());
  TkxTabBase base;
  const TkxLongNeuralCompletionRequest& pending = c.m_long_neural_completion_request;
  // The text of a pending request is reused only if it belongs to this key, has no begun syllable
  // and has one character per syllable. Otherwise the base is taken from the first complete row on
  // the page.
  if (!c.m_has_long_neural_completion_request || !pending.partial_letters.empty() || pending.query_prefix != key ||
      completion_text_units(pending.top1_text) != size) {
    if (const std::int32_t i = first_shown_complete_row(v, size); i >= 0) {
      const auto at = static_cast<std::size_t>(i);
      const TkxCandidate& row = v.m_visible_candidates_cache[at];
      base.text = trim(row.text);
      base.path = trim(e.get_candidate_segment_path(row, v.m_visible_candidate_source_indices_cache[at]));
      if (e.resolve_short_phrase_tab_text(base.text) != base.text) {
        base.text = e.short_phrase.m_short_phrase_tab_text;
        base.path = e.short_phrase.m_short_phrase_tab_path;
      }
    }
  } else {
    base.text = pending.top1_text;
    base.path = pending.top1_path;
    base.anchor_path = pending.top1_anchor_path;
  }
  // The base needs one UTF-16 unit per syllable, because the syllable count serves as a string
  // index further down. A two-character text with a surrogate pair passes the row search for two
  // syllables but has size 3, and is turned down here.
  const bool base_ok = !base.text.empty() && static_cast<std::int32_t>(base.text.size()) == size;
  if (base_ok) {
    // The order matters: a missing path becomes the text as a single piece, and a missing anchor
    // path then takes over the path just settled.
    if (base.path.empty()) base.path = base.text;
    if (base.anchor_path.empty()) base.anchor_path = base.path;
    base.query = key;
    base.syllables = quoted;
    // Remembered before typed memory is tried, so that the early return on a hit does not lose the
    // base the next letter will look for.
    remember_tab_base(memory, base);
    if (try_typed_memory_completion(e, base, key, {})) return;
  }

  const TkxOneKeyCompletion& shown = c.m_one_key_completion;
  const bool yield = yields_to_model(shown);
  // A proposal from any other source that does not yield stays as it is, with no carry offered and
  // no request prepared by this step.
  if (!shown.text.empty() && !yield && shown.source != okcs_long_transition && shown.source != okcs_exact_tail_fallback)
    return;

  // A complete syllable can also be the start of a longer one, as xi is of xian. In that case the
  // last syllable is treated as possibly unfinished too.
  const std::u16string last = normalize_lookup_key(syl.back().text);
  bool extendable = false;
  for (const std::u16string& s : syllables_with_prefix(last))
    if (s.size() > last.size()) extendable = true;
  if (extendable) {
    // The key without its last syllable, such as ni for nihao. It is empty for a single syllable,
    // where the left context has to stand in for a base.
    const std::u16string prefix = ends_with(key, last) ? key.substr(0, key.size() - last.size()) : std::u16string();
    const TkxOneKeyCompletion& carry = memory.m_tab_carry;
    bool carry_fits = carry_extends_key(carry, key);
    if (carry_fits && base_ok) {
      // The last character is left out of the comparison because its syllable may still grow: with
      // base 你好 the carry has to begin with 你 only.
      const auto head = static_cast<std::size_t>(size - 1);
      carry_fits =
          carry.text.size() >= static_cast<std::size_t>(size) && carry.text.compare(0, head, base.text, 0, head) == 0;
    } else if (carry_fits && size > 1) {
      // Without a usable base for the whole key, the carry must begin with the text remembered for
      // the syllables before the last one.
      const TkxTabBase* earlier = prefix.empty() ? nullptr : find_tab_base(memory, prefix);
      carry_fits = earlier && starts_with(carry.text, earlier->text);
    }
    if (carry_fits && carry_may_replace_completion(e, memory, yield, size - 1)) {
      carry_the_carry(e, memory, key);
      drop_neural_request(c);
      c.m_exact_tail_completion_checked = true;
      return;
    }
    const TkxTabBase* partial_base = prefix.empty() ? nullptr : find_tab_base(memory, prefix);
    const bool has_base = prefix.empty() ? !context.empty() : partial_base != nullptr;
    TkxDictionaryProvider::StringArray chars;
    TkxDictionaryProvider::StringArray syllables;
    if (has_base && e.dictionary.m_dictionary->lookup_syllable_prefix_chars(last, kPrefixCharLimit, chars, syllables)) {
      TkxLongNeuralCompletionRequest& r = pending_request_for(e, key, quoted, context);
      r.partial_letters = last;
      r.partial_is_syllable = true;
      r.partial_base_text = partial_base ? partial_base->text : std::u16string();
      r.partial_base_path = partial_base ? partial_base->path : std::u16string();
      r.partial_base_anchor_path = partial_base ? partial_base->anchor_path : std::u16string();
      r.partial_chars = chars;
      r.partial_syllables = syllables;
    }
  }

  if (!base_ok || is_long_ablated(las_tab_short_next)) return;
  if (c.m_has_long_neural_completion_request && !c.m_long_neural_completion_request.top1_text.empty()) return;
  // This may be the request filled by the block above, which then asks about the last syllable and
  // the following character at once.
  TkxLongNeuralCompletionRequest& r = pending_request_for(e, key, quoted, context);
  r.top1_text = base.text;
  r.top1_path = base.path;
  r.top1_anchor_path = base.anchor_path;
  r.sure_next_only = true;
}

// The last syllable only begun.
void partial_syllable_step(const TkxCompletionParts& e, TkxTabBaseMemory& memory, const TkxPinyinParseResult& syl,
                           const std::u16string& key, const std::u16string& joined, const std::u16string& quoted,
                           const std::u16string& context) {
  TkxOneKeyCompletionState& c = e.completion;
  const std::u16string last = normalize_lookup_key(syl.back().text);
  if (last.empty() || !is_pinyin_syllable_prefix(last)) return;
  const TkxTabBase* found = joined.empty() ? nullptr : find_tab_base(memory, joined);
  // An empty base is right when no full syllable precedes the letters. If syllables precede but no
  // base is known, typed memory is skipped below, since its text would lack what they stand for.
  const TkxTabBase base = found ? *found : TkxTabBase{};
  const bool typed = (joined.empty() || found) && try_typed_memory_completion(e, base, joined, last);
  const bool yield = !typed && yields_to_model(c.m_one_key_completion);
  // Without a typed-memory hit, a lexical proposal that yields stays on show while the model is
  // asked. Other proposals either stand and end the step, or are cleared when they come from the
  // long transition, the long neural model or the exact-tail fallback.
  if (!typed && !yield) {
    const TkxOneKeyCompletionSource s = c.m_one_key_completion.source;
    if (!c.m_one_key_completion.text.empty() && s != okcs_long_transition && s != okcs_long_neural &&
        s != okcs_exact_tail_fallback)
      return;
    c.m_one_key_completion = {};
    c.m_one_key_completion_query_prefix.clear();
    c.m_one_key_completion_score = kx_no_score;
  }
  // Reached after a typed-memory hit as well: the old request goes, and a new one may still be
  // built, because typed_memory_allows later accepts an answer that lengthens the remembered text.
  drop_neural_request(c);
  c.m_exact_tail_completion_checked = true;

  const TkxOneKeyCompletion& carry = memory.m_tab_carry;
  if (!typed && carry_extends_key(carry, key) && (joined.empty() || (found && starts_with(carry.text, base.text))) &&
      carry_may_replace_completion(e, memory, yield, static_cast<std::int32_t>(base.text.size()))) {
    carry_the_carry(e, memory, key);
    return;
  }
  if (!((joined.empty() && !context.empty()) || (!joined.empty() && found))) return;
  TkxDictionaryProvider::StringArray chars;
  TkxDictionaryProvider::StringArray syllables;
  if (!e.dictionary.m_dictionary->lookup_syllable_prefix_chars(last, kPrefixCharLimit, chars, syllables)) return;
  TkxLongNeuralCompletionRequest r;
  r.query_prefix = key;
  r.query_syllables = quoted;
  r.context_text = context;
  r.top1_text = base.text;
  r.top1_path = base.path;
  r.top1_anchor_path = base.anchor_path;
  // The model's character follows the base, and its answer is installed
  // after it: without the base the proposal would drop what the user typed.
  r.partial_base_text = base.text;
  r.partial_base_path = base.path;
  r.partial_base_anchor_path = base.anchor_path;
  r.partial_letters = last;
  r.partial_chars = std::move(chars);
  r.partial_syllables = std::move(syllables);
  c.m_long_neural_completion_request = std::move(r);
  c.m_has_long_neural_completion_request = true;
}

}  // namespace

void build_tab_bases(const TkxCompletionParts& e, TkxTabBaseMemory& memory) {
  if (!tab_bases_state_suitable(e)) return;
  TkxOneKeyCompletionState& c = e.completion;
  // The separator keeps the two parts apart, so that ab with c and a with bc give different
  // states.
  const std::u16string state = e.composition.m_composition_text + u'\u0001' + e.last_lookup.m_last_lookup_key;
  if (state == memory.m_partial_completion_key) return;
  // Stored before the split, so an input that fails the checks below is not tried again until the
  // composition or the lookup key changes. An unsuitable engine state returns earlier and is not
  // recorded.
  memory.m_partial_completion_key = state;
  c.m_debug_typed_share = -1.0;

  const TkxPinyinParseResult syl = e.split_query_syllables(e.composition.m_composition_text, false);
  if (syl.empty()) return;
  const std::u16string key = normalize_lookup_key(e.composition.m_composition_text);
  std::size_t p = 0;
  std::u16string joined;
  std::u16string quoted;
  // Collects the leading full syllables. For ni, hao, m it stops with p = 2, joined nihao and
  // quoted ni'hao, and the leftover m goes to the partial step.
  while (p < syl.size() && is_vowel_syllable(syl[p].text)) {
    const std::u16string s = normalize_lookup_key(syl[p].text);
    joined += s;
    if (p > 0) quoted += u'\'';
    quoted += s;
    ++p;
  }
  if (!starts_with(key, joined)) return;
  const std::u16string context = e.one_key_completion_left_context();
  // With two or more syllables left over, as in ni, h, m, neither step runs: the base could not be
  // followed directly by the one unfinished syllable.
  if (p == syl.size())
    complete_syllables_step(e, memory, syl, key, quoted, context);
  else if (p + 1 == syl.size())
    partial_syllable_step(e, memory, syl, key, joined, quoted, context);
}

// Continues context and base with text from the dictionary's typed memory. Empty letters mean the
// continuation follows a finished syllable; otherwise prefix_key must leave the letters out, since
// the found pinyin already begins with them. On true the proposal has been replaced, on false the
// completion state is untouched.
bool try_typed_memory_completion(const TkxCompletionParts& e, const TkxTabBase& base, const std::u16string& prefix_key,
                                 const std::u16string& letters) {
  TkxOneKeyCompletionState& c = e.completion;
  if (!e.settings.m_config.tab_memory || is_long_ablated(las_tab_memory) || !e.dictionary.m_dictionary) return false;
  const TkxOneKeyCompletionSource s = c.m_one_key_completion.source;
  if (!c.m_one_key_completion.text.empty() && !is_lexical_completion_source(s) && s != okcs_long_transition &&
      s != okcs_long_neural && s != okcs_exact_tail_fallback)
    return false;
  TkxDictionaryProvider& dict = *e.dictionary.m_dictionary;
  std::u16string allowed;
  if (!letters.empty()) {
    TkxDictionaryProvider::StringArray chars;
    TkxDictionaryProvider::StringArray syllables;
    if (!dict.lookup_syllable_prefix_chars(letters, kPrefixCharLimit, chars, syllables)) return false;
    for (const std::u16string& ch : chars) allowed += ch;
    // An empty allowed string is also what a call without letters passes on, so letters that fit
    // no character must stop here and not pass for that case.
    if (allowed.empty()) return false;
  }
  std::u16string suffix;
  std::int32_t anchor_chars = 0;
  std::int32_t support = 0;
  std::int32_t total = 0;
  if (!dict.lookup_typed_continuation(e.one_key_completion_left_context() + base.text, allowed, suffix, anchor_chars,
                                      support, total))
    return false;
  TkxExactTextPath path;
  // Only the part the dictionary resolves at the start of the remembered text is offered, which
  // gives the proposal a reading and a path.
  if (!dict.resolve_exact_text_prefix(suffix, 3, 8, path) || path.text.empty() || !starts_with(suffix, path.text))
    return false;
  const std::u16string py = normalize_lookup_key(path.full_pinyin);
  // The pinyin must add at least two letters to what is typed: after h, hao passes with 3 letters,
  // while he fails with 2. Without letters, any reading of two or more will do.
  if (letters.empty() ? py.size() < 2 : !starts_with(py, letters) || py.size() < letters.size() + 2) return false;
  TkxOneKeyCompletion p;
  p.anchor_text = base.text;
  p.suffix_text = path.text;
  p.anchor_path = base.anchor_path;
  p.text = base.text + path.text;
  // For nihaom the prefix is nihao and the letters are m; a continuation read men gives nihaomen,
  // offered under nihaom.
  p.full_pinyin = prefix_key + py;
  p.path_text = base.path;
  if (!p.path_text.empty()) p.path_text += kx_path_separator;
  p.path_text += path.path_text;
  p.weight = support;
  p.source_count = support;
  p.prefix_anchored = true;
  p.source = okcs_typed_memory;
  c.offer(std::move(p), prefix_key + letters, support);
  // The rerank request compares entries for the proposal just replaced, so it must not outlive it.
  c.m_one_key_rerank_request = {};
  c.m_has_one_key_rerank_request = false;
  c.m_exact_tail_completion_checked = true;
  return true;
}

bool carry_may_replace_completion(const TkxCompletionParts& e, const TkxTabBaseMemory& memory, bool yield,
                                  std::int32_t index) {
  const TkxOneKeyCompletion& carry = memory.m_tab_carry;
  // A carry from typed memory skips the confidence test because its weight is a support count, not
  // a probability in thousandths. For other carries a weight of 850 is read as 0.85.
  if (!yield || is_long_ablated(las_tab_carry_yield) || carry.source == okcs_typed_memory) return true;
  return lexical_completion_may_yield(e, carry.text, index, static_cast<double>(carry.weight) / 1000.0,
                                      e.one_key_completion_left_context());
}

// index is the position of the first character the new text adds to the base. A lexical proposal
// gives way freely when it matches the top of the first page; otherwise the confidence must reach
// the threshold and the character at index must differ. With 你好吗 shown and index 2, 你好啊 may
// replace it, but another 你好吗 may not.
bool lexical_completion_may_yield(const TkxCompletionParts& e, const std::u16string& text, std::int32_t index,
                                  double confidence, const std::u16string& context) {
  const TkxOneKeyCompletion& shown = e.completion.m_one_key_completion;
  if (shown.text.empty() || !is_lexical_completion_source(shown.source)) return true;
  if (!is_long_ablated(las_tab_hidden_hint) && e.completion_matches_first_page_top(shown)) return true;
  const double threshold =
      context.size() < 32 ? tab_completion_min_probability_short_text() : tab_completion_min_probability_long_text();
  if (confidence < threshold || index < 0 || static_cast<std::size_t>(index) >= text.size()) return false;
  return static_cast<std::size_t>(index) >= shown.text.size() ||
         shown.text[static_cast<std::size_t>(index)] != text[static_cast<std::size_t>(index)];
}

bool typed_memory_allows(const TkxCompletionParts& e, const std::u16string& text) {
  const TkxOneKeyCompletion& shown = e.completion.m_one_key_completion;
  if (shown.source != okcs_typed_memory || shown.text.empty()) return true;
  // The answer may only lengthen the remembered text: with 你好 shown, 你好吗 passes, while 你好 itself
  // and 您好吗 do not.
  return text.size() > shown.text.size() && starts_with(text, shown.text);
}

// Cuts the text into dictionary words, longest first, and appends to the three outputs without
// clearing them. Text over max_length adds nothing, and an unknown piece ends the walk with the
// earlier words kept, so callers must check what they received. Each word in path is preceded by a
// separator.
void segment_exact_words(const TkxCompletionParts& e, const std::u16string& text, std::int32_t max_length,
                         std::u16string& texts, std::u16string& pinyin, std::u16string& path) {
  if (!e.dictionary.m_dictionary) return;
  const std::u16string t = trim(text);
  if (static_cast<std::int32_t>(t.size()) > max_length) return;
  std::size_t pos = 0;
  while (pos < t.size()) {
    bool found = false;
    for (std::size_t len = t.size() - pos; len >= 1 && !found; --len) {
      const std::u16string piece = t.substr(pos, len);
      const auto n = static_cast<std::int32_t>(len);
      TkxOneKeyCompletionList words;
      // The lookup goes by beginning, so equal minimum and maximum lengths and the text comparison
      // are needed to accept the exact piece alone.
      if (!e.dictionary.m_dictionary->lookup_words_starting_with(piece, n, n, 1, words) || words.empty() ||
          words.front().text != piece || words.front().full_pinyin.empty())
        continue;
      texts += piece;
      pinyin += words.front().full_pinyin;
      path += kx_path_separator;
      path += piece;
      pos += len;
      found = true;
    }
    if (!found) return;
  }
}

bool apply_partial_neural_completion(const TkxCompletionParts& e, const TkxLongNeuralCompletionRequest& request,
                                     const TkxLongNeuralCompletionResult& result) {
  TkxOneKeyCompletionState& c = e.completion;
  const TkxLongNeuralCompletionRequest& pending = c.m_long_neural_completion_request;
  // Letters, key, base and context must still equal those of the pending request, so an answer to
  // an earlier input is dropped.
  if (!e.dictionary.m_dictionary || !result.partial || !c.m_has_long_neural_completion_request ||
      pending.partial_letters != request.partial_letters || pending.query_prefix != request.query_prefix ||
      pending.partial_base_text != request.partial_base_text || pending.context_text != request.context_text)
    return false;
  const TkxOneKeyCompletionSource s = c.m_one_key_completion.source;
  if (!c.m_one_key_completion.text.empty() && s != okcs_base_exact && s != okcs_transition &&
      s != okcs_long_transition && s != okcs_exact_tail_fallback && s != okcs_typed_memory)
    return false;
  const std::u16string& ch = result.suffix_text;
  const std::u16string py = normalize_lookup_key(result.suffix_pinyin_path);
  // The check that the query ends with the letters also makes the subtraction of their length
  // below safe from underflow.
  if (ch.size() != 1 || !starts_with(py, request.partial_letters) ||
      !ends_with(request.query_prefix, request.partial_letters) ||
      !e.dictionary.m_dictionary->single_char_matches_pinyin(py, ch))
    return false;
  std::u16string texts, pinyin, path;
  segment_exact_words(e, ch + result.extension, 4, texts, pinyin, path);
  // The character and its extension are first cut as one text. If the dictionary's reading does
  // not begin with the model's pinyin, as can happen with a character of several readings, the
  // character is set by itself and the extension is cut separately and appended.
  if (!starts_with(texts, ch) || !starts_with(pinyin, py)) {
    texts = ch;
    pinyin = py;
    path = std::u16string(1, kx_path_separator) + ch;
    segment_exact_words(e, result.extension, 3, texts, pinyin, path);
  }
  // The leading separator goes because one is added below whenever the base has a path.
  if (!path.empty() && path.front() == kx_path_separator) path.erase(0, 1);
  if (pinyin.size() < request.partial_letters.size() + 2) return false;
  const std::u16string full = request.partial_base_text + texts;
  if (!typed_memory_allows(e, full) ||
      !lexical_completion_may_yield(e, full, static_cast<std::int32_t>(request.partial_base_text.size()),
                                    result.confidence, request.context_text))
    return false;
  TkxOneKeyCompletion p;
  p.anchor_text = request.partial_base_text;
  p.suffix_text = texts;
  p.anchor_path = request.partial_base_anchor_path;
  p.text = full;
  p.full_pinyin = request.query_prefix.substr(0, request.query_prefix.size() - request.partial_letters.size()) + pinyin;
  p.path_text = request.partial_base_path;
  if (!p.path_text.empty()) p.path_text += kx_path_separator;
  p.path_text += path;
  // Keeps the confidence in thousandths, with ties going to the even number: 0.8125 becomes 812.
  // carry_may_replace_completion divides such a weight by 1000 again.
  p.weight = static_cast<std::int32_t>(round_half_even(static_cast<double>(result.confidence) * 1000.0));
  p.prefix_anchored = true;
  p.source = okcs_syllable_completion;
  c.offer(std::move(p), request.query_prefix, p.weight);
  // Clearing the flag uses up the request, so the same answer delivered twice is refused at the
  // first check.
  c.m_has_long_neural_completion_request = false;
  return true;
}

}  // namespace kx

/*
 * Rewrites the leading candidate of a full-pinyin key of five or more syllables where exact
 * dictionary entries fit a stretch of it better, and puts the result at the front of the list.
 * apply_exact_window_repair walks windows of 5 down to 2 syllables: search_exact_window proposes
 * an entry, the guards of TExactWindowRepair may refuse it, and accepts_window_replacement asks
 * for a score margin. A second pass swaps single function characters. Both passes share the
 * repaired characters and the used flags, so a replaced syllable is closed to later replacement
 * while later checks read its new character.
 */
#include "engine/repairs/kx_repairs_window.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_intf.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/spans/kx_spans_head_chars.h"
#include "engine/spans/kx_spans_subspan_assembly.h"
#include "common/kx_int_math.h"

namespace kx {
namespace {

// Single characters that the guards treat as function words and that the second pass may put in.
// The lookup compares one UTF-16 unit, so an addition must fit in one unit.
constexpr std::u16string_view k_repair_function_chars =
    u"一上下不与且也了于仍从会先全再别只可向和在地多大太好如对将小少就已并很想所才把挺新无是更最未极没的真给老而能被要让超较还都非高";

// Syllables whose character at the end of a window is mostly a function word.
constexpr std::u16string_view k_window_function_syllables[] = {
    u"shi", u"de",   u"le", u"zai",   u"he",   u"yu",  u"ye",  u"you",  u"jiu",   u"dou",
    u"hai", u"cai",  u"ba", u"bei",   u"rang", u"gei", u"dui", u"cong", u"xiang", u"yao",
    u"hui", u"neng", u"ke", u"jiang", u"yi",   u"bu",  u"zui", u"geng", u"hen",   u"tai"};

// The entry weight of the window repair: never below 0.
std::int32_t repair_weight(const TkxCandidate& c) { return std::max(c.weight(), 0); }

// The repair state of one run of apply_exact_window_repair.
class TExactWindowRepair {
 public:
  // The initializers depend on the declaration order of the fields: split_ reads services_, and n_
  // reads split_. The caller must still fill repaired() and size used() before it calls the tests,
  // since several of them index both without a bounds check.
  TExactWindowRepair(TkxCandidateBuildContext& ctx, const TkxCandidateList& list)
      : ctx_(ctx),
        services_(pass_services(ctx)),
        paths_(segment_path_memory(ctx)),
        mode_(lookup_mode(ctx)),
        list_(list),
        split_(services_.reading.split_syllables(ctx.lookup_key, false)),
        n_(static_cast<std::int32_t>(split_.size())) {}

  std::int32_t syllables() const { return n_; }
  // One character for each syllable, so a syllable position is also an index here. Writes through
  // this reference are seen at once by current() and by the tests built on it.
  std::vector<std::u16string>& repaired() { return repaired_; }
  std::vector<bool>& used() { return used_; }

  std::u16string key(std::int32_t start, std::int32_t len) const { return join_syllable_span(split_, start, len); }

  // Reads the text as repaired so far, not the original candidate. A span outside the syllables
  // gives an empty string, which the support tests treat as no match, so callers may probe past
  // the end.
  std::u16string current(std::int32_t start, std::int32_t len) const {
    if (start < 0 || len < 1 || start + len > n_ || start + len > static_cast<std::int32_t>(repaired_.size()))
      return {};
    std::u16string out;
    for (std::int32_t i = start; i < start + len; ++i) out += repaired_[static_cast<std::size_t>(i)];
    return out;
  }

  // The provider's exact list of a key, asked once per run.
  const TkxCandidateList& exact(const std::u16string& key) {
    // Overlapping windows ask for the same keys many times, so the result is kept even when it is
    // empty. The lookup's return value is not consulted; what it left in the list is what counts.
    auto it = exact_.find(key);
    if (it != exact_.end()) return it->second;
    TkxCandidateList list;
    if (!key.empty() && services_.provider) services_.provider->lookup_exact_full_pinyin(key, list);
    return exact_.emplace(key, std::move(list)).first->second;
  }

  // A span that leaves the key counts as used, which makes it unavailable for replacement. One
  // used syllable is enough to block the whole span.
  bool span_used(std::int32_t start, std::int32_t len) const {
    if (start < 0 || start + len > n_) return true;
    for (std::int32_t i = start; i < start + len; ++i)
      if (used_[static_cast<std::size_t>(i)]) return true;
    return false;
  }

  // --- Support tests -------------------------------------------------------------

  bool exact_support_weight(const std::u16string& key, const std::u16string& text, std::int32_t& weight) {
    // A base entry gets a flat 1000, above the 450 and 520 bars used here, whatever its listed
    // weight. Other texts must be found among the first 48 exact entries. True can come with
    // weight 0, so callers that need strength must compare the weight as well.
    weight = 0;
    if (key.empty() || text.empty() || !services_.provider) return false;
    if (services_.provider->is_base_entry(key, text)) {
      weight = 1000;
      return true;
    }
    const TkxCandidateList& list = exact(key);
    for (std::size_t k = 0; k < list.size() && k < 48; ++k) {
      if (list[k].is_complete() && same_text_ascii_ci(trim_view(list[k].text), text)) {
        weight = repair_weight(list[k]);
        return true;
      }
    }
    return false;
  }

  // Asks whether the characters now in place form a known word, unlike has_strong_entry, which
  // accepts a word with other characters for the same syllables.
  bool current_support_at_least(std::int32_t start, std::int32_t len, std::int32_t minimum) {
    std::int32_t w = 0;
    return exact_support_weight(key(start, len), current(start, len), w) && w >= minimum;
  }

  // Some complete entry among the first 10 of the span has len characters and
  // at least the weight.
  bool has_strong_entry(std::int32_t start, std::int32_t len, std::int32_t minimum) {
    const std::u16string k = key(start, len);
    if (k.empty()) return false;
    const TkxCandidateList& list = exact(k);
    for (std::size_t i = 0; i < list.size() && i < 10; ++i)
      if (list[i].is_complete() && services_.reading.count_text_units(trim(list[i].text)) == len &&
          repair_weight(list[i]) >= minimum)
        return true;
    return false;
  }

  bool is_strong_exact_span(std::int32_t start, std::int32_t len) {
    return len >= 2 && has_strong_entry(start, len, 450);
  }

  // Tries the span as one word, then each first word whose rest keeps at least two syllables. Five
  // syllables can split as 2 + 3 or 3 + 2, never as 4 + 1. The rest gets shorter with each call,
  // so the recursion ends.
  bool splits_into_strong_words(std::int32_t start, std::int32_t len) {
    if (len < 2) return false;
    if (is_strong_exact_span(start, len)) return true;
    for (std::int32_t c = 2; c <= len - 2; ++c)
      if (is_strong_exact_span(start, c) && splits_into_strong_words(start + c, len - c)) return true;
    return false;
  }

  // Uses the bar of 450 from is_strong_exact_span, lower than the 520 of strong_word_starts_at, so
  // a start that passes there passes here too.
  bool segmentable_run_starts_at(std::int32_t start) {
    if (start < 0 || start >= n_) return false;
    for (std::int32_t len = std::min(n_ - start, 5); len >= 2; --len)
      if (splits_into_strong_words(start, len)) return true;
    return false;
  }

  bool strong_word_starts_at(std::int32_t start) {
    if (start < 0 || start >= n_) return false;
    for (std::int32_t len = 2; len <= std::min(n_ - start, 5); ++len)
      if (has_strong_entry(start, len, 520)) return true;
    return false;
  }

  // Position 0 is excluded because no word of two syllables can end there. This reads listed
  // weights in the first 10 entries and does not give base entries the flat 1000 of
  // exact_support_weight.
  bool strong_current_word_ends_at(std::int32_t pos) {
    if (pos <= 0 || pos >= n_) return false;
    for (std::int32_t len = 2; len <= std::min(pos + 1, 5); ++len) {
      const std::int32_t start = pos - len + 1;
      const std::u16string text = current(start, len);
      const std::u16string k = key(start, len);
      if (text.empty() || k.empty()) continue;
      const TkxCandidateList& list = exact(k);
      for (std::size_t i = 0; i < list.size() && i < 10; ++i)
        if (list[i].is_complete() && same_text_ascii_ci(trim_view(list[i].text), text) && repair_weight(list[i]) >= 520)
          return true;
    }
    return false;
  }

  // Tries each span of 2 to 5 syllables that covers the position, with the start clamped so that
  // the span stays inside the key. The second pass uses it to leave characters of known words
  // alone.
  bool inside_strong_current_word(std::int32_t pos) {
    for (std::int32_t len = 2; len <= 5; ++len)
      for (std::int32_t start = std::max(0, pos - len + 1); start <= std::min(pos, n_ - len); ++start)
        if (current_support_at_least(start, len, 450)) return true;
    return false;
  }

  // --- Keep tests and guards ---------------------------------------------------------

  bool keeps_all_but_last_char(const TkxStringArray& b, std::int32_t start, std::int32_t len) const {
    // Lets a replacement through when its last character is the sole one that may differ. Windows
    // of two fail on purpose: keeping one character says too little about the word.
    if (len < 3 || static_cast<std::int32_t>(b.size()) != len) return false;
    for (std::int32_t i = 0; i < len - 1; ++i)
      if (b[static_cast<std::size_t>(i)] != repaired_[static_cast<std::size_t>(start + i)]) return false;
    return true;
  }

  bool keeps_window_prefix(const TkxStringArray& b, std::int32_t start, std::int32_t c) const {
    if (c < 2 || static_cast<std::int32_t>(b.size()) <= c) return false;
    for (std::int32_t i = 0; i < c; ++i)
      if (b[static_cast<std::size_t>(i)] != repaired_[static_cast<std::size_t>(start + i)]) return false;
    return true;
  }

  // Mirror of the prefix test: b[0] may change, while b[1] to b[tail_len] must equal the
  // characters now in place.
  bool keeps_window_tail(const TkxStringArray& b, std::int32_t start, std::int32_t tail_len) const {
    if (tail_len < 2 || static_cast<std::int32_t>(b.size()) != tail_len + 1) return false;
    for (std::int32_t i = 1; i <= tail_len; ++i)
      if (b[static_cast<std::size_t>(i)] != repaired_[static_cast<std::size_t>(start + i)]) return false;
    return true;
  }

  bool is_window_function_syllable(std::int32_t pos) const {
    if (pos < 0 || pos >= n_) return false;
    const std::u16string s = normalize_lookup_key(split_[static_cast<std::size_t>(pos)].text);
    for (std::u16string_view f : k_window_function_syllables)
      if (s == f) return true;
    return false;
  }

  // Protects a known word at the head of the window when the syllables after it can start another
  // word, as that suggests a word boundary there. For a window of 5, heads of 2, 3 and 4 are
  // tried. A replacement that is itself a base entry of the whole window is exempt.
  bool breaks_strong_leading_word(const std::u16string& b_text, const TkxStringArray& b, std::int32_t start,
                                  std::int32_t len) {
    if (len <= 2) return false;
    if (services_.provider && services_.provider->is_base_entry(key(start, len), b_text)) return false;
    for (std::int32_t c = 2; c <= std::min(len - 1, 5); ++c) {
      if (!current_support_at_least(start, c, 520)) continue;
      if (!strong_word_starts_at(start + c) && !segmentable_run_starts_at(start + c)) continue;
      if (!keeps_window_prefix(b, start, c)) return true;
    }
    return false;
  }

  // Protects a known word that fills the window from its second syllable on; the replacement may
  // then change just the first character.
  bool breaks_strong_tail_word(const TkxStringArray& b, std::int32_t start, std::int32_t len) {
    return len > 2 && current_support_at_least(start + 1, len - 1, 520) && !keeps_window_tail(b, start, len - 1);
  }

  // The dict_weight of the first complete entry equal to text among the
  // first 48 of the key's exact list.
  bool listed_dict_weight(const std::u16string& k, const std::u16string& text, std::int32_t& weight) {
    // Returns the raw dict_weight, not the clamped weight of exact_support_weight, and has no flat
    // value for base entries. The two scales should not be mixed when a threshold is moved.
    weight = 0;
    if (k.empty() || text.empty()) return false;
    const TkxCandidateList& list = exact(k);
    for (std::size_t i = 0; i < list.size() && i < 48; ++i) {
      if (list[i].is_complete() && same_text_ascii_ci(trim_view(list[i].text), text)) {
        weight = list[i].dict_weight;
        return true;
      }
    }
    return false;
  }

  // Compares the window with the word segments of the leading candidate's path. A segment of two
  // or more characters that touches the window and has dict_weight of at least 450 blocks the
  // replacement, unless the new text outweighs it or leaves its characters as they are. Without a
  // path there is nothing to conflict with.
  bool conflicts_with_top_path(const std::u16string& b_text, const TkxStringArray& b, std::int32_t start,
                               std::int32_t len) {
    if (len < 2 || b_text.empty() || static_cast<std::int32_t>(b.size()) != len || list_.empty()) return false;
    const bool engine_list = paths_.row_paths_of(list_) != nullptr;
    const std::u16string path = paths_.candidate_path(list_.front(), engine_list ? 0 : -1);
    if (trim_view(path).empty()) return false;
    std::int32_t b_weight = 0;
    const bool b_found = listed_dict_weight(key(start, len), b_text, b_weight);
    // The new text must weigh at least 520 and lead by 120: against a segment of 500 it needs 620.
    // The sum is done in 64 bits so that a large weight cannot wrap.
    const auto outweighs = [&](std::int32_t d) {
      return b_found && b_weight > 519 && static_cast<std::int64_t>(b_weight) >= static_cast<std::int64_t>(d) + 120;
    };
    const std::int32_t window_end = start + len - 1;
    std::int32_t pos = 0;
    for (const std::u16string& raw : split_text(trim_view(path), u'\u0003')) {
      const std::u16string s = trim(raw);
      const TkxStringArray chars = services_.reading.split_text_units(s);
      const std::int32_t seg = static_cast<std::int32_t>(chars.size());
      if (seg < 1) continue;
      const std::int32_t end = pos + seg - 1;
      // The position moves on before any skip below; otherwise a skipped segment would shift the
      // ones after it. Segment characters are counted as syllables, one for one.
      const std::int32_t here = pos;
      pos += seg;
      if (end < start || here > window_end || seg == 1) continue;
      std::int32_t d = 0;
      if (!listed_dict_weight(key(here, seg), s, d) || d < 450) continue;
      // A segment of three or more that runs into the window from the left may lose just its last
      // character, and then only to a text that outweighs it. This must come before the general
      // overlap case, which would accept weight alone.
      if (seg >= 3 && here < start && start <= end) {
        if (end == start && outweighs(d)) continue;
        return true;
      }
      if (here < start || end > window_end) {
        if (outweighs(d)) continue;
        // A milder rule for a two-character segment losing its last character: equal weight will
        // do if a strong current word follows the window. With both at 700 the lead of 120 is not
        // reached, yet the replacement passes when the next word has 780 or more.
        if (seg == 2 && end == start && here < start && b_found && b_weight > 519 && b_weight >= d &&
            strong_current_word_follows(start + len))
          continue;
        return true;
      }
      // The segment lies wholly inside the window here, so here + i - start is a valid index into
      // b. Agreeing characters cost nothing; a differing one needs the weight lead.
      for (std::int32_t i = 0; i < seg; ++i)
        if (chars[static_cast<std::size_t>(i)] != b[static_cast<std::size_t>(here + i - start)] && !outweighs(d))
          return true;
    }
    return false;
  }

  // A current word of 2 to 5 syllables with dict_weight of 780 or more starts
  // at the position.
  bool strong_current_word_follows(std::int32_t at) {
    // Lengths that run past the end are harmless: current() is empty there and listed_dict_weight
    // then reports no match.
    for (std::int32_t len = 2; len <= 5; ++len) {
      std::int32_t d = 0;
      if (listed_dict_weight(key(at, len), current(at, len), d) && d >= 780) return true;
    }
    return false;
  }

  // Looks for exactly two current words that fill the window, each of two or more syllables, so
  // windows shorter than four cannot qualify.
  bool current_splits_into_strong_words(std::int32_t start, std::int32_t len) {
    if (len < 4) return false;
    for (std::int32_t c = 2; c <= len - 2; ++c)
      if (current_support_at_least(start, c, 520) && current_support_at_least(start + c, len - c, 520)) return true;
    return false;
  }

  // True when a guard refuses replacing the window by b_text.
  bool refused(const std::u16string& b_text, std::int32_t start, std::int32_t len, std::int32_t b_score) {
    const TkxStringArray b = services_.reading.split_text_units(b_text);
    // A final function syllable often belongs to what follows, so a longer word may not swallow it
    // by changing the characters before it. The later check on repaired_ applies the same rule by
    // character instead of by syllable.
    if (len > 2 && is_window_function_syllable(start + len - 1) && !keeps_all_but_last_char(b, start, len)) return true;
    if (breaks_strong_leading_word(b_text, b, start, len)) return true;
    if (breaks_strong_tail_word(b, start, len)) return true;
    if (conflicts_with_top_path(b_text, b, start, len)) return true;
    if (len >= 3 && is_repair_function_char(repaired_[static_cast<std::size_t>(start + len - 1)]) &&
        !keeps_all_but_last_char(b, start, len))
      return true;
    // A function character followed by the start of a strong word is likely to stand alone, so a
    // word that begins on it is refused.
    if (len >= 2 && start + 1 < n_ && is_repair_function_char(repaired_[static_cast<std::size_t>(start)]) &&
        strong_word_starts_at(start + 1))
      return true;
    // Two good words in place give way only to a score of 20000 or more.
    if (current_splits_into_strong_words(start, len) && b_score < 20000) return true;
    return false;
  }

  // --- Function-character readings --------------------------------------------------

  // The heaviest one-character exact entry (weight 780 or more) of a syllable
  // that the provider reads as it, when it is a function character.
  bool strong_function_char(std::int32_t pos, std::u16string& ch, std::int32_t& weight) {
    // The heaviest matching character is chosen first and tested for being a function character
    // afterwards. If a content character is heavier, the syllable fails even when a function
    // character is listed below it.
    const std::u16string k = key(pos, 1);
    ch.clear();
    weight = kx_no_score;
    if (k.empty() || !services_.provider) return false;
    const TkxCandidateList& list = exact(k);
    for (std::size_t i = 0; i < list.size() && i < 10; ++i) {
      const std::u16string t = trim(list[i].text);
      if (!list[i].is_complete() || services_.reading.count_text_units(t) != 1) continue;
      if (!services_.provider->single_char_matches_pinyin(k, t)) continue;
      const std::int32_t w = repair_weight(list[i]);
      if (w >= 780 && w > weight) {
        weight = w;
        ch = t;
      }
    }
    return !ch.empty() && is_repair_function_char(ch);
  }

  // Proposes two function characters for a two-syllable window whose current text scores under
  // 520. A word must border the pair, either starting right after it or ending right before it.
  // Weights of 800 and 800 give 1600 + 512 = 2112.
  bool two_function_char_alternative(std::int32_t start, const std::u16string& cur, std::int32_t cur_score,
                                     std::u16string& text, std::int32_t& score) {
    text.clear();
    score = 0;
    if (start < 0 || start + 2 > n_ || services_.reading.count_text_units(cur) != 2 || cur_score >= 520) return false;
    if (!strong_word_starts_at(start + 2) && !segmentable_run_starts_at(start + 2) &&
        !strong_current_word_ends_at(start - 1))
      return false;
    std::u16string first, second;
    std::int32_t w1 = 0, w2 = 0;
    if (!strong_function_char(start, first, w1) || !strong_function_char(start + 1, second, w2)) return false;
    const std::u16string joined = first + second;
    const std::int64_t sum = static_cast<std::int64_t>(w1) + w2;
    if (same_text_ascii_ci(joined, cur) || sum < static_cast<std::int64_t>(cur_score) + 280) return false;
    text = joined;
    score = static_cast<std::int32_t>(sum + 512);
    return true;
  }

  // Asks for a word to start right after the position, so the last syllable of the key is not
  // changed here.
  bool best_single_function_char(std::int32_t p, const std::u16string& cur, std::u16string& ch, std::int32_t& score) {
    ch.clear();
    score = 0;
    if (p < 0 || p >= n_ || cur.empty() || !services_.provider) return false;
    if (!strong_word_starts_at(p + 1) && !segmentable_run_starts_at(p + 1)) return false;
    const bool word_ends_here = strong_current_word_ends_at(p);
    if (is_repair_function_char(cur) && !word_ends_here) return false;
    const std::u16string k = key(p, 1);
    const TkxCandidateList& list = exact(k);
    const bool traditional = mode_.traditional_script();
    std::int32_t best = kx_no_score;
    for (std::size_t i = 0; i < list.size() && i < 10; ++i) {
      const std::u16string t = trim(list[i].text);
      if (!list[i].is_complete() || services_.reading.count_text_units(t) != 1 || !is_repair_function_char(t)) continue;
      if (!services_.provider->single_char_matches_pinyin(k, t)) continue;
      // Weight and rank both count: weight 800 in first place gives 1120, while weight 900 in
      // fourth place gives 900 + 320 - 96 = 1124 and wins.
      std::int32_t s = repair_weight(list[i]) + 320 - 32 * static_cast<std::int32_t>(i);
      if (word_ends_here && (t == (traditional ? u"與" : u"与") || t == u"和")) s += 260;
      if (s > best) {
        best = s;
        ch = t;
      }
    }
    score = ch.empty() ? 0 : best;
    return !ch.empty();
  }

  // Cuts the repaired text greedily, taking the longest known word of up to 5 syllables at each
  // position. A position without one yields a single character, so the loop moves forward. The
  // U+0003 separator is the one conflicts_with_top_path splits on.
  std::u16string segment_repaired_text() {
    std::u16string path;
    std::int32_t pos = 0;
    while (pos < n_) {
      std::int32_t taken = 1;
      for (std::int32_t len = std::min(5, n_ - pos); len >= 2; --len) {
        if (current_support_at_least(pos, len, 450)) {
          taken = len;
          break;
        }
      }
      if (!path.empty()) path += u'\u0003';
      path += current(pos, taken);
      pos += taken;
    }
    return path;
  }

 private:
  TkxCandidateBuildContext& ctx_;
  // What the repair reads of the engine.
  const TkxPassServices services_;
  const TkxSegmentPathMemory paths_;
  const TkxEngineConfig& mode_;
  // A reference to the caller's list, whose front row conflicts_with_top_path reads. The list must
  // therefore stay unchanged until both repair passes are done.
  const TkxCandidateList& list_;
  TkxPinyinParseResult split_;
  std::int32_t n_;
  std::vector<std::u16string> repaired_;
  std::vector<bool> used_;
  TkxStringMap<TkxCandidateList> exact_;
};

}  // namespace

// Empty text and text of more than one UTF-16 unit are not function characters, so callers need no
// length check first.
bool is_repair_function_char(std::u16string_view text) {
  return text.size() == 1 && k_repair_function_chars.find(text[0]) != std::u16string_view::npos;
}

// Scores the first 10 exact entries of the key that have len characters and returns the best.
// current_score stays at kx_no_score when the current text is not among the scored entries, and
// accepts_window_replacement then applies a fixed floor. False means no entry qualified.
bool search_exact_window(TkxCandidateBuildContext& ctx, const std::u16string& key, std::int32_t len,
                         const std::u16string& current, std::int32_t start, std::u16string& best,
                         std::int32_t& best_score, std::int32_t& current_score) {
  best.clear();
  best_score = 0;
  current_score = kx_no_score;
  TkxDictionaryProvider* provider = ctx.provider();
  if (!provider || key.empty()) return false;
  TkxCandidateList exact;
  if (!provider->lookup_exact_full_pinyin(key, exact)) return false;
  TkxCandidateList general;
  // The general lookup only adds evidence, so its failure empties that list and the search goes
  // on. A failed exact lookup ends it.
  if (!provider->lookup(key, general)) general.clear();
  const auto has_len = [&](const TkxCandidate& c) {
    const std::u16string t = trim(c.text);
    return c.is_complete() && !t.empty() && key_reading(ctx).count_text_units(t) == len;
  };
  // The first general result of the right length, used below to recognize a current text that
  // general lookup already prefers.
  std::u16string general_top;
  for (std::size_t g = 0; g < general.size() && g < 10; ++g) {
    if (has_len(general[g])) {
      general_top = trim(general[g].text);
      break;
    }
  }
  const TkxPinyinParseResult split = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  std::u16string head;
  if (start >= 0 && start < static_cast<std::int32_t>(split.size()))
    head =
        common_head_syllable_char(lookup_mode(ctx), normalize_lookup_key(split[static_cast<std::size_t>(start)].text));
  const std::u16string cur = trim(current);
  bool found = false;
  for (std::size_t k = 0; k < exact.size() && k < 10; ++k) {
    const TkxCandidate& entry = exact[k];
    if (!has_len(entry)) continue;
    const std::u16string t = trim(entry.text);
    std::int64_t c = repair_weight(entry);
    // If the current pair starts with the usual character for its first syllable, a word without
    // that character needs a weight of 720 or must come from the user.
    if (len == 2 && entry.source != cs_user && c < 720 && !head.empty() &&
        key_reading(ctx).count_text_units(cur) == 2 && key_reading(ctx).count_text_units(t) == 2 &&
        starts_with(cur, head) && !starts_with(t, head))
      continue;
    const std::int32_t bonus = provider->get_query_choice_bonus(key, t);
    const bool user_word = entry.source == cs_user && provider->is_user_entry(key, t);
    // When general lookup already puts the current text first, another entry competes only with a
    // positive choice bonus or as a user word.
    if (!general_top.empty() && same_text_ascii_ci(cur, general_top) && !same_text_ascii_ci(t, general_top) &&
        !(bonus > 0 || user_word))
      continue;
    if (bonus > 0) c += 8 * static_cast<std::int64_t>(bonus);
    // Entries that are neither base nor user words are held to 400 for two syllables, 480 for
    // three, 560 for four and 640 for five. The cap is applied again after the general lookup
    // bonus, which would otherwise lift them far above it.
    const bool capped = len >= 2 && !provider->is_base_entry(key, t) && !user_word;
    const std::int64_t cap = 80 * len + 240;
    if (capped) c = std::min(c, cap);
    for (std::size_t g = 0; g < general.size() && g < 10; ++g) {
      if (has_len(general[g]) && same_text_ascii_ci(trim_view(general[g].text), t)) {
        // General rank 0 adds 6400 and rank 9 adds 640. An entry of weight 600 found at rank 1
        // with general weight 500 rises to 500 + 5760 = 6260.
        c = std::max<std::int64_t>(
            c, static_cast<std::int64_t>(repair_weight(general[g])) + 6400 - 640 * static_cast<std::int64_t>(g));
        break;
      }
    }
    if (capped) c = std::min(c, cap);
    const std::int32_t value = saturate_int32(c);
    // The current text is recorded without the rank bonus, while candidates for best_score get 320
    // less 32 for each place.
    if (same_text_ascii_ci(t, cur)) current_score = std::max(current_score, value);
    const std::int32_t scored = value + 320 - 32 * static_cast<std::int32_t>(k);
    if (!found || scored > best_score) {
      best = t;
      best_score = scored;
      found = true;
    }
  }
  return found;
}

bool accepts_window_replacement(TkxCandidateBuildContext& ctx, const std::u16string& best, std::int32_t best_score,
                                const std::u16string& current, std::int32_t current_score) {
  const std::int32_t length = key_reading(ctx).count_text_units(best);
  if (best.empty() || same_text_ascii_ci(best, current) || length < 2) return false;
  // The margin of 180 includes the rank bonus in best_score. At equal value, an entry in fifth
  // place leads by 320 - 128 = 192 and passes; one in sixth place leads by 160 and fails.
  if (current_score > -536870912) return static_cast<std::int64_t>(best_score) >= current_score + 180LL;
  // With no score for the current text, two or three characters need 520 and longer texts 220,
  // since a longer exact match is less likely to be chance.
  return best_score >= (length < 4 ? 520 : 220);
}

// Works on a complete leading candidate with one character per syllable of a full-pinyin key, as
// syllable positions index its characters directly. It leaves the list as it was when a
// precondition fails or nothing is replaced.
void apply_exact_window_repair(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (list.empty() || !ctx.provider() || n < 5) return;
  const TkxCandidate first = list.front();
  const std::u16string first_text = trim(first.text);
  if (!first.is_complete() || key_reading(ctx).count_text_units(first_text) != n ||
      !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key))
    return;
  TExactWindowRepair state(ctx, list);
  state.repaired() = key_reading(ctx).split_text_units(first_text);
  // The fresh split and the characters must both agree with ctx.syllable_count, or the indexing in
  // the passes below would not line up.
  if (state.syllables() != n || static_cast<std::int32_t>(state.repaired().size()) != n) return;
  state.used().assign(static_cast<std::size_t>(n), false);
  std::int64_t total = 0;

  // Longer windows go first, because a replaced span is closed afterwards and a short word would
  // otherwise block a longer one over the same syllables.
  for (std::int32_t len = std::min(n, 5); len >= 2; --len) {
    for (std::int32_t start = 0; start + len <= n; ++start) {
      if (state.span_used(start, len)) continue;
      const std::u16string key = state.key(start, len);
      const std::u16string cur = state.current(start, len);
      if (key.empty() || cur.empty()) continue;
      std::u16string b;
      std::int32_t bs = 0, cs = 0;
      if (!search_exact_window(ctx, key, len, cur, start, b, bs, cs)) continue;
      std::u16string alt;
      std::int32_t alt_score = 0;
      // The pair of function characters overrides the dictionary's best text, but still has to
      // pass the guards and the margin below.
      if (state.two_function_char_alternative(start, cur, cs, alt, alt_score)) {
        b = alt;
        bs = alt_score;
      }
      if (same_text_ascii_ci(b, cur)) continue;
      if (state.refused(b, start, len, bs)) continue;
      if (!accepts_window_replacement(ctx, b, bs, cur, cs)) continue;
      const TkxStringArray chars = key_reading(ctx).split_text_units(b);
      // b has exactly len characters, from the length filter of the search or from the pair, so
      // each index is valid.
      for (std::int32_t i = 0; i < len; ++i) {
        state.repaired()[static_cast<std::size_t>(start + i)] = chars[static_cast<std::size_t>(i)];
        state.used()[static_cast<std::size_t>(start + i)] = true;
      }
      // Each replacement adds its score and 768 per syllable: a two-syllable word at 1000 adds
      // 2536.
      total += static_cast<std::int64_t>(bs) + 768 * len;
    }
  }
  // Runs after the word pass so that it sees the final words. Syllables already replaced or inside
  // a known current word are left out.
  for (std::int32_t p = 0; p < n; ++p) {
    if (state.used()[static_cast<std::size_t>(p)] || state.inside_strong_current_word(p)) continue;
    const std::u16string cur = state.repaired()[static_cast<std::size_t>(p)];
    std::u16string a;
    std::int32_t score = 0;
    if (state.best_single_function_char(p, cur, a, score) && a != cur) {
      state.repaired()[static_cast<std::size_t>(p)] = a;
      state.used()[static_cast<std::size_t>(p)] = true;
      total += static_cast<std::int64_t>(score) + 512;
    }
  }
  if (total <= 0) return;

  const std::u16string repaired = state.current(0, n);
  if (repaired.empty() || same_text_ascii_ci(repaired, first_text) || key_reading(ctx).count_text_units(repaired) != n)
    return;
  std::int32_t found = -1;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].is_complete() && same_text_ascii_ci(trim_view(list[i].text), repaired)) {
      found = static_cast<std::int32_t>(i);
      break;
    }
  }
  if (found == 0) return;
  // A row that already holds the repaired text is moved up with its own comment and source.
  // Otherwise the leading row serves as a template, with its comment cleared and its source set to
  // cs_rule.
  TkxCandidate placed = found > 0 ? list[static_cast<std::size_t>(found)] : first;
  if (found < 0) {
    placed.text = repaired;
    placed.comment.clear();
    placed.source = cs_rule;
  }
  // Puts the row at least 52000 above the former leader, up to the int32 limit: a leader at 60000
  // and a total of 2536 give 114536. The sum is made in 64 bits and then clamped.
  const std::int64_t score = static_cast<std::int64_t>(std::max(first.score, placed.score)) + total + 52000;
  placed.score = static_cast<std::int32_t>(std::min<std::int64_t>(score, std::numeric_limits<std::int32_t>::max()));
  placed.has_dict_weight = true;
  placed.dict_weight = placed.score;
  const std::u16string path = state.segment_repaired_text();
  // The path is stored under the repaired text, so that later path lookups can find the new word
  // boundaries.
  if (!path.empty()) segment_path_memory(ctx).remember(repaired, u"", path, placed.score);
  TkxStringArray& paths = ctx.segment_paths().m_candidate_segment_paths;
  // Must be measured before the erase and insert below. Paths that run parallel to the rows have
  // to get the same moves, or each path would belong to the wrong row.
  const bool parallel = paths.size() == list.size();
  if (found > 0) {
    list.erase(list.begin() + found);
    if (parallel) paths.erase(paths.begin() + found);
  }
  list.insert(list.begin(), placed);
  if (parallel) paths.insert(paths.begin(), path);
  // The score in the trace is the sum gained by the replacements, not the score given to the row.
  if (lookup_mode(ctx).debug_mode)
    ctx.last_lookup().m_last_full_path_debug_info +=
        u" exactrepair=[text=" + repaired + u" score=" + int_to_text(total) + u"]";
}

}  // namespace kx

/*
 * Turns a whole full-pinyin key into one rule candidate. Cheap checks on the context come first,
 * then a run is made from the key and its tail is examined, and then up to three solvers are tried
 * in a fixed order until one answers. They share the run and fill the same text, path, score and
 * phrase count. An answer from the recursion must also pass recursive_chain_accepted.
 */
#include "engine/chain/kx_chain_dictionary_builder.h"

#include "common/kx_text.h"
#include "engine/chain/kx_chain_dictionary_chunk_dp.h"
#include "engine/chain/kx_chain_dictionary_lattice.h"
#include "engine/chain/kx_chain_dictionary_patterns.h"
#include "engine/chain/kx_chain_dictionary_recursive.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_path_services.h"

namespace kx {
namespace dictionary_chain {
namespace {

TkxCandidate fresh_chain_candidate() {
  TkxCandidate c;
  c.source = cs_rule;
  c.has_dict_weight = true;
  c.dict_weight = 0;
  c.score = 0;
  c.fuzzy_cost = 0;
  c.fuzzy_rules = {};
  c.display_kind = cdk_default;
  return c;
}

// The strong-entry lookup stands last, so short-circuiting spares it for keys that already fail on
// a flag or on length.
bool passes_gates(TkxCandidateBuildContext& ctx) {
  return pass_services(ctx).provider && !ctx.lookup_key.empty() && ctx.syllable_count >= 3 &&
         key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) && !ctx.has_dangling_initial && !ctx.all_initials &&
         !ctx.has_apostrophe && !has_strong_exact_complete_entry(ctx);
}

// A last syllable the user may still be typing needs evidence at the tail.
bool passes_tail_gate(TkxDictionaryChainRun& run) {
  TkxCandidateBuildContext& ctx = *run.ctx;
  // For woxihuan a strong xihuan is enough: the key is short, but wo, third from the end, reads as
  // a function character. Reading count - 3 relies on the three syllables passes_gates asked for.
  if (!last_syllable_extends_in_place(ctx, ctx.lookup_key)) return true;
  if (!function_word_char_for_syllable(run, run.syllable(run.count - 1)).empty()) return true;
  if (has_strong_exact_suffix_word(ctx, 4) || has_strong_exact_suffix_word(ctx, 3)) return true;
  if (key_ends_with_word_char_pair(run)) return true;
  const bool third_from_end_is_function = !function_word_char_for_syllable(run, run.syllable(run.count - 3)).empty();
  return (run.n >= 6 || third_from_end_is_function) && has_strong_exact_suffix_word(ctx, 2);
}

bool recursive_chain_accepted(TkxDictionaryChainRun& run, const std::u16string& text, const std::u16string& path,
                              std::int32_t phrases) {
  if (char_count(run, text) != run.n) return false;
  if (phrases >= 2) return true;
  // 喜欢了 passes here with one phrase, as its last segment is a function character. 我喜欢你 has four
  // characters and is judged by its singles below.
  if (run.n == 3 && phrases >= 1 && path.find(kx_chain_path_separator) != std::u16string::npos &&
      (is_pronoun_char(dictionary_chain_first_segment(path)) || is_chain_function_char(run, last_path_segment(path))))
    return true;
  return phrases >= 1 && path_singles_are_function_chars(run, path);
}

}  // namespace

bool path_singles_are_function_chars(TkxDictionaryChainRun& run, const std::u16string& path) {
  const std::vector<std::u16string> segments = split_text(trim_view(path), kx_chain_path_separator);
  if (segments.size() < 2) return false;
  bool phrase = false;
  for (const std::u16string& segment : segments) {
    const std::u16string t = trim(segment);
    if (t.empty()) return false;
    const std::int32_t units = char_count(run, segment);
    if (units >= 2)
      phrase = true;
    else if (!is_chain_function_char(run, segment))
      return false;
  }
  return phrase;
}

}  // namespace dictionary_chain

bool build_dictionary_chain_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path) {
  using namespace dictionary_chain;
  // Both outputs are reset before the first gate, so a failed call never leaves the caller's old
  // values behind.
  out = fresh_chain_candidate();
  out_path.clear();
  if (!passes_gates(ctx)) return false;
  TkxDictionaryChainRun run = make_dictionary_chain_run(ctx);
  // Solvers index positions by count but compare text lengths with n, so the two must agree.
  if (run.count != run.n) return false;
  if (!passes_tail_gate(run)) return false;

  std::u16string text;
  std::u16string path;
  std::int32_t score = 0;
  std::int32_t phrases = 0;
  bool found = solve_chain_chunk_dp(run, text, path, score, phrases);
  if (!found) found = solve_chain_lattice(run, text, path, score, phrases);
  if (!found) {
    reset_recursive_memo(run);
    found =
        solve_chain_recursive(run, 0, text, path, score, phrases) && recursive_chain_accepted(run, text, path, phrases);
  }
  if (!found) return false;

  out.text = text;
  out.comment.clear();
  // The sum is made in 64 bits, so adding the base cannot overflow before the clamp.
  out.score = clamp_score(static_cast<std::int64_t>(score) + 70000);
  out.dict_weight = out.score;
  out_path = path;
  if (chain_debug_mode(run.sc))
    chain_debug_note(run.sc, u" dchain=[" + out.text + u"/" + out.comment + u" phr=" + int_to_text(phrases) +
                                 u" score=" + int_to_text(out.score) + u" path=" + out_path + u"]");
  return true;
}

}  // namespace kx

/*
 * Tells whether the current key extends the previous one, and splits, rejoins and scores the
 * segment paths that reuse works with. Keys are compared and scored in their normalised form.
 * Splitting trims the pieces and joining leaves out empty ones, so a path can be taken apart,
 * edited and rebuilt.
 */
#include "engine/kit/kx_kit_reuse_support.h"

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"

namespace kx {

std::u16string reuse_query_key(const TkxCandidateBuildContext& ctx) { return normalize_lookup_key(ctx.lookup_key); }

bool is_one_letter_extension(const TkxCandidateBuildContext& ctx) {
  const std::u16string previous = normalize_lookup_key(ctx.previous_lookup_key);
  if (previous.empty()) return false;
  const std::u16string key = reuse_query_key(ctx);
  // The size test comes first, so an equal or two-letter-longer key fails: after "nih", "niha"
  // passes (4 = 3 + 1) but "nihao" does not.
  return key.size() == previous.size() + 1 && starts_with_ci(key, previous);
}

bool is_plain_reuse_key(const TkxCandidateBuildContext& ctx) {
  return !ctx.has_apostrophe && !ctx.all_initials && !ctx.has_dangling_initial &&
         ranking_services(ctx).last_lookup.m_last_lookup_normalized_from.empty();
}

TkxStringArray split_path_segments(const std::u16string& path) {
  TkxStringArray segments = split_text(path, k_path_separator);
  for (std::u16string& s : segments) s = trim(s);
  return segments;
}

std::u16string join_path(const std::u16string& head, const std::u16string& tail) {
  if (head.empty()) return tail;
  if (tail.empty()) return head;
  return head + k_path_separator + tail;
}

std::u16string join_segments(const TkxStringArray& segments) {
  std::u16string path;
  for (const std::u16string& s : segments) {
    // A blank segment is skipped, so "a", " ", "b" joins as a, separator, b without a doubled
    // separator.
    const std::u16string t = trim(s);
    if (!t.empty()) path = join_path(path, t);
  }
  return path;
}

std::int32_t path_learned_score(TkxCandidateBuildContext& ctx, const std::u16string& path) {
  if (!pass_services(ctx).provider || path.empty()) return 0;
  const std::u16string key = reuse_query_key(ctx);
  const TkxPathEvidence evidence = path_evidence(ctx);
  // The result is negative when the penalty outweighs the bonus: 300 minus 500 gives -200, below
  // the 0 of an empty path.
  return evidence.query_path_bonus(key, path) - evidence.query_path_penalty(key, path);
}

void append_reuse_note(TkxCandidateBuildContext& ctx, const std::u16string& note) { append_full_path_note(ctx, note); }

}  // namespace kx

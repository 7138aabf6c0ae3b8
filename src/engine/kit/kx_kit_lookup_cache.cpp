/*
 * Answers dictionary lookups from one string map and asks the provider when the map has no entry.
 * A wrapper first passes can_ask, then looks for its tagged key, and on a miss calls the provider
 * and stores the list, even an empty one. The counted lookups go through ask_provider, which keeps
 * the counters and the time; the fuzzy lattice lookup calls the provider itself. They all share
 * the map, so a tag must stand for one provider call with one set of arguments.
 */
#include "engine/kit/kx_kit_lookup_cache.h"

#include <algorithm>

#include "engine/core/kx_engine_candidate_policies.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"

namespace kx {
namespace {

// Miss notes stop once the debug line holds this many characters.
constexpr std::size_t k_miss_note_limit = 768;

// This test comes before the map is read, so a list stored earlier is not handed out once the
// provider is gone.
bool can_ask(TkxCandidateBuildContext& ctx, const std::u16string& key) {
  return pass_services(ctx).provider && !key.empty();
}

std::u16string tagged(std::u16string_view tag, const std::u16string& key) {
  std::u16string cache_key(tag);
  cache_key += key;
  return cache_key;
}

// In debug mode appends " <label><key>" while the debug line is short.
void note_miss(TkxCandidateBuildContext& ctx, std::u16string_view label, const std::u16string& key) {
  const TkxRankingServices e = ranking_services(ctx);
  if (!e.mode.debug_mode) return;
  if (e.last_lookup.m_last_full_path_debug_info.size() >= k_miss_note_limit) return;
  e.note_full_path_debug(label);
  e.note_full_path_debug(key);
}

// One counted and timed provider call; a false answer leaves an empty list.
template <class Call>
TkxCandidateList ask_provider(TkxCandidateBuildContext& ctx, Call&& call) {
  ++ctx.cache_misses;
  TkxCandidateList list;
  const std::uint64_t begin = lookup_tick();
  // The provider is dereferenced without a test, so callers must have passed can_ask first.
  const bool found = call(*pass_services(ctx).provider, list);
  ctx.provider_ms += lookup_tick() - begin;
  if (!found) list.clear();
  return list;
}

}  // namespace

TkxStringMap<TkxCandidateList>& build_lookup_cache_of(TkxCandidateBuildContext& ctx) {
  return ctx.build_lookup_cache ? *ctx.build_lookup_cache : lookup_memos(ctx).m_build_lookup_cache;
}

const TkxCandidateList& exact_full_pinyin_cached_entries(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                                         TkxCandidateList& scratch) {
  scratch.clear();
  if (!can_ask(ctx, key)) return scratch;
  auto& cache = build_lookup_cache_of(ctx);
  const std::u16string cache_key = tagged(k_exact_cache_tag, key);
  auto it = cache.find(cache_key);
  if (it != cache.end()) {
    ++ctx.cache_hits;
  } else {
    TkxCandidateList asked = ask_provider(
        ctx, [&](TkxDictionaryProvider& p, TkxCandidateList& l) { return p.lookup_exact_full_pinyin(key, l); });
    it = cache.insert_or_assign(cache_key, std::move(asked)).first;
  }
  if (ctx.exact_filter_depth <= 0) return it->second;
  // Filtering works on a copy, because the depth may be back at 0 on a later call, which then
  // needs every row of the stored list.
  scratch = it->second;
  std::erase_if(scratch,
                [](const TkxCandidate& c) { return !is_dict_weight_usable(c.dict_weight, c.has_dict_weight); });
  return scratch;
}

bool lookup_exact_full_pinyin_cached(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out) {
  TkxCandidateList scratch;
  const TkxCandidateList& entries = exact_full_pinyin_cached_entries(ctx, key, scratch);
  // The address tells whose list came back: scratch is local and can be moved from, while the
  // map's list has to be copied to stay intact.
  if (&entries == &scratch)
    out = std::move(scratch);
  else
    out = entries;
  return !out.empty();
}

bool lookup_exact_candidates_cached(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out) {
  return lookup_exact_full_pinyin_cached(ctx, key, out);
}

bool lookup_candidates_cached(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out) {
  out.clear();
  if (!can_ask(ctx, key)) return false;
  auto& cache = build_lookup_cache_of(ctx);
  if (auto it = cache.find(key); it != cache.end()) {
    ++ctx.cache_hits;
    out = it->second;
    return !out.empty();
  }
  const std::u16string tagged_key = tagged(k_lookup_cache_tag, key);
  if (auto it = cache.find(tagged_key); it != cache.end()) {
    ++ctx.cache_hits;
    out = it->second;
    // The list is now also filed under the untagged key, so the next call ends at the first find.
    // out was filled before this insert, so the iterator is not read once the map has grown.
    cache[key] = out;
    return !out.empty();
  }
  note_miss(ctx, u" lmiss=", key);
  out = ask_provider(ctx, [&](TkxDictionaryProvider& p, TkxCandidateList& l) { return p.lookup(key, l); });
  cache[key] = out;
  cache[tagged_key] = out;
  return !out.empty();
}

bool lookup_fuzzy_lattice_cached(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out) {
  out.clear();
  if (!can_ask(ctx, key)) return false;
  const TkxEngineConfig& config = lookup_mode(ctx);
  // The settings are tested before the map, so a list stored while fuzzy pinyin was on is not
  // served after it is turned off.
  if (!config.fuzzy_pinyin_enabled || config.fuzzy_pinyin_rules.empty()) return false;
  auto& cache = build_lookup_cache_of(ctx);
  const std::u16string cache_key = tagged(k_fuzzy_lattice_cache_tag, key);
  if (auto it = cache.find(cache_key); it != cache.end()) {
    out = it->second;
    return !out.empty();
  }
  // The tag names neither the rules nor these four limits, so a list stored under other values
  // would be served as it is; the map has to be emptied when they change.
  if (!pass_services(ctx).provider->lookup_fuzzy_full_pinyin_bounded(key, out, 1, 6, 4, 16)) out.clear();
  cache[cache_key] = out;
  return !out.empty();
}

bool lookup_prefix_candidates_cached(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out) {
  out.clear();
  if (!can_ask(ctx, key)) return false;
  auto& cache = build_lookup_cache_of(ctx);
  const std::u16string cache_key = tagged(k_prefix_cache_tag, key);
  if (auto it = cache.find(cache_key); it != cache.end()) {
    ++ctx.cache_hits;
    out = it->second;
    return !out.empty();
  }
  note_miss(ctx, u" pmiss=", key);
  out = ask_provider(
      ctx, [&](TkxDictionaryProvider& p, TkxCandidateList& l) { return p.lookup_full_pinyin_prefix(key, l); });
  cache[cache_key] = out;
  return !out.empty();
}

}  // namespace kx

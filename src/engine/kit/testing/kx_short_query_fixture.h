/*
 * Prepares what a short-query builder reads, without running the full lookup: canned rows in the
 * provider, and a context whose key and syllable facts come from a composition. A test loads rows,
 * calls key and passes the returned context to a builder, then can spell the resulting list as one
 * string for comparison. The context points into the engine's state and cache, so it is usable
 * only while the fixture lives.
 */
#pragma once
// Test support for the short-query builders: a provider with prefix and
// penalty tables beside the scoring provider's, an engine over it with debug
// mode pinned, and a build context whose key facts come from a composition.
#include <map>
#include <memory>
#include <string>

#include "engine/core/kx_engine_state.h"
#include "common/kx_config.h"
#include "common/kx_gcc_workarounds.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/testing/kx_recording_dictionary.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_testing_pipeline.h"

namespace kx::testing {

class TkxShortQueryProvider final : public TkxScoringProvider {
 public:
  std::map<std::u16string, TkxCandidateList> m_prefix;  // lookup_full_pinyin_prefix
  std::map<std::u16string, std::int32_t> m_penalties;   // pinyin|text
  std::size_t m_prefix_calls = 0;

  bool lookup_full_pinyin_prefix(const std::u16string& key, TkxCandidateList& out) override {
    // Counts misses too, so a test can tell whether a builder asked for a prefix at all.
    ++m_prefix_calls;
    return answer_from(m_prefix, key, out);
  }
  std::int32_t get_candidate_penalty(const std::u16string& pinyin, const std::u16string& text) override {
    // Searched here directly because the base class keeps its table reader private. An unlisted
    // pair costs 0.
    auto it = m_penalties.find(join_key({pinyin, text}));
    return it == m_penalties.end() ? 0 : it->second;
  }
};

struct TkxShortQueryFixture {
  explicit TkxShortQueryFixture(bool debug_mode = false, bool traditional = false) {
    TkxEngineConfig config = default_engine_config();
    config.debug_mode = debug_mode;
    config.dictionary_variant = traditional ? dv_traditional : dv_simplified;
    auto owned = std::make_unique<TkxShortQueryProvider>();
    // The plain pointer is taken before ownership moves into the engine; afterwards it is the
    // fixture's way to the tables.
    provider = owned.get();
    engine = std::make_unique<TkxEngine>(testing::testing_candidate_pipeline(), config, false, true, std::move(owned));
    // Both settings are written again after construction, so they hold whatever the engine's
    // set-up did with the configuration.
    e().settings.m_config.debug_mode = debug_mode;
    e().settings.m_config.dictionary_variant = config.dictionary_variant;
    reset_context();
  }
  TkxEngineState& e() { return engine_state(*engine); }

  void reset_context() {
    // Starting from a fresh context keeps facts of an earlier key from leaking in; the reach and
    // the cache pointer must then be set again.
    ctx = TkxCandidateBuildContext{};
    ctx.reach = TkxPassReach(e());
    ctx.build_lookup_cache = &e().lookup_caches.m_build_lookup_cache;
  }

  // The composition and the key facts the builders read, as the lookup
  // set-up derives them for a plain (unrepaired) key.
  TkxCandidateBuildContext& key(const std::u16string& composition) {
    reset_context();
    // Emptied so that rows loaded since the last key are seen. The provider's tables and counters
    // are kept.
    e().lookup_caches.m_build_lookup_cache.clear();
    e().composition.m_composition_text = composition;
    e().composition.m_composition_display_text = composition;
    ctx.lookup_key = normalize_lookup_key(composition);
    e().last_lookup.m_last_lookup_key = ctx.lookup_key;
    const TkxPinyinParseResult parse = split_query_syllables(e(), composition, false);
    ctx.syllable_count = static_cast<std::int32_t>(parse.size());
    e().last_lookup.m_last_lookup_syllable_count = ctx.syllable_count;
    ctx.key_syllable_text.clear();
    // Only a key of two or more syllables gets a spaced text. A parse into "ni" and "hao" gives
    // count 2, "ni hao" and multi_syllable true; a parse into "ni" alone gives count 1, an empty
    // text and false.
    if (parse.size() >= 2)
      for (const TkxPinyinSyllable& s : parse)
        ctx.key_syllable_text += (ctx.key_syllable_text.empty() ? u"" : u" ") + s.text;
    ctx.multi_syllable = !ctx.key_syllable_text.empty();
    return ctx;
  }

  // Stores the rows for the provider to answer with and runs no search, unlike the lookup of
  // TkxScoringFixture, which plants key facts. A second call for a key replaces its rows.
  void lookup(const std::u16string& key, TkxCandidateList list) { provider->m_lookup[key] = std::move(list); }
  void exact(const std::u16string& key, TkxCandidateList list) { provider->m_exact[key] = std::move(list); }
  void prefix(const std::u16string& key, TkxCandidateList list) { provider->m_prefix[key] = std::move(list); }

  TkxShortQueryProvider* provider = nullptr;
  std::unique_ptr<TkxEngine> engine;
  TkxCandidateBuildContext ctx;
};

// Texts of a list, joined with '|', comments after a '/' ("你/hao|你好").
inline std::string texts(const TkxCandidateList& list) {
  // An empty list gives an empty string, and scores are left out, so rows differing only in score
  // read alike.
  std::string out;
  for (const TkxCandidate& c : list) {
    if (!out.empty()) out += '|';
    out += u8(c.text);
    if (!c.comment.empty()) {
      KX_GCC12_BOGUS_RESTRICT_BEGIN
      out += "/" + u8(c.comment);
      KX_GCC12_BOGUS_RESTRICT_END
    }
  }
  return out;
}

}  // namespace kx::testing

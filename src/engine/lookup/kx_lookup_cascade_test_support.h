#pragma once
// Test support for the lookup set-up and its steps: a provider with tables
// for the prefix, pair-evidence, completion and literal-word answers, an
// engine over it, and a build context for one lookup of a composition.
#include <map>
#include <memory>
#include <string>

#include "engine/core/kx_engine_ops.h"
#include "engine/core/testing/kx_scoring_provider.h"
#include "engine/lookup/kx_lookup_build_context.h"

namespace kx::testing {

class TkxLookupTestProvider final : public TkxScoringProvider {
 public:
  std::map<std::u16string, TkxCandidateList> m_prefix;        // lookup_full_pinyin_prefix
  std::map<std::u16string, TkxCandidateList> m_literal;       // lookup_literal_user_words
  std::map<std::u16string, TkxCandidateList> m_mixed;         // lookup_mixed_abbreviation_words
  std::map<std::u16string, TkxPairPathEvidenceList> m_pairs;  // get_exact_pair_path_evidence
  std::map<std::u16string, TkxOneKeyCompletionList> m_completions;
  bool m_fail_completions = false;
  std::size_t m_pair_calls = 0;

  bool lookup_full_pinyin_prefix(const std::u16string& key, TkxCandidateList& out) override {
    return answer(m_prefix, key, out);
  }
  bool lookup_literal_user_words(const std::u16string& key, TkxCandidateList& out) override {
    return answer(m_literal, key, out);
  }
  bool lookup_mixed_abbreviation_words(const std::u16string& key, TkxCandidateList& out) override {
    return answer(m_mixed, key, out);
  }
  bool get_exact_pair_path_evidence(const std::u16string& key, TkxPairPathEvidenceList& out) override {
    ++m_pair_calls;
    out.clear();
    auto it = m_pairs.find(key);
    if (it != m_pairs.end()) out = it->second;
    return !out.empty();
  }
  bool lookup_candidate_prefix_completions(const std::u16string& key, TkxOneKeyCompletionList& out) override {
    out.clear();
    if (m_fail_completions) return false;
    auto it = m_completions.find(key);
    if (it != m_completions.end()) out = it->second;
    return true;
  }

 private:
  static bool answer(const std::map<std::u16string, TkxCandidateList>& table, const std::u16string& key,
                     TkxCandidateList& out) {
    out.clear();
    auto it = table.find(key);
    if (it != table.end()) out = it->second;
    return !out.empty();
  }
};

struct TkxLookupFixture {
  explicit TkxLookupFixture(bool debug_mode = false) {
    TkxEngineConfig config = default_engine_config();
    config.debug_mode = debug_mode;
    auto owned = std::make_unique<TkxLookupTestProvider>();
    provider = owned.get();
    engine = std::make_unique<TkxEngine>(config, false, true, std::move(owned));
    ctx.engine = &e();
    ctx.build_lookup_cache = &e().lookup_caches.m_build_lookup_cache;
  }
  TkxEngineState& e() { return engine_state(*engine); }
  // A full lookup of the composition through the engine's lookup entry.
  void build(const std::u16string& composition) {
    e().composition.m_composition_text = composition;
    e().composition.m_composition_display_text = composition;
    build_candidates_core(e());
  }
  // A fresh build context for the composition with the set-up run up to
  // its init stage (the all-initials key stops after the key set-up).
  TkxCandidateBuildContext& set_up(const std::u16string& composition) {
    e().composition.m_composition_text = composition;
    e().composition.m_composition_display_text = composition;
    ctx = TkxCandidateBuildContext{};
    ctx.engine = &e();
    ctx.build_lookup_cache = &e().lookup_caches.m_build_lookup_cache;
    reset_lookup(ctx);
    if (set_up_lookup_key(ctx)) return ctx;
    set_up_key_facts(ctx);
    set_up_short_key_facts(ctx);
    set_up_init_stage(ctx);
    return ctx;
  }

  TkxLookupTestProvider* provider = nullptr;
  std::unique_ptr<TkxEngine> engine;
  TkxCandidateBuildContext ctx;
};

inline TkxPairPathEvidence pair_evidence(const std::u16string& path, std::int32_t path_weight,
                                         std::int32_t transition_weight = 0) {
  TkxPairPathEvidence p;
  p.encoded_path = path;
  p.query_path_weight = path_weight;
  p.lm_transition_weight = transition_weight;
  return p;
}

}  // namespace kx::testing

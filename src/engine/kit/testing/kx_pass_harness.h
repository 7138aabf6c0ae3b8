#pragma once
// The harness of candidate-pass tests: a scripted provider (tables of answers
// by key for the lookup, exact, prefix, literal-word, mixed-abbreviation,
// pair-evidence and completion calls), an engine on it (or on any provider a
// test brings) with debug_mode pinned by the fixture's constructor, and a
// build context set up from a key. A pass test is a table of TkxPassCase rows
// run through run_pass_case: the key, the provider's rows, the list the pass
// receives, the list it must leave, and a note saying what the row shows.
// A table whose provider the test fills itself holds TkxListCase rows and
// runs each through run_pass_on; a pass that builds one candidate runs
// through run_builder_on.
//
// The candidates of a case come from the builders of kx_candidate_builders.h.
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/testing/kx_testing_pipeline.h"

namespace kx::testing {

class TkxLookupTestProvider final : public TkxScoringProvider {
 public:
  std::map<std::u16string, TkxCandidateList> m_prefix;        // lookup_full_pinyin_prefix
  std::map<std::u16string, TkxCandidateList> m_literal;       // lookup_literal_user_words
  std::map<std::u16string, TkxCandidateList> m_mixed;         // lookup_mixed_abbreviation_words
  std::map<std::u16string, TkxPairPathEvidenceList> m_pairs;  // get_exact_pair_path_evidence
  std::map<std::u16string, TkxOneKeyCompletionList> m_completions;
  std::map<std::u16string, std::int32_t> m_penalties;  // get_candidate_penalty, pinyin|text
  bool m_fail_completions = false;
  std::size_t m_pair_calls = 0;

  std::int32_t get_candidate_penalty(const std::u16string& pinyin, const std::u16string& text) override {
    auto it = m_penalties.find(join_key({pinyin, text}));
    return it == m_penalties.end() ? 0 : it->second;
  }

  bool lookup_full_pinyin_prefix(const std::u16string& key, TkxCandidateList& out) override {
    return answer_from(m_prefix, key, out);
  }
  bool lookup_literal_user_words(const std::u16string& key, TkxCandidateList& out) override {
    return answer_from(m_literal, key, out);
  }
  bool lookup_mixed_abbreviation_words(const std::u16string& key, TkxCandidateList& out) override {
    return answer_from(m_mixed, key, out);
  }
  bool get_exact_pair_path_evidence(const std::u16string& key, TkxPairPathEvidenceList& out) override {
    ++m_pair_calls;
    return answer_from(m_pairs, key, out);
  }
  bool lookup_candidate_prefix_completions(const std::u16string& key, TkxOneKeyCompletionList& out) override {
    out.clear();
    if (m_fail_completions) return false;
    auto it = m_completions.find(key);
    if (it != m_completions.end()) out = it->second;
    return true;
  }
};

struct TkxLookupFixture {
  explicit TkxLookupFixture(bool debug_mode = false)
      : TkxLookupFixture(std::make_unique<TkxLookupTestProvider>(), pinned_engine_config(debug_mode)) {}
  // An engine on a provider of the test's own, with the test's configuration
  // (its debug_mode included); `provider` is set only when the provider is a
  // TkxLookupTestProvider, provider_as reaches it by its own type.
  TkxLookupFixture(std::unique_ptr<TkxDictionaryProvider> owned, const TkxEngineConfig& config) {
    attached = owned.get();
    provider = dynamic_cast<TkxLookupTestProvider*>(attached);
    engine = std::make_unique<TkxEngine>(testing::testing_candidate_pipeline(), config, false, true, std::move(owned));
    ctx.reach = TkxPassReach(e());
    ctx.build_lookup_cache = &e().lookup_caches.m_build_lookup_cache;
  }
  template <class Provider>
  Provider& provider_as() {
    return dynamic_cast<Provider&>(*attached);
  }
  TkxEngineState& e() { return engine_state(*engine); }
  // The lookup's full-path debug line (debug mode), and whether it holds the note.
  const std::u16string& full_path_notes() { return e().last_lookup.m_last_full_path_debug_info; }
  bool noted(const std::u16string& note) { return full_path_notes().find(note) != std::u16string::npos; }
  // A full lookup of the composition through the engine's lookup entry.
  void build(const std::u16string& composition) {
    e().composition.m_composition_text = composition;
    e().composition.m_composition_display_text = composition;
    e().pipeline->build_candidates(e());
  }
  // A fresh build context for the composition with the set-up run up to
  // its init stage (the all-initials key stops after the key set-up).
  TkxCandidateBuildContext& set_up(const std::u16string& composition) {
    e().composition.m_composition_text = composition;
    e().composition.m_composition_display_text = composition;
    ctx = TkxCandidateBuildContext{};
    ctx.reach = TkxPassReach(e());
    ctx.build_lookup_cache = &e().lookup_caches.m_build_lookup_cache;
    reset_lookup(ctx, reset_state_for_lookup(e()));
    if (set_up_lookup_key(ctx)) return ctx;
    set_up_key_facts(ctx);
    set_up_short_key_facts(ctx);
    set_up_init_stage(ctx);
    return ctx;
  }

  TkxLookupTestProvider* provider = nullptr;
  TkxDictionaryProvider* attached = nullptr;  // owned by the engine
  std::unique_ptr<TkxEngine> engine;
  TkxCandidateBuildContext ctx;
};

// The provider's answers of one case, by key. Every member starts empty, so
// a case names only the answers it needs ({.lookup = ...}).
struct TkxProviderRows {
  std::map<std::u16string, TkxCandidateList> lookup{};   // lookup
  std::map<std::u16string, TkxCandidateList> exact{};    // lookup_exact_full_pinyin
  std::map<std::u16string, TkxCandidateList> prefix{};   // lookup_full_pinyin_prefix
  std::map<std::u16string, TkxCandidateList> literal{};  // lookup_literal_user_words
  std::map<std::u16string, TkxCandidateList> mixed{};    // lookup_mixed_abbreviation_words
  std::map<std::u16string, TkxPairPathEvidenceList> pairs{};
};

// One row of a pass test.
struct TkxPassCase {
  const char* note;  // what the row shows; printed with a failure
  std::u16string key;
  TkxProviderRows rows;
  TkxCandidateList incoming;             // the list the pass receives
  std::vector<std::u16string> expected;  // texts of the list it leaves, in order
};

// One row of a pass test whose provider the test fills itself: the key, the
// list the pass receives and the texts of the list it must leave.
struct TkxListCase {
  const char* note;  // what the row shows; printed with a failure
  std::u16string key;
  TkxCandidateList incoming;
  std::vector<std::u16string> expected;
};

inline void load_provider_rows(TkxLookupTestProvider& provider, const TkxProviderRows& rows) {
  provider.m_lookup = rows.lookup;
  provider.m_exact = rows.exact;
  provider.m_prefix = rows.prefix;
  provider.m_literal = rows.literal;
  provider.m_mixed = rows.mixed;
  provider.m_pairs = rows.pairs;
}

// The timing line a finished lookup leaves, with any figures.
inline const std::regex& any_perf_line() {
  static const std::regex line(
      R"(perf=\[lk=[0-9]+ seg=[0-9]+ path=[0-9]+ rt=[0-9]+ post=[0-9]+ sort=[0-9]+ cache=[0-9]+/[0-9]+ total=[0-9]+\])");
  return line;
}

// Sets the context up for key, hands the incoming list to pass(ctx, list)
// and answers the texts of the list it leaves.
template <class Pass>
std::vector<std::u16string> run_pass_on(TkxLookupFixture& fixture, const std::u16string& key, TkxCandidateList list,
                                        Pass&& pass) {
  TkxCandidateBuildContext& ctx = fixture.set_up(key);
  pass(ctx, list);
  return candidate_texts(list);
}

// What a pass that builds one candidate answers: whether it made one, the
// candidate it wrote and, for a pass that also writes one, its segment path.
struct TkxBuiltCandidate {
  bool found = false;
  TkxCandidate candidate;
  std::u16string path;
};

// Sets the context up for key and runs build(ctx, candidate), a pass that
// answers whether it wrote a candidate.
template <class Build>
TkxBuiltCandidate run_builder_on(TkxLookupFixture& fixture, const std::u16string& key, Build&& build) {
  TkxCandidateBuildContext& ctx = fixture.set_up(key);
  TkxBuiltCandidate out;
  out.found = build(ctx, out.candidate);
  return out;
}

// Loads the case's rows and runs its key and incoming list through pass, as
// run_pass_on does.
template <class Pass>
std::vector<std::u16string> run_pass_case(TkxLookupFixture& fixture, const TkxPassCase& row, Pass&& pass) {
  load_provider_rows(*fixture.provider, row.rows);
  return run_pass_on(fixture, row.key, row.incoming, std::forward<Pass>(pass));
}

inline TkxPairPathEvidence pair_evidence(const std::u16string& path, std::int32_t path_weight,
                                         std::int32_t transition_weight = 0) {
  TkxPairPathEvidence p;
  p.encoded_path = path;
  p.query_path_weight = path_weight;
  p.lm_transition_weight = transition_weight;
  return p;
}

// Whether two lists hold the same rows, field by field: a pass that finds
// nothing must leave its list exactly as it came.
inline bool same_candidate_rows(const TkxCandidateList& a, const TkxCandidateList& b) { return a == b; }

// An out slot handed to a pass: marked so that any write to it shows.
inline TkxCandidate marked_slot() {
  TkxCandidate c;
  c.text = u"#";
  return c;
}
inline bool slot_written(const TkxCandidate& c) { return c.text != u"#" || !c.comment.empty() || c.score != 0; }

// The rows of a lookup's trace, spelt for a failure message ("a > b > c").
inline std::string spelt_trace(const std::vector<const char*>& trace) {
  std::string text;
  for (const char* row : trace) {
    if (!text.empty()) text += " > ";
    text += row;
  }
  return text;
}

// The trace holds the row: it ran (its guard held).
inline bool trace_has(const std::vector<const char*>& trace, std::string_view row) {
  for (const char* name : trace)
    if (row == name) return true;
  return false;
}

// The trace's last row: the row that ended the lookup ("" for an empty trace).
inline std::string_view trace_last(const std::vector<const char*>& trace) {
  return trace.empty() ? std::string_view() : std::string_view(trace.back());
}

}  // namespace kx::testing

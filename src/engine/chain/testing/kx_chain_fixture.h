#pragma once
// Test support of the chunk-chain search: a lookup fixture whose build
// context is set up for a key, with a search context over it, short
// constructors of exact entries and of chain states, the texts of a list of
// states or options, and what a dictionary chain solver answers.
#include <cstdint>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/chain/kx_chain_context.h"
#include "engine/chain/kx_chain_dictionary_vocabulary.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx::testing {

// A weighted exact entry (has_dict_weight set).
inline TkxCandidate entry(const std::u16string& text, std::int32_t weight, const std::u16string& comment = u"") {
  return fake_candidate(text, weight, comment);
}

// A chain state read from its path: the text is the path's pieces joined.
inline TExactChunkChainState path_state(const std::u16string& path, std::int32_t score = 0, std::int32_t segments = 0,
                                        bool lineage = false) {
  TExactChunkChainState s;
  s.path = path;
  for (const std::u16string& piece : split_text(path, kx_chain_path_separator)) s.text += piece;
  s.score = score;
  s.segments = segments;
  s.baseline_lineage = lineage;
  return s;
}

// The texts of a list of chain states or options, in order.
template <class TList>
std::vector<std::u16string> chain_texts(const TList& list) {
  std::vector<std::u16string> out;
  for (const auto& item : list) out.push_back(item.text);
  return out;
}

// An entry that carries only a score.
inline TkxCandidate scored(const std::u16string& text, std::int32_t score) { return rule_candidate(text, score); }

struct TkxChainFixture {
  explicit TkxChainFixture(bool debug_mode = false, bool traditional = false) : lookup(debug_mode) {
    lookup.e().settings.m_config.dictionary_variant = traditional ? dv_traditional : dv_simplified;
  }
  // Sets the build up for the key and answers a search context over it.
  TkxChunkChainSearchContext& set_up(const std::u16string& key) {
    TkxCandidateBuildContext& ctx = lookup.set_up(key);
    sc = make_chunk_chain_search_context(ctx, list);
    return sc;
  }
  TkxLookupTestProvider& provider() { return *lookup.provider; }
  TkxEngineState& e() { return lookup.e(); }
  std::u16string& debug_info() { return e().last_lookup.m_last_full_path_debug_info; }
  // Records the segment path inferred for text in the lookup of key, with its
  // score and the path's segment count.
  void infer_path(const std::u16string& key, const std::u16string& text, const std::u16string& path,
                  std::int32_t score) {
    e().lookup_caches.m_lookup_inferred_segment_path_cache[key + u'\u0001' + text] = {path, score,
                                                                                      count_path_segments(path)};
  }

  TkxLookupFixture lookup;
  TkxCandidateList list;
  TkxChunkChainSearchContext sc;
};

// What a solver of the dictionary chain answers: whether it found a chain,
// and the chain's text, segment path, score and phrase count.
struct TkxChainSolution {
  bool solved = false;
  std::u16string text;
  std::u16string path;
  std::int32_t score = 0;
  std::int32_t phrases = 0;
};

// Sets f up for key and answers a dictionary chain run over its lookup.
inline dictionary_chain::TkxDictionaryChainRun dictionary_chain_run(TkxChainFixture& f, const std::u16string& key) {
  f.set_up(key);
  return dictionary_chain::make_dictionary_chain_run(f.lookup.ctx);
}

// Sets f up for key and solves its dictionary chain run with solver, called
// as solver(run, text, path, score, phrases).
template <class Solver>
TkxChainSolution solve_dictionary_chain(TkxChainFixture& f, const std::u16string& key, Solver solver) {
  dictionary_chain::TkxDictionaryChainRun run = dictionary_chain_run(f, key);
  TkxChainSolution out;
  out.solved = solver(run, out.text, out.path, out.score, out.phrases);
  return out;
}

}  // namespace kx::testing

// Chunk-chain search check: runs the fast chunk-chain search (and, after a
// miss on a key of at most 20 syllables, the lattice) on every clause of 6
// to 40 syllables of a clause file against a real base dictionary, and prints
// per length bucket how often the search gives a whole-key sentence, how often
// the fast search accepts its chain, how often the sentence is the expected
// text, and the time per search. The user dictionary is a fresh temporary
// file; the base dictionary is only read.
//
//   kx_chain_search_bench --dict base_dict/dict_sc.db [--limit N] clauses.tsv
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/kx_config.h"
#include "common/kx_text.h"
#include "conversion/kx_conversion_metrics.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "engine/chain/kx_chain_context.h"
#include "engine/chain/kx_chain_fast_dp.h"
#include "engine/chain/kx_chain_lattice.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_build_context.h"
#include "platform/kx_guid.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

using TkxSteadyClock = std::chrono::steady_clock;

// The sums for one length of expected text. The counters can overlap for a clause and are each
// divided by clauses when printed; ms is a total until then.
struct TkxBucket {
  std::int32_t clauses = 0;
  std::int32_t whole_key = 0;
  std::int32_t accepted = 0;
  std::int32_t exact = 0;
  std::int32_t lattice = 0;
  double ms = 0;
};

int run(int argc, char** argv) {
  std::string dict_path;
  std::string clause_path;
  long limit = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dict" && i + 1 < argc) {
      dict_path = argv[++i];
    } else if (arg == "--limit" && i + 1 < argc) {
      limit = std::stol(argv[++i]);
    } else {
      clause_path = arg;
    }
  }
  if (dict_path.empty() || clause_path.empty()) {
    std::cerr << "usage: kx_chain_search_bench --dict dict_sc.db [--limit N] clauses.tsv\n";
    return 2;
  }
  std::ifstream in(clause_path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  std::vector<TkxConversionClause> clauses;
  std::string error;
  // A file that did not open leaves the stream failed, so it is refused here before its empty text
  // is parsed, and the message then carries no parse error.
  if (!in || !parse_conversion_tsv(buffer.str(), clauses, error)) {
    std::cerr << "cannot read " << clause_path << ": " << error << "\n";
    return 1;
  }
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kx_chain_bench_" + new_guid_string());
  std::filesystem::create_directories(folder);
  // Declared before the dictionary and the engine, this guard is destroyed after them, so the
  // folder is removed once they have let go of the user dictionary. It also covers the early
  // returns below.
  struct TkxRemove {
    std::filesystem::path path;
    ~TkxRemove() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } remove_folder{folder};

  TkxEngineConfig config = default_engine_config();
  config.debug_mode = false;
  config.dictionary_variant = dv_simplified;
  auto dictionary =
      std::make_unique<TkxSqliteDictionary>(u16(dict_path), u16((folder / "user_dict.db").string()), true);
  dictionary->set_user_dictionary_variant(config.dictionary_variant);
  dictionary->set_create_missing_base(false);
  TkxCandidateList probe;
  // The order matters: the lookup runs only on an opened dictionary. A plain syllable must find
  // something, or the table would measure a base that has no words.
  if (!dictionary->open() || !dictionary->lookup(u"ni", probe) || probe.empty()) {
    std::cerr << "the base dictionary answers nothing: " << dict_path << "\n";
    return 1;
  }
  TkxEngine engine(candidate_pipeline(), config, false, true, std::move(dictionary));
  TkxEngineState& e = engine_state(engine);

  // The extra place at index kx_length_bucket_count takes the long texts that length_bucket is not
  // asked about.
  std::vector<TkxBucket> buckets(kx_length_bucket_count + 1);  // the last: 25 characters or more
  long done = 0;
  for (const TkxConversionClause& clause : clauses) {
    // The limit counts clauses that pass the syllable test below, not lines of the file: with a
    // limit of 10, clauses skipped as too short do not use it up.
    if (limit > 0 && done >= limit) break;
    // The typed text is put straight into the composition instead of being sent key by key, so no
    // search for a shorter prefix runs before the measured one.
    e.composition.m_composition_text = clause.typed;
    e.composition.m_composition_display_text = clause.typed;
    TkxCandidateBuildContext ctx;
    ctx.reach = TkxPassReach(e);
    ctx.build_lookup_cache = &e.lookup_caches.m_build_lookup_cache;
    // The stages fill one context in turn, and the search context is made from it last, so their
    // order has to stay. A true answer from set_up_lookup_key skips the clause.
    reset_lookup(ctx, reset_state_for_lookup(e));
    if (set_up_lookup_key(ctx)) continue;
    set_up_key_facts(ctx);
    set_up_short_key_facts(ctx);
    set_up_init_stage(ctx);
    TkxCandidateList list;
    TkxChunkChainSearchContext sc = make_chunk_chain_search_context(ctx, list);
    const std::int32_t n = sc.syllable_count;
    // The two syllable counts must agree, or the search would run on a different key from the one
    // the context describes.
    if (n < 6 || n > 40 || n != ctx.syllable_count) continue;
    ++done;
    const std::int32_t chars = char_count(clause.expected);
    // The bucket goes by the characters of the expected text, while the test above went by
    // syllables. A text of 25 characters takes the last bucket and one of 24 asks length_bucket. A
    // negative answer drops the clause, though it has already counted toward the limit.
    const int b = chars >= 25 ? kx_length_bucket_count : length_bucket(chars);
    if (b < 0) continue;
    TkxBucket& bucket = buckets[static_cast<std::size_t>(b)];
    ++bucket.clauses;
    std::u16string text;
    std::u16string path;
    std::int32_t score = 0;
    std::int32_t segments = 0;
    std::vector<TExactChunkChainState> states;
    const auto start = TkxSteadyClock::now();
    // The depth is raised for the fast search alone and must come back down before the lattice
    // runs.
    ++ctx.exact_filter_depth;
    const bool accepted = run_fast_chunk_chain_dp(sc, text, path, score, segments, states);
    --ctx.exact_filter_depth;
    // The lattice is tried only after a miss, on at most 20 syllables. Its sentence counts only
    // when it has n text units, and it fills text only if the fast search left that empty; the
    // lattice counter rises either way.
    if (!accepted && n <= 20) {
      TkxLatticeResult lattice;
      if (search_exact_chunk_lattice(sc, lattice) && count_text_units(e, lattice.text) == n) {
        if (text.empty()) text = lattice.text;
        ++bucket.lattice;
      }
    }
    // The time includes the lattice fallback when it ran, so a bucket with many misses shows the
    // cost of both searches.
    bucket.ms += std::chrono::duration<double, std::milli>(TkxSteadyClock::now() - start).count();
    // A text may come from either search, even from a fast one that was not accepted. For a key of
    // 8 syllables a text of 8 units counts as whole, and one of 7 does not.
    if (!text.empty() && count_text_units(e, text) == n) ++bucket.whole_key;
    if (accepted) ++bucket.accepted;
    if (text == clause.expected) ++bucket.exact;
  }
  std::printf(
      "| chars | clauses | whole-key sentence | fast accepted | lattice answered | expected text | ms/search |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (std::size_t b = 0; b < buckets.size(); ++b) {
    const TkxBucket& k = buckets[b];
    // An empty bucket gets no row, which also keeps the divisions below away from zero.
    if (k.clauses == 0) continue;
    // Each share is taken of all clauses in the bucket: 3 lattice answers among 8 clauses print as
    // 37.5%, however many of the 8 the fast search missed.
    const double c = k.clauses;
    std::printf("| %s | %d | %.1f%% | %.1f%% | %.1f%% | %.1f%% | %.1f |\n",
                b < kx_length_bucket_count ? length_bucket_label(static_cast<int>(b)) : "25+", k.clauses,
                100.0 * k.whole_key / c, 100.0 * k.accepted / c, 100.0 * k.lattice / c, 100.0 * k.exact / c, k.ms / c);
  }
  return 0;
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) { return kx::run(argc, argv); }

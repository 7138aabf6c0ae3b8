// Cost of the store's evidence services on generated data: character n-gram
// scoring with cold and warm caches, a batched parameter read, pair-path
// evidence, and the document context model's snapshot merging, scores and
// continuation lookup.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_schema.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_document_context_model.h"
#include "dictionary/kx_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "platform/kx_guid.h"
#include "kx_bench_store.h"

namespace {

namespace fs = std::filesystem;

constexpr int k_chars = 2000;

// Both the writer of the base and the evidence benchmark get their query names here, so that the
// keys read are the keys stored: q0 to q499.
std::u16string query_name(int q) {
  std::u16string name(1, u'q');
  name += kx::int_to_text(q);
  return name;
}

// Maps a number to one of 2,000 consecutive code points and wraps round: han(1999) is U+55CF and
// han(2000) is U+4E00 again. The wrap gives the last characters neighbours too. The number must
// not be negative, or the result falls below U+4E00.
char16_t han(int i) { return static_cast<char16_t>(0x4E00 + i % k_chars); }

// Unigrams of 2,000 characters, bigrams and trigrams of neighbouring ones,
// and segment paths and transitions for 500 queries.
void write_base(const std::u16string& path) {
  kx::TkxSqliteConnection db(path);
  // If the database cannot be opened or the schema cannot be made, the function returns without
  // writing any rows.
  if (!db.open() || !kx::ensure_schema(&db)) return;
  // One transaction holds all of the roughly 14,000 inserts. Without it SQLite would commit each
  // insert on its own, which is far slower.
  db.exec(u"BEGIN;");
  kx::TkxSqliteStatement lm(db, u"INSERT OR IGNORE INTO dict_base_char_lm(ngram, score, backoff) VALUES (?1, ?2, ?3)");
  auto add = [&](const std::u16string& ngram, int score, int backoff) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
    // comes before the binds.
    db.reset(lm.get());
    db.bind_text(lm.get(), 1, ngram);
    db.bind_int(lm.get(), 2, score);
    db.bind_int(lm.get(), 3, backoff);
    db.step(lm.get());
  };
  for (int i = 0; i < k_chars; ++i) {
    // Longer n-grams get higher scores: single characters run from -2000 down to -3999, pairs from
    // -800 to -1099 and triples from -300 to -399.
    add(std::u16string(1, han(i)), -2000 - i, -100);
    add(std::u16string{han(i), han(i + 1)}, -800 - i % 300, -50);
    add(std::u16string{han(i), han(i + 1), han(i + 2)}, -300 - i % 100, -20);
  }
  add(u"\u0003", -900, 0);
  kx::TkxSqliteStatement qp(db,
                            u"INSERT INTO dict_base_query_path(query_pinyin, path_text, weight) VALUES (?1, ?2, ?3)");
  kx::TkxSqliteStatement tr(
      db, u"INSERT INTO dict_base_lm_transition(query_pinyin, path_text, weight) VALUES (?1, ?2, ?3)");
  for (int q = 0; q < 500; ++q) {
    const std::u16string query = query_name(q);
    for (int k = 0; k < 8; ++k) {
      // A path is a two-character segment, the separator and a one-character segment. For q = 1
      // and k = 2 it is han(3) han(4), then han(5), with weight 300.
      const std::u16string p = std::u16string{han(q + k), han(q + k + 1)} + kx::kx_segment_path_sep + han(q * 3 + k);
      // Each row goes into both tables, so a query has the same eight paths and weights in each of
      // them.
      for (auto* stmt : {&qp, &tr}) {
        db.reset(stmt->get());
        db.bind_text(stmt->get(), 1, query);
        db.bind_text(stmt->get(), 2, p);
        db.bind_int(stmt->get(), 3, 200 + k * 50);
        db.step(stmt->get());
      }
    }
  }
  db.exec(u"COMMIT;");
}

class StoreFixture {
 public:
  kx::TkxSqliteDictionary& store() { return m_bench.store(); }

 private:
  kx::TkxBenchStore m_bench{"kx_evidence_bench", write_base};
};

StoreFixture& fixture() {
  // The base is generated once, at the first use, and shared by the store benchmarks. The store's
  // caches therefore outlive a single benchmark, and each one has to empty or fill the caches it
  // depends on before measuring.
  static StoreFixture f;
  return f;
}

// 32 candidate texts of 4 to 8 characters, mostly along known n-grams.
std::vector<std::u16string> candidate_texts() {
  std::vector<std::u16string> texts;
  for (int t = 0; t < 32; ++t) {
    std::u16string text;
    // Lengths run from 4 to 8. The fourth character jumps 500 ahead, which breaks the chain: text
    // 0 starts with han(0), han(1), han(2), han(503). Its first three characters form a stored
    // triple, while the pair across the jump is not in the base.
    for (int k = 0; k < 4 + t % 5; ++k) text += han(t * 37 + k + (k == 3 ? 500 : 0));
    texts.push_back(text);
  }
  return texts;
}

// Both caches must go for a cold run. If the text scores stayed, they could answer without any
// n-gram row being read.
void clear_char_lm_caches(kx::TkxSqliteStore& s) {
  s.m_char_lm.m_char_lm_entry_cache.clear();
  s.m_char_lm.m_char_lm_text_score_cache.clear();
}

void BM_CharLmTextScoresCold(benchmark::State& state) {
  kx::TkxSqliteDictionary& store = fixture().store();
  const std::vector<std::u16string> texts = candidate_texts();
  std::vector<std::int32_t> scores;
  for (auto _ : state) {
    clear_char_lm_caches(store.store());
    benchmark::DoNotOptimize(store.get_char_lm_text_scores(texts, scores));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_CharLmTextScoresCold);

// The n-gram rows are cached; only the scores are computed again.
void BM_CharLmTextScoresCachedRows(benchmark::State& state) {
  kx::TkxSqliteDictionary& store = fixture().store();
  const std::vector<std::u16string> texts = candidate_texts();
  std::vector<std::int32_t> scores;
  // Fills both caches once. The loop then drops the text scores alone and leaves the rows in
  // place.
  store.get_char_lm_text_scores(texts, scores);
  for (auto _ : state) {
    store.store().m_char_lm.m_char_lm_text_score_cache.clear();
    benchmark::DoNotOptimize(store.get_char_lm_text_scores(texts, scores));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_CharLmTextScoresCachedRows);

void BM_CharLmTextScoresCachedScores(benchmark::State& state) {
  kx::TkxSqliteDictionary& store = fixture().store();
  const std::vector<std::u16string> texts = candidate_texts();
  std::vector<std::int32_t> scores;
  // Fills the score cache, which nothing clears in the loop, so each timed call asks for scores
  // already computed.
  store.get_char_lm_text_scores(texts, scores);
  for (auto _ : state) benchmark::DoNotOptimize(store.get_char_lm_text_scores(texts, scores));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_CharLmTextScoresCachedScores);

// One 400-placeholder batch, half of the n-grams missing.
void BM_CharLmParametersCold(benchmark::State& state) {
  kx::TkxSqliteDictionary& store = fixture().store();
  std::vector<std::u16string> ngrams;
  // An even i gives neighbours, which the base holds, and an odd i skips one character, which it
  // does not: i = 2 gives han(10) han(11), i = 3 gives han(15) han(17). That makes 200 hits and
  // 200 misses, with no n-gram asked for twice.
  for (int i = 0; i < 400; ++i) ngrams.push_back(std::u16string{han(i * 5), han(i * 5 + 1 + i % 2)});
  std::vector<std::int32_t> scores, backoffs;
  for (auto _ : state) {
    clear_char_lm_caches(store.store());
    benchmark::DoNotOptimize(store.get_char_lm_parameters(ngrams, scores, backoffs, false));
  }
}
BENCHMARK(BM_CharLmParametersCold);

void BM_PairPathEvidenceCold(benchmark::State& state) {
  kx::TkxSqliteDictionary& store = fixture().store();
  kx::TkxPairPathEvidenceList list;
  int q = 0;
  for (auto _ : state) {
    // The cache is emptied although the query changes each time, because the names repeat after
    // 500 iterations and would then be answered from it.
    store.store().m_paths.m_exact_pair_path_evidence_cache.clear();
    benchmark::DoNotOptimize(store.get_exact_pair_path_evidence(query_name(q++ % 500), list));
  }
}
BENCHMARK(BM_PairPathEvidenceCold);

// --- Document context model ---

// A document of about 3,000 units in sentences of 6 to 20 characters.
std::u16string document_text() {
  std::u16string text;
  // The size is tested between sentences, so the text ends with a whole sentence and may run
  // slightly past 3,000 units. The characters come from the first 300, so the same n-grams come up
  // again in later sentences.
  for (int s = 0; text.size() < 3000; ++s) {
    for (int k = 0; k < 6 + s % 15; ++k) text += han((s * 11 + k) % 300);
    text += u'\uFF0C';
  }
  return text;
}

// Typing through the document: each snapshot is the last 1,024 units
// before a caret that moved on by four characters.
void BM_DocumentSnapshotsWhileTyping(benchmark::State& state) {
  const std::u16string doc = document_text();
  for (auto _ : state) {
    // A new model for each iteration, so that the merging starts from nothing each time instead of
    // meeting a document it already knows.
    kx::TkxDocumentContextModel model;
    // At caret 64 the snapshot is the first 64 units; at caret 2000 it is units 976 to 1999. Once
    // the window is full, neighbouring snapshots share 1,020 of their 1,024 units.
    for (std::size_t caret = 64; caret <= doc.size(); caret += 4)
      model.set_snapshot(u"doc", doc.substr(caret > 1024 ? caret - 1024 : 0, caret > 1024 ? 1024 : caret));
    benchmark::DoNotOptimize(model.m_ngrams.size());
  }
}
BENCHMARK(BM_DocumentSnapshotsWhileTyping)->Unit(benchmark::kMillisecond);

void BM_DocumentScoresAndContinuations(benchmark::State& state) {
  const std::u16string doc = document_text();
  kx::TkxDocumentContextModel model;
  // The subtraction needs a document of at least 1,024 units, which the 3,000-unit minimum in
  // document_text() guarantees.
  model.set_snapshot(u"doc", doc.substr(doc.size() - 1024));
  const std::vector<std::u16string> texts = candidate_texts();
  std::vector<kx::TkxDocumentContinuation> results;
  for (auto _ : state) {
    std::int64_t sum = 0;
    // Text t starts at han(t * 37), while the document uses han(0) to han(299). Texts 9 to 31
    // therefore share no character with it, and the loop times mostly misses and a few possible
    // hits.
    for (const std::u16string& text : texts) sum += model.score_text(text);
    sum += model.score_path(std::u16string{han(11), han(12)} + u'\u0003' + han(13), u'\u0003');
    model.lookup_continuations(std::u16string{han(22), han(23)}, 8, results);
    // The scores are added up and the sum is handed over here, so the compiler cannot drop the
    // scoring calls as unused.
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_DocumentScoresAndContinuations);

}  // namespace

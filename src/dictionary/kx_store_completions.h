#pragma once
// Prefix and word completions, mixed full-and-initial queries, next
// characters and words starting with a text (kx_store_completions.cpp).
#include <cstdint>

#include "common/kx_types.h"
#include "dictionary/kx_store_caches.h"
#include "dictionary/kx_store_list_table.h"

namespace kx {

struct TkxSqliteStore;

// The completions read from the base rows (word completions and words
// starting with a text) fill a text, its full pinyin, its weight and the
// source; every other field stays as zeroed_completion() leaves it, and so
// is it read back.
struct TkxBaseCompletionCodec {
  using Item = TkxOneKeyCompletion;
  static void write(const Item& completion, std::u16string& out);
  static Item read(std::u16string_view in, std::size_t& at);
};

// Prefix, mixed and word completions and next characters. State the store keeps
// across calls, held as TkxSqliteStore::m_completions; every cache registers
// the events that empty it.
struct TkxCompletionsState : TkxStoreTopicState {
  using TkxStoreTopicState::TkxStoreTopicState;

  TkxStoreCache<TkxStringMap<TkxCandidateList>> m_mixed_abbreviation_cache{
      m_registries.m_caches, u"m_mixed_abbreviation_cache", sce_user_derived};
  // Word completions, words starting with a text, and next characters read
  // the base database alone, which does not change while it is open, so a
  // change of user data leaves them; closing the store empties them.
  // Both are emptied whole at their bounds, and packed flat.
  TkxStoreCache<TkxPackedListTable<TkxBaseCompletionCodec>> m_word_completion_cache{
      m_registries.m_caches, u"m_word_completion_cache", sce_close};
  TkxStoreCache<TkxPackedListTable<TkxPackedTextCodec>> m_next_character_cache{m_registries.m_caches,
                                                                               u"m_next_character_cache", sce_close};
  TkxStoreCache<TkxStringMap<TkxCandidateList>> m_prefix_lookup_result_cache{
      m_registries.m_caches, u"m_prefix_lookup_result_cache", sce_user_derived};
  TkxStoreCache<TkxStringMap<TkxOneKeyCompletionList>> m_candidate_prefix_completion_cache{
      m_registries.m_caches, u"m_candidate_prefix_completion_cache", sce_user_derived};
};

struct TkxSqliteStmt;
class TkxSqliteConnection;

// A base word's scores in the completion-prior table.
struct TkxCompletionPriorScores {
  std::int32_t popularity_prior = -1;  // -1: the word has no prior row
  std::int32_t corpus_score = 0;
  std::int32_t document_score = 0;
  std::int32_t source_count = 0;
  std::int32_t path_score = 0;
  std::int32_t vertical_penalty = 0;
  std::int32_t layer_kind = 0;
};

// Reads them from a row's columns 3 to 9: popularity prior, corpus,
// document, source count, path score, vertical penalty and layer kind.
TkxCompletionPriorScores read_completion_prior_scores(TkxSqliteConnection& db, TkxSqliteStmt* st);
// Copies them into a completion.
void set_completion_prior_scores(TkxOneKeyCompletion& c, const TkxCompletionPriorScores& scores);

}  // namespace kx

#pragma once
// The character-LM passes over the first page: the short rerank of 2-4
// syllable keys, the long top re-pick from the character-LM long pool, the
// promotion of mixed-abbreviation words, and the order of the single
// characters of a one-syllable key by the left context. Without a model (or
// with it not ready or switched off) each pass leaves its list as it is; the
// mixed-abbreviation promotion then keeps the dictionary's order.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_pass_contract.h"
#include "engine/models/kx_gbdt_tables.h"

namespace kx {

// The left context the page passes read: the confirmed-segment tail, else
// the reported context, else what this engine committed.
std::u16string page_pass_left_context(const TkxPageServices& e);
std::u16string page_pass_left_context(const TkxLeftContextState& left);

// The services of the engine e a page pass of the narrow contract takes.
TkxPassServices page_pass_services(const TkxPageServices& e);

// Whether the page's first entry is a whole sentence the user chose for the
// typed key before (a query-choice bonus, one after this left context, or a
// long key's latest choice):
// the passes that rewrite or re-pick a long top leave such a top in place.
bool page_top_chosen_before(const TkxPageServices& e, const TkxCandidateList& page);

// The tree models of the short rerank, when a caller gives its own.
struct TkxShortRerankModels {
  TkxGbdtTables context;
  TkxGbdtTables with_context;
  TkxGbdtTables detail;
};

// Lets the model choose the first (and second) of the leading base or user
// words of the page. True when the page changed. Without models the shipped
// ones decide.
bool apply_char_lm_short_rerank(const TkxPageServices& e, TkxCandidateList& page, TkxIntArray& sources,
                                const std::u16string& left_context, const std::u16string& query, std::int32_t page_size,
                                const TkxShortRerankModels* models = nullptr);

// Re-picks the top (and the second) full-length sentence from the long pool
// the final ranking left; the pool is emptied in every case. Given the
// normalised key of each syllable, a pick the dictionary's words speak
// clearly against (word_evidence_keeps_incumbent, kx_page_word_reading.h)
// leaves the top in place and goes second; so does a pick the long top gate
// (kx_long_choice_gate_gbdt.h) turns down. Without tables the shipped long
// choice and gate decide.
bool apply_char_lm_long_top(const TkxPageServices& e, TkxCandidateList& page, TkxIntArray& sources,
                            std::int32_t syllable_count, std::int32_t page_size, const TkxGbdtTables* model = nullptr,
                            const std::vector<std::u16string>* syllable_keys = nullptr,
                            const TkxGbdtTables* gate = nullptr);

// Puts the provider's words for a key mixing full syllables and initials on
// top, the model's pick first.
bool promote_mixed_abbreviation_words(const TkxPageServices& e, TkxCandidateList& page, TkxIntArray& sources,
                                      std::int32_t page_size);

// The character model's scores of the single characters of a one-syllable
// key after a left context, kept across keys: reused while the same context,
// key and characters come back (in any order); a change of the character
// model empties it. One per engine, held by the pipeline's pass states.
struct TkxSingleCharLmMemo {
  std::u16string m_single_char_lm_key;  // left context, U+0001, key
  TkxStringArray m_single_char_lm_texts;
  std::vector<float> m_single_char_lm_logp;  // parallel to the texts

  void clear() { *this = {}; }
  void on_char_model_change() { clear(); }
};

// Orders the single characters of m_candidates for a one-syllable key by
// how well each continues the left context (with a small share of the
// dictionary weight); the other entries keep their places. True when the
// characters were scored and written back. The scores are kept in memo for
// the next key.
bool apply_single_char_lm_order(const TkxPageServices& e, TkxSingleCharLmMemo& memo, const std::u16string& left_context,
                                const std::u16string& query);

}  // namespace kx

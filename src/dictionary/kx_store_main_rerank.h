#pragma once
// The passes that rework the main lookup's gathered list, and its final
// order. run_main_lookup_reranks runs them in their fixed order:
//   1. apply_short_jianpin_commonness_rerank: two- and three-letter
//      abbreviations score base words by commonness, per-character fit and
//      popularity instead of their raw abbreviation weight;
//   2. apply_user_stats_text_bonus: texts the user committed under any pinyin;
//   3. boost_prefix_popular_exact_ties: near-tied exact words of 2 or 3
//      syllables, by the popularity of their text as a prefix;
//   4. apply_interjection_bonus: the usual interjections of a, e and o;
//   5. cap_loose_single_chars: characters of another pinyin stay below those
//      of the letter itself;
//   6. sort_candidate_list_by_score.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/kx_types.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_main_lookup.h"

namespace kx {

// Tuning of apply_short_jianpin_commonness_rerank by query length.
struct TkxShortJianpinRerankParams {
  double commonness_scale = 0;
  double followup_scale = 0;
  std::int32_t followup_cap = 0;
  double char_weight_factor = 0;
  std::int32_t char_weight_cap = 0;
};
// n is 2 or 3; anything else gives the three-letter row.
TkxShortJianpinRerankParams short_jianpin_rerank_params(int n);

// AA words typed with one doubled letter (mm for 妈妈): nearest(0.85 w) + 160.
std::int32_t reduplicated_pair_bonus(std::u16string_view query, const std::vector<std::u16string>& characters,
                                     const std::vector<std::u16string>& syllables, std::int32_t weight);
// ABB words (lyy for 绿油油): nearest(0.6 w) + 700.
std::int32_t abb_pattern_bonus(std::u16string_view query, const std::vector<std::u16string>& characters,
                               const std::vector<std::u16string>& syllables, std::int32_t weight);
// The interjection bonus of a one-character text for the query letter a, e
// or o; traditional picks the traditional-script forms.
std::int32_t interjection_bonus(char16_t letter, std::u16string_view character, bool traditional);

void apply_short_jianpin_commonness_rerank(TkxSqliteStore& s, TkxMainLookupState& st);
void apply_user_stats_text_bonus(TkxSqliteStore& s, TkxMainLookupState& st);
void boost_prefix_popular_exact_ties(TkxSqliteStore& s, TkxMainLookupState& st);
void apply_interjection_bonus(TkxSqliteStore& s, TkxMainLookupState& st);
void cap_loose_single_chars(TkxMainLookupState& st);

// Final order: higher score; cs_user, then cs_rule, then the others; an empty
// comment first; the shorter text; text, then comment, ascending without
// regard to ASCII case.
bool main_lookup_candidate_before(const TkxCandidate& a, const TkxCandidate& b);
void sort_candidate_list_by_score(TkxCandidateList& candidates);

// All of the above, in order.
void run_main_lookup_reranks(TkxSqliteStore& s, TkxMainLookupState& st);

}  // namespace kx

#pragma once
// The precomputed contains popularity of a base database: for every text that
// occurs inside a base word, the summed weight of the words that contain it.
// The store reads this table instead of scanning every base row with instr()
// for each token it is asked about; both give the same sum.
#include <vector>

#include "kx_dict_assembly.h"

namespace kx {

// One row per distinct token (whole characters, a surrogate pair counting as
// one), in first-seen order. A base row counts once per token however often
// the token occurs in it, and only when it counts in the popularity sums: it is
// eligible, or no row of its text is eligible and it is the heaviest row of its
// text (the earliest among equals, as the row ids follow the entry order).
// Sums are saturated at the largest 32-bit value.
std::vector<TkxTextScore> compute_contains_popularity(const std::vector<TkxBaseEntry>& entries);

}  // namespace kx

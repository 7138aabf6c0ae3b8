#pragma once
// The visible pool of a key of several syllables, stored as the long visible
// pool that later pages and keystrokes page through: for more than four
// syllables the leading sentences, then head partials (a head word plus the
// rest of the key as comment) from the page and the list, the single
// characters of the first syllable, its re-split characters and the other
// reading of a g/n boundary; for two to four syllables the page and the
// admissible rows ordered by head length. The page becomes the pool's
// current page.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// What the pool's tests ask of a candidate's comment, kept for one pool's
// construction (the key, and so the parse of a comment, stay as they are
// meanwhile): the trimmed comment as a lookup key, and the syllables that key
// parses into, each worked out once per comment. Only looked up, never
// walked.
struct TkxHeadCommentMemo {
  struct TkxEntry {
    std::u16string lookup_key;
    std::int32_t syllables = -1;  // -1: not yet asked
  };
  struct TkxViewHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
  };
  std::unordered_map<std::u16string, TkxEntry, TkxViewHash, std::equal_to<>> entries;
  // The entry of the trimmed comment, its lookup key spelt.
  TkxEntry& of(std::u16string_view trimmed_comment);
};

// A pool under construction: entries, their rows (-1: made here) and keys,
// and the memo of the comments its passes test.
struct TkxVisiblePool {
  TkxCandidateList items;
  TkxIntArray sources;
  TkxStringMap<bool> keys;
  TkxHeadCommentMemo comments;
};

// Appends a cleaned copy unless its text is empty or its key (displayed
// text, normalised comment) is known; as_top shows a complete entry plainly
// and a partial as a sentence prefix, as_compound marks a compound. True when
// it was appended.
bool add_visible_pool_entry(const TkxPageServices& e, TkxPageFrame& frame, TkxVisiblePool& pool, const TkxCandidate& c,
                            std::int32_t source, bool as_top, bool as_compound);
// The same for an entry made for the pool, which is moved in.
bool add_visible_pool_entry(const TkxPageServices& e, TkxPageFrame& frame, TkxVisiblePool& pool, TkxCandidate&& c,
                            std::int32_t source, bool as_top, bool as_compound);
// A partial whose comment parses into the syllables its head leaves, with
// one character per head syllable (or a u/v variant head): h is the head's
// syllables.
// With a memo, the parse of the comment is asked once per comment.
bool partial_head_syllables(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c, std::int32_t& h,
                            TkxHeadCommentMemo* memo = nullptr);
// A head partial whose head is backed: a reading or exact entry of its span,
// a base or user entry, a weighted fuzzy word, or a two-part compound path
// of exact words (path_backed).
bool is_supported_partial_head(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c,
                               std::int32_t source, std::int32_t& h, bool& path_backed,
                               TkxHeadCommentMemo* memo = nullptr);
bool is_path_backed_compound_head(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c,
                                  std::int32_t source, std::int32_t h);
bool is_unsupported_long_partial_head(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c,
                                      std::int32_t source, TkxHeadCommentMemo* memo = nullptr);
// The other reading of a g or n boundary of the first syllable (fang'an
// against fan'gan): the single characters of that head with the rest of the
// key, the first moved up behind the first single-character partial.
void pool_add_alternative_split_chars(const TkxPageServices& e, TkxPageFrame& frame, TkxVisiblePool& pool);

// More than four syllables: the head pool; else the short pool.
void build_partial_head_visible_pool(const TkxPageServices& e, TkxPageFrame& frame);
// Page 0 of two to four syllables.
void build_short_visible_pool(const TkxPageServices& e, TkxPageFrame& frame);

}  // namespace kx

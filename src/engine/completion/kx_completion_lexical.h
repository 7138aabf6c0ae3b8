#pragma once
// The lexical choice among the dictionary's one-key completions of a typed
// prefix: which items compete, their scores from dictionary evidence, the
// character model, the document and the user's feedback, the margins that
// protect the dictionary's first choice, and the stored competition and
// pair-audit evidence that may overturn the result.
#include <cstdint>
#include <string>

#include "common/kx_types.h"
#include "engine/kit/kx_kit_completion_services.h"

namespace kx {

struct TkxLexicalChoiceInput {
  TkxOneKeyCompletionList items;  // the dictionary's order; the first is not user-exact
  std::u16string lower;           // trimmed composition, lower-cased
  std::u16string key;             // its normalised lookup key
  std::int32_t syllables = 0;     // syllables of lower
  TkxOneKeyCompletion prev;       // the proposal before the refresh
  std::u16string prev_prefix;     // and the prefix it was made for
  std::u16string context;         // sentence tail of the left context, at most 12
};

// Installs the chosen item as the proposal (with key as its prefix) and
// hands the list to the rerank request; leaves the proposal alone when no
// item is chosen. True when one was installed.
bool choose_lexical_completion(const TkxCompletionServices& services, TkxLexicalChoiceInput& in);

// Appends the dictionary's extra completions of the prefix that the list
// does not hold yet (same text and pinyin), while it has fewer than 48.
void append_one_key_completion_extras(TkxDictionaryProvider* provider, const std::u16string& prefix,
                                      TkxOneKeyCompletionList& list);

}  // namespace kx

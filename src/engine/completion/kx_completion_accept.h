#pragma once
// Committing the one-key completion: the key turns the shown proposal into
// the pending commit and records the acceptance for the source that made
// it; with Shift only the next word of a long or learned proposal goes.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_completion_parts.h"

namespace kx {

// True when a non-empty proposal was committed.
bool accept_shown_completion(const TkxCompletionParts& e);
// The leading word of a word-choice proposal that covers the typed
// syllables and just one more, with the pinyin key of that word (empty when
// the remaining words cannot be peeled off the key).
bool choose_one_key_completion_word(const TkxCompletionParts& e, std::u16string& word, std::u16string& word_key);
// The key with Shift: the next word when there is one, else the whole.
bool accept_completion_word(const TkxCompletionParts& e);
// The completion key: with Shift (next_word) the next word, else the whole
// proposal; what a pipeline's acceptance hook answers.
bool accept_completion_key(const TkxCompletionParts& e, bool next_word);
// The length of the word the Shift key would commit, 0 when it would commit
// the whole proposal; what a pipeline's word-length hook answers.
std::int32_t completion_next_word_length(const TkxCompletionParts& e);

}  // namespace kx

#pragma once
// What the one-key completion learns while the user types: the text the user
// saw for each typed key (tab bases), continuations the user typed before,
// a carried proposal brought back, the model requests for the next
// character and for a partly typed last syllable, the guards that let a
// model proposal overtake a dictionary one or extend a typed-memory one, the
// word-by-word exact segmentation of an appended text, and the model's
// answer for a partly typed last syllable.
#include <cstdint>
#include <string>
#include <vector>

#include "common/kx_types.h"
#include "engine/core/kx_completion_records.h"
#include "engine/core/kx_engine_completion_parts.h"

namespace kx {

// What the one-key completion keeps across keys of its own: the last
// proposal of a carried source, the tab bases and the state they were last
// built for, and the state the visible long completion last ran for. The
// pipeline's pass states hold it for each engine; no event empties it (the
// keys it is read by belong to one composition and lookup).
struct TkxTabBaseMemory {
  // The last proposal of a carried source (long neural, typed memory,
  // syllable completion); only ever overwritten.
  TkxOneKeyCompletion m_tab_carry;
  // Tab bases, newest last, and the state they were last built for.
  std::vector<TkxTabBase> m_tab_bases;
  std::u16string m_partial_completion_key;
  // Composition U+0001 lookup key of the last state the visible long
  // completion ran for.
  std::u16string m_visible_completion_key;
};

// Once per (composition, lookup key) on page 0: remembers the tab base of a
// fully typed key, proposes a typed continuation, brings the carried
// proposal back, and prepares the next-character or partial-syllable model
// request.
void build_tab_bases(const TkxCompletionParts& e, TkxTabBaseMemory& memory);
// Proposes what the user typed after base's text (and the left context)
// before; with letters, its first character must read as their start.
bool try_typed_memory_completion(const TkxCompletionParts& e, const TkxTabBase& base, const std::u16string& prefix_key,
                                 const std::u16string& letters);
// Whether the carried proposal may come back over the current one; a
// yielding lexical proposal is given up only as a model proposal may
// overtake it (see lexical_completion_may_yield) at index.
bool carry_may_replace_completion(const TkxCompletionParts& e, const TkxTabBaseMemory& memory, bool yield,
                                  std::int32_t index);

// Whether a model proposal of text may take the place of the current
// proposal: always over none, a non-lexical one, or a lexical one that only
// repeats the first candidate (unless that hint is switched off); otherwise
// only with confidence at least the tuning's threshold for the context's
// length and a text that differs from the proposal at index.
bool lexical_completion_may_yield(const TkxCompletionParts& e, const std::u16string& text, std::int32_t index,
                                  double confidence, const std::u16string& context);
// False only when a typed-memory proposal is shown and text does not extend it.
bool typed_memory_allows(const TkxCompletionParts& e, const std::u16string& text);
// Appends text word by word (each word's text, pinyin and U+0003 + word)
// while the dictionary knows the longest piece at the position as a word;
// nothing when the trimmed text is longer than max_length.
void segment_exact_words(const TkxCompletionParts& e, const std::u16string& text, std::int32_t max_length,
                         std::u16string& texts, std::u16string& pinyin, std::u16string& path);
// Installs the model's completion of a partly typed last syllable.
bool apply_partial_neural_completion(const TkxCompletionParts& e, const TkxLongNeuralCompletionRequest& request,
                                     const TkxLongNeuralCompletionResult& result);

}  // namespace kx

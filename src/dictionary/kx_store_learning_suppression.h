#pragma once
// Commits that are poor evidence for learning a pair under its exact query:
// a long phrase that is only a chain of ordinary base words, a demonstrative
// or numeral phrase, a word followed by a sentence particle, a phrase spelled
// character by character that was committed once or twice.
//
// Below, the pinyin is trimmed and lower-cased and the text trimmed before
// use. Every test answers false for an empty pinyin or text and for a pinyin
// that is not full pinyin (is_common_function_phrase checks emptiness only).
// None of them runs ensure_dictionary_ready: they are called from inside
// other store operations, the open-time pruning among them.
#include <cstdint>
#include <string_view>

#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Script handling is on with the traditional variant: the tests that name
// characters of both scripts then accept the traditional forms only.
bool user_script_is_traditional(const TkxSqliteStore& s);

// A demonstrative or numeral phrase of the fixed table (zhege 这个, yixie
// 一些, ...) or a two-syllable reduplication (mama 妈妈).
bool is_common_function_phrase(const TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text);
// Four or more characters that chain at least two base words of two or more
// characters each, the whole pair not being a base entry itself.
bool is_base_word_compound(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text);
// Six or more characters that chain at least three base entries of at most
// four characters and eight syllables each, the whole not a base entry.
bool is_base_segment_chain(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text);
// What provider slot 73 answers: a compound or a segment chain.
bool suppress_exact_query_learning(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text);
// A base or user word followed by a sentence particle (的 了 着 吧 吗 啦, or
// 得好), or one of the fixed particle pairs (的吗, 了吧, ...).
bool is_particle_phrase(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text);
// Two or more characters, one syllable each, every character a base reading
// of its syllable, the pair itself not a base entry.
bool is_char_by_char_reading(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text);
// A char-by-char reading of 2 to 4 Han characters under a pinyin the base
// holds real words for, committed at most once with at most one weight point.
bool is_weak_char_by_char_phrase(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text,
                                 std::int32_t commit_count, std::int32_t user_weight);
// A learned pair without a weight point that is either suppressed or a
// char-by-char reading with little support.
bool is_low_evidence_learned_entry(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text,
                                   std::int32_t commit_count, std::int32_t user_weight);

}  // namespace kx

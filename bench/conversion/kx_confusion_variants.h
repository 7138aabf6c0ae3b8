#pragma once
// The homophone readings a clause is most often mistaken for in everyday
// text, at the places where the choice needs its context: a function word of
// a pair its syllable reads (哪/那 na, 再/在 zai, 的/地/得 de, 他/她/它 ta), and
// a numeral before a time or measure word against the word the same two
// syllables spell (七点 against 起点 for qi'dian, 十月 against 是月). The
// confusion benchmark (kx_confusion_evidence) asks the store's character
// n-grams and the character model which of the clause and each variant they
// find likelier.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kx {

enum class TkxConfusionKind : std::uint8_t {
  function_word,         // one character of a pair swapped for another
  numeral_read_as_word,  // the clause's numeral + next character read as a word
  word_read_as_numeral,  // the clause's word read as a numeral + its second character
};

struct TkxConfusionVariant {
  TkxConfusionKind kind = TkxConfusionKind::function_word;
  // A function word's syllable, the clause's character and the variant's
  // ("de 得/的"); "numeral" for the other kinds.
  std::u16string group;
  std::u16string text;
};

// The two-character words of a key of two syllables ("qidian"), heaviest
// first, as the base dictionary lists them.
using TkxSpanWordsOf = std::function<std::vector<std::u16string>(const std::u16string& key)>;

// Every variant of a clause of one character per syllable (none otherwise),
// in the order of the clause's positions. A numeral read as a word takes the
// heaviest word of the span that is neither the clause's two characters nor
// begins with the numeral; a word read as a numeral needs both the clause's
// two characters and the numeral with the second of them to be words of the
// span.
std::vector<TkxConfusionVariant> confusion_variants(const std::u16string& text,
                                                    const std::vector<std::u16string>& syllables,
                                                    const TkxSpanWordsOf& span_words);

// "function word", "numeral as word", "word as numeral".
const char* confusion_kind_name(TkxConfusionKind kind);

}  // namespace kx

/*
 * Converts text between simplified and traditional script by looking up one UTF-16 code unit at a
 * time in sorted tables, and puts a simplified-script character model behind an adapter for
 * traditional text. On the way in, contexts, candidate texts and query characters pass through
 * traditional_to_simplified_for_lm, which keeps the length. On the way out, generated characters
 * pass through the strict conversion, where an empty string means that no single traditional form
 * can be chosen. Scores and return codes come back as the model gave them, except that a
 * continuation may be cut short.
 */
#include "engine/models/kx_char_lm_traditional.h"

#include <algorithm>

namespace kx::models {

namespace {

constexpr char16_t kZhu = u'\u8457';  // 著

// Turns a table's row count into the inclusive upper index the search expects; a count of 0
// becomes -1, so the loop never runs and the answer is -1.
std::int32_t lookup(const char16_t* keys, std::int32_t count, char16_t c) {
  return find_char_index(keys, count - 1, c);
}

}  // namespace

// The keys must be in strictly ascending code unit order, because each step discards the half that
// cannot hold c.
std::int32_t find_char_index(const char16_t* keys, std::int32_t high_index, char16_t c) {
  std::int32_t lo = 0;
  std::int32_t hi = high_index;
  while (lo <= hi) {
    const std::int32_t mid = (lo + hi) / 2;
    if (keys[mid] == c) return mid;
    if (keys[mid] < c) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return -1;
}

std::u16string traditional_to_simplified_for_lm(std::u16string_view text) {
  std::u16string result(text);
  std::vector<bool> keep;
  // The protected words are matched against the unconverted text, and only when 著 occurs at all;
  // otherwise keep stays empty and the loop below skips no unit. In 我看著顯著 the 著 at index 4 is
  // marked and the one at index 2 is not, giving 我看着显著.
  if (text.find(kZhu) != std::u16string_view::npos) {
    keep.assign(text.size(), false);
    for (std::int32_t w = 0; w < protected_zhu_words_count; ++w) {
      const std::u16string_view word(protected_zhu_words[w]);
      // Overlapping occurrences count: search again one past each match.
      for (std::size_t p = text.find(word); p != std::u16string_view::npos; p = text.find(word, p + 1)) {
        for (std::size_t i = 0; i < word.size(); ++i) {
          if (text[p + i] == kZhu) keep[p + i] = true;
        }
      }
    }
  }
  for (std::size_t i = 0; i < result.size(); ++i) {
    if (!keep.empty() && keep[i]) continue;
    const std::int32_t k = lookup(traditional_to_simplified_keys, traditional_to_simplified_keys_count, result[i]);
    if (k >= 0) result[i] = traditional_to_simplified_values[k];
  }
  return result;
}

// Output i belongs to input i, and an empty text keeps its place, so indexes into the list remain
// valid.
std::vector<std::u16string> traditional_to_simplified_texts(const std::vector<std::u16string>& texts) {
  std::vector<std::u16string> result;
  result.reserve(texts.size());
  for (const std::u16string& t : texts) result.push_back(traditional_to_simplified_for_lm(t));
  return result;
}

std::u16string simplified_to_traditional_text(std::u16string_view text) {
  std::u16string result(text);
  for (char16_t& c : result) {
    // The exempt test has to come before the table lookup, since an exempt character may also be a
    // key: 么 stays 么 here but becomes 麼 in simplified_char_to_traditional. Ambiguous characters
    // need no test because they are not keys.
    if (lookup(simplified_text_exempt_chars, simplified_text_exempt_chars_count, c) >= 0) continue;
    const std::int32_t k = lookup(simplified_to_traditional_keys, simplified_to_traditional_keys_count, c);
    if (k >= 0) c = simplified_to_traditional_values[k];
  }
  return result;
}

std::u16string simplified_char_to_traditional(char16_t c) {
  if (lookup(ambiguous_simplified_chars, ambiguous_simplified_chars_count, c) >= 0) return u"";
  const std::int32_t k = lookup(simplified_to_traditional_keys, simplified_to_traditional_keys_count, c);
  return std::u16string(1, k >= 0 ? simplified_to_traditional_values[k] : c);
}

// One ambiguous unit discards the whole text: 后来 gives an empty string although 来 alone converts.
// Empty input gives the same result, so callers cannot tell the two apart.
std::u16string simplified_to_traditional_strict(std::u16string_view text) {
  std::u16string result;
  for (const char16_t c : text) {
    const std::u16string s = simplified_char_to_traditional(c);
    if (s.empty()) return u"";
    result += s;
  }
  return result;
}

bool is_script_variant_pair(char16_t a, char16_t b) {
  // Packs the ordered pair with a in the high 16 bits: 台 (53F0) and 臺 (81FA) give 0x53F081FA. The
  // reversed pair is a different key and needs its own row.
  const std::uint32_t key = static_cast<std::uint32_t>(a) * 65536u + b;
  std::int32_t lo = 0;
  std::int32_t hi = script_variant_pairs_count - 1;
  while (lo <= hi) {
    const std::int32_t mid = (lo + hi) / 2;
    if (script_variant_pairs[mid] == key) return true;
    if (script_variant_pairs[mid] < key) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return false;
}

bool TkxTraditionalCharLm::char_lm_ready() { return m_model->char_lm_ready(); }

// Different candidates can become the same text here, as 乾 and 幹 both turn into 干, and are still
// sent as separate entries.
std::int32_t TkxTraditionalCharLm::score_texts(const std::u16string& context, const std::vector<std::u16string>& texts,
                                               std::int32_t min_count, std::int32_t max_nodes,
                                               std::vector<float>& logp) {
  logp.clear();
  return m_model->score_texts(traditional_to_simplified_for_lm(context), traditional_to_simplified_texts(texts),
                              min_count, max_nodes, logp);
}

std::int32_t TkxTraditionalCharLm::score_texts_next(const std::u16string& context,
                                                    const std::vector<std::u16string>& texts, std::int32_t min_count,
                                                    std::int32_t max_nodes, const std::vector<std::int32_t>& next_texts,
                                                    std::int32_t top_k, std::vector<float>& logp,
                                                    std::vector<std::u16string>& next_chars,
                                                    std::vector<float>& next_logp) {
  logp.clear();
  next_chars.clear();
  next_logp.clear();
  // The adapter always offers this interface, so whether the wrapped model supports it is only
  // found out here, on each call.
  const std::shared_ptr<IkxCharLmNext> next = query_char_lm<IkxCharLmNext>(m_model);
  if (next) {
    const std::int32_t result =
        next->score_texts_next(traditional_to_simplified_for_lm(context), traditional_to_simplified_texts(texts),
                               min_count, max_nodes, next_texts, top_k, logp, next_chars, next_logp);
    // An ambiguous character becomes an empty slot instead of being removed, which keeps
    // next_chars lined up with next_logp.
    for (std::u16string& c : next_chars) c = simplified_to_traditional_strict(c);
    return result;
  }
  // Without next-character support: plain scores and empty next slots, and
  // only on success; a failed call leaves every out array empty.
  const std::int32_t result = score_texts(context, texts, min_count, max_nodes, logp);
  // The top_k test also keeps a negative value from turning into a huge unsigned slot count. With
  // two next_texts and top_k 3, six slots are made.
  if (result >= 0 && top_k > 0) {
    const std::size_t slots = next_texts.size() * static_cast<std::size_t>(top_k);
    next_chars.assign(slots, u"");
    next_logp.assign(slots, 0.0f);
  }
  return result;
}

std::int32_t TkxTraditionalCharLm::score_texts_query(
    const std::u16string& context, const std::vector<std::u16string>& texts, std::int32_t min_count,
    std::int32_t max_nodes, const std::vector<std::int32_t>& next_texts, const std::vector<std::u16string>& query_chars,
    std::int32_t query_count, std::vector<float>& logp, std::vector<float>& query_logp) {
  logp.clear();
  query_logp.clear();
  const std::shared_ptr<IkxCharLmQuery> query = query_char_lm<IkxCharLmQuery>(m_model);
  // There is no substitute for this capability: the caller gets -1 and two empty arrays.
  if (!query) return -1;
  return query->score_texts_query(traditional_to_simplified_for_lm(context), traditional_to_simplified_texts(texts),
                                  min_count, max_nodes, next_texts, traditional_to_simplified_texts(query_chars),
                                  query_count, logp, query_logp);
}

std::int32_t TkxTraditionalCharLm::continue_text(const std::u16string& context, const std::u16string& text,
                                                 std::int32_t max_chars, std::vector<std::u16string>& chars,
                                                 std::vector<float>& logp) {
  chars.clear();
  logp.clear();
  const std::shared_ptr<IkxCharLmContinue> cont = query_char_lm<IkxCharLmContinue>(m_model);
  if (!cont) return -1;
  const std::int32_t n = cont->continue_text(traditional_to_simplified_for_lm(context),
                                             traditional_to_simplified_for_lm(text), max_chars, chars, logp);
  std::int32_t result = n;
  // A negative n makes the limit negative, so the loop is skipped and the model's code is returned
  // as it is. The size bound keeps the index inside chars if n is larger.
  const std::int32_t limit = std::min<std::int32_t>(n, static_cast<std::int32_t>(chars.size()));
  for (std::int32_t i = 0; i < limit; ++i) {
    chars[i] = simplified_to_traditional_strict(chars[i]);
    // The continuation ends before the first character without a single traditional form. 发, 后, 来
    // returns 1 and leaves chars as 發, empty, 来; entries from the returned count on are not
    // converted or removed, and logp is not shortened, so callers must go by the count.
    if (chars[i].empty()) {
      result = i;
      break;
    }
  }
  return result;
}

std::shared_ptr<IkxCharLm> wrap_traditional_char_lm(std::shared_ptr<IkxCharLm> model) {
  // The adapter's methods use m_model without a null check, so an empty model has to be stopped
  // here.
  if (!model) return nullptr;
  return std::make_shared<TkxTraditionalCharLm>(std::move(model));
}

}  // namespace kx::models

#include "engine/page/kx_page_word_sentence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "engine/page/kx_page_word_reading.h"

namespace kx {
namespace {

constexpr char16_t kStartToken = u'\u0002';
constexpr char16_t kEndToken = u'\u0003';
// The store's score of a character it never saw.
constexpr std::int64_t kUnseenCharScore = -30000;
// A word's weight counts twice a character n-gram score (of a thousand per
// factor of ten): the n-grams weigh half of what the words do, which in
// factors of e makes them count twice the words' own probability. How the
// words join tells more than how common each is, on held-out documentation
// and general text alike.
constexpr std::int64_t kWordScale = 2;
// The n-grams' unit: a thousand per factor of ten, so 1000 / ln 10 per
// factor of e.
constexpr double kNgramUnitsPerNat = 434.29448190325182;

// The store's character n-grams (score and back-off), asked in batches, and
// the score of each window of four tokens (a position and its history). What
// the store answered and the windows scored are kept in the memo, which
// outlives the choice: the next key of a composition reads most of the same
// windows again. Only answers of a store that could answer are kept.
class TkxCharGrams {
 public:
  TkxCharGrams(TkxDictionaryProvider& provider, TkxWordSentenceGrams& memo) : m_provider(provider), m_memo(memo) {
    if (m_memo.m_windows.size() + m_memo.m_grams.size() > kWordSentenceGramsMemoLimit) m_memo.clear();
  }

  bool available() const { return m_available; }
  // The beams of the last search over every split, in the memo.
  TkxWordSentenceBeams& beams() { return m_memo.m_beams; }

  // Notes position p of tokens (p >= 3) to be scored at the next
  // score_pending unless its window was scored already.
  void want(const std::vector<std::u16string>& tokens, std::size_t p) {
    if (!m_available) return;
    std::u16string window = tokens[p - 3] + tokens[p - 2] + tokens[p - 1] + tokens[p];
    if (m_memo.m_windows.find(window) != m_memo.m_windows.end()) return;
    if (!m_pending_windows.insert(window).second) return;
    m_pending.push_back({tokens[p - 3], tokens[p - 2], tokens[p - 1], tokens[p]});
  }

  // Asks the store for the grams the wanted positions read and scores them.
  // The store holds an n-gram only where it holds both of its (n-1)-grams,
  // so the grams are asked an order at a time: an n-gram whose (n-1)-gram
  // ending at the position, or history before it, is missing is not asked.
  void score_pending() {
    for (std::size_t order = 1; order <= 4 && m_available; ++order) {
      for (const std::array<std::u16string, 4>& w : m_pending) {
        // The order-gram ending at the position, and the history of order tokens.
        if (order == 1 || gram(span_of(w, 4 - order + 1, 4)) != nullptr) ask(span_of(w, 4 - order, 4));
        if (order <= 3 && (order == 1 || gram(span_of(w, 3 - order + 1, 3)) != nullptr)) ask(span_of(w, 3 - order, 3));
      }
      fetch();
    }
    if (m_available)
      for (const std::array<std::u16string, 4>& w : m_pending)
        m_memo.m_windows.emplace(w[0] + w[1] + w[2] + w[3], window_score(w));
    m_pending.clear();
    m_pending_windows.clear();
  }

  // The log-likelihood of tokens[p] given the three before it, once scored.
  std::int64_t position(const std::vector<std::u16string>& tokens, std::size_t p) const {
    if (!m_available) return 0;
    const auto it = m_memo.m_windows.find(tokens[p - 3] + tokens[p - 2] + tokens[p - 1] + tokens[p]);
    return it == m_memo.m_windows.end() ? 0 : it->second;
  }

 private:
  // The window's tokens [from, to) joined.
  static std::u16string span_of(const std::array<std::u16string, 4>& w, std::size_t from, std::size_t to) {
    std::u16string joined;
    for (std::size_t k = from; k < to; ++k) joined += w[k];
    return joined;
  }

  void ask(std::u16string gram_text) {
    if (m_memo.m_grams.find(gram_text) == m_memo.m_grams.end() && m_asked.insert(gram_text).second)
      m_need.push_back(std::move(gram_text));
  }

  void fetch() {
    constexpr std::size_t kBatch = 1024;
    for (std::size_t from = 0; from < m_need.size(); from += kBatch) {
      const std::size_t to = std::min(m_need.size(), from + kBatch);
      const std::vector<std::u16string> batch(m_need.begin() + static_cast<std::ptrdiff_t>(from),
                                              m_need.begin() + static_cast<std::ptrdiff_t>(to));
      TkxDictionaryProvider::IntArray scores;
      TkxDictionaryProvider::IntArray backoffs;
      if (!m_provider.get_char_lm_parameters(batch, scores, backoffs, false) || scores.size() != batch.size() ||
          backoffs.size() != batch.size()) {
        m_available = false;
        break;
      }
      for (std::size_t i = 0; i < batch.size(); ++i)
        m_memo.m_grams.emplace(batch[i], scores[i] != kx_no_score ? TkxWordSentenceGram{true, scores[i], backoffs[i]}
                                                                  : TkxWordSentenceGram{});
    }
    m_need.clear();
  }

  const TkxWordSentenceGram* gram(const std::u16string& key) const {
    const auto it = m_memo.m_grams.find(key);
    return it == m_memo.m_grams.end() || !it->second.held ? nullptr : &it->second;
  }

  // The back-off recursion over the window's token (w[3]) and its history.
  std::int64_t window_score(const std::array<std::u16string, 4>& w) const {
    const auto backoff = [&](std::size_t order) -> std::int64_t {
      std::u16string h;
      for (std::size_t k = 3 - order; k < 3; ++k) h += w[k];
      const TkxWordSentenceGram* g = gram(h);
      return g ? g->backoff : 0;
    };
    if (const TkxWordSentenceGram* g = gram(w[0] + w[1] + w[2] + w[3])) return g->score;
    if (const TkxWordSentenceGram* g = gram(w[1] + w[2] + w[3])) return g->score + backoff(3);
    if (const TkxWordSentenceGram* g = gram(w[2] + w[3])) return g->score + backoff(2) + backoff(3);
    const TkxWordSentenceGram* g = gram(w[3]);
    return (g ? g->score : kUnseenCharScore) + backoff(1) + backoff(2) + backoff(3);
  }

  TkxDictionaryProvider& m_provider;
  TkxWordSentenceGrams& m_memo;
  bool m_available = true;
  std::unordered_set<std::u16string> m_asked;
  std::vector<std::u16string> m_need;
  std::unordered_set<std::u16string> m_pending_windows;
  std::vector<std::array<std::u16string, 4>> m_pending;
};

// The tokens that extending a sentence by a word reads: the three before the
// word (start tokens before the sentence's first characters), the word's
// characters and, at the sentence's end, the end token.
std::vector<std::u16string> extension_tokens(const std::vector<std::u16string>& tail,
                                             const std::vector<std::u16string>& word, bool last) {
  std::vector<std::u16string> tokens;
  tokens.reserve(3 + word.size() + 1);
  for (std::size_t k = tail.size(); k < 3; ++k) tokens.emplace_back(1, kStartToken);
  tokens.insert(tokens.end(), tail.begin(), tail.end());
  tokens.insert(tokens.end(), word.begin(), word.end());
  if (last) tokens.emplace_back(1, kEndToken);
  return tokens;
}

// The last three characters of a tail of three extended by a word's.
std::vector<std::u16string> joined_tail(const std::vector<std::u16string>& tail,
                                        const std::vector<std::u16string>& chars) {
  const std::size_t total = tail.size() + chars.size();
  const std::size_t from = total > 3 ? total - 3 : 0;
  std::vector<std::u16string> out;
  out.reserve(total - from);
  for (std::size_t k = from; k < total; ++k) out.push_back(k < tail.size() ? tail[k] : chars[k - tail.size()]);
  return out;
}

// Where each sentence of a boundary stands, by the hash of its text: a
// boundary keeps one entry a text, and a new extension finds the entry of its
// text without comparing it with all the others.
using TkxSentenceIndex = std::unordered_multimap<std::size_t, std::size_t>;

TkxPartialWordSentence* find_sentence(std::vector<TkxPartialWordSentence>& sentences, const TkxSentenceIndex& index,
                                      std::size_t hash, const std::u16string& text) {
  const auto [first, end] = index.equal_range(hash);
  for (auto it = first; it != end; ++it)
    if (sentences[it->second].sentence.text == text) return &sentences[it->second];
  return nullptr;
}

// Keeps the kWordSentenceBeam best sentences, the higher score first and the
// earlier of two equal ones first (what a stable sort would keep), moving only
// the ones kept.
void keep_best_sentences(std::vector<TkxPartialWordSentence>& sentences) {
  std::vector<std::size_t> order(sentences.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  const std::size_t kept = std::min(order.size(), kWordSentenceBeam);
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept), order.end(),
                    [&](std::size_t a, std::size_t b) {
                      const std::int64_t sa = sentences[a].sentence.score;
                      const std::int64_t sb = sentences[b].sentence.score;
                      return sa != sb ? sa > sb : a < b;
                    });
  std::vector<TkxPartialWordSentence> best;
  best.reserve(kept);
  for (std::size_t k = 0; k < kept; ++k) best.push_back(std::move(sentences[order[k]]));
  sentences = std::move(best);
}

void index_sentences(const std::vector<TkxPartialWordSentence>& sentences, TkxSentenceIndex& index) {
  index.clear();
  for (std::size_t k = 0; k < sentences.size(); ++k)
    index.emplace(std::hash<std::u16string>{}(sentences[k].sentence.text), k);
}

// The character n-grams' gain of one word after one tail of three
// characters, at the sentence's end or not: many sentences of a boundary
// share their tail, so each such extension is scored once.
struct TkxExtensionGain {
  std::vector<std::u16string> tokens;
  std::int64_t gain = 0;
};

std::u16string extension_key(const std::vector<std::u16string>& tail, const std::u16string& word, bool last) {
  std::u16string key;
  for (const std::u16string& t : tail) key += t;
  key += u'\u0001';
  key += word;
  if (last) key += kEndToken;
  return key;
}

bool same_span_words(const std::vector<TkxSpanWord>& a, const std::vector<TkxSpanWord>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TkxSpanWord& x, const TkxSpanWord& y) {
    return x.weight == y.weight && x.text == y.text;
  });
}

// Moves into at the beams of the last search that this one would build
// alike and answers the last boundary taken (0: none). Boundary j is taken
// when the first j syllables are the last search's, every span ending at or
// before it took the same words, and it ended neither search (the end
// token scores the last word of a sentence).
std::size_t take_last_beams(TkxWordSentenceBeams& beams, const std::vector<std::u16string>& syllable_keys,
                            const std::vector<std::vector<std::vector<TkxSpanWord>>>& words,
                            std::vector<std::vector<TkxPartialWordSentence>>& at) {
  const std::size_t last_n = beams.syllable_keys.size();
  const std::size_t n = syllable_keys.size();
  if (last_n < 2 || n < 2 || beams.at.size() != last_n + 1 || beams.words.size() != last_n) return 0;
  const std::size_t limit = std::min(last_n, n) - 1;
  std::size_t taken = 0;
  while (taken < limit && beams.syllable_keys[taken] == syllable_keys[taken]) ++taken;
  for (std::size_t i = 0; i < taken; ++i)
    for (std::size_t span = 0; span < words[i].size() && i + span + 1 <= taken; ++span)
      if (!same_span_words(beams.words[i][span], words[i][span])) taken = i + span;
  for (std::size_t j = 0; j <= taken; ++j) at[j] = std::move(beams.at[j]);
  return taken;
}

bool search_sentences(TkxSpanEntries& entries, TkxCharGrams& grams, const std::vector<std::u16string>& syllable_keys,
                      const std::u16string& text, std::vector<TkxWordSentence>& out) {
  out.clear();
  const std::size_t n = syllable_keys.size();
  if (n == 0) return false;
  for (const std::u16string& k : syllable_keys)
    if (k.empty()) return false;
  std::vector<std::u16string> units;
  if (!text.empty()) {
    units = text_units_of(text);
    if (units.size() != n) return false;
  }
  // The words of each span [i, j), asked once.
  std::vector<std::vector<std::vector<TkxSpanWord>>> words(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::u16string key;
    const std::size_t last = std::min(n, i + kWordSentenceWordSyllables);
    words[i].resize(last - i);
    for (std::size_t j = i + 1; j <= last; ++j) {
      key += syllable_keys[j - 1];
      std::u16string wanted;
      if (!units.empty())
        for (std::size_t k = i; k < j; ++k) wanted += units[k];
      words[i][j - i - 1] = span_words(entries, key, static_cast<int>(j - i), units.empty() ? nullptr : &wanted,
                                       kWordSentenceWordsPerSpan);
    }
  }
  std::vector<std::vector<TkxPartialWordSentence>> at(n + 1);
  std::vector<TkxSentenceIndex> index(n + 1);
  // A search over every split goes on from the last one's beams where they
  // hold: the boundaries up to carried are final, and of the boundaries
  // before it only the spans that reach past it are extended, in the order
  // the whole search extends them.
  TkxWordSentenceBeams* beams = units.empty() ? &grams.beams() : nullptr;
  const std::size_t carried = beams ? take_last_beams(*beams, syllable_keys, words, at) : 0;
  if (carried == 0) {
    at[0].clear();
    at[0].push_back({});
  }
  const std::size_t first = carried >= kWordSentenceWordSyllables ? carried - kWordSentenceWordSyllables + 1 : 0;
  for (std::size_t i = first; i < n; ++i) {
    const std::size_t first_span = i < carried ? carried - i : 0;
    if (at[i].empty() || first_span >= words[i].size()) continue;
    // Every extension from this boundary, its n-grams asked in one go.
    std::unordered_map<std::u16string, TkxExtensionGain> gains;
    // The gain of each extension in the order the loop below makes them
    // (the map's entries stay where they are as it grows).
    std::vector<const TkxExtensionGain*> gain_of;
    for (std::size_t span = first_span; span < words[i].size(); ++span)
      for (const TkxSpanWord& w : words[i][span])
        for (const TkxPartialWordSentence& from : at[i]) {
          const bool last = i + span + 1 == n;
          auto [it, added] = gains.try_emplace(extension_key(from.tail, w.text, last));
          gain_of.push_back(&it->second);
          if (!added) continue;
          it->second.tokens = extension_tokens(from.tail, text_units_of(w.text), last);
          for (std::size_t p = 3; p < it->second.tokens.size(); ++p) grams.want(it->second.tokens, p);
        }
    grams.score_pending();
    for (auto& [key, g] : gains)
      for (std::size_t p = 3; p < g.tokens.size(); ++p) g.gain += grams.position(g.tokens, p);
    std::size_t extension = 0;
    for (std::size_t span = first_span; span < words[i].size(); ++span) {
      const std::size_t to_boundary = i + span + 1;
      const std::int32_t length = static_cast<std::int32_t>(span + 1);
      std::vector<TkxPartialWordSentence>& to = at[to_boundary];
      TkxSentenceIndex& to_index = index[to_boundary];
      for (const TkxSpanWord& w : words[i][span]) {
        const std::vector<std::u16string> chars = text_units_of(w.text);
        for (const TkxPartialWordSentence& from : at[i]) {
          std::u16string text = from.sentence.text + w.text;
          const std::int64_t score = from.sentence.score +
                                     kWordScale * (std::int64_t(w.weight) - kWordSentenceSegmentCost) +
                                     gain_of[extension++]->gain;
          // One entry a text: a better split of the same text replaces it.
          const std::size_t hash = std::hash<std::u16string>{}(text);
          TkxPartialWordSentence* same = find_sentence(to, to_index, hash, text);
          if (same != nullptr && score <= same->sentence.score) continue;
          TkxPartialWordSentence next;
          next.sentence.text = std::move(text);
          next.sentence.path = from.sentence.path.empty() ? w.text : from.sentence.path + u'\u0003' + w.text;
          next.sentence.words = from.sentence.words + 1;
          next.sentence.longest_word = std::max(from.sentence.longest_word, length);
          next.sentence.lightest_word = from.sentence.lightest_word;
          if (length >= 2 && (next.sentence.lightest_word == 0 || w.weight < next.sentence.lightest_word))
            next.sentence.lightest_word = std::max(w.weight, 1);
          next.sentence.score = score;
          next.tail = joined_tail(from.tail, chars);
          if (same != nullptr) {
            *same = std::move(next);
            continue;
          }
          to_index.emplace(hash, to.size());
          to.push_back(std::move(next));
        }
      }
    }
    // Keep the best of each later boundary this one reached.
    for (std::size_t j = std::max(i, carried) + 1; j <= n && j <= i + kWordSentenceWordSyllables; ++j) {
      keep_best_sentences(at[j]);
      index_sentences(at[j], index[j]);
    }
  }
  for (TkxPartialWordSentence& s : at[n]) out.push_back(std::move(s.sentence));
  if (beams) {
    // Beams whose n-grams the store could not all answer are not kept.
    if (grams.available()) {
      beams->syllable_keys = syllable_keys;
      beams->words = std::move(words);
      beams->at = std::move(at);
    } else {
      *beams = {};
    }
  }
  return !out.empty();
}

}  // namespace

bool best_word_sentences(TkxDictionaryProvider& provider, const std::vector<std::u16string>& syllable_keys,
                         const std::u16string& text, std::vector<TkxWordSentence>& out, TkxWordSentenceGrams* memo) {
  TkxWordSentenceGrams own;
  TkxSpanEntries entries(provider);
  TkxCharGrams grams(provider, memo ? *memo : own);
  return search_sentences(entries, grams, syllable_keys, text, out);
}

bool choose_word_sentence_top(TkxDictionaryProvider& provider, const std::u16string& key,
                              const std::vector<std::u16string>& syllable_keys, const std::u16string& top_text,
                              std::int64_t margin, TkxWordSentence& out, TkxWordSentenceGrams* memo,
                              TkxSpanWordsMemo* words, const TkxSentenceTextGain* text_gain, bool* second,
                              TkxWordSentence* runner_up) {
  if (second) *second = false;
  if (runner_up) *runner_up = {};
  TkxWordSentenceGrams own;
  TkxSpanEntries entries(provider, words);
  TkxCharGrams grams(provider, memo ? *memo : own);
  std::vector<TkxWordSentence> best;
  if (!search_sentences(entries, grams, syllable_keys, u"", best) || best.empty()) return false;
  const TkxWordSentence& first = best.front();
  const bool judged = text_gain && *text_gain;
  // A top the words and the n-grams read alike is left as it is, the judge
  // not asked.
  if (first.text == top_text || first.words < 1) return false;
  if (provider.get_candidate_penalty(key, first.text) > 0) return false;
  if (top_text.empty() && (first.longest_word < 2 || first.lightest_word < kWordReadingBackingWeight)) return false;
  if (!top_text.empty()) {
    std::vector<TkxWordSentence> top;
    if (search_sentences(entries, grams, syllable_keys, top_text, top) && !top.empty()) {
      const std::int64_t top_score = top.front().score;
      const bool first_leads = first.score - top_score > kWordScale * margin;
      // The sentences put to the judge: the first, then every other sentence
      // of the beam but the top and those the user penalised, so the one it
      // reads as likeliest may come from below the first.
      std::vector<const TkxWordSentence*> asked = {&first};
      std::vector<std::u16string> texts = {first.text};
      if (judged) {
        for (std::size_t i = 1; i < best.size(); ++i) {
          const TkxWordSentence& s = best[i];
          if (s.text == top_text || s.words < 1 || provider.get_candidate_penalty(key, s.text) > 0) continue;
          asked.push_back(&s);
          texts.push_back(s.text);
        }
      }
      std::vector<double> gains;
      if (!judged || !(*text_gain)(top_text, texts, gains) || gains.size() != texts.size()) {
        // Without the judge's answer the words and the n-grams weigh the
        // first alone.
        if (!first_leads) return false;
        out = first;
        return true;
      }
      // The sentence the words, the n-grams and the judge together read as
      // likeliest (the earlier of equals), all in the n-grams' units.
      std::size_t pick = 0;
      std::int64_t pick_value = 0;
      for (std::size_t k = 0; k < asked.size(); ++k) {
        const std::int64_t value = asked[k]->score - top_score + std::llround(kNgramUnitsPerNat * gains[k]);
        if (k == 0 || value > pick_value) {
          pick = k;
          pick_value = value;
        }
      }
      if (pick_value > kWordScale * margin) {
        out = *asked[pick];
        // The judge lifted a sentence from below the first over the top:
        // the first, which the words and the n-grams alone put past the
        // margin, stays in reach below it.
        if (runner_up && pick != 0 && first_leads) *runner_up = first;
        return true;
      }
      // The top keeps its place on the judge's evidence alone: the
      // sentence the words and the n-grams preferred stays in reach.
      if (!second || !first_leads) return false;
      *second = true;
      out = first;
      return true;
    }
  }
  out = first;
  return true;
}

}  // namespace kx

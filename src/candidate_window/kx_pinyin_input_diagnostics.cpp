/*
 * Finds the stretches of typed pinyin that cannot be read as syllables, and letters repeated after
 * a syllable. compute_pinyin_diagnostics normalises the input, lets the double-pinyin or the
 * full-pinyin marker fill one mark per character, and joins equal neighbouring marks into spans.
 * Both markers read tables built once from the syllable list. TkxPinyinInputDiagnostics keeps the
 * last result, so asking again with the same arguments costs a comparison.
 */
#include "candidate_window/kx_pinyin_input_diagnostics.h"

#include <algorithm>
#include <array>

#include "input/kx_shuangpin_decoder.h"

namespace kx {

namespace {

// Longer input gets no diagnostics at all, which bounds the work per call.
constexpr std::size_t kMaxText = 1024;
constexpr std::u16string_view kInitials = u"bpmfdtnlgkhjqxrzcsyw";

// A next of 0 means no child; that works because node 0 is the root and no node leads back to it.
struct TkxSpellingNode {
  std::array<std::int32_t, 26> next{};
  bool complete = false;
};

// An edge says the text from its start up to finish, exclusive, can be read as one unit. complete
// is true for a whole syllable and false for an initial, an apostrophe or an unfinished syllable.
struct TkxSpellingEdge {
  std::int32_t finish = 0;
  bool complete = false;
};

int spelling_key_index(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - u'a';
  // Semicolon is the 27th key, for double-pinyin codes that use it.
  if (c == u';') return 26;
  return -1;
}

using TkxPairTable = std::array<std::array<bool, 27>, 27>;

// The spelling trie and the double-pinyin pair tables, built once.
struct TkxSpellingTables {
  std::vector<TkxSpellingNode> trie;
  std::array<TkxPairTable, 8> pairs{};  // index = scheme ordinal; 0 unused

  TkxSpellingTables() {
    trie.emplace_back();
    const std::vector<std::u16string> syllables = pinyin_syllable_list();
    for (const std::u16string& s : syllables) {
      add_spelling(s);
      if (s == u"lve") add_spelling(u"lue");
      if (s == u"nve") add_spelling(u"nue");
      // After j, q and x the u may also be typed as v, so "juan" is accepted as "jvan" too.
      if (s.size() >= 2 && (s[0] == u'j' || s[0] == u'q' || s[0] == u'x') && s[1] == u'u') {
        std::u16string v = s;
        v[1] = u'v';
        add_spelling(v);
      }
    }
    for (int scheme = 1; scheme <= 7; ++scheme) {
      for (const std::u16string& s : syllables) {
        for (const std::u16string& code : shuangpin_codes_for_syllable(static_cast<TkxPinyinInputScheme>(scheme), s)) {
          // The table holds pairs, so codes of another length have no place in it.
          if (code.size() != 2) continue;
          const int a = spelling_key_index(code[0]);
          const int b = spelling_key_index(code[1]);
          if (a >= 0 && b >= 0)
            pairs[static_cast<std::size_t>(scheme)][static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = true;
        }
      }
    }
  }

  void add_spelling(std::u16string_view s) {
    std::int32_t node = 0;
    for (char16_t c : s) {
      // A spelling with other characters is given up here; nodes made for its prefix stay, without
      // being marked complete.
      if (c < u'a' || c > u'z') return;
      const std::size_t k = static_cast<std::size_t>(c - u'a');
      if (trie[static_cast<std::size_t>(node)].next[k] == 0) {
        // emplace_back may move the nodes, so the parent is indexed afresh afterwards instead of
        // being held by reference.
        trie.emplace_back();
        trie[static_cast<std::size_t>(node)].next[k] = static_cast<std::int32_t>(trie.size() - 1);
      }
      node = trie[static_cast<std::size_t>(node)].next[k];
    }
    trie[static_cast<std::size_t>(node)].complete = true;
  }
};

const TkxSpellingTables& spelling_tables() {
  // Built at the first call and constant from then on.
  static const TkxSpellingTables tables;
  return tables;
}

// Reads the keys two by two, starting afresh after each apostrophe, and marks both keys of a pair
// that no syllable has in this scheme. The scheme's ordinal indexes the tables, and marks must be
// as long as text.
void mark_shuangpin_errors(const std::u16string& text, TkxPinyinInputScheme scheme, std::vector<int>& marks) {
  const TkxPairTable& table = spelling_tables().pairs[static_cast<std::size_t>(scheme)];
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == u'\'') {
      ++i;
      continue;
    }
    // A key right before an apostrophe or the end has no partner and is judged alone below.
    if (i + 1 < text.size() && text[i + 1] != u'\'') {
      const int a = spelling_key_index(text[i]);
      const int b = spelling_key_index(text[i + 1]);
      if (a < 0 || b < 0 || !table[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)]) {
        marks[i] = 1;
        marks[i + 1] = 1;
      }
      i += 2;
      continue;
    }
    // A lone key is the first of an unfinished pair.
    if (spelling_key_index(text[i]) < 0 || text[i] == u';') marks[i] = 1;
    ++i;
  }
}

// Keeps one edge per finish; a complete syllable wins over a partial reading of the same letters.
void add_spelling_edge(std::vector<TkxSpellingEdge>& edges, std::int32_t finish, bool complete) {
  for (TkxSpellingEdge& edge : edges) {
    if (edge.finish == finish) {
      edge.complete = edge.complete || complete;
      return;
    }
  }
  edges.push_back({finish, complete});
}

bool is_initial(char16_t c) { return kInitials.find(c) != std::u16string_view::npos; }

// Treats the text as a graph of readable units and looks for the readings that skip the fewest
// characters; whatever none of these readings covers is marked. In "nivhao" the units "ni" and
// "hao" leave one skip, so the "v" at offset 2 gets mark 1. The repeated-letter pass then reuses
// forward and the edges.
void mark_full_pinyin_errors(const std::u16string& text, std::vector<int>& marks) {
  const auto& trie = spelling_tables().trie;
  const std::int32_t n = static_cast<std::int32_t>(text.size());
  std::vector<std::vector<TkxSpellingEdge>> lattice(static_cast<std::size_t>(n));
  for (std::int32_t j = 0; j < n; ++j) {
    auto& edges = lattice[static_cast<std::size_t>(j)];
    const char16_t c = text[static_cast<std::size_t>(j)];
    if (c == u'\'') {
      // An apostrophe is passed at no cost, while the trie walk below stops at it, so no syllable
      // spans one.
      add_spelling_edge(edges, j + 1, false);
      continue;
    }
    // A bare initial counts as readable, which lets abbreviated input such as "nh" pass.
    if (is_initial(c)) add_spelling_edge(edges, j + 1, false);
    if ((c == u'c' || c == u's' || c == u'z') && j + 1 < n && text[static_cast<std::size_t>(j + 1)] == u'h')
      add_spelling_edge(edges, j + 2, false);
    std::int32_t node = 0;
    for (std::int32_t k = j; k < n; ++k) {
      const char16_t ch = text[static_cast<std::size_t>(k)];
      if (ch < u'a' || ch > u'z') break;
      const std::int32_t child = trie[static_cast<std::size_t>(node)].next[static_cast<std::size_t>(ch - u'a')];
      if (child == 0) break;
      node = child;
      // An unfinished syllable is accepted where it reaches the end of the text, since the user
      // may still be typing it.
      if (trie[static_cast<std::size_t>(node)].complete)
        add_spelling_edge(edges, k + 1, true);
      else if (k + 1 == n)
        add_spelling_edge(edges, n, false);
    }
  }
  // forward[i] is the fewest characters skipped to reach i. Skipping everything costs n, so n + 1
  // stands for not reached yet.
  std::vector<std::int32_t> forward(static_cast<std::size_t>(n + 1), n + 1);
  forward[0] = 0;
  // Edges lead to the right, so forward[l] is final by the time it is read.
  for (std::int32_t l = 0; l < n; ++l) {
    auto& next = forward[static_cast<std::size_t>(l + 1)];
    next = std::min(next, forward[static_cast<std::size_t>(l)] + 1);
    for (const TkxSpellingEdge& e : lattice[static_cast<std::size_t>(l)]) {
      auto& f = forward[static_cast<std::size_t>(e.finish)];
      f = std::min(f, forward[static_cast<std::size_t>(l)]);
    }
  }
  // The mirror image: the fewest skips from a position to the end, filled from right to left.
  std::vector<std::int32_t> backward(static_cast<std::size_t>(n + 1), 0);
  for (std::int32_t m = n - 1; m >= 0; --m) {
    auto& b = backward[static_cast<std::size_t>(m)];
    b = backward[static_cast<std::size_t>(m + 1)] + 1;
    for (const TkxSpellingEdge& e : lattice[static_cast<std::size_t>(m)])
      b = std::min(b, backward[static_cast<std::size_t>(e.finish)]);
  }
  const std::int32_t best = forward[static_cast<std::size_t>(n)];
  if (best > 0) {
    std::vector<bool> covered(static_cast<std::size_t>(n), false);
    for (std::int32_t m = 0; m < n; ++m) {
      for (const TkxSpellingEdge& e : lattice[static_cast<std::size_t>(m)]) {
        // An edge costs nothing itself, so it lies on a best reading exactly when the skips before
        // and after it add up to best.
        if (forward[static_cast<std::size_t>(m)] + backward[static_cast<std::size_t>(e.finish)] != best) continue;
        for (std::int32_t k = m; k < e.finish; ++k) covered[static_cast<std::size_t>(k)] = true;
      }
    }
    for (std::int32_t k = 0; k < n; ++k)
      if (!covered[static_cast<std::size_t>(k)]) marks[static_cast<std::size_t>(k)] = 1;
  }
  // Runs of a repeated a, e or o after a syllable, chunk by chunk.
  std::int32_t chunk_start = 0;
  while (chunk_start <= n) {
    std::int32_t chunk_end = chunk_start;
    while (chunk_end < n && text[static_cast<std::size_t>(chunk_end)] != u'\'') ++chunk_end;
    // A run counts from just after the chunk's first initial that is reachable without skips; with
    // no such initial, n + 1 rules out every run, so a plain "aaa" is not marked.
    std::int32_t gate = n + 1;
    for (std::int32_t d = chunk_start; d < chunk_end; ++d) {
      if (forward[static_cast<std::size_t>(d)] == 0 && is_initial(text[static_cast<std::size_t>(d)])) {
        gate = d + 1;
        break;
      }
    }
    std::int32_t e = chunk_start;
    while (e < chunk_end) {
      std::int32_t i = e + 1;
      const char16_t c = text[static_cast<std::size_t>(e)];
      while (i < chunk_end && text[static_cast<std::size_t>(i)] == c) ++i;
      if ((c == u'a' || c == u'e' || c == u'o') && i - e >= 3 && e >= gate) {
        std::int32_t a = e;
        // Pinyin syllables have at most six letters, so one that covers the run's first letter
        // starts at most five before it. Letters taken by the longest such syllable are spared: in
        // "haaaa" the syllable "ha" ends at 2, so offsets 2 to 4 are marked.
        for (std::int32_t f = std::max(e - 5, chunk_start); f < e; ++f) {
          if (forward[static_cast<std::size_t>(f)] != 0) continue;
          for (const TkxSpellingEdge& edge : lattice[static_cast<std::size_t>(f)])
            if (edge.complete && edge.finish > e) a = std::max(a, edge.finish);
        }
        for (std::int32_t k = a; k < i; ++k)
          if (marks[static_cast<std::size_t>(k)] == 0) marks[static_cast<std::size_t>(k)] = 2;
      }
      e = i;
    }
    chunk_start = chunk_end + 1;
  }
}

}  // namespace

TkxPinyinDiagnosticSpans compute_pinyin_diagnostics(const std::u16string& raw, TkxPinyinInputScheme scheme,
                                                    bool quick_input_active) {
  if (raw.empty() || raw.size() > kMaxText || quick_input_active) return {};
  const bool shuangpin = is_shuangpin_scheme(scheme);
  std::u16string text;
  text.reserve(raw.size());
  // Each input unit yields exactly one output unit, so offsets in text are also offsets in raw.
  for (char16_t c : raw) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (!shuangpin && c == u'ü') c = u'v';
    // A single character outside the accepted set drops the diagnostics for the whole input.
    if (!(c >= u'a' && c <= u'z') && c != u'\'' && !(shuangpin && c == u';')) return {};
    text.push_back(c);
  }
  // 0 is unmarked; 1 and 2 become the diagnostic kinds 0 and 1 below.
  std::vector<int> marks(text.size(), 0);
  if (shuangpin)
    mark_shuangpin_errors(text, scheme, marks);
  else
    mark_full_pinyin_errors(text, marks);
  TkxPinyinDiagnosticSpans spans;
  // Each pass takes one run of equal marks; 0 0 1 0 0 0 gives a single span at 2 with length 1.
  for (std::size_t i = 0; i < marks.size();) {
    std::size_t j = i + 1;
    while (j < marks.size() && marks[j] == marks[i]) ++j;
    if (marks[i] != 0)
      spans.push_back({static_cast<std::int32_t>(i), static_cast<std::int32_t>(j - i),
                       static_cast<TkxPinyinDiagnosticKind>(marks[i] - 1)});
    i = j;
  }
  return spans;
}

TkxPinyinDiagnosticSpans TkxPinyinInputDiagnostics::check(const std::u16string& raw_text, TkxPinyinInputScheme scheme,
                                                          bool quick_input_active) {
  // m_cached keeps a new object from taking its initial members for an earlier result.
  if (m_cached && m_text == raw_text && m_scheme == scheme && m_quick_input_active == quick_input_active)
    return m_spans;
  m_spans = compute_pinyin_diagnostics(raw_text, scheme, quick_input_active);
  m_text = raw_text;
  m_scheme = scheme;
  m_quick_input_active = quick_input_active;
  m_cached = true;
  return m_spans;
}

}  // namespace kx

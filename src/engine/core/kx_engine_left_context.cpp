// Left context intake: the host's surrounding-text reports, the cutting and
// normalising of left-context texts, and which left text ranking uses.
#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_state.h"

#include "common/kx_long_ablation.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_ops.h"
#include "common/kx_surrogates.h"

namespace kx {
namespace {

// Both limits count UTF-16 units, so a character stored as a surrogate pair uses up two of them.
constexpr std::int32_t kLeftTextUnits = 128;
constexpr std::int32_t kSentenceTailUnits = 64;

// The ASCII full stop, colons and commas are not breaks, so "a, b. c" stays one sentence.
constexpr bool is_sentence_break(char16_t c) {
  switch (c) {
    case u'\n':
    case u'\r':
    case u'!':
    case u';':
    case u'?':
    case u'\u3002':  // ideographic full stop
    case u'\uFF01':  // full-width exclamation mark
    case u'\uFF1B':  // full-width semicolon
    case u'\uFF1F':  // full-width question mark
      return true;
    default: return false;
  }
}

}  // namespace

std::u16string last_text_units(std::u16string_view text, std::int32_t n) {
  // A count of zero or less returns the whole text, not an empty one. This return also makes start
  // at least 1 below, which keeps text[start - 1] in range.
  if (n <= 0 || text.size() <= static_cast<std::size_t>(n)) return std::u16string(text);
  std::size_t start = text.size() - static_cast<std::size_t>(n);
  // Cutting between the two halves of a pair would leave a lone low
  // surrogate at the start; the character goes whole instead.
  if (is_low_surrogate(text[start]) && is_high_surrogate(text[start - 1])) ++start;
  return std::u16string(text.substr(start));
}

// The reference points into left, so it holds only while that state lives and the field is
// unchanged. The test is for emptiness alone: a segment context of two spaces still wins over a
// reported one.
const std::u16string& nearest_left_context(const TkxLeftContextState& left) {
  if (!left.m_segment_left_context.empty()) return left.m_segment_left_context;
  if (!left.m_external_left_context.empty()) return left.m_external_left_context;
  return left.m_left_context;
}

std::u16string nearest_trimmed_left_context(const TkxLeftContextState& left) {
  std::u16string text = trim(left.m_segment_left_context);
  if (text.empty()) text = trim(left.m_external_left_context);
  if (text.empty()) text = trim(left.m_left_context);
  return text;
}

std::u16string sentence_tail(std::u16string_view text, std::int32_t max_chars) {
  std::u16string t = trim(text);
  // Scans backwards, so the first break met is the last in the text. The index is decremented
  // inside the test, which lets an unsigned i reach 0 without wrapping. A break in the last
  // position leaves an empty tail.
  for (std::size_t i = t.size(); i-- > 0;) {
    if (is_sentence_break(t[i])) {
      t = trim(std::u16string_view(t).substr(i + 1));
      break;
    }
  }
  // The limit applies after the sentence is isolated, and the result is not trimmed again: "ab cd"
  // cut to 3 units gives " cd", with its leading space.
  if (max_chars > 0) t = last_text_units(t, max_chars);
  return t;
}

std::u16string sentence_tail_20(std::u16string_view text) { return sentence_tail(text, 20); }

std::u16string normalize_left_context_text(std::u16string_view text) {
  std::u16string s;
  s.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r') {
      // Skips the LF of a CR LF so that the pair yields one line break; CR CR LF LF becomes three.
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      s.push_back(u'\n');
    } else if (c == u'\t') {
      s.push_back(u' ');
    } else {
      s.push_back(c);
    }
  }
  // Cutting after the conversion counts each CR LF as one unit, so the kept text can reach further
  // back than the last 128 units of the input.
  if (s.size() > static_cast<std::size_t>(kLeftTextUnits)) s.erase(0, s.size() - kLeftTextUnits);
  // Unlike last_text_units, this also drops a low surrogate that the input itself began with, even
  // when nothing was cut.
  if (!s.empty() && is_low_surrogate(s[0])) s.erase(0, 1);
  return s;
}

void set_external_left_context(TkxEngineState& e, const std::u16string& left_context,
                               const std::u16string& document_key, const std::u16string& document_snapshot) {
  e.left_context.m_external_context_reported = true;
  // What the engine committed belongs to one document.
  if (document_key != e.left_context.m_left_context_document_key) {
    e.left_context.m_left_context.clear();
    e.left_context.m_session_left_text.clear();
    e.left_context.m_left_context_document_key = document_key;
  }
  if (e.left_context.m_document_context_model) {
    // The left text stands in for a missing snapshot only under a non-empty document key; without
    // a key the empty snapshot is passed on.
    const std::u16string& snapshot =
        (!document_key.empty() && document_snapshot.empty()) ? left_context : document_snapshot;
    e.left_context.m_document_context_model->set_snapshot(document_key, snapshot);
    // Runs after set_snapshot because the key and semantic tail handed to the repair model are
    // read back from the document model.
    if (e.models.m_long_local_repair)
      e.models.m_long_local_repair->set_document_context(e.left_context.m_document_context_model->m_document_key,
                                                         e.left_context.m_document_context_model->semantic_tail());
  }
  e.left_context.m_external_left_tail = last_text_units(left_context, kLeftTextUnits);
  e.left_context.m_external_left_text = normalize_left_context_text(left_context);
  std::u16string tail = sentence_tail(left_context, kSentenceTailUnits);
  // These two caches are emptied only when the sentence tail changes. A report of "。今天" after "今天"
  // has the same tail and keeps them, while the two caches below are emptied by every report.
  if (tail != e.left_context.m_external_left_context) {
    e.left_context.m_external_left_context = std::move(tail);
    e.lookup_caches.m_lookup_context_query_bonus_cache.clear();
    e.lookup_caches.m_lookup_context_query_latest_bonus_cache.clear();
  }
  e.lookup_caches.m_lookup_context_bonus_cache.clear();
  e.lookup_caches.m_lookup_segment_path_context_bonus_cache.clear();
}

void set_punctuation_preceding_char(TkxEngineState& e, char16_t value) {
  e.left_context.m_punctuation_preceding_char = value;
}

// Both output parameters are set on every path. document_reported tells that a report came, not
// that it held text, so it can be true while source is lcs_session or lcs_none.
std::u16string get_ranking_left_context(const TkxEngineState& e, TkxLeftContextSource& source,
                                        bool& document_reported) {
  document_reported = e.left_context.m_external_context_reported;
  if (!e.left_context.m_segment_left_context.empty()) {
    source = lcs_segment;
    return e.left_context.m_segment_left_context;
  }
  if (!e.left_context.m_external_left_context.empty()) {
    source = lcs_document;
    return e.left_context.m_external_left_context;
  }
  if (!e.left_context.m_left_context.empty()) {
    source = lcs_session;
    return e.left_context.m_left_context;
  }
  source = lcs_none;
  return {};
}

std::u16string one_key_completion_left_context(const TkxEngineState& e) {
  // Under this ablation the result is at most 12 units of the last sentence, and the confirmed
  // text is not appended.
  if (is_long_ablated(las_tab_context)) {
    const std::u16string& base = !e.left_context.m_segment_left_context.empty() ? e.left_context.m_segment_left_context
                                 : !e.left_context.m_external_left_context.empty()
                                     ? e.left_context.m_external_left_context
                                     : e.left_context.m_left_context;
    return sentence_tail(base, 12);
  }
  const std::u16string& base = !e.left_context.m_external_left_text.empty() ? e.left_context.m_external_left_text
                                                                            : e.left_context.m_session_left_text;
  // The confirmed text is added after the cut to 128 units, so the result can be longer than that.
  return normalize_left_context_text(base) + e.confirmed.m_confirmed_text;
}

}  // namespace kx

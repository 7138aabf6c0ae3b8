/*
 * Checks, compares, serialises and shortens lists of shortcut and text pairs. On the way out,
 * custom_phrases_to_json builds the array and append_json_string escapes each string down to
 * ASCII. On the way in, custom_phrases_from_json hands the text to a one-pass reader that moves
 * m_pos forward, and every pair read must pass the same shortcut and text checks that callers can
 * use on their own. One bad pair fails the whole list, so a partly read list does not reach the
 * caller.
 */
#include "common/kx_custom_phrases.h"

#include <cstddef>

#include "common/kx_surrogates.h"
#include "common/kx_text.h"

namespace kx {

std::u16string normalize_custom_phrase_shortcut(std::u16string_view text) {
  std::u16string s = ascii_lower(trim_view(text));
  // The length is measured after trimming, so blanks around a shortcut of 32 letters do no harm,
  // while a 33rd letter gives the empty result that stands for "not valid".
  if (s.empty() || s.size() > static_cast<std::size_t>(kx_custom_phrase_max_shortcut_length)) return {};
  for (char16_t c : s)
    if (!is_ascii_lower(c)) return {};
  return s;
}

bool is_valid_custom_phrase_text(std::u16string_view text) {
  if (text.size() > static_cast<std::size_t>(kx_custom_phrase_max_text_length)) return false;
  if (trim_view(text).empty()) return false;
  for (char16_t c : text)
    if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return false;
  return true;
}

// Order counts: the same pairs in another sequence compare as different. The size check comes
// first because the loop indexes b with positions taken from a.
bool custom_phrases_equal(const std::vector<TkxCustomPhrase>& a, const std::vector<TkxCustomPhrase>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].shortcut != b[i].shortcut || a[i].text != b[i].text) return false;
  return true;
}

namespace {

void append_json_string(std::u16string& out, std::u16string_view s) {
  static const char16_t hex[] = u"0123456789ABCDEF";
  out.push_back(u'"');
  for (char16_t c : s) {
    switch (c) {
      case u'"': out += u"\\\""; break;
      case u'/': out += u"\\/"; break;
      case u'\\': out += u"\\\\"; break;
      case u'\b': out += u"\\b"; break;
      case u'\t': out += u"\\t"; break;
      case u'\n': out += u"\\n"; break;
      case u'\f': out += u"\\f"; break;
      case u'\r': out += u"\\r"; break;
      default:
        if (c < 0x20 || c > 0x7F) {
          out += u"\\u";
          // Four bits at a time, highest first: 0x4F60 gives 4, F, 6, 0.
          out.push_back(hex[(c >> 12) & 15]);
          out.push_back(hex[(c >> 8) & 15]);
          out.push_back(hex[(c >> 4) & 15]);
          out.push_back(hex[c & 15]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back(u'"');
}

// A strict reader for the one shape the list may take: an array whose
// elements are arrays of JSON strings. Any other JSON value (objects,
// numbers, literals) could never make a valid list, so meeting one ends the
// parse as a failure just as a syntax error does.
class TkxPhraseJsonReader {
 public:
  explicit TkxPhraseJsonReader(std::u16string_view s) : m_s(s) {}

  // Appends to out and uses its size as the running count, so out must be empty at the start. On
  // failure, out may hold the pairs read so far.
  bool read_list(std::vector<TkxCustomPhrase>& out) {
    skip_blanks();
    if (!take(u'[')) return false;
    skip_blanks();
    if (!take(u']')) {
      for (;;) {
        // Checked before the next pair is read: 1024 pairs pass, and a 1025th fails without being
        // parsed.
        if (out.size() >= static_cast<std::size_t>(kx_custom_phrase_max_count)) return false;
        TkxCustomPhrase phrase;
        if (!read_phrase(phrase)) return false;
        out.push_back(std::move(phrase));
        skip_blanks();
        if (take(u']')) break;
        if (!take(u',')) return false;
        // After a comma another pair is required, so a trailing comma as in [["ab","x"],] fails at
        // the "[" that read_phrase expects.
        skip_blanks();
      }
    }
    skip_blanks();
    // Anything but blanks after the closing bracket makes the input invalid.
    return m_pos == m_s.size();
  }

 private:
  bool read_phrase(TkxCustomPhrase& phrase) {
    if (!take(u'[')) return false;
    std::u16string shortcut, text;
    skip_blanks();
    if (!read_string(shortcut)) return false;
    skip_blanks();
    if (!take(u',')) return false;
    skip_blanks();
    if (!read_string(text)) return false;
    skip_blanks();
    if (!take(u']')) return false;
    // Shortcuts are normalised on reading, so a stored "  AbC " is accepted and becomes "abc". The
    // text is checked but kept exactly as given.
    phrase.shortcut = normalize_custom_phrase_shortcut(shortcut);
    if (phrase.shortcut.empty() || !is_valid_custom_phrase_text(text)) return false;
    phrase.text = std::move(text);
    return true;
  }

  bool read_string(std::u16string& out) {
    if (!take(u'"')) return false;
    while (m_pos < m_s.size()) {
      const char16_t c = m_s[m_pos++];
      if (c == u'"') return true;
      // A raw control character is refused here even where the text may contain it: a tab has to
      // arrive as the escape \t.
      if (c < 0x20) return false;
      if (c != u'\\') {
        out.push_back(c);
        continue;
      }
      if (m_pos >= m_s.size()) return false;
      switch (m_s[m_pos++]) {
        case u'"': out.push_back(u'"'); break;
        case u'\\': out.push_back(u'\\'); break;
        case u'/': out.push_back(u'/'); break;
        case u'b': out.push_back(u'\b'); break;
        case u'f': out.push_back(u'\f'); break;
        case u'n': out.push_back(u'\n'); break;
        case u'r': out.push_back(u'\r'); break;
        case u't': out.push_back(u'\t'); break;
        case u'u': {
          // m_pos is at most the size here, so the unsigned subtraction cannot wrap.
          if (m_s.size() - m_pos < 4) return false;
          char16_t v = 0;
          for (int i = 0; i < 4; ++i) {
            const char16_t h = m_s[m_pos++];
            int d;
            if (h >= u'0' && h <= u'9')
              d = h - u'0';
            else if (h >= u'a' && h <= u'f')
              d = h - u'a' + 10;
            else if (h >= u'A' && h <= u'F')
              d = h - u'A' + 10;
            else
              return false;
            // Each digit shifts the earlier ones up by four bits: 597d runs through 0x5, 0x59,
            // 0x597 and 0x597D. A surrogate pair needs no special step, since its two escapes
            // append their units one after the other.
            v = static_cast<char16_t>((v << 4) | d);
          }
          out.push_back(v);
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  void skip_blanks() {
    while (m_pos < m_s.size() &&
           (m_s[m_pos] == u' ' || m_s[m_pos] == u'\t' || m_s[m_pos] == u'\n' || m_s[m_pos] == u'\r'))
      ++m_pos;
  }

  // Moves on only when the character matches, which lets read_list try "]" first and then "," at
  // the same position.
  bool take(char16_t c) {
    if (m_pos < m_s.size() && m_s[m_pos] == c) {
      ++m_pos;
      return true;
    }
    return false;
  }

  // A view, not a copy: the text must outlive the reader.
  std::u16string_view m_s;
  std::size_t m_pos = 0;
};

}  // namespace

std::u16string custom_phrases_to_json(const std::vector<TkxCustomPhrase>& phrases) {
  std::u16string out = u"[";
  for (std::size_t i = 0; i < phrases.size(); ++i) {
    if (i) out.push_back(u',');
    out.push_back(u'[');
    append_json_string(out, phrases[i].shortcut);
    out.push_back(u',');
    append_json_string(out, phrases[i].text);
    out.push_back(u']');
  }
  out.push_back(u']');
  return out;
}

bool custom_phrases_from_json(std::u16string_view text, std::vector<TkxCustomPhrase>& phrases) {
  phrases.clear();
  if (trim_view(text).empty()) return true;
  try {
    // Pairs are gathered in a local list and moved out only after the whole text has parsed.
    std::vector<TkxCustomPhrase> parsed;
    if (!TkxPhraseJsonReader(text).read_list(parsed)) return false;
    phrases = std::move(parsed);
    return true;
  } catch (...) {
    phrases.clear();
    return false;
  }
}

std::u16string custom_phrase_display_text(std::u16string_view text) {
  const std::size_t limit = kx_custom_phrase_display_length;
  const bool cut = text.size() > limit;
  std::size_t keep = text.size();
  if (cut) {
    keep = limit;
    // The last unit that would be kept is index 119. If it is a high surrogate, its partner lies
    // beyond the cut, so it is dropped too and 119 units remain before the dots.
    if (is_high_surrogate(text[limit - 1])) keep = limit - 1;
  }
  std::u16string out(text.substr(0, keep));
  // Replaced one for one, so CR LF shows as two blanks and the length stays the same.
  for (auto& c : out)
    if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
  if (cut) out += u"...";
  return out;
}

}  // namespace kx

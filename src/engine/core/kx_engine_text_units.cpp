// Text-unit and composition helpers. A character (text unit) is one UTF-16
// code unit, except that a high surrogate followed by a low surrogate counts
// as one.
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_engine_state.h"

#include <algorithm>
#include <array>

#include "common/kx_text.h"
#include "engine/core/kx_engine_ops.h"
#include "input/kx_pinyin_parser.h"
#include "common/kx_surrogates.h"

namespace kx {
namespace {

// Code points, ascending.
constexpr std::array<char16_t, 182> kSurnameChars = {
    0x4E01, 0x4E07, 0x4E25, 0x4E50, 0x4E8E, 0x4EFB, 0x4F0D, 0x4F0F, 0x4F55, 0x4F59, 0x4FAF, 0x4FDE, 0x502A, 0x5085,
    0x50A8, 0x5143, 0x5168, 0x51AF, 0x51CC, 0x51E4, 0x534E, 0x5362, 0x536B, 0x5371, 0x53F2, 0x5415, 0x5434, 0x5468,
    0x548C, 0x5510, 0x55BB, 0x590F, 0x59DA, 0x59DC, 0x5A04, 0x5B54, 0x5B59, 0x5B5F, 0x5B63, 0x5B89, 0x5B8B, 0x5B93,
    0x5C01, 0x5C39, 0x5C48, 0x5C91, 0x5D14, 0x5DF4, 0x5E2D, 0x5E38, 0x5E73, 0x5E94, 0x5E9E, 0x5EB7, 0x5EC9, 0x5F13,
    0x5F20, 0x5F3A, 0x5F6D, 0x5F90, 0x60E0, 0x6210, 0x621A, 0x6234, 0x623F, 0x65B9, 0x65BD, 0x660E, 0x66F9, 0x6731,
    0x674E, 0x675C, 0x6768, 0x6797, 0x67EF, 0x67F3, 0x6881, 0x6885, 0x6A0A, 0x6BB5, 0x6BB7, 0x6BD5, 0x6BDB, 0x6C5F,
    0x6C64, 0x6C6A, 0x6C88, 0x6E5B, 0x6ED5, 0x6F58, 0x7126, 0x718A, 0x7267, 0x72C4, 0x738B, 0x7504, 0x7530, 0x76AE,
    0x76DB, 0x7941, 0x795D, 0x79B9, 0x79E6, 0x7A0B, 0x7A46, 0x7AE5, 0x7C73, 0x7EAA, 0x7F2A, 0x7F57, 0x7F8A, 0x7FC1,
    0x80E1, 0x81E7, 0x8212, 0x82AE, 0x82CF, 0x82D7, 0x8303, 0x8305, 0x8340, 0x8363, 0x83AB, 0x8427, 0x845B, 0x8463,
    0x848B, 0x84DD, 0x84EC, 0x8521, 0x859B, 0x865E, 0x8881, 0x88F4, 0x891A, 0x89E3, 0x8BA1, 0x8BB8, 0x8C22, 0x8D39,
    0x8D3A, 0x8D3E, 0x8D75, 0x8DEF, 0x8F66, 0x9093, 0x90A2, 0x90AC, 0x90B1, 0x90B5, 0x90B9, 0x90C1, 0x90CE, 0x90D1,
    0x90DD, 0x90ED, 0x91D1, 0x949F, 0x94B1, 0x95F5, 0x962E, 0x9646, 0x9648, 0x9676, 0x96F7, 0x970D, 0x9773, 0x97E6,
    0x97E9, 0x9879, 0x987E, 0x989C, 0x9A6C, 0x9A86, 0x9AD8, 0x9B4F, 0x9C81, 0x9C8D, 0x9EBB, 0x9EC4, 0x9F50, 0x9F9A,
};

// Case is kept, unlike in candidate_merge_key, so a lookup in m_split_syllable_partials matches
// only the exact text and comment: 西 with the comment an gives 西, U+0001, an.
std::u16string split_partial_key(const TkxCandidate& candidate) {
  const std::u16string_view text = trim_view(candidate.text);
  const std::u16string_view comment = trim_view(candidate.comment);
  std::u16string key;
  key.reserve(text.size() + 1 + comment.size());
  key.append(text);
  key += u'\u0001';
  key.append(comment);
  return key;
}

// Updates the entry already present with what a duplicate from the second
// list knows better.
void strengthen_candidate(const TkxEngineConfig& mode, TkxCandidate& dest, const TkxCandidate& other) {
  // Must run before the source and weight are merged below, because it judges the entry as it was
  // found. A dictionary-weighted duplicate replaces an unweighted score even downwards (900 meets
  // 300 and becomes 300), while a user entry keeps the larger one.
  if (other.has_dict_weight && !dest.has_dict_weight && dest.source != cs_user)
    dest.score = other.score;
  else
    dest.score = std::max(dest.score, other.score);
  // The lower rank wins. The fuzzy step below reads the source already merged here.
  if (candidate_source_rank(other.source) < candidate_source_rank(dest.source)) dest.source = other.source;
  // Also sets the flag that the last fuzzy test below relies on: an entry that has just gained a
  // weight no longer takes over a duplicate's fuzzy cost.
  if (other.has_dict_weight && (!dest.has_dict_weight || dest.dict_weight < other.dict_weight)) {
    dest.dict_weight = other.dict_weight;
    dest.has_dict_weight = true;
  }
  if (mode.fuzzy_pinyin_active()) {
    // A zero cost alone does not prove an exact reading; a dictionary weight or the user source
    // has to back it.
    const bool other_exact = other.fuzzy_cost == 0 && (other.has_dict_weight || other.source == cs_user);
    if (other_exact) {
      dest.fuzzy_cost = 0;
      dest.fuzzy_rules = {};
    } else if (dest.fuzzy_cost > 0 && other.fuzzy_cost < dest.fuzzy_cost) {
      dest.fuzzy_cost = other.fuzzy_cost;
      dest.fuzzy_rules = other.fuzzy_rules;
    }
    // A zero cost with neither a weight nor the user source behind it is unproven, so the
    // duplicate's real cost is taken. This cannot undo the exact case above, where
    // other.fuzzy_cost is 0.
    if (dest.fuzzy_cost == 0 && other.fuzzy_cost > 0 && !dest.has_dict_weight && dest.source != cs_user) {
      dest.fuzzy_cost = other.fuzzy_cost;
      dest.fuzzy_rules = other.fuzzy_rules;
    }
  }
}

// Lower-cased first, so a composition typed as Zhong is judged like zhong.
bool lower_composition_is_syllable(const TkxEngineState& e) {
  return is_pinyin_syllable(ascii_lower(e.composition.m_composition_text));
}

}  // namespace

// Counted afresh: one pass over the text costs less than hashing it and
// comparing it with a held key.
std::int32_t count_text_units(TkxEngineState&, const std::u16string& text) {
  // The view selects the overload that takes no engine, which does the counting; the state is not
  // read.
  return count_text_units(std::u16string_view(text));
}

TkxStringArray split_text_units(TkxEngineState&, const std::u16string& text) {
  return split_text_units(std::u16string_view(text));
}

// Nothing is trimmed, so a character with spaces around it is not single. A lone surrogate half is
// one code unit and does count.
bool is_single_char(std::u16string_view text) { return text.size() == 1 || is_surrogate_pair(text); }

// Trims before testing, so blank text is neither single nor multi-unit.
bool is_multi_unit_text(std::u16string_view text) {
  const std::u16string_view t = trim_view(text);
  return !t.empty() && !is_single_char(t);
}

bool has_non_ascii_char(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0x7F; });
}

// Expects exactly one character, untrimmed. A lone surrogate half lies outside both ranges and
// fails, as does empty text.
bool is_cjk_char(std::u16string_view text) {
  if (text.size() == 1) {
    const char16_t c = text[0];
    return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
  }
  return is_surrogate_pair(text);  // every supplementary character counts
}

// The length is compared as a 64-bit signed value, so a negative n matches nothing instead of
// wrapping to a huge size. Zero fails too, through the empty test.
bool is_cjk_text_of_length(std::u16string_view text, std::int32_t n) {
  const std::u16string_view t = trim_view(text);
  if (t.empty() || static_cast<std::int64_t>(t.size()) != n) return false;
  return std::all_of(t.begin(), t.end(), [](char16_t c) { return c >= 0x4E00 && c <= 0x9FFF; });
}

bool is_surname_char(std::u16string_view text) {
  const std::u16string_view t = trim_view(text);
  // Every surname lies in the Basic Multilingual Plane, so a surrogate pair
  // decodes to a code point outside the set.
  if (t.size() != 1) return false;
  // The search needs kSurnameChars in ascending order. A new character has to go in at its sorted
  // place with the array's size raised to match: a size larger than the list would leave zeros at
  // the end and break the order.
  return std::binary_search(kSurnameChars.begin(), kSurnameChars.end(), t[0]);
}

std::int32_t surname_char_count() { return static_cast<std::int32_t>(kSurnameChars.size()); }

// Two candidates are duplicates when these keys are equal: Wo and wo collide, but a without a
// comment and a with the comment x stay apart.
std::u16string candidate_merge_key(const TkxCandidate& candidate) {
  return ascii_lower_joined(trim_view(candidate.text), u'\u0001', trim_view(candidate.comment));
}

TkxCandidateList merge_candidate_lists(const TkxEngineState& e, const TkxCandidateList& first,
                                       const TkxCandidateList& second, std::int32_t limit) {
  return merge_candidate_lists(e.settings.m_config, first, second, limit);
}

// The map holds each key's index in result. Indexes stay valid because entries are only appended
// until the final cut, whereas references could dangle when the list grows. Order is that of first
// appearance, the first list ahead of the second.
TkxCandidateList merge_candidate_lists(const TkxEngineConfig& mode, const TkxCandidateList& first,
                                       const TkxCandidateList& second, std::int32_t limit) {
  TkxCandidateList result;
  TkxStringMap<std::size_t> positions;
  for (const TkxCandidate& candidate : first) {
    // The size taken here is the index the candidate gets if it is appended. A repeat within the
    // first list is dropped without strengthening the earlier entry.
    if (positions.emplace(candidate_merge_key(candidate), result.size()).second) result.push_back(candidate);
  }
  // A repeat strengthens its entry whether that came from the first list or from earlier in this
  // one.
  for (const TkxCandidate& candidate : second) {
    auto [it, added] = positions.emplace(candidate_merge_key(candidate), result.size());
    if (added)
      result.push_back(candidate);
    else
      strengthen_candidate(mode, result[it->second], candidate);
  }
  // Cut last, so a duplicate late in the second list can still strengthen an entry that is kept. A
  // limit of 0 or less means no cut.
  if (limit > 0 && static_cast<std::size_t>(limit) < result.size()) result.resize(limit);
  return result;
}

// Both outputs are left untouched when the key is not a letter, so they may be read only after a
// true result.
bool key_to_letter(std::uint16_t key_code, const TkxKeyState& key_state, char16_t& letter, char16_t& display_letter) {
  if (key_code < 'A' || key_code > 'Z') return false;
  letter = static_cast<char16_t>(key_code - 'A' + 'a');
  // Shift and Caps Lock cancel each other: either one alone shows N, both or neither show n. The
  // letter itself is lower case in every case.
  display_letter = (key_state.shift_down != key_state.caps_lock) ? static_cast<char16_t>(key_code) : letter;
  return true;
}

// A size outside 3 to 9 is not clamped to the nearer bound but replaced by the maximum: 2 and 12
// both give 9.
std::int32_t effective_page_size(const TkxEngineState& e) {
  const std::int32_t size = e.settings.m_config.candidate_page_size;
  return (size >= 3 && size <= max_candidate_page_size()) ? size : max_candidate_page_size();
}

// A single syllable gets the wider limit: zhong gives 512, zhongguo 256. The maximum keeps the
// limit from falling below a full page if the page size is ever raised past these numbers.
std::int32_t candidate_lookup_limit(const TkxEngineState& e) {
  return std::max(lower_composition_is_syllable(e) ? 512 : 256, max_candidate_page_size());
}

std::int32_t raw_candidate_lookup_limit(const TkxEngineState& e) {
  return lower_composition_is_syllable(e) ? 512 : 256;
}

// Under any other input scheme the answer is false, even when the typed letters happen to spell a
// syllable.
bool composition_is_single_full_syllable(const TkxEngineState& e) {
  return e.settings.m_config.pinyin_input_scheme == pis_full_pinyin && !e.composition.m_composition_text.empty() &&
         lower_composition_is_syllable(e);
}

// Compacts the working list in place: read visits each candidate, write marks where the next kept
// one goes. Since write never passes read, no candidate or path is overwritten before it has been
// read. Kept and extracted candidates both retain their relative order.
TkxCandidateList extract_split_syllable_partials(TkxEngineState& e) {
  TkxCandidateList extracted;
  if (e.candidates.m_split_syllable_partials.empty()) return extracted;
  auto& paths = e.segment_paths.working_paths();
  std::size_t write = 0;
  for (std::size_t read = 0; read < e.candidates.working_list().size(); ++read) {
    TkxCandidate& candidate = e.candidates.working_list()[read];
    // A partial is recognised by its comment as well as its text, so a candidate with a blank
    // comment is kept without building a key.
    if (!trim_view(candidate.comment).empty() &&
        e.candidates.m_split_syllable_partials.count(split_partial_key(candidate))) {
      extracted.push_back(candidate);
      continue;
    }
    // A path entry moves with its candidate; one beyond the array's end is
    // empty, and the array never grows.
    if (write < paths.size()) paths[write] = read < paths.size() ? paths[read] : std::u16string();
    // Skipped while nothing has been removed yet, which avoids moving a candidate onto itself.
    if (write != read) e.candidates.working_list()[write] = std::move(candidate);
    ++write;
  }
  // Drops the moved-from tail. The paths are only ever shortened: five candidates with four paths,
  // the first and third extracted, leave three of each, the last path empty.
  e.candidates.working_list().resize(write);
  if (paths.size() > write) paths.resize(write);
  return extracted;
}

// Returns the partials at the end of the list, which leaves the indexes of the present entries,
// and so their paths, unchanged. One whose key is back in the list already is skipped, whatever
// its score. The keys are gathered once, before anything is appended.
void restore_split_syllable_partials(TkxEngineState& e, const TkxCandidateList& list) {
  if (list.empty()) return;
  TkxStringMap<bool> present;
  for (const TkxCandidate& candidate : e.candidates.working_list()) present.emplace(split_partial_key(candidate), true);
  for (const TkxCandidate& candidate : list) {
    if (!present.count(split_partial_key(candidate))) e.candidates.working_list().push_back(candidate);
  }
}

}  // namespace kx

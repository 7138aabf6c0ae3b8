/*
 * Holds settings, candidates, completions and import rows as value types, with defaults set on the
 * members. The little logic here works from those fields: a candidate derives its completeness and
 * ranking weight, the fuzzy rule set tests and edits its bits, and the shortcut config maps an
 * index to a field. The engine config nests the rule set, the shortcuts and the custom phrases, so
 * comparing two configs compares those as well. Nothing here locks or checks ranges; code that
 * fills or shares a record has to see to both.
 */
#pragma once
// Plain records and enumerations that every process exchanges. Strings are
// UTF-16; enumerations are one byte, numbered from 0 in the listed order; sets
// of an enumeration are bit sets (bit n = ordinal n).
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

enum TkxInputMode : std::uint8_t { im_chinese, im_english };

enum TkxPinyinInputScheme : std::uint8_t {
  pis_full_pinyin,
  pis_microsoft_shuangpin,
  pis_xiaohe_shuangpin,
  pis_ziranma_shuangpin,
  pis_sogou_shuangpin,
  pis_ziguang_shuangpin,
  pis_pinyinjiajia_shuangpin,
  pis_zhinengabc_shuangpin
};

// The ordinal doubles as the bit position in TkxFuzzyPinyinRules, so reordering the rules changes
// the meaning of a bit set that was already stored or sent.
enum TkxFuzzyPinyinRule : std::uint8_t {
  fpr_z_zh,
  fpr_c_ch,
  fpr_s_sh,
  fpr_l_n,
  fpr_f_h,
  fpr_r_l,
  fpr_an_ang,
  fpr_en_eng,
  fpr_in_ing,
  fpr_ian_iang,
  fpr_uan_uang
};
// Must equal the number of rules above and the number of one bits in kAllMask; a new rule means
// changing all three together.
inline constexpr int kx_fuzzy_rule_count = 11;

// Bit set of TkxFuzzyPinyinRule in 16 bits; bits 11..15 are always 0.
struct TkxFuzzyPinyinRules {
  std::uint16_t bits = 0;

  // Eleven ones, bits 0 to 10: (1 << 11) - 1 = 2047 = 0x07FF. Masking a raw 16-bit value with it
  // keeps the rule that the upper five bits are 0.
  static constexpr std::uint16_t kAllMask = 0x07FF;
  constexpr bool contains(TkxFuzzyPinyinRule r) const { return (bits >> r) & 1u; }
  // The shift and the OR are done in a wider integer, hence the cast back to 16 bits. For example
  // fpr_l_n is ordinal 3, so it adds 1 << 3 = 8; including it twice changes nothing.
  constexpr void include(TkxFuzzyPinyinRule r) { bits = static_cast<std::uint16_t>(bits | (1u << r)); }
  // The complement has ones in all other positions, so the AND clears one bit and leaves the rest.
  // Excluding a rule that is not in the set changes nothing.
  constexpr void exclude(TkxFuzzyPinyinRule r) { bits = static_cast<std::uint16_t>(bits & ~(1u << r)); }
  constexpr bool empty() const { return bits == 0; }
  friend constexpr bool operator==(TkxFuzzyPinyinRules, TkxFuzzyPinyinRules) = default;
};

enum TkxCandidateSource : std::uint8_t { cs_rule, cs_user, cs_quick_input, cs_wubi };

enum TkxCandidateDisplayKind : std::uint8_t { cdk_default, cdk_lm_compound, cdk_sentence_prefix };

// Listed from least to most severe, so levels can be compared as numbers: ll_debug is 0 and
// ll_error is 3.
enum TkxLogLevel : std::uint8_t { ll_debug, ll_info, ll_warn, ll_error };

enum TkxLeftContextSource : std::uint8_t { lcs_none, lcs_segment, lcs_document, lcs_session };

enum TkxOneKeyCompletionSource : std::uint8_t {
  okcs_none,
  okcs_user_exact,
  okcs_base_exact,
  okcs_transition,
  okcs_long_transition,
  okcs_long_neural,
  okcs_document_copy,
  okcs_exact_tail_fallback,
  okcs_custom_phrase,
  okcs_wubi,
  okcs_address,
  okcs_typed_memory,
  okcs_syllable_completion
};

enum TkxDictionaryVariant : std::uint8_t { dv_simplified, dv_traditional };

// The key pairs shared with the two enumerations further down have other ordinals there: brackets
// are 1 here, 3 in TkxSecondThirdCandidateKeys and 1 in TkxSelectCharacterKeys, while minus and
// plus are 0, 2 and 2. Convert by name, not by casting the number.
enum TkxCandidatePageKeyScheme : std::uint8_t {
  cpks_minus_plus,
  cpks_brackets,
  cpks_comma_period,
  cpks_shift_tab,
  cpks_semicolon_quote
};

enum TkxOneKeyCompletionKey : std::uint8_t { ock_tab, ock_backtick };

enum TkxSecondThirdCandidateKeys : std::uint8_t {
  stck_none,
  stck_semicolon_quote,
  stck_minus_plus,
  stck_brackets,
  stck_comma_period
};

enum TkxSelectCharacterKeys : std::uint8_t {
  sck_none,
  sck_brackets,
  sck_minus_plus,
  sck_comma_period,
  sck_semicolon_quote
};

struct TkxCandidate {
  std::u16string text;
  std::u16string comment;
  std::int32_t score = 0;
  TkxCandidateSource source = cs_rule;
  // Says whether dict_weight means anything. weight() and stored_weight() ignore dict_weight while
  // this is false, so a dictionary weight of 0 stays distinct from having none: with score 50 and
  // a stored 0, weight() gives 50 and stored_weight() gives 0.
  bool has_dict_weight = false;
  std::int32_t dict_weight = 0;
  std::int32_t fuzzy_cost = 0;
  TkxFuzzyPinyinRules fuzzy_rules;
  TkxCandidateDisplayKind display_kind = cdk_default;

  // A complete candidate covers the whole key: it has no comment left to
  // show the letters it does not cover (a comment of blanks counts as none).
  bool is_complete() const {
    // One unit above U+0020 settles the answer. In "  hao " the third unit, 'h', returns false; an
    // empty comment never enters the loop and counts as complete. A wide space, U+3000, is above
    // the limit and so counts as a letter.
    for (char16_t unit : comment)
      if (unit > u' ') return false;
    return true;
  }
  // The candidate's weight for ranking: the larger of its score and its
  // dictionary weight.
  std::int32_t weight() const { return has_dict_weight && dict_weight > score ? dict_weight : score; }
  // The weight the dictionary stored for the row, else its score.
  std::int32_t stored_weight() const { return has_dict_weight ? dict_weight : score; }

  // Compares all the fields, so two candidates with the same text but another score, comment or
  // fuzzy cost are unequal. Look at text alone when searching for duplicates of a word.
  friend bool operator==(const TkxCandidate&, const TkxCandidate&) = default;
};
using TkxCandidateList = std::vector<TkxCandidate>;

struct TkxKeyState {
  bool shift_down = false;
  bool ctrl_down = false;
  bool alt_down = false;
  bool caps_lock = false;
};

struct TkxShortcut {
  std::uint16_t key_code = 0;
  bool shift_down = false;
  bool ctrl_down = false;
  bool alt_down = false;
  bool disabled = false;
  // The disabled flag takes part like any other field: two disabled shortcuts with different key
  // codes are unequal.
  friend bool operator==(const TkxShortcut&, const TkxShortcut&) = default;
};

// 'K' in the most significant byte, 'H' in the least.
inline constexpr std::uint32_t kx_shortcut_config_signature = 0x4B585348u;  // "KXSH"

struct TkxShortcutConfig {
  // Starts at 0 rather than at kx_shortcut_config_signature, so a record that was merely
  // constructed can be told from one that was filled in.
  std::uint32_t signature = 0;
  TkxShortcut input_mode_toggle;
  TkxShortcut punctuation_toggle;
  TkxShortcut dictionary_variant_toggle;
  TkxShortcut full_width_toggle;
  TkxShortcut open_settings;

  // Bounds a loop over action(). A new shortcut field needs this count, the switch in action() and
  // the field order to change together.
  static constexpr int kActionCount = 5;
  // Index 0..4 in field order.
  TkxShortcut& action(int index);
  const TkxShortcut& action(int index) const;
  friend bool operator==(const TkxShortcutConfig&, const TkxShortcutConfig&) = default;
};

// Returns a reference into this object, so writing through it changes the config and it lives no
// longer than the config does. An index outside 0 to 3 lands on open_settings: action(4),
// action(9) and action(-1) all give that field, so callers keep to 0 up to kActionCount - 1.
inline TkxShortcut& TkxShortcutConfig::action(int index) {
  switch (index) {
    case 0: return input_mode_toggle;
    case 1: return punctuation_toggle;
    case 2: return dictionary_variant_toggle;
    case 3: return full_width_toggle;
    default: return open_settings;
  }
}
inline const TkxShortcut& TkxShortcutConfig::action(int index) const {
  // The cast borrows the switch of the other overload so that the index mapping exists once. That
  // overload writes nothing, and the result goes back out as a const reference.
  return const_cast<TkxShortcutConfig*>(this)->action(index);
}

struct TkxCustomPhrase {
  std::u16string shortcut;
  std::u16string text;
  friend bool operator==(const TkxCustomPhrase&, const TkxCustomPhrase&) = default;
};

struct TkxUserWordImportEntry {
  std::u16string pinyin;
  std::u16string text;
  // A word list line without a count leaves this at 1.
  std::int32_t count = 1;
  friend bool operator==(const TkxUserWordImportEntry&, const TkxUserWordImportEntry&) = default;
};

// A rejection the user data holds: a candidate penalised for a key, or a
// segment path (segments joined by U+0003) penalised for a query; the
// penalty as it reads today, after its decay.
struct TkxCandidatePenaltyEntry {
  std::u16string pinyin;
  std::u16string text;
  std::int32_t penalty = 0;
  bool path = false;
  friend bool operator==(const TkxCandidatePenaltyEntry&, const TkxCandidatePenaltyEntry&) = default;
};

struct TkxTextReadings {
  std::vector<std::u16string> readings;
  std::vector<std::int32_t> weights;
};

struct TkxLogConfig {
  bool enabled = false;
  TkxLogLevel level = ll_info;
  std::int32_t max_size_kb = 1024;
  std::u16string log_path;
  friend bool operator==(const TkxLogConfig&, const TkxLogConfig&) = default;
};

struct TkxOneKeyCompletion {
  std::u16string text;
  std::u16string full_pinyin;
  std::u16string path_text;
  std::int32_t weight = 0;
  // The default of -1 goes with has_popularity_prior being false; set both together, so that a
  // prior of 0 is not mistaken for a missing one.
  std::int32_t popularity_prior = -1;
  std::int32_t corpus_score = 0;
  std::int32_t document_score = 0;
  std::int32_t source_count = 0;
  std::int32_t path_score = 0;
  std::int32_t vertical_penalty = 0;
  std::int32_t vertical_layer_kind = 0;
  bool has_popularity_prior = false;
  std::int32_t feedback_count = 0;
  std::int32_t feedback_reject_count = 0;
  bool prefix_anchored = false;
  std::u16string anchor_text;
  std::u16string suffix_text;
  std::u16string anchor_path;
  TkxOneKeyCompletionSource source = okcs_none;
};
using TkxOneKeyCompletionList = std::vector<TkxOneKeyCompletion>;

struct TkxLongOneKeyCompletion {
  std::u16string anchor_text;
  std::u16string anchor_path;
  std::u16string suffix_pinyin;
  std::u16string suffix_text;
  std::u16string suffix_path;
  std::int32_t evidence = 0;
  std::int32_t source_count = 0;
  std::int32_t feedback_count = 0;
  std::int32_t feedback_reject_count = 0;
};
using TkxLongOneKeyCompletionList = std::vector<TkxLongOneKeyCompletion>;

struct TkxExactTextPath {
  bool valid = false;
  std::u16string text;
  std::u16string full_pinyin;
  std::u16string path_text;
  std::int32_t weight = 0;
  std::int32_t segment_count = 0;
  std::int32_t unit_count = 0;
};

struct TkxOneKeyCompletionCompetitionEvidence {
  std::int32_t context_width = 0;
  std::u16string text;
  std::u16string full_pinyin;
  std::int32_t evidence_score = 0;
  std::int32_t occurrence_count = 0;
  std::int32_t source_count = 0;
};
using TkxOneKeyCompletionCompetitionEvidenceList = std::vector<TkxOneKeyCompletionCompetitionEvidence>;

struct TkxOneKeyCompletionPairAudit {
  bool available = false;
  std::int32_t context_width = 0;
  std::int32_t decision = 0;
  std::int32_t keep_count = 0;
  std::int32_t switch_count = 0;
  std::int32_t confidence_milli = 0;
};

struct TkxPairPathEvidence {
  std::u16string encoded_path;
  std::int32_t query_path_weight = 0;
  std::int32_t lm_transition_weight = 0;
};
using TkxPairPathEvidenceList = std::vector<TkxPairPathEvidence>;

// The 14 ASCII punctuation characters that stay ASCII by default.
inline constexpr char16_t kx_default_ascii_symbols[] = u"-#*+_=`~[]<>|@";

struct TkxEngineConfig {
  TkxInputMode input_mode = im_chinese;
  TkxPinyinInputScheme pinyin_input_scheme = pis_full_pinyin;
  bool fuzzy_pinyin_enabled = false;
  // Kept apart from the switch above, so turning fuzzy pinyin off does not lose the chosen rules.
  // Lookup code should ask fuzzy_pinyin_active(), which needs both.
  TkxFuzzyPinyinRules fuzzy_pinyin_rules;
  std::int32_t max_candidates = 9;
  bool enable_ctrl_space_toggle = false;
  bool enable_shift_space_full_width_toggle = true;
  bool enable_ctrl_period_punct_toggle = true;
  bool full_width_mode = false;
  bool punctuation_full_width = true;
  bool decimal_period_after_digit = true;
  // Each config owns its copy of the default characters, so editing the string here leaves the
  // shared constant as it was.
  std::u16string punctuation_ascii_symbols = kx_default_ascii_symbols;
  bool auto_english = true;
  std::vector<TkxCustomPhrase> custom_phrases;
  bool enable_segment_candidates = true;
  bool segment_head_only_multi_syllable = true;
  std::u16string candidate_font_name = u"Microsoft YaHei UI";
  std::int32_t candidate_font_size = 12;
  std::int32_t candidate_page_size = 9;
  bool candidate_expand_on_paging = false;
  bool candidate_vertical = false;
  TkxCandidatePageKeyScheme candidate_page_key_scheme = cpks_minus_plus;
  TkxOneKeyCompletionKey one_key_completion_key = ock_tab;
  TkxSecondThirdCandidateKeys second_third_candidate_keys = stck_none;
  TkxSelectCharacterKeys select_character_keys = sck_none;
  std::int32_t candidate_color_scheme = 0;
  bool input_mode_hint = true;
  bool candidate_at_input_start = true;
  bool debug_mode = false;
  TkxDictionaryVariant dictionary_variant = dv_simplified;
  TkxShortcutConfig shortcuts;  // default_engine_config() fills the defaults
  bool wubi_mixed = false;
  bool wubi_context_order = true;
  bool tab_memory = true;
  // Fuzzy pinyin changes a lookup only when it is on and a rule is chosen.
  bool fuzzy_pinyin_active() const { return fuzzy_pinyin_enabled && !fuzzy_pinyin_rules.empty(); }
  // Candidates are shown in traditional characters.
  bool traditional_script() const { return dictionary_variant == dv_traditional; }
  // A field added later joins the comparison by itself. The custom phrases are compared in order,
  // so the same phrases listed in another order make two configs unequal.
  friend bool operator==(const TkxEngineConfig&, const TkxEngineConfig&) = default;
};

}  // namespace kx

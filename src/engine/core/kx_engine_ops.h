#pragma once
// Operations over the engine state that more than one topic calls, grouped
// by the file that defines them. A topic's private helpers stay in its .cpp.
// Each TkxEngine member forwards to the function of the same name here
// (qualified as kx::name, since the member hides it).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/kx_engine_state.h"

namespace kx {

// --- Lifecycle (kx_engine_intf.cpp) --------------------------------------------
void reset(TkxEngineState& e, bool preserve_document_context);
void end_document(TkxEngineState& e);
// Forgets the results, records and caches of the last lookup; keeps the
// composition, the page index, the selection and the confirmed text.
void clear_lookup_state(TkxEngineState& e);
// Rebuilds m_custom_phrases from m_config.custom_phrases (first shortcut wins).
void load_custom_phrases(TkxEngineState& e);
// Normalises the shortcuts, the one-key completion key and the page-key scheme.
void normalize_engine_key_settings(TkxEngineConfig& config);

// --- Dictionary and model attachments (kx_engine_attachments.cpp) ----------------
void update_config(TkxEngineState& e, const TkxEngineConfig& config);
// Installs a provider and takes ownership; the previous one is freed.
void set_dictionary_provider(TkxEngineState& e, std::unique_ptr<TkxDictionaryProvider> dictionary);
std::unique_ptr<TkxDictionaryProvider> detach_dictionary_provider(TkxEngineState& e);
void adopt_ready_dictionary_provider(TkxEngineState& e, std::unique_ptr<TkxDictionaryProvider> dictionary);
bool rebuild_candidates_after_dictionary_upgrade(TkxEngineState& e);
bool try_upgrade_dictionary_from(TkxEngineState& e, TkxEngineState* ready, bool& candidates_rebuilt);
void reload_dictionary_if_needed(TkxEngineState& e);
void prewarm_dictionary_caches(TkxEngineState& e);
void set_char_lm(TkxEngineState& e, std::shared_ptr<IkxCharLm> model, bool long_enabled, bool short_enabled);
void set_long_local_repair(TkxEngineState& e, std::shared_ptr<IkxLongLocalRepair> repair);
std::unique_ptr<TkxDictionaryProvider> create_default_dictionary_provider(TkxEngineState& e);
// The SQLite provider on the two paths, or the in-memory fallback.
std::unique_ptr<TkxDictionaryProvider> open_dictionary_provider(TkxEngineState& e, const std::u16string& base_path,
                                                                const std::u16string& user_path);
void log_missing_base_dictionary(const std::u16string& path);
std::unique_ptr<TkxDictionaryProvider> take_parked_dictionary_provider(TkxEngineState& e,
                                                                       TkxDictionaryVariant variant,
                                                                       const std::u16string& base_path,
                                                                       const std::u16string& user_path);
void park_dictionary_provider(TkxEngineState& e, const TkxEngineConfig& old_config);
void clear_dictionary_derived_caches(TkxEngineState& e);
void record_dictionary_file_times(TkxEngineState& e);
// Last-write time of a file as a day count; 0 for an empty path or a missing file.
TkxDateTime file_write_time(const std::u16string& path);
std::u16string variant_base_dictionary_path(const TkxEngineState& e);

// --- Script conversion at the engine boundary (kx_engine_script.cpp) -------------
// The engine computes in simplified script; these wrap the models for
// dv_traditional so that they see simplified text.
std::shared_ptr<IkxCharLm> wrap_traditional_char_lm(std::shared_ptr<IkxCharLm> model);
std::shared_ptr<IkxLongLocalRepair> wrap_traditional_long_repair(std::shared_ptr<IkxLongLocalRepair> repair);

// --- Left context (kx_engine_left_context.cpp) -------------------------------------
// The trimmed text after its last sentence break, cut to its last max_chars
// UTF-16 units (max_chars > 0) without splitting a surrogate pair.
std::u16string sentence_tail(std::u16string_view text, std::int32_t max_chars);
std::u16string sentence_tail_20(std::u16string_view text);
// CR LF and CR become LF, TAB a space; the last 128 units, never starting
// with a low surrogate. No trimming.
std::u16string normalize_left_context_text(std::u16string_view text);
// The last n UTF-16 units; a surrogate pair the cut would split is dropped whole.
std::u16string last_text_units(std::u16string_view text, std::int32_t n);
void set_external_left_context(TkxEngineState& e, const std::u16string& left_context,
                               const std::u16string& document_key, const std::u16string& document_snapshot);
void set_punctuation_preceding_char(TkxEngineState& e, char16_t value);
std::u16string get_ranking_left_context(const TkxEngineState& e, TkxLeftContextSource& source,
                                        bool& document_reported);
std::u16string one_key_completion_left_context(const TkxEngineState& e);

// --- Text units and composition helpers (kx_engine_text_units.cpp) ----------------
// Characters of a text, a surrogate pair counted once; cached per engine.
std::int32_t count_text_units(TkxEngineState& e, const std::u16string& text);
// The text cut into characters (a surrogate pair stays one); cached per engine.
TkxStringArray split_text_units(TkxEngineState& e, const std::u16string& text);
bool is_single_char(std::u16string_view text);
bool is_multi_unit_text(std::u16string_view text);
bool has_non_ascii_char(std::u16string_view text);
bool is_cjk_char(std::u16string_view text);
bool is_surname_char(std::u16string_view text);
// Number of characters in the surname set (182).
std::int32_t surname_char_count();
// Lower-cased trimmed text, U+0001, lower-cased trimmed comment.
std::u16string candidate_merge_key(const TkxCandidate& candidate);
// De-duplicating union; a second-list duplicate strengthens the entry present.
TkxCandidateList merge_candidate_lists(const TkxEngineState& e, const TkxCandidateList& first,
                                       const TkxCandidateList& second, std::int32_t limit);
bool key_to_letter(std::uint16_t key_code, const TkxKeyState& key_state, char16_t& letter, char16_t& display_letter);
constexpr std::int32_t max_candidate_page_size() { return 9; }
std::int32_t effective_page_size(const TkxEngineState& e);
std::int32_t candidate_lookup_limit(const TkxEngineState& e);
std::int32_t raw_candidate_lookup_limit(const TkxEngineState& e);
bool composition_is_single_full_syllable(const TkxEngineState& e);
TkxCandidateList extract_split_syllable_partials(TkxEngineState& e);
void restore_split_syllable_partials(TkxEngineState& e, const TkxCandidateList& list);

// --- Lookup key normalisation and syllable splitting (kx_engine_lookup_key.cpp) ---
std::u16string normalize_lookup_key(std::u16string_view text);
bool shuangpin_active(const TkxEngineState& e);
void decode_shuangpin_composition(TkxEngineState& e);
std::u16string shuangpin_raw_tail_after(const TkxEngineState& e, const std::u16string& committed_text);
bool is_full_pinyin_key(TkxEngineState& e, const std::u16string& key);
TkxPinyinParseResult split_query_syllables(TkxEngineState& e, const std::u16string& key, bool prefer_zero_initial);
std::int32_t count_key_syllables(TkxEngineState& e, const std::u16string& key, bool prefer_zero_initial);
// Empty when no repair applies.
std::u16string repair_swapped_letters(TkxEngineState& e, const std::u16string& key, bool allow_short);
bool is_zero_initial_syllable(std::u16string_view text);
bool find_zero_initial_split(const TkxPinyinParser* parser, std::u16string_view key, std::u16string& head,
                             std::u16string& tail);
bool has_zero_initial_resplit(std::u16string_view key);
TkxPinyinParseResult parse_with_zero_initial_splits(std::u16string_view key);

// --- Candidate rank score (kx_engine_rank_score.cpp) ----------------------------------
constexpr std::int32_t candidate_source_rank(TkxCandidateSource source) { return source == cs_user ? 0 : 1; }




// --- Raw input (kx_engine_raw_input.cpp) --------------------------------------------------
void set_raw_input_selected(TkxEngineState& e, bool flag);
void arbitrate_raw_input_candidate(TkxEngineState& e);

// --- Wubi (kx_engine_wubi.cpp) --------------------------------------------------------------
const TkxWubiTable* get_wubi_table(TkxEngineState& e);

void refresh_one_key_completion(TkxEngineState& e);

// --- Refresh driver and lookup (kx_engine_refresh.cpp) ----------------------------------------
void refresh_candidates(TkxEngineState& e);
void build_candidates_core(TkxEngineState& e);

// --- Page assembly (kx_engine_candidates.cpp) ---------------------------------------------------
TkxCandidateList get_candidates(TkxEngineState& e);

// --- Paging (kx_engine_paging.cpp) --------------------------------------------------------------
void clamp_page_selection(TkxEngineState& e);

}  // namespace kx

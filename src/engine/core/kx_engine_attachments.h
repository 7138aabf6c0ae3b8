#pragma once
// Dictionary and model attachments: the configuration, the provider in use
// and the parked ones, the attached models, and the operations that install,
// upgrade, reload and prewarm them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// The configuration and what is derived from it once; never cleared.
struct TkxEngineSettings {
  TkxEngineConfig m_config;
  TkxStringMap<std::u16string> m_custom_phrases;  // normalised shortcut -> text
  std::vector<TkxCustomPhrase> m_custom_phrase_config;
  bool m_defer_optional_dictionary_models = false;
  bool m_allow_one_key_completion_lookup = false;
};

// The provider in use, the two parked providers and the file times the reload
// check compares; replaced by the attachment operations only.
struct TkxDictionaryAttachment {
  std::unique_ptr<TkxDictionaryProvider> m_dictionary;
  std::unique_ptr<TkxDictionaryProvider> m_cached_dictionary_simplified;   // parked
  std::unique_ptr<TkxDictionaryProvider> m_cached_dictionary_traditional;  // parked
  std::u16string m_dictionary_path;
  TkxDateTime m_dictionary_write_time = 0;
  std::u16string m_user_dictionary_path;
  TkxDateTime m_user_dictionary_write_time = 0;
  std::uint64_t m_last_dictionary_reload_check_tick = 0;  // 0 = never
  // Dictionary attachments: base-file time of the last reopen that failed
  // (-1: none), so that a failure is logged once while the engine retries.
  TkxDateTime m_dictionary_reopen_failure_write_time = -1;
};

// The attached models, as attached and as the passes use them.
struct TkxModelAttachment {
  std::shared_ptr<IkxCharLm> m_char_lm_model;  // as attached
  std::shared_ptr<IkxCharLm> m_char_lm;        // as the passes use it
  bool m_char_lm_long_enabled = false;
  bool m_char_lm_short_enabled = false;
  std::shared_ptr<IkxLongLocalRepair> m_long_local_repair_model;  // as attached
  std::shared_ptr<IkxLongLocalRepair> m_long_local_repair;        // as the passes use it
};

// The repair model's last answer, for the key it was asked about. Emptied
// by every lookup and every repair-model change; a user-data change drops the
// key so that the next page asks again.
struct TkxLocalRepairMemo {
  std::u16string m_local_repair_query_key;
  std::u16string m_local_repair_text;
  std::u16string m_local_repair_draft;
  std::u16string m_local_repair_original_path;
  TkxValidatedRepairPath m_local_repair_validated;

  void clear() { *this = {}; }
  void on_new_lookup() { clear(); }
  void on_user_data_change() { m_local_repair_query_key.clear(); }
  void on_repair_model_change() { clear(); }
};

void update_config(TkxEngineState& e, const TkxEngineConfig& config);
// Installs a provider and takes ownership; the previous one is freed.
void set_dictionary_provider(TkxEngineState& e, std::unique_ptr<TkxDictionaryProvider> dictionary);
std::unique_ptr<TkxDictionaryProvider> detach_dictionary_provider(TkxEngineState& e);
void adopt_ready_dictionary_provider(TkxEngineState& e, std::unique_ptr<TkxDictionaryProvider> dictionary);
bool rebuild_candidates_after_dictionary_upgrade(TkxEngineState& e);
bool try_upgrade_dictionary_from(TkxEngineState& e, TkxEngineState* ready, bool& candidates_rebuilt);
// Reopens a dictionary whose file changed since it was opened; checks the
// files at most every 1.5 s unless `now` asks for the check at once.
void reload_dictionary_if_needed(TkxEngineState& e, bool now = false);
void prewarm_dictionary_caches(TkxEngineState& e);
void set_char_lm(TkxEngineState& e, std::shared_ptr<IkxCharLm> model, bool long_enabled, bool short_enabled);
void set_long_local_repair(TkxEngineState& e, std::shared_ptr<IkxLongLocalRepair> repair);
std::unique_ptr<TkxDictionaryProvider> create_default_dictionary_provider(TkxEngineState& e);
// The SQLite provider on the two paths, or the in-memory fallback.
std::unique_ptr<TkxDictionaryProvider> open_dictionary_provider(TkxEngineState& e, const std::u16string& base_path,
                                                                const std::u16string& user_path);
void log_missing_base_dictionary(const std::u16string& path);
std::unique_ptr<TkxDictionaryProvider> take_parked_dictionary_provider(TkxEngineState& e, TkxDictionaryVariant variant,
                                                                       const std::u16string& base_path,
                                                                       const std::u16string& user_path);
void park_dictionary_provider(TkxEngineState& e, const TkxEngineConfig& old_config);
void clear_dictionary_derived_caches(TkxEngineState& e);
void record_dictionary_file_times(TkxEngineState& e);
// Last-write time of a file as a day count; 0 for an empty path or a missing file.
TkxDateTime file_write_time(const std::u16string& path);
std::u16string variant_base_dictionary_path(const TkxEngineState& e);

}  // namespace kx

// Dictionary and model attachments: which provider the engine works on, how
// it stays current with the files on disk, the parked providers of the other
// script, and how the models and a new configuration are applied.
#include "engine/core/kx_engine_attachments.h"
#include "engine/core/kx_engine_state.h"

#include <exception>

#include "common/kx_config.h"
#include "common/kx_custom_phrases.h"
#include "common/kx_log.h"
#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "engine/core/kx_engine_commit.h"
#include "engine/core/kx_engine_ops.h"
#include "platform/kx_clock.h"
#include "platform/kx_file_ops.h"

namespace kx {
namespace {

// Reload checks touch the file system at most this often.
constexpr std::uint64_t kReloadCheckIntervalMs = 1500;
constexpr double kMsPerDay = 86400000.0;
constexpr double kUnixEpochDays = 25569.0;  // day count of 1970-01-01

// Gives null for a null provider as well as for one of another type, so callers need a single
// check.
TkxSqliteDictionary* as_sqlite(TkxDictionaryProvider* provider) { return dynamic_cast<TkxSqliteDictionary*>(provider); }

// Returns the slot itself, not its content, so callers can move a provider in or out. There is one
// slot per script.
std::unique_ptr<TkxDictionaryProvider>& parked_slot(TkxEngineState& e, TkxDictionaryVariant variant) {
  return variant == dv_traditional ? e.dictionary.m_cached_dictionary_traditional
                                   : e.dictionary.m_cached_dictionary_simplified;
}

std::u16string standard_base_path(TkxDictionaryVariant variant) {
  return variant == dv_traditional ? base_dictionary_path_traditional() : base_dictionary_path_simplified();
}

bool file_present(const std::u16string& path) { return !path.empty() && file_exists(u8(path)); }

void log_dictionary_error(const std::u16string& text) { log_engine_message(ll_error, u"dictionary " + text); }

// Returns null when opening fails. The variant and the ban on creating a missing base are set
// before the open call so that they apply to it. A missing base is logged but does not stop the
// attempt, so a caller that needs the base must check m_base_ready.
std::unique_ptr<TkxSqliteDictionary> open_sqlite_dictionary_provider(TkxEngineState& e, const std::u16string& base_path,
                                                                     const std::u16string& user_path) {
  auto sqlite = std::make_unique<TkxSqliteDictionary>(base_path, user_path, true);
  sqlite->set_user_dictionary_variant(e.settings.m_config.dictionary_variant);
  sqlite->set_create_missing_base(false);
  if (!base_path.empty() && !file_present(base_path)) log_missing_base_dictionary(base_path);
  const bool opened = e.settings.m_defer_optional_dictionary_models ? sqlite->open_deferred() : sqlite->open();
  if (!opened) return nullptr;
  sqlite->set_debug_mode(e.settings.m_config.debug_mode);
  return sqlite;
}

// The base file changed on disk. A reopen that fails (the file is being
// replaced, or it vanished) keeps the provider the engine has, which still
// answers from the file it opened, and keeps the recorded time, so the next
// check tries again; a working provider is never traded for the fallback, and
// a new provider that lost the base the old one had counts as a failure.
void reopen_changed_base_dictionary(TkxEngineState& e, TkxDateTime base_time) {
  const std::u16string base = e.dictionary.m_dictionary_path;
  const std::u16string user = e.dictionary.m_user_dictionary_path;
  // The new provider is opened beside the current one, which is freed only when the new one is
  // accepted.
  std::unique_ptr<TkxSqliteDictionary> reopened = open_sqlite_dictionary_provider(e, base, user);
  TkxSqliteDictionary* current = as_sqlite(e.dictionary.m_dictionary.get());
  const bool had_base = current != nullptr && current->store().m_base_ready;
  // If the current provider had no base either, nothing can be lost and whatever opened is
  // accepted.
  if (reopened && (reopened->store().m_base_ready || !had_base)) {
    set_dictionary_provider(e, std::move(reopened));
    return;
  }
  // Limits the log to one line per write time, since the check keeps repeating while the recorded
  // time stays old.
  if (e.dictionary.m_dictionary_reopen_failure_write_time != base_time) {
    e.dictionary.m_dictionary_reopen_failure_write_time = base_time;
    log_dictionary_error(u"reopen after a change failed, the open dictionary stays in use: " + base);
  }
}

}  // namespace

// Returns 0 for an empty path or a file whose time cannot be read, so a file that vanishes shows
// up as a changed time.
TkxDateTime file_write_time(const std::u16string& path) {
  if (path.empty()) return 0;
  const std::optional<std::int64_t> ms = file_mtime_ms(u8(path));
  if (!ms) return 0;
  // Turns milliseconds since 1970 into a day count with a fraction: 43200000 ms is half a day and
  // gives 25569.5.
  return kUnixEpochDays + static_cast<double>(*ms) / kMsPerDay;
}

std::u16string variant_base_dictionary_path(const TkxEngineState& e) {
  return standard_base_path(e.settings.m_config.dictionary_variant);
}

void log_missing_base_dictionary(const std::u16string& path) {
  log_dictionary_error(u"base dictionary not found: " + path);
}

// Never returns null. Without any path the in-memory dictionary is used silently; after a failed
// open it is used with a log line.
std::unique_ptr<TkxDictionaryProvider> open_dictionary_provider(TkxEngineState& e, const std::u16string& base_path,
                                                                const std::u16string& user_path) {
  if (base_path.empty() && user_path.empty()) return std::make_unique<TkxInMemoryDictionary>();
  if (auto sqlite = open_sqlite_dictionary_provider(e, base_path, user_path)) return sqlite;
  // The fallback knows three keys only: say so, or the user sees a dictionary
  // that quietly stopped working.
  log_dictionary_error(u"cannot be opened, the built-in fallback is used: " + base_path + u" | " + user_path);
  return std::make_unique<TkxInMemoryDictionary>();
}

std::unique_ptr<TkxDictionaryProvider> take_parked_dictionary_provider(TkxEngineState& e, TkxDictionaryVariant variant,
                                                                       const std::u16string& base_path,
                                                                       const std::u16string& user_path) {
  std::unique_ptr<TkxDictionaryProvider>& slot = parked_slot(e, variant);
  if (!slot) return nullptr;
  // The provider leaves its slot before it is checked, so the slot is empty afterwards in either
  // case. On a match the caller becomes the owner.
  std::unique_ptr<TkxDictionaryProvider> parked = std::move(slot);
  if (TkxSqliteDictionary* sqlite = as_sqlite(parked.get())) {
    const TkxSqliteStore& store = sqlite->store();
    if (same_text_ascii_ci(store.m_base_db_path, base_path) && same_text_ascii_ci(store.m_user_db_path, user_path))
      return parked;
  }
  return nullptr;  // a provider on other files is freed
}

std::unique_ptr<TkxDictionaryProvider> create_default_dictionary_provider(TkxEngineState& e) {
  const std::u16string base = variant_base_dictionary_path(e);
  const std::u16string user = user_dict_path();
  if (!base.empty()) {
    // A provider parked at an earlier switch, or by prewarm_dictionary_caches, saves opening the
    // files again. Debug mode is set anew because it may have changed in the meantime.
    if (auto parked = take_parked_dictionary_provider(e, e.settings.m_config.dictionary_variant, base, user)) {
      parked->set_debug_mode(e.settings.m_config.debug_mode);
      return parked;
    }
  }
  return open_dictionary_provider(e, base, user);
}

// The engine already holds the new configuration when this runs, so the script of the outgoing
// provider has to come from old_config. The engine has no provider afterwards, and the caller must
// set one.
void park_dictionary_provider(TkxEngineState& e, const TkxEngineConfig& old_config) {
  if (!e.dictionary.m_dictionary) return;
  std::unique_ptr<TkxDictionaryProvider> provider = std::move(e.dictionary.m_dictionary);
  TkxSqliteDictionary* sqlite = as_sqlite(provider.get());
  if (sqlite == nullptr) return;  // freed
  const TkxSqliteStore& store = sqlite->store();
  // Only a provider on the standard files is worth keeping, because
  // create_default_dictionary_provider asks for exactly those paths. One on other files is freed
  // on return.
  if (same_text_ascii_ci(store.m_base_db_path, standard_base_path(old_config.dictionary_variant)) &&
      same_text_ascii_ci(store.m_user_db_path, user_dict_path()))
    parked_slot(e, old_config.dictionary_variant) = std::move(provider);
}

// Needed whenever dictionary content may differ: set_dictionary_provider sends it after a swap and
// reload_dictionary_if_needed after a reload of the user file.
void clear_dictionary_derived_caches(TkxEngineState& e) { notify_parts(e, TkxStateEvent::dictionary_change); }

// Takes the paths from the provider itself, so they name the files it works on. Any other provider
// leaves both paths empty, which makes reload_dictionary_if_needed return at once.
void record_dictionary_file_times(TkxEngineState& e) {
  if (TkxSqliteDictionary* sqlite = as_sqlite(e.dictionary.m_dictionary.get())) {
    e.dictionary.m_dictionary_path = sqlite->store().m_base_db_path;
    e.dictionary.m_user_dictionary_path = sqlite->store().m_user_db_path;
    e.dictionary.m_dictionary_write_time = file_write_time(e.dictionary.m_dictionary_path);
    e.dictionary.m_user_dictionary_write_time = file_write_time(e.dictionary.m_user_dictionary_path);
  } else {
    e.dictionary.m_dictionary_path.clear();
    e.dictionary.m_user_dictionary_path.clear();
    e.dictionary.m_dictionary_write_time = 0;
    e.dictionary.m_user_dictionary_write_time = 0;
  }
}

// Takes ownership; null is allowed and leaves the engine without a provider. The new provider
// first receives the current settings, then the derived caches are dropped, and last the reload
// state starts over with the times of its files.
void set_dictionary_provider(TkxEngineState& e, std::unique_ptr<TkxDictionaryProvider> dictionary) {
  // Without this test the assignment below would free the object and keep a pointer to it.
  if (dictionary && dictionary.get() == e.dictionary.m_dictionary.get()) {
    dictionary.release();  // already ours: keep the single owner
    return;
  }
  e.dictionary.m_dictionary = std::move(dictionary);  // frees the previous provider
  if (TkxSqliteDictionary* sqlite = as_sqlite(e.dictionary.m_dictionary.get()))
    sqlite->set_user_dictionary_variant(e.settings.m_config.dictionary_variant);
  if (e.dictionary.m_dictionary) {
    e.dictionary.m_dictionary->set_debug_mode(e.settings.m_config.debug_mode);
    e.dictionary.m_dictionary->set_fuzzy_pinyin_config(e.settings.m_config.fuzzy_pinyin_enabled,
                                                       e.settings.m_config.fuzzy_pinyin_rules);
  }
  clear_dictionary_derived_caches(e);
  // A tick of 0 lets the next reload check run without waiting.
  e.dictionary.m_last_dictionary_reload_check_tick = 0;
  // No file time is -1, and a missing file counts as 0, so the first failed reopen is logged in
  // any case.
  e.dictionary.m_dictionary_reopen_failure_write_time = -1;
  record_dictionary_file_times(e);
}

// Hands the provider to the caller and leaves the engine with empty paths, so its reload checks do
// nothing until a provider is set. The times are not passed on, since set_dictionary_provider
// reads them afresh for the new owner.
std::unique_ptr<TkxDictionaryProvider> detach_dictionary_provider(TkxEngineState& e) {
  std::unique_ptr<TkxDictionaryProvider> provider = std::move(e.dictionary.m_dictionary);
  e.dictionary.m_dictionary_path.clear();
  e.dictionary.m_user_dictionary_path.clear();
  e.dictionary.m_dictionary_write_time = 0;
  e.dictionary.m_user_dictionary_write_time = 0;
  e.dictionary.m_last_dictionary_reload_check_tick = 0;
  return provider;
}

void adopt_ready_dictionary_provider(TkxEngineState& e, std::unique_ptr<TkxDictionaryProvider> dictionary) {
  // Later reopens then use open() instead of open_deferred(), and try_upgrade_dictionary_from no
  // longer applies to this engine.
  e.settings.m_defer_optional_dictionary_models = false;
  set_dictionary_provider(e, std::move(dictionary));
}

// Returns true only if a composition was open and its list was rebuilt. The clamp follows the
// refresh because the new list may be shorter than the page or row selected before.
bool rebuild_candidates_after_dictionary_upgrade(TkxEngineState& e) {
  if (e.composition.m_composition_text.empty()) return false;
  refresh_candidates(e);
  clamp_page_selection(e);
  return true;
}

// Moves a fully loaded dictionary out of another engine into this one, which must still be in
// deferred mode. A false return changes neither engine, so the call can be repeated later.
// candidates_rebuilt is set in every case.
bool try_upgrade_dictionary_from(TkxEngineState& e, TkxEngineState* ready, bool& candidates_rebuilt) {
  candidates_rebuilt = false;
  if (ready == nullptr || ready == &e || !ready->dictionary.m_dictionary ||
      ready->settings.m_defer_optional_dictionary_models || !e.settings.m_defer_optional_dictionary_models)
    return false;
  // The user is paging or selecting: the list must not change under them.
  if (!e.composition.m_composition_text.empty() && e.paging.m_candidate_navigation_started) return false;
  // The ready engine has no provider from here on.
  adopt_ready_dictionary_provider(e, detach_dictionary_provider(*ready));
  candidates_rebuilt = rebuild_candidates_after_dictionary_upgrade(e);
  return true;
}

// Compares the files' write times with the recorded ones and reloads what changed; check_now skips
// the waiting time.
void reload_dictionary_if_needed(TkxEngineState& e, bool check_now) {
  if (e.dictionary.m_dictionary_path.empty() && e.dictionary.m_user_dictionary_path.empty()) return;
  const std::uint64_t now = current_clock().now_ms();
  // A tick of 0 means no check since the provider was set. After a check at 10000 ms, calls up to
  // 11499 return here and the one at 11500 goes through.
  if (!check_now && e.dictionary.m_last_dictionary_reload_check_tick != 0 &&
      now - e.dictionary.m_last_dictionary_reload_check_tick < kReloadCheckIntervalMs)
    return;
  // Noted before the files are touched, so a failed reload also waits for the next interval.
  e.dictionary.m_last_dictionary_reload_check_tick = now;
  const TkxDateTime base_time = file_write_time(e.dictionary.m_dictionary_path);
  const TkxDateTime user_time = file_write_time(e.dictionary.m_user_dictionary_path);
  // The base goes first and ends the check: a successful reopen opens the user file as well and
  // records both times anew.
  if (base_time != e.dictionary.m_dictionary_write_time) {
    reopen_changed_base_dictionary(e, base_time);
    return;
  }
  if (user_time != e.dictionary.m_user_dictionary_write_time) {
    TkxSqliteDictionary* sqlite = as_sqlite(e.dictionary.m_dictionary.get());
    // A refused reload (a learning batch is open) keeps the old time, so the
    // next check tries again.
    if (sqlite != nullptr && sqlite->reload_user_dictionary()) {
      clear_dictionary_derived_caches(e);
      // This time was read before the reload, so a write that lands during it gives a later time
      // and is noticed at the next check.
      e.dictionary.m_user_dictionary_write_time = user_time;
    }
  }
}

// Fills the lookup caches of the current provider, then opens the dictionary of the other script
// in advance and parks it, so that a script change in update_config finds it ready.
void prewarm_dictionary_caches(TkxEngineState& e) {
  TkxSqliteDictionary* sqlite = as_sqlite(e.dictionary.m_dictionary.get());
  if (sqlite == nullptr) return;
  sqlite->prewarm_short_lookup_caches();
  const TkxDictionaryVariant other = e.settings.m_config.traditional_script() ? dv_simplified : dv_traditional;
  const std::u16string other_base = standard_base_path(other);
  std::unique_ptr<TkxDictionaryProvider>& slot = parked_slot(e, other);
  // Nothing to do when that script is already parked or its base file does not exist.
  if (slot || !file_present(other_base)) return;
  auto warm = std::make_unique<TkxSqliteDictionary>(other_base, user_dict_path(), false);
  warm->set_create_missing_base(false);
  warm->set_user_dictionary_variant(other);
  // On failure the half-made provider is freed and the slot stays empty; a script change then
  // opens the files itself.
  if (!warm->open()) return;
  warm->set_debug_mode(e.settings.m_config.debug_mode);
  warm->prewarm_short_lookup_caches();
  slot = std::move(warm);
}

// Keeps the model as given in m_char_lm_model and the one to work with in m_char_lm. A script
// change can so start from the original instead of wrapping a wrapper. A null model turns both
// flags off, whatever the caller asks for.
void set_char_lm(TkxEngineState& e, std::shared_ptr<IkxCharLm> model, bool long_enabled, bool short_enabled) {
  e.models.m_char_lm_model = model;
  e.models.m_char_lm = e.settings.m_config.traditional_script() ? wrap_traditional_char_lm(model) : model;
  e.models.m_char_lm_long_enabled = long_enabled && model != nullptr;
  e.models.m_char_lm_short_enabled = short_enabled && model != nullptr;
  // Scores cached under the old model are recomputed.
  notify_parts(e, TkxStateEvent::char_model_change);
}

// Holds the original and the working model apart in the same way as set_char_lm.
void set_long_local_repair(TkxEngineState& e, std::shared_ptr<IkxLongLocalRepair> repair) {
  e.models.m_long_local_repair_model = repair;
  e.models.m_long_local_repair =
      e.settings.m_config.traditional_script() ? wrap_traditional_long_repair(repair) : repair;
  notify_parts(e, TkxStateEvent::repair_model_change);
  // The model may arrive after the document context was set, so it is given the current key and
  // text here. The working model gets them, not the unwrapped one.
  if (e.models.m_long_local_repair && e.left_context.m_document_context_model)
    e.models.m_long_local_repair->set_document_context(e.left_context.m_document_context_model->m_document_key,
                                                       e.left_context.m_document_context_model->semantic_tail());
}

// All differences are determined before the new configuration is stored, since that overwrites
// what they are compared with. The steps after it read e.settings.m_config and not config, because
// the key settings may be normalised in between.
void update_config(TkxEngineState& e, const TkxEngineConfig& config) {
  const TkxEngineConfig old_config = e.settings.m_config;
  // Must be measured now, as it depends on the configuration about to be replaced.
  const std::int32_t old_page_size = effective_page_size(e);
  const bool variant_changed = old_config.dictionary_variant != config.dictionary_variant;
  const bool scheme_changed =
      old_config.pinyin_input_scheme != config.pinyin_input_scheme || old_config.wubi_mixed != config.wubi_mixed;
  const bool fuzzy_changed = old_config.fuzzy_pinyin_enabled != config.fuzzy_pinyin_enabled ||
                             old_config.fuzzy_pinyin_rules != config.fuzzy_pinyin_rules;
  const bool phrases_changed = !custom_phrases_equal(e.settings.m_custom_phrase_config, config.custom_phrases);

  e.settings.m_config = config;
  // Receives only the engine, so it has to run after the configuration is stored.
  if (phrases_changed) load_custom_phrases(e);
  normalize_engine_key_settings(e.settings.m_config);
  // The keys typed so far were read under the old scheme, so the composition is not carried over.
  if (scheme_changed) reset(e, false);
  if (e.settings.m_config.wubi_mixed) get_wubi_table(e);

  // An old page index would point at other rows: row 12 is on page index 1 with 9 rows per page,
  // but on index 2 with 5.
  if (effective_page_size(e) != old_page_size ||
      old_config.candidate_expand_on_paging != e.settings.m_config.candidate_expand_on_paging) {
    e.paging.m_page_index = 0;
    e.paging.m_selected_index = 0;
    e.paging.m_candidate_paging_expanded = false;
    e.visible.clear_page();
    e.visible.m_long_visible_candidate_pool_cache_valid = false;
  }
  // Covers the case where the provider stays; a replacement gets the same settings in
  // set_dictionary_provider.
  if (e.dictionary.m_dictionary) {
    e.dictionary.m_dictionary->set_debug_mode(e.settings.m_config.debug_mode);
    e.dictionary.m_dictionary->set_fuzzy_pinyin_config(e.settings.m_config.fuzzy_pinyin_enabled,
                                                       e.settings.m_config.fuzzy_pinyin_rules);
  }
  if (variant_changed) {
    // Parking comes first, because setting the new provider would otherwise free the old one, and
    // switching back would have to open its files again.
    park_dictionary_provider(e, old_config);
    set_dictionary_provider(e, create_default_dictionary_provider(e));
    // Both models are wrapped or unwrapped for the new script.
    if (e.models.m_char_lm_model)
      set_char_lm(e, e.models.m_char_lm_model, e.models.m_char_lm_long_enabled, e.models.m_char_lm_short_enabled);
    if (e.models.m_long_local_repair_model) set_long_local_repair(e, e.models.m_long_local_repair_model);
  }
  // After a script change the new provider already has the fuzzy rules and the dictionary event
  // has been sent. Here the provider stays, so lookups cached under the old rules must go before
  // the candidates are refreshed.
  if (fuzzy_changed && !variant_changed) {
    e.lookup_caches.m_build_lookup_cache.clear();
    if (!e.composition.m_composition_text.empty()) {
      refresh_candidates(e);
      clamp_page_selection(e);
    }
  }
  if (old_config.auto_english != e.settings.m_config.auto_english ||
      old_config.full_width_mode != e.settings.m_config.full_width_mode ||
      old_config.input_mode != e.settings.m_config.input_mode)
    arbitrate_raw_input_candidate(e);
  // A change of input mode alone matters here only when custom phrases exist. The old proposal and
  // its feedback origin are dropped before a new one is looked for.
  if (phrases_changed ||
      (old_config.input_mode != e.settings.m_config.input_mode && !e.settings.m_custom_phrase_config.empty())) {
    e.completion.clear();
    e.completion.clear_feedback_origin();
    refresh_one_key_completion(e);
  }
}

}  // namespace kx

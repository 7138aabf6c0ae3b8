/*
 * Loads and saves the engine and log settings in one ini file, and repairs or upgrades that file
 * while loading. A load reads the keys into a config, applies the rules between settings, and then
 * compares the result with the file to decide on a rewrite. A manager without the configuration
 * lock gets the same corrected values in memory, but its saves return without writing. Saves erase
 * a section before writing it again, so whatever must survive has to be read first or be part of
 * the config passed in. Migration of old dictionary files also happens during an engine load,
 * under the lock.
 */
#include "common/kx_config.h"

#include <atomic>

#include "common/kx_config_file.h"
#include "common/kx_config_keys.h"
#include "common/kx_custom_phrases.h"
#include "common/kx_log.h"
#include "common/kx_shortcut.h"
#include "common/kx_text.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_named_mutex.h"

namespace kx {

namespace {

// Milliseconds. It is read at the moment a lock is requested, so a change affects later requests,
// not a wait in progress. Atomic because managers may be made on several threads.
std::atomic<int> g_config_lock_timeout_ms{30000};

constexpr char16_t kMeta[] = u"meta";
constexpr char16_t kEngine[] = u"engine";
constexpr char16_t kPinyin[] = u"pinyin";
constexpr char16_t kPunctuation[] = u"punctuation";
constexpr char16_t kInput[] = u"input";
constexpr char16_t kCustomPhrases[] = u"custom_phrases";
constexpr char16_t kAppearance[] = u"appearance";
constexpr char16_t kDictionary[] = u"dictionary";
constexpr char16_t kShortcuts[] = u"shortcuts";
constexpr char16_t kLog[] = u"log";

// Indexed by shortcut action: position i must match default_shortcut(i) and the by-index getters
// and setters. A new action needs its key at the same position, or the array ends in a null
// pointer.
constexpr const char16_t* kShortcutKeys[TkxShortcutConfig::kActionCount] = {
    u"input_mode_toggle", u"punctuation_toggle", u"dictionary_variant_toggle", u"full_width_toggle", u"open_settings"};

// Finding one of these in [engine] triggers a rewrite. The rewrite erases the section and does not
// write them back, so it happens once.
constexpr const char16_t* kRetiredEngineKeys[] = {u"max_candidates",
                                                  u"enable_ctrl_space_toggle",
                                                  u"enable_shift_space_full_width_toggle",
                                                  u"enable_ctrl_period_punct_toggle",
                                                  u"enable_segment_candidates",
                                                  u"segment_head_only_multi_syllable",
                                                  u"suppress_nonlexicon_complete_long_candidates"};

// State of one load_engine_config pass over an open file.
struct TkxEngineLoad {
  // Borrowed from load_engine_config, which keeps the file object alive for the whole pass.
  const TkxIniFile* ini = nullptr;
  std::u16string path;
  std::int32_t version = 0;
  std::int32_t font_size_version = 1;
  // Set when duplicate keys were removed or a stored shortcut was unreadable or in conflict;
  // file_needs_rewrite adds its own checks.
  bool rewrite = false;
  // Resolved paths of old dictionaries, taken from the file before a save erases [dictionary].
  std::u16string legacy_sc, legacy_tc, legacy_user;
};

// Picks a reading of the name, then falls back to the default if it is empty, garbled or not sane.
// For a file older than version 11 a non-ASCII name also gives way to the default.
std::u16string read_font_name(const TkxEngineLoad& ld) {
  std::u16string name =
      trim(ini_read_string(ld.ini, kAppearance, u"candidate_font_name", kx_default_candidate_font_name));
  if (ld.version < 11) {
    // Builds before version 11 wrote the file in the legacy code page.
    const std::u16string legacy = trim(read_legacy_ini_string(ld.path, kAppearance, u"candidate_font_name"));
    if (!legacy.empty() && is_sane_font_name(legacy) && !has_mojibake(legacy)) name = legacy;
  }
  if (name.empty()) name = kx_default_candidate_font_name;
  if (ld.version < 11 && !is_ascii_text(name)) name = kx_default_candidate_font_name;
  if (has_mojibake(name) || !is_sane_font_name(name)) name = kx_default_candidate_font_name;
  return name;
}

// A stored 11 under font-size version 1 becomes 12, and a stored 18 becomes 19 and is capped to
// 18. A missing key yields the default 12 unchanged, since that default is already on the new
// scale. The 64-bit variable keeps the added point from overflowing before the narrowing cast.
std::int32_t read_font_size(const TkxEngineLoad& ld) {
  std::int64_t size = ini_read_integer(ld.ini, kAppearance, u"candidate_font_size", 12);
  // Sizes stored before font-size version 2 were one point smaller.
  if (ld.font_size_version < 2 && ini_value_exists(ld.ini, kAppearance, u"candidate_font_size")) size += 1;
  if (size > 18) size = 18;
  return clamp_candidate_font_size(static_cast<std::int32_t>(size));
}

// Fills the config from the file, using the default beside each key when the key is absent.
// Shortcuts are left to read_shortcut_keys, and the wubi rules to the caller.
void read_engine_keys(TkxEngineLoad& ld, TkxEngineConfig& c) {
  const TkxIniFile* ini = ld.ini;
  // Only 1 selects English; a damaged or unknown number falls back to Chinese.
  c.input_mode = ini_read_integer(ini, kEngine, u"input_mode", 0) == 1 ? im_english : im_chinese;
  c.pinyin_input_scheme = pinyin_scheme_from_text(ini_read_string(ini, kEngine, u"pinyin_scheme", u"full-pinyin"));
  c.fuzzy_pinyin_enabled = ini_read_bool(ini, kPinyin, u"fuzzy_enabled", false);
  c.fuzzy_pinyin_rules = fuzzy_rules_from_text(ini_read_string(ini, kPinyin, u"fuzzy_rules", u""));
  c.full_width_mode = ini_read_bool(ini, kEngine, u"full_width_mode", false);
  c.punctuation_full_width = ini_read_bool(ini, kEngine, u"punctuation_full_width", true);
  c.decimal_period_after_digit = ini_read_bool(ini, kEngine, u"decimal_period_after_digit", true);
  c.punctuation_ascii_symbols =
      normalize_ascii_symbols(ini_read_string(ini, kPunctuation, u"ascii_symbols", kx_default_ascii_symbols));
  c.auto_english = ini_read_bool(ini, kInput, u"auto_english", true);
  // An invalid stored list means no custom phrases until the list is saved again.
  custom_phrases_from_json(ini_read_string(ini, kCustomPhrases, u"items", u""), c.custom_phrases);
  c.candidate_font_name = read_font_name(ld);
  c.candidate_font_size = read_font_size(ld);
  c.candidate_page_size = normalize_candidate_page_size(ini_read_integer(ini, kAppearance, u"candidate_page_size", 9));
  c.candidate_vertical = ini_read_bool(ini, kAppearance, u"candidate_vertical", false);
  // Expanding applies to the horizontal layout only, so candidate_vertical has to be read before
  // this line.
  c.candidate_expand_on_paging =
      ini_read_bool(ini, kAppearance, u"candidate_expand_on_paging", false) && !c.candidate_vertical;
  c.candidate_color_scheme =
      color_scheme_from_text(ini_read_string(ini, kAppearance, u"candidate_color_scheme", u"clear-white"), 0);
  c.input_mode_hint = ini_read_bool(ini, kAppearance, u"input_mode_hint", true);
  c.candidate_at_input_start = ini_read_bool(ini, kAppearance, u"candidate_at_input_start", true);
  c.debug_mode = ini_read_integer(ini, kEngine, u"debug", 0) != 0;
  c.dictionary_variant = dictionary_variant_from_text(ini_read_string(ini, kDictionary, u"variant", u"simplified"));
  c.wubi_mixed = ini_read_bool(ini, kEngine, u"wubi_mixed", false);
  c.wubi_context_order = ini_read_bool(ini, kEngine, u"wubi_context_order", true);
  c.tab_memory = ini_read_bool(ini, kEngine, u"tab_memory", true);

  // These are fixed values, not settings: whatever an old file says about them is ignored.
  c.max_candidates = 9;
  c.enable_ctrl_space_toggle = false;
  c.enable_shift_space_full_width_toggle = true;
  c.enable_ctrl_period_punct_toggle = true;
  c.enable_segment_candidates = true;
  c.segment_head_only_multi_syllable = true;
}

// Reads the shortcuts and the candidate keys, and settles clashes between them in memory. Flags
// the file for rewriting when a shortcut had to be replaced or two of them clash.
void read_shortcut_keys(TkxEngineLoad& ld, TkxEngineConfig& c) {
  c.shortcuts = default_shortcut_config();
  for (int i = 0; i < TkxShortcutConfig::kActionCount; ++i) {
    // A missing key reads as the default's own text, so it parses and does not set the flag here;
    // file_needs_rewrite notices the absence.
    const std::u16string text =
        ini_read_string(ld.ini, kShortcuts, kShortcutKeys[i], shortcut_to_text(default_shortcut(i)));
    TkxShortcut s;
    if (!shortcut_from_text(text, s)) {
      s = default_shortcut(i);
      ld.rewrite = true;
    }
    set_shortcut_by_index(c.shortcuts, i, s);
  }
  // The four key choices are settled in order of priority: completion key, page keys, second and
  // third candidate, select character. Each step receives the choices already made and can change
  // only its own, so reordering them would change which setting wins. write_engine_config repeats
  // the same chain.
  const TkxOneKeyCompletionKey completion_key =
      one_key_completion_key_from_text(ini_read_string(ld.ini, kShortcuts, u"one_key_completion_key", u"tab"));
  const TkxCandidatePageKeyScheme scheme = effective_page_key_scheme(
      page_key_scheme_from_text(ini_read_string(ld.ini, kShortcuts, u"candidate_page_keys", u"minus-plus")),
      completion_key);
  const TkxSecondThirdCandidateKeys second_third =
      effective_second_third_candidate_keys(second_third_candidate_keys_from_text(ini_read_string(
                                                ld.ini, kShortcuts, u"second_third_candidate_keys", u"none")),
                                            scheme);
  const TkxSelectCharacterKeys select_character = effective_select_character_keys(
      select_character_keys_from_text(ini_read_string(ld.ini, kShortcuts, u"select_character_keys", u"none")), scheme,
      second_third);
  c.one_key_completion_key = completion_key;
  c.candidate_page_key_scheme = scheme;
  c.second_third_candidate_keys = second_third;
  c.select_character_keys = select_character;
  // Tested before normalizing, because normalizing may remove the very conflict that should cause
  // the rewrite.
  if (shortcut_config_has_conflict(c.shortcuts)) ld.rewrite = true;
  normalize_shortcut_config(c.shortcuts);
}

// Finds where older settings kept the dictionaries. The first key with a non-blank value wins:
// with db_path_sc blank and db_path set to old.db, the simplified source is old.db. The
// traditional source does not look at db_path. Without a value the built-in legacy location is
// used.
void read_legacy_sources(TkxEngineLoad& ld) {
  auto first_set = [&](std::initializer_list<const char16_t*> keys, std::u16string fallback) {
    for (const char16_t* key : keys) {
      std::u16string v = trim(ini_read_string(ld.ini, kDictionary, key, u""));
      if (!v.empty()) return resolve_config_path(v);
    }
    return resolve_config_path(fallback);
  };
  ld.legacy_sc = first_set({u"db_path_sc", u"db_path"}, legacy_dict_sc_path());
  ld.legacy_tc = first_set({u"db_path_tc"}, legacy_dict_tc_path());
  ld.legacy_user = first_set({u"user_db_path"}, legacy_user_dict_path());
}

// Tells whether the file differs from what a save would write in ways that matter. It expects the
// config after all corrections and changes nothing itself; load_engine_config acts on the answer
// only when it owns the lock.
bool file_needs_rewrite(const TkxEngineLoad& ld, const TkxEngineConfig& c) {
  const TkxIniFile* ini = ld.ini;
  auto missing = [&](const char16_t* section, const char16_t* key) { return !ini_value_exists(ini, section, key); };
  if (ld.rewrite) return true;
  if (missing(kEngine, u"input_mode") || missing(kEngine, u"pinyin_scheme")) return true;
  // Compares the stored text with the scheme finally in effect. An unknown name, or another scheme
  // overridden by wubi mixed input, therefore leads to a rewrite, while a difference in letter
  // case does not.
  const std::u16string scheme_text = trim(ini_read_string(ini, kEngine, u"pinyin_scheme", u""));
  if (!same_text_ascii_ci(scheme_text, pinyin_scheme_to_text(c.pinyin_input_scheme))) return true;
  if (missing(kPinyin, u"fuzzy_enabled") || missing(kPinyin, u"fuzzy_rules")) return true;
  // The test is reversed here: a retired key that is present is the reason to rewrite.
  for (const char16_t* key : kRetiredEngineKeys)
    if (!missing(kEngine, key)) return true;
  for (const char16_t* key :
       {u"candidate_font_name", u"candidate_font_size", u"candidate_page_size", u"candidate_color_scheme"})
    if (missing(kAppearance, key)) return true;
  if (missing(kEngine, u"debug") || missing(kDictionary, u"variant")) return true;
  for (const char16_t* key : kShortcutKeys)
    if (missing(kShortcuts, key)) return true;
  if (missing(kShortcuts, u"candidate_page_keys") || missing(kShortcuts, u"one_key_completion_key")) return true;
  // Old path keys are dropped by the rewrite, which load_engine_config runs after it has used them
  // for migration.
  for (const char16_t* key : {u"db_path", u"db_path_sc", u"db_path_tc", u"user_db_path"})
    if (!missing(kDictionary, key)) return true;
  return false;
}

// Two sources share the user dictionary as target, and the configured one is offered before the
// fixed config/user_dict.db. Callers must own the configuration lock.
void migrate_legacy_files(const std::u16string& sc, const std::u16string& tc, const std::u16string& user) {
  migrate_legacy_file(sc, base_dictionary_path_simplified(), false);
  migrate_legacy_file(tc, base_dictionary_path_traditional(), false);
  migrate_legacy_file(user, user_dict_path(), true);
  migrate_legacy_file(resolve_config_path(u"config/user_dict.db"), user_dict_path(), true);
}

}  // namespace

int config_lock_timeout_ms() { return g_config_lock_timeout_ms.load(); }
void set_config_lock_timeout_ms(int timeout_ms) { g_config_lock_timeout_ms.store(timeout_ms); }

// Only the shortcuts are set here; the other fields keep the initial values of TkxEngineConfig.
TkxEngineConfig default_engine_config() {
  TkxEngineConfig c;
  c.shortcuts = default_shortcut_config();
  return c;
}

TkxLogConfig default_log_config() {
  TkxLogConfig c;
  c.enabled = false;
  c.level = ll_info;
  c.max_size_kb = 1024;
  c.log_path = default_log_path();
  return c;
}

// Wubi mixed input works with full pinyin and the simplified dictionary only, so it overrides both
// settings: mixed with a traditional variant turns simplified. It runs on load and on save, which
// keeps memory and file in agreement. With mixed input off nothing changes.
void enforce_wubi_mixed_constraints(TkxEngineConfig& config) {
  if (!config.wubi_mixed) return;
  config.pinyin_input_scheme = pis_full_pinyin;
  config.dictionary_variant = dv_simplified;
}

// If the lock attempt throws, the destructor does not run; acquire_config_lock has by then already
// dropped the mutex object.
TkxConfigManager::TkxConfigManager(std::u16string_view config_path, TkxConfigLockMode lock_mode)
    : m_config_path(config_path.empty() ? default_config_path() : std::u16string(config_path)), m_lock_mode(lock_mode) {
  if (m_lock_mode != clmReadOnly) acquire_config_lock();
}

// Defined in this file because deleting the mutex needs the full TkxNamedMutex type, which the
// header only declares.
TkxConfigManager::~TkxConfigManager() { release_config_lock(); }

// Takes the lock according to the mode. Calling it again while the lock is held does nothing, so
// one release is enough.
void TkxConfigManager::acquire_config_lock() {
  if (m_lock_mode == clmReadOnly || m_config_mutex_owned) return;
  m_config_mutex = std::make_unique<TkxNamedMutex>(kx_config_mutex_name);
  // A timeout of 0 makes the best-effort mode try once without waiting.
  const int timeout = m_lock_mode == clmRequired ? config_lock_timeout_ms() : 0;
  const TkxMutexWait r = m_config_mutex->acquire(timeout);
  // An abandoned mutex means its last holder ended without releasing it. Ownership has still
  // passed to this manager, so it counts as acquired and must be released later.
  if (r == TkxMutexWait::mw_acquired || r == TkxMutexWait::mw_abandoned) {
    m_config_mutex_owned = true;
    return;
  }
  m_config_mutex.reset();
  // A best-effort manager carries on unowned: loads still work and saves do nothing.
  if (m_lock_mode != clmRequired) return;
  if (r == TkxMutexWait::mw_timeout) throw TkxConfigLockError(kx_config_lock_timeout_message);
  throw TkxConfigLockError("Cannot open the Virelune IME configuration lock");
}

// Releases only what is owned, then clears the state, so the destructor can follow an explicit
// release. The mutex is released before its object is destroyed.
void TkxConfigManager::release_config_lock() {
  if (m_config_mutex && m_config_mutex_owned) m_config_mutex->release();
  m_config_mutex_owned = false;
  m_config_mutex.reset();
}

// Returns usable settings whether or not the file exists or the lock is owned. The owner also
// migrates old dictionaries and brings the file up to date.
TkxEngineConfig TkxConfigManager::load_engine_config() {
  TkxEngineConfig config = default_engine_config();
  if (!file_exists(u8(m_config_path))) {
    // The owner creates the file with defaults for both the engine and the log; others just get
    // the defaults.
    if (m_config_mutex_owned) {
      migrate_legacy_files(resolve_config_path(legacy_dict_sc_path()), resolve_config_path(legacy_dict_tc_path()),
                           resolve_config_path(legacy_user_dict_path()));
      save_engine_config(config);
      save_log_config(default_log_config());
    }
    return config;
  }

  // Ownership is tested first, so a manager without the lock does not touch the file. Cleaning
  // comes before opening, so that the values are read from the cleaned file.
  const bool removed_duplicates = m_config_mutex_owned && remove_duplicate_ini_keys(m_config_path);
  const std::unique_ptr<TkxIniFile> ini = open_config_for_read(*this);
  TkxEngineLoad ld;
  ld.ini = ini.get();
  ld.path = m_config_path;
  ld.rewrite = removed_duplicates;
  // A missing version reads as 0, which makes read_font_name treat the file as older than version
  // 11.
  ld.version = ini_read_integer(ld.ini, kMeta, u"version", 0);
  ld.font_size_version = ini_read_integer(ld.ini, kMeta, u"candidate_font_size_version", 1);

  read_engine_keys(ld, config);
  // Must come before file_needs_rewrite, which compares the stored scheme with the one forced
  // here.
  enforce_wubi_mixed_constraints(config);
  read_shortcut_keys(ld, config);
  read_legacy_sources(ld);
  const bool rewrite = file_needs_rewrite(ld, config);

  if (m_config_mutex_owned) {
    migrate_legacy_files(ld.legacy_sc, ld.legacy_tc, ld.legacy_user);
    if (ld.version < kx_config_file_version || ld.font_size_version < kx_config_font_size_version || rewrite) {
      // The log settings pass through load_log_config, so the rewrite also stores their corrected
      // level and path.
      const TkxLogConfig log = load_log_config();
      save_engine_config(config);
      save_log_config(log);
    }
  }
  return config;
}

void TkxConfigManager::save_engine_config(const TkxEngineConfig& config) {
  // Works on a copy, so the caller's config keeps its own scheme and variant.
  TkxEngineConfig copy = config;
  enforce_wubi_mixed_constraints(copy);
  write_engine_config(*this, copy);
}

// Creates the folder part of the path: a/b/c.ini needs a/b. A bare file name or a file directly
// under the root needs nothing.
void ensure_config_dir(const TkxConfigManager& manager) {
  const std::u16string& path = manager.config_path();
  const std::size_t slash = path.rfind(u'/');
  if (slash == std::u16string::npos || slash == 0) return;
  force_directories(u8(std::u16string_view(path).substr(0, slash)));
}

// Pass true only when the font size has just been written on the current scale. Stamping the newer
// font-size version on an untouched old size would stop read_font_size from ever adding its
// missing point.
void write_config_meta(TkxIniFile& ini, bool with_font_size_version) {
  ini.write_integer(kMeta, u"version", kx_config_file_version);
  if (with_font_size_version) ini.write_integer(kMeta, u"candidate_font_size_version", kx_config_font_size_version);
}

// Writes the full engine configuration, or silently nothing when the path is empty, the lock is
// not owned or the file cannot be opened.
void write_engine_config(const TkxConfigManager& manager, const TkxEngineConfig& config) {
  if (manager.config_path().empty() || !manager.config_mutex_owned()) return;
  ensure_config_dir(manager);
  const std::unique_ptr<TkxIniFile> ini = open_config_ini(manager.config_path());
  if (!ini) return;

  // Settles the keys as read_shortcut_keys does, so the next load finds choices it need not alter.
  TkxShortcutConfig shortcuts = config.shortcuts;
  normalize_shortcut_config(shortcuts);
  const TkxOneKeyCompletionKey completion_key = normalize_one_key_completion_key(config.one_key_completion_key);
  const TkxCandidatePageKeyScheme scheme = effective_page_key_scheme(config.candidate_page_key_scheme, completion_key);
  const TkxSecondThirdCandidateKeys second_third =
      effective_second_third_candidate_keys(config.second_third_candidate_keys, scheme);
  const TkxSelectCharacterKeys select_character =
      effective_select_character_keys(config.select_character_keys, scheme, second_third);

  // Erasing removes retired keys and old dictionary paths. Any key that belongs in these five
  // sections must be written again below. [punctuation], [input] and [custom_phrases] are not
  // erased; their keys are simply overwritten.
  for (const char16_t* section : {kEngine, kPinyin, kAppearance, kDictionary, kShortcuts}) ini->erase_section(section);

  ini->write_integer(kEngine, u"input_mode", config.input_mode);
  ini->write_string(kEngine, u"pinyin_scheme", pinyin_scheme_to_text(config.pinyin_input_scheme));
  ini->write_bool(kPinyin, u"fuzzy_enabled", config.fuzzy_pinyin_enabled);
  ini->write_string(kPinyin, u"fuzzy_rules", fuzzy_rules_to_text(config.fuzzy_pinyin_rules));
  ini->write_bool(kEngine, u"full_width_mode", config.full_width_mode);
  ini->write_bool(kEngine, u"punctuation_full_width", config.punctuation_full_width);
  ini->write_bool(kEngine, u"decimal_period_after_digit", config.decimal_period_after_digit);
  ini->write_string(kPunctuation, u"ascii_symbols", normalize_ascii_symbols(config.punctuation_ascii_symbols));
  ini->write_bool(kInput, u"auto_english", config.auto_english);
  ini->write_string(kCustomPhrases, u"items", custom_phrases_to_json(config.custom_phrases));
  ini->write_integer(kEngine, u"debug", config.debug_mode ? 1 : 0);

  std::u16string font_name = trim(config.candidate_font_name);
  if (font_name.empty()) font_name = kx_default_candidate_font_name;
  ini->write_string(kAppearance, u"candidate_font_name", font_name);
  ini->write_integer(kAppearance, u"candidate_font_size", clamp_candidate_font_size(config.candidate_font_size));
  ini->write_integer(kAppearance, u"candidate_page_size", normalize_candidate_page_size(config.candidate_page_size));
  ini->write_bool(kAppearance, u"candidate_expand_on_paging",
                  config.candidate_expand_on_paging && !config.candidate_vertical);
  ini->write_bool(kAppearance, u"candidate_vertical", config.candidate_vertical);
  ini->write_string(kAppearance, u"candidate_color_scheme", color_scheme_to_text(config.candidate_color_scheme));
  ini->write_bool(kAppearance, u"input_mode_hint", config.input_mode_hint);
  ini->write_bool(kAppearance, u"candidate_at_input_start", config.candidate_at_input_start);
  ini->write_string(kDictionary, u"variant", dictionary_variant_to_text(config.dictionary_variant));
  ini->write_bool(kEngine, u"wubi_mixed", config.wubi_mixed);
  ini->write_bool(kEngine, u"wubi_context_order", config.wubi_context_order);
  ini->write_bool(kEngine, u"tab_memory", config.tab_memory);

  for (int i = 0; i < TkxShortcutConfig::kActionCount; ++i)
    ini->write_string(kShortcuts, kShortcutKeys[i], shortcut_to_text(get_shortcut_by_index(shortcuts, i)));
  ini->write_string(kShortcuts, u"candidate_page_keys", page_key_scheme_to_text(scheme));
  ini->write_string(kShortcuts, u"one_key_completion_key", one_key_completion_key_to_text(completion_key));
  ini->write_string(kShortcuts, u"second_third_candidate_keys", second_third_candidate_keys_to_text(second_third));
  ini->write_string(kShortcuts, u"select_character_keys", select_character_keys_to_text(select_character));
  // The size written above is already on the current scale. Without this stamp a size of 11 raised
  // to 12 would grow to 13 on the next load.
  write_config_meta(*ini, true);
  ini->save();
}

// Saves the three state values without needing a whole TkxEngineConfig. Since [engine] is erased,
// its other settings are read first and written back.
void TkxConfigManager::save_engine_state_config(TkxInputMode input_mode, bool full_width_mode,
                                                bool punctuation_full_width) {
  if (!m_config_mutex_owned) return;
  ensure_config_dir(*this);
  remove_duplicate_ini_keys(m_config_path);
  const std::unique_ptr<TkxIniFile> ini = open_config_ini(m_config_path);
  if (!ini) return;
  // A new [engine] setting has to be added both to these reads and to the writes below, or the
  // next change of input state would lose it.
  const bool debug = ini_read_bool(ini.get(), kEngine, u"debug", false);
  const bool decimal_period = ini_read_bool(ini.get(), kEngine, u"decimal_period_after_digit", true);
  const TkxPinyinInputScheme scheme =
      pinyin_scheme_from_text(ini_read_string(ini.get(), kEngine, u"pinyin_scheme", u"full-pinyin"));
  const bool wubi_mixed = ini_read_bool(ini.get(), kEngine, u"wubi_mixed", false);
  const bool wubi_context_order = ini_read_bool(ini.get(), kEngine, u"wubi_context_order", true);
  const bool tab_memory = ini_read_bool(ini.get(), kEngine, u"tab_memory", true);

  ini->erase_section(kEngine);
  ini->write_integer(kEngine, u"input_mode", input_mode);
  ini->write_string(kEngine, u"pinyin_scheme", pinyin_scheme_to_text(scheme));
  ini->write_bool(kEngine, u"wubi_mixed", wubi_mixed);
  ini->write_bool(kEngine, u"wubi_context_order", wubi_context_order);
  ini->write_bool(kEngine, u"tab_memory", tab_memory);
  ini->write_bool(kEngine, u"full_width_mode", full_width_mode);
  ini->write_bool(kEngine, u"punctuation_full_width", punctuation_full_width);
  ini->write_bool(kEngine, u"decimal_period_after_digit", decimal_period);
  ini->write_integer(kEngine, u"debug", debug ? 1 : 0);
  // The font size is not touched here, so its version stays as it was.
  write_config_meta(*ini, false);
  ini->save();
  remove_duplicate_ini_keys(m_config_path);
}

void TkxConfigManager::save_dictionary_variant_config(TkxDictionaryVariant variant) {
  if (!m_config_mutex_owned) return;
  ensure_config_dir(*this);
  remove_duplicate_ini_keys(m_config_path);
  const std::unique_ptr<TkxIniFile> ini = open_config_ini(m_config_path);
  if (!ini) return;
  // Wubi mixed input only has a simplified table.
  const bool wubi_mixed = ini_read_bool(ini.get(), kEngine, u"wubi_mixed", false);
  ini->erase_section(kDictionary);
  ini->write_string(kDictionary, u"variant",
                    variant == dv_traditional && wubi_mixed ? u"simplified" : dictionary_variant_to_text(variant));
  write_config_meta(*ini, false);
  ini->save();
  remove_duplicate_ini_keys(m_config_path);
}

// Reads the log settings over the defaults and corrects bad values in memory; apart from creating
// a missing file and removing duplicates, it writes nothing.
TkxLogConfig TkxConfigManager::load_log_config() {
  TkxLogConfig config = default_log_config();
  if (!file_exists(u8(m_config_path))) {
    // The new file then holds log and version data only. The next engine load that owns the lock
    // finds the engine keys missing and adds them.
    if (m_config_mutex_owned) save_log_config(config);
    return config;
  }
  if (m_config_mutex_owned) remove_duplicate_ini_keys(m_config_path);
  const std::unique_ptr<TkxIniFile> ini = open_config_for_read(*this);
  config.enabled = ini_read_bool(ini.get(), kLog, u"enabled", false);
  const std::int32_t level = ini_read_integer(ini.get(), kLog, u"level", ll_info);
  // A level outside the range from ll_debug to ll_error, such as 99, is ignored and ll_info stays.
  if (level >= ll_debug && level <= ll_error) config.level = static_cast<TkxLogLevel>(level);
  config.max_size_kb = ini_read_integer(ini.get(), kLog, u"max_size_kb", 1024);
  config.log_path = normalize_path_separators(ini_read_string(ini.get(), kLog, u"log_path", config.log_path));
  // A blank path or one under Program Files is replaced by the default location.
  if (trim_view(config.log_path).empty() || is_under_program_files(config.log_path))
    config.log_path = default_log_path();
  return config;
}

// Replaces [log] and leaves the engine sections alone, so it can follow save_engine_config on the
// same file.
void TkxConfigManager::save_log_config(const TkxLogConfig& config) {
  if (!m_config_mutex_owned) return;
  ensure_config_dir(*this);
  const std::unique_ptr<TkxIniFile> ini = open_config_ini(m_config_path);
  if (!ini) return;
  ini->erase_section(kLog);
  ini->write_bool(kLog, u"enabled", config.enabled);
  ini->write_integer(kLog, u"level", config.level);
  ini->write_integer(kLog, u"max_size_kb", config.max_size_kb);
  ini->write_string(kLog, u"log_path", normalize_path_separators(config.log_path));
  write_config_meta(*ini, false);
  ini->save();
}

}  // namespace kx

#pragma once
// The settings window's logic: seven pages of plain control states that the
// window's view mirrors, how each page is filled from the configuration
// copies, read back with its checks and reset to its defaults, the change
// mark and the Apply / OK / Cancel / Reset flow, the custom phrase grid with
// its JSON import and export, the advanced page's log settings and word
// tools, and the learned-words window. Nothing here draws: the view calls
// the handlers when the user edits a control and shows the states after each
// call. Message boxes, file dialogs and the shell come through
// IkxSettingsDialogs, so tests answer them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "candidate_window/kx_candidate_window_types.h"
#include "common/kx_types.h"

namespace kx {

class TkxCandidateWindow;
class TkxUserWordsForm;

// ---- the callbacks the tray program hands in ----
using TkxApplySettingsProc = std::function<void(const TkxEngineConfig& config, const TkxLogConfig& log_config,
                                                bool status_widget_visible, std::int32_t status_widget_transparency)>;
using TkxPreviewStatusWidgetProc = std::function<void(std::int32_t transparency, bool active)>;
using TkxClearUserDictionaryProc = std::function<bool()>;
using TkxImportUserWordsProc =
    std::function<bool(const std::u16string& path, std::int32_t& entries, std::int32_t& imported)>;
using TkxExportUserWordsProc = std::function<bool(const std::u16string& path, std::int32_t& exported)>;
using TkxForgetUserWordsProc =
    std::function<bool(const std::vector<TkxUserWordImportEntry>& entries, std::int32_t& removed)>;
using TkxListPenaltiesProc = std::function<bool(std::vector<TkxCandidatePenaltyEntry>& entries)>;
using TkxRemovePenaltiesProc =
    std::function<bool(const std::vector<TkxCandidatePenaltyEntry>& entries, std::int32_t& removed)>;

struct TkxSettingsCallbacks {
  TkxApplySettingsProc on_apply;
  TkxClearUserDictionaryProc on_clear_user_dictionary;
  TkxPreviewStatusWidgetProc on_preview_status_widget;
  TkxImportUserWordsProc on_import_user_words;
  TkxExportUserWordsProc on_export_user_words;
  TkxForgetUserWordsProc on_forget_user_words;
  TkxListPenaltiesProc on_list_penalties;
  TkxRemovePenaltiesProc on_remove_penalties;
};

// ---- what the window asks of the desktop ----
enum TkxMessageIcon : std::uint8_t { mi_information, mi_warning, mi_error, mi_question };

struct TkxFileDialogRequest {
  std::u16string title;
  std::u16string filter;  // "name|*.a;*.b|name|*.*"
  std::u16string default_extension;
  std::u16string file_name;  // proposed name or initial path
  std::u16string initial_folder;
};

class IkxSettingsDialogs {
 public:
  virtual ~IkxSettingsDialogs() = default;
  virtual void show_message(TkxMessageIcon icon, const std::u16string& caption, const std::u16string& text) = 0;
  // Yes / No with No as the default answer; true for Yes.
  virtual bool ask_yes_no(TkxMessageIcon icon, const std::u16string& caption, const std::u16string& text) = 0;
  // False when cancelled; path receives the chosen file.
  virtual bool choose_open_file(const TkxFileDialogRequest& request, std::u16string& path) = 0;
  virtual bool choose_save_file(const TkxFileDialogRequest& request, std::u16string& path) = 0;
  // Opens a folder, a file or an address with the desktop's handler.
  virtual void open_with_shell(const std::u16string& target) = 0;
  virtual void set_busy_cursor(bool busy) { (void)busy; }
  // Runs the learned-words window modally.
  virtual void run_user_words_window(TkxUserWordsForm& form) = 0;
  // The user's temporary folder.
  virtual std::u16string temporary_folder() = 0;
};

// ---- control states ----
struct TkxComboState {
  std::vector<std::u16string> items;
  std::vector<std::int32_t> values;  // the item's associated value, parallel to items
  std::int32_t index = -1;
  bool enabled = true;
  void clear() {
    items.clear();
    values.clear();
    index = -1;
  }
  void add(std::u16string text, std::int32_t value) {
    items.push_back(std::move(text));
    values.push_back(value);
  }
  // The selected item's value, else fallback.
  std::int32_t value(std::int32_t fallback = 0) const;
  // The first item with the value, else item 0 (none without items).
  void select_value(std::int32_t value);
  const std::u16string* text() const {
    return index >= 0 && index < std::int32_t(items.size()) ? &items[index] : nullptr;
  }
};

struct TkxCheckState {
  bool checked = false;
  bool enabled = true;
};

struct TkxEditState {
  std::u16string text;
  bool enabled = true;
};

enum TkxSettingsPage : std::int32_t {
  sp_general,
  sp_appearance,
  sp_fuzzy_pinyin,
  sp_keys,
  sp_shortcuts,
  sp_custom_phrases,
  sp_advanced,
  sp_page_count
};
const char16_t* settings_page_caption(TkxSettingsPage page);

inline constexpr char16_t kx_settings_caption[] = u"雾笺输入法 - 设置";
inline constexpr char16_t kx_custom_phrase_caption[] = u"自定义短语";

// Size track position <-> point size.
std::int32_t candidate_font_size_for_position(std::int32_t position);
std::int32_t candidate_font_position_for_size(std::int32_t size);

// The learned-words window (modal, opened from the advanced page): the
// learned words, then the penalties of candidates the user passed over
// (words and segment paths under the pinyin typed), which the user may
// delete as words are.
class TkxUserWordsForm {
 public:
  TkxUserWordsForm(std::vector<TkxUserWordImportEntry> entries, TkxForgetUserWordsProc forget,
                   IkxSettingsDialogs& dialogs, std::vector<TkxCandidatePenaltyEntry> penalties = {},
                   TkxRemovePenaltiesProc remove_penalties = nullptr);

  void set_search_text(const std::u16string& text);
  // The rows selected in the list, by row index.
  void set_selection(std::vector<std::int32_t> rows);
  void select_all();
  void delete_selected_words();

  std::int32_t row_count() const { return std::int32_t(m_shown.size()); }
  // Caption, pinyin and count of a row (a penalty's count reads "压低 n",
  // a path's caption its segments between spaces); empty outside the shown
  // rows.
  std::vector<std::u16string> row(std::int32_t index) const;
  const std::u16string& count_text() const { return m_count_text; }
  bool delete_enabled() const { return !m_selection.empty(); }
  const std::vector<TkxUserWordImportEntry>& entries() const { return m_entries; }
  const std::vector<TkxCandidatePenaltyEntry>& penalties() const { return m_penalties; }
  const std::u16string& search_text() const { return m_search_text; }

  static constexpr char16_t kCaption[] = u"学到的词";

 private:
  void filter_user_words();

  std::vector<TkxUserWordImportEntry> m_entries;
  std::vector<TkxCandidatePenaltyEntry> m_penalties;
  // Indices into the words, then (from m_entries.size() on) the penalties.
  std::vector<std::int32_t> m_shown;
  std::vector<std::int32_t> m_selection;
  std::u16string m_search_text;
  std::u16string m_count_text;
  TkxForgetUserWordsProc m_forget_proc;
  TkxRemovePenaltiesProc m_remove_penalties_proc;
  IkxSettingsDialogs& m_dialogs;
};

class TkxSettingsForm {
 public:
  explicit TkxSettingsForm(IkxSettingsDialogs& dialogs);
  ~TkxSettingsForm();
  TkxSettingsForm(const TkxSettingsForm&) = delete;
  TkxSettingsForm& operator=(const TkxSettingsForm&) = delete;

  // Takes the copies (the transparency clamped to 0..90) and the callbacks,
  // and fills every control; the form is then clean.
  void begin(const TkxEngineConfig& config, const TkxLogConfig& log_config, bool status_widget_visible,
             std::int32_t status_widget_transparency, TkxSettingsCallbacks callbacks);
  // Ends the run: the copies go back to the caller (the last applied values,
  // or those passed in), the preview ends; returns whether an apply succeeded.
  bool finish(TkxEngineConfig& config, TkxLogConfig& log_config, bool& status_widget_visible,
              std::int32_t& status_widget_transparency);

  // The fonts the view offers (those that show Chinese sample text); kept
  // sorted, "Microsoft YaHei UI" added when missing. Before begin().
  void set_font_list(std::vector<std::u16string> fonts);
  // The window is shown (the status widget preview follows the visible page).
  void set_visible(bool visible);

  // ---- the frame ----
  void load_controls();
  // Builds the records from the controls; false with the first failure's text.
  bool collect_settings(TkxEngineConfig& config, TkxLogConfig& log_config, bool& status_widget_visible,
                        std::u16string& failure);
  // Collect, store, call on_apply; a failure is shown in a warning box.
  bool apply_or_warn();
  // True when the window closes.
  bool on_ok_click();
  void on_cancel_click() {}
  // Asks, then puts the active page's defaults into its controls.
  void on_reset_click();
  void restore_page_defaults(TkxSettingsPage page);
  void select_page(TkxSettingsPage page);
  void mark_dirty();

  // ---- page handlers (the view calls them after changing the state) ----
  void on_input_mode_change();
  void on_input_scheme_change();
  void on_fuzzy_enabled_click();
  void on_markdown_preset();
  void on_standard_punctuation_preset();
  void on_transparency_change();
  void on_page_key_change();
  void on_second_third_change();
  void on_select_character_change();
  void on_completion_key_change();
  void on_shortcut_enabled_click();
  // Custom phrases: a committed cell edit, and the six buttons.
  void on_custom_phrase_cell_edit();
  void add_custom_phrase_row();
  void delete_custom_phrase_row();
  void move_custom_phrase_row(bool down);
  void import_custom_phrases();
  void export_custom_phrases();
  // Advanced page.
  void browse_log_path();
  void open_log_folder();
  void restore_log_defaults();
  void open_config_folder();
  void open_config_file();
  void import_user_words();
  void clear_user_dictionary();
  void on_export_user_words_click();
  void manage_user_words();

  // Reads the custom phrase grid (the first step of collect_settings).
  bool collect_custom_phrases(std::vector<TkxCustomPhrase>& phrases, std::u16string& failure) const;
  void fill_custom_phrase_grid(const std::vector<TkxCustomPhrase>& phrases);

  // ---- the candidate preview ----
  std::u16string selected_font_name() const;
  std::int32_t selected_font_size() const;
  std::int32_t selected_page_size() const;
  std::int32_t selected_color_scheme() const;
  bool preview_vertical() const { return m_combo_candidate_layout.index == 2; }
  // The fixed sample page with the chosen completion key.
  TkxCandidateWindowContent preview_content() const;
  // Lays the preview window out for a paint box of the width at the DPI.
  void prepare_candidate_preview(TkxCandidateWindow& window, std::int32_t dpi, std::int32_t client_width) const;

  // ---- state ----
  TkxEngineConfig m_engine_config;
  TkxLogConfig m_log_config;
  bool m_status_widget_visible = true;
  std::int32_t m_status_widget_transparency = 0;
  bool m_loading_controls = false;
  bool m_loading_custom_phrases = false;
  bool m_dirty = false;
  bool m_applied = false;
  bool m_visible = false;
  TkxSettingsPage m_active_page = sp_general;
  bool m_apply_enabled = false;
  bool m_reset_enabled = true;
  // Bumped whenever the preview must be painted again.
  std::uint32_t m_preview_generation = 0;

  // general
  TkxComboState m_combo_input_mode;
  TkxComboState m_combo_pinyin_input_scheme;
  TkxCheckState m_chk_wubi_context_order;
  TkxCheckState m_chk_full_width_mode;
  TkxCheckState m_chk_auto_english;
  TkxComboState m_combo_punctuation_mode;
  TkxCheckState m_chk_decimal_period_after_digit;
  TkxEditState m_edit_punctuation_ascii_symbols;
  bool m_punctuation_presets_enabled = true;
  // fuzzy pinyin
  TkxCheckState m_chk_fuzzy_pinyin_enabled;
  TkxCheckState m_chk_fuzzy_pinyin_rules[kx_fuzzy_rule_count];
  // appearance
  TkxComboState m_combo_candidate_font;
  std::int32_t m_track_candidate_font_size = 5;
  TkxComboState m_combo_candidate_page_size;
  TkxComboState m_combo_candidate_layout;
  TkxCheckState m_chk_candidate_at_input_start;
  TkxComboState m_combo_candidate_color_scheme;
  TkxCheckState m_chk_show_status_widget;
  std::int32_t m_track_status_widget_transparency = 0;
  std::u16string m_label_status_widget_transparency = u"0%";
  TkxCheckState m_chk_input_mode_hint;
  // keys
  TkxComboState m_combo_candidate_page_keys;
  TkxComboState m_combo_second_third_candidate_keys;
  TkxComboState m_combo_select_character_keys;
  TkxComboState m_combo_one_key_completion_key;
  TkxCheckState m_chk_tab_memory;
  std::u16string m_panel_candidate_page_previous_key, m_panel_candidate_page_next_key;
  std::u16string m_panel_second_candidate_key, m_panel_third_candidate_key;
  std::u16string m_panel_first_character_key, m_panel_last_character_key;
  std::u16string m_label_candidate_page_note, m_label_second_third_note, m_label_select_character_note;
  // shortcuts
  TkxCheckState m_chk_shortcut_enabled[TkxShortcutConfig::kActionCount];
  TkxComboState m_combo_shortcut_modifiers[TkxShortcutConfig::kActionCount];
  TkxComboState m_combo_shortcut_keys[TkxShortcutConfig::kActionCount];
  // custom phrases: data rows (shortcut, text); at least one
  std::vector<std::pair<std::u16string, std::u16string>> m_custom_phrase_rows;
  std::int32_t m_custom_phrase_current_row = 0;  // index into the data rows
  std::u16string m_custom_phrase_notice;
  std::uint32_t m_custom_phrase_notice_color = 0;
  // advanced
  TkxCheckState m_chk_debug_mode;
  TkxCheckState m_chk_log_enabled;
  TkxComboState m_combo_log_level;
  TkxEditState m_edit_log_max_size_kb;
  TkxEditState m_edit_log_path;
  bool m_btn_log_path_enabled = true;

 private:
  void update_dependents();
  void update_log_controls();
  void update_punctuation_controls();
  void update_wubi_context_order();
  void update_fuzzy_rule_boxes();
  void update_apply_button() { m_apply_enabled = m_dirty; }
  void update_status_widget_preview();
  void repaint_preview() { ++m_preview_generation; }
  void set_candidate_font_name(const std::u16string& name, bool add_missing);
  void refresh_page_key_items();
  void refresh_second_third_items();
  void refresh_select_character_items();
  void refresh_key_caps();
  void rebuild_key_lists_after_page();
  void load_shortcut_rows(const TkxShortcutConfig& config);
  bool read_shortcuts(TkxShortcutConfig& shortcuts, std::u16string& failure) const;
  void refresh_custom_phrase_notice();
  void load_general(const TkxEngineConfig& c);
  void load_appearance(const TkxEngineConfig& c, bool visible, std::int32_t transparency);
  void load_keys(const TkxEngineConfig& c);
  void load_advanced(const TkxEngineConfig& c, const TkxLogConfig& log);

  IkxSettingsDialogs& m_dialogs;
  TkxSettingsCallbacks m_callbacks;
  std::vector<std::u16string> m_fonts;
};

}  // namespace kx

/*
 * Keeps the state of a settings window as plain control values; messages, file pickers and the
 * nested word window go through a dialogs object, and effects on the input engine go through
 * callbacks. begin() copies a configuration in and load_controls() spreads it over the controls,
 * user edits end in mark_dirty(), and apply_or_warn() gathers the controls into scratch copies
 * that replace the stored ones once they pass the checks. finish() hands the stored copies back.
 * The key choices form a chain (completion key, page keys, second/third keys, select-character
 * keys), and each list must be rebuilt after the ones before it. A second form lists learned words
 * and penalties, filters them by text or pinyin, and deletes the selected rows through two more
 * callbacks.
 */
#include "tray/app/kx_settings_form.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include "candidate_window/kx_candidate_window.h"
#include "common/kx_config.h"
#include "common/kx_config_keys.h"
#include "common/kx_custom_phrases.h"
#include "common/kx_log.h"
#include "common/kx_shortcut.h"
#include "common/kx_text.h"
#include "common/kx_user_word_import.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_clock.h"
#include "platform/kx_guid.h"
#include "platform/kx_text_codec.h"

namespace kx {

namespace {

// Indexed by the font size slider, positions 0 to 10. The sizes are not consecutive at the end: 17
// is absent, so position 10 means 18. Changing the length also means changing the clamp and the
// loop bound in the two conversion functions.
constexpr std::int32_t kFontSizes[11] = {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18};
constexpr char16_t kDefaultFont[] = u"Microsoft YaHei UI";
// Used by the preset button and by the defaults of the general page, so both put the same symbols
// in the edit box.
constexpr char16_t kMarkdownPreset[] = u"-#*+_=`~[]<>|@";
constexpr std::uint32_t kNoticeGrey = 0x808080;
constexpr std::uint32_t kNoticeAmber = 0xA05A00;

// How one key pair looks on the keys page: the caption for the lists, the two key caps, and a
// remark that refresh_key_caps() appends straight to the note of the row using the pair. Remarks
// are therefore whole sentences, or empty.
struct TkxPairLook {
  const char16_t* caption;
  const char16_t* first;
  const char16_t* second;
  const char16_t* remark;
};
// By key pair index: none, minus-plus, brackets, comma-period, semicolon-quote.
const TkxPairLook kPairLooks[kx_key_pair_count] = {
    {u"不使用", u"—", u"—", u""},
    {u"减号等号", u"-", u"=", u""},
    {u"左右中括号", u"[", u"]", u""},
    {u"逗号句号", u",", u".", u"输入拼音时，逗号句号不再随首选上屏标点。"},
    {u"分号单引号", u";", u"'", u"单引号不再分隔音节；微软、搜狗、紫光双拼中，声母后的分号仍是韵母 ing。"},
};
constexpr char16_t kPageNote[] = u"仅在候选窗口打开时生效；翻页用掉的按键，下面两项不再列出。";
constexpr char16_t kSecondThirdNote[] =
    u"输入拼音时选第二、第三个候选，数字键照常可用；这里用掉的按键，以词定字不再列出。";
constexpr char16_t kSelectNote[] = u"输入拼音时上屏当前候选词的第一个或最后一个字，如输入 ciku 按首字键得到“词”。";

// The pair order of a list that starts with pair p.
std::array<int, 4> pairs_from(int p) {
  // p must be 1 to 4. The loop then skips exactly one value and fills the three remaining slots; p
  // = 2 gives {2, 1, 3, 4}. With a p outside that range nothing is skipped, and the fourth write
  // would land past the end of the array.
  std::array<int, 4> out{p, 0, 0, 0};
  int n = 1;
  for (int q = 1; q <= 4; ++q)
    if (q != p) out[n++] = q;
  return out;
}

// One entry of the modifier list. The three flags are compared with a shortcut when it is loaded
// and passed to make_shortcut() when it is read back.
struct TkxModifierItem {
  const char16_t* text;
  bool shift, ctrl, alt;
};
// The position here is also the combo index, so the order has to match the list filled in the
// constructor from the same array. The eight entries cover each combination of the three flags
// once, which lets load_shortcut_rows() find a match for any shortcut.
const TkxModifierItem kModifiers[8] = {
    {u"无", false, false, false},         {u"Shift", true, false, false},
    {u"Ctrl", false, true, false},        {u"Alt", false, false, true},
    {u"Ctrl + Shift", true, true, false}, {u"Ctrl + Alt", false, true, true},
    {u"Shift + Alt", true, false, true},  {u"Ctrl + Shift + Alt", true, true, true},
};

// Virtual-key codes in the order the key lists offer them: editing and navigation keys, letters
// (65 to 90), digits (48 to 57), the function keys (112 to 135), then punctuation and keypad
// operators. The constructor drops codes for which virtual_key_to_text() has no name.
std::vector<std::uint16_t> shortcut_key_codes() {
  std::vector<std::uint16_t> codes = {16, 32, 9, 13, 27, 8, 33, 34, 36, 35, 37, 39, 38, 40, 45, 46};
  for (std::uint16_t c = 65; c <= 90; ++c) codes.push_back(c);
  for (std::uint16_t c = 48; c <= 57; ++c) codes.push_back(c);
  for (std::uint16_t c = 112; c <= 135; ++c) codes.push_back(c);
  for (std::uint16_t c : {188, 190, 186, 191, 192, 219, 220, 221, 222, 189, 187, 107, 109, 106, 111, 110})
    codes.push_back(c);
  return codes;
}

// Indexed by shortcut row, the same index that get_shortcut_by_index() and set_shortcut_by_index()
// take. The names appear in the error texts of read_shortcuts().
const char16_t* const kShortcutNames[TkxShortcutConfig::kActionCount] = {u"中英文状态切换", u"中英文标点切换",
                                                                         u"简繁体切换", u"全角/半角切换", u"打开设置"};

// "%s" and "%d" markers filled in order.
std::u16string format_text(std::u16string pattern, const std::vector<std::u16string>& args) {
  // The search resumes after the inserted text, so an argument that itself contains "%s", such as
  // a phrase shortcut or a key name, is not filled by the next argument.
  std::size_t from = 0;
  for (const std::u16string& a : args) {
    std::size_t at = std::u16string::npos;
    for (std::size_t i = from; i + 1 < pattern.size(); ++i)
      if (pattern[i] == u'%' && (pattern[i + 1] == u's' || pattern[i + 1] == u'd')) {
        at = i;
        break;
      }
    // More arguments than markers: the rest are dropped. In the opposite case the leftover markers
    // stay in the text as they are.
    if (at == std::u16string::npos) break;
    pattern.replace(at, 2, a);
    from = at + a.size();
  }
  return pattern;
}

// A phrase file's text: UTF-8, or what its byte-order mark names. False for
// bytes that are not valid in that encoding.
bool decode_phrase_file(const std::string& bytes, std::u16string& text) {
  // Needs at least two bytes, because size() - 2 is unsigned and would wrap; both calls below
  // check this first. An odd number of bytes after the mark cannot form whole code units and is
  // refused before text is touched.
  auto utf16 = [&](bool big_endian) {
    if ((bytes.size() - 2) % 2 != 0) return false;
    text.clear();
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const auto a = static_cast<unsigned char>(bytes[i]);
      const auto b = static_cast<unsigned char>(bytes[i + 1]);
      // Joins two bytes into one code unit. Little-endian bytes 2D 4E give 0x4E2D, and the same
      // unit in big-endian order is 4E 2D.
      text.push_back(char16_t(big_endian ? (a << 8 | b) : (b << 8 | a)));
    }
    return true;
  };
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
    return utf16(false);
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF)
    return utf16(true);
  // No UTF-16 mark, so the bytes must be UTF-8. The three-byte mark that export_custom_phrases()
  // writes is cut off here, which keeps it out of the JSON text. On failure text keeps its earlier
  // value.
  std::string_view body(bytes);
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  if (!is_valid_utf8(body)) return false;
  text = utf8_to_utf16(body);
  return true;
}

// The folder part of a path ("" without a separator).
std::u16string folder_of(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

}  // namespace

// The captions are indexed by the page value, so their order has to follow the enumerators. A page
// out of range gives an empty caption instead of reading outside the array.
const char16_t* settings_page_caption(TkxSettingsPage page) {
  static const char16_t* const kCaptions[sp_page_count] = {u"常规",   u"外观",       u"模糊拼音", u"按键",
                                                           u"快捷键", u"自定义短语", u"高级"};
  return page >= 0 && page < sp_page_count ? kCaptions[page] : u"";
}

// Positions outside 0 to 10 are pulled to the nearest end, so the table is never read out of
// bounds.
std::int32_t candidate_font_size_for_position(std::int32_t position) { return kFontSizes[std::clamp(position, 0, 10)]; }

// Finds the slider position whose size is nearest. The comparison is strict, so a tie keeps the
// smaller size: 17 is one away from both 16 and 18 and gives position 9, which is size 16. Sizes
// outside 7 to 18 are clamped first, so 40 gives position 10.
std::int32_t candidate_font_position_for_size(std::int32_t size) {
  size = std::clamp(size, 7, 18);
  std::int32_t best = 0;
  for (std::int32_t i = 1; i < 11; ++i)
    if (std::abs(kFontSizes[i] - size) < std::abs(kFontSizes[best] - size)) best = i;
  return best;
}

// ---- TkxComboState ----

std::int32_t TkxComboState::value(std::int32_t fallback) const {
  // An index of -1 means nothing is selected. The caller's fallback then stands in, so a list
  // without a selection never reads the array.
  if (index < 0 || index >= std::int32_t(values.size())) return fallback;
  return values[index];
}

// Selects by stored value, not by position, which matters for lists whose items come and go. A
// value that is not listed selects the first item, and an empty list ends up with -1.
void TkxComboState::select_value(std::int32_t v) {
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i] == v) {
      index = std::int32_t(i);
      return;
    }
  index = items.empty() ? -1 : 0;
}

// ---- construction ----

TkxSettingsForm::TkxSettingsForm(IkxSettingsDialogs& dialogs) : m_dialogs(dialogs) {
  // Stands in until begin() supplies a real configuration.
  m_engine_config = default_engine_config();
  m_log_config = default_log_config();
  // For the lists filled from a running number, item order is a contract: the load functions and
  // collect_settings() work with raw indexes, for example 2 for English input and 8 for the mixed
  // Wubi scheme. Inserting an item in the middle means changing those numbers too.
  int i = 0;
  for (const char16_t* t : {u"简体中文输入", u"繁体中文输入", u"英文输入"}) m_combo_input_mode.add(t, i++);
  i = 0;
  for (const char16_t* t : {u"全拼", u"微软双拼", u"小鹤双拼", u"自然码双拼", u"搜狗双拼", u"紫光双拼", u"拼音加加",
                            u"智能ABC双拼", u"五笔混输（86）"})
    m_combo_pinyin_input_scheme.add(t, i++);
  m_combo_punctuation_mode.add(u"中文", 0);
  m_combo_punctuation_mode.add(u"英文", 1);
  // Page sizes run from 3 to 9, so the index is the size minus 3: index 0 is 3 items and index 6
  // is 9 items.
  for (std::int32_t n = 3; n <= 9; ++n) m_combo_candidate_page_size.add(int_to_text(n) + u" 项", n);
  i = 0;
  for (const char16_t* t : {u"横排", u"横排，翻页时展开多行", u"竖排"}) m_combo_candidate_layout.add(t, i++);
  m_combo_candidate_layout.index = 0;
  i = 0;
  for (const char16_t* t : {u"晴白", u"月白", u"青瓷", u"晴蓝", u"松墨", u"靛夜"})
    m_combo_candidate_color_scheme.add(t, i++);
  m_combo_one_key_completion_key.add(u"Tab", ock_tab);
  m_combo_one_key_completion_key.add(u"`", ock_backtick);
  m_combo_one_key_completion_key.index = 0;
  i = 0;
  for (const char16_t* t : {u"调试", u"信息", u"警告", u"错误"}) m_combo_log_level.add(t, i++);
  const std::vector<std::uint16_t> codes = shortcut_key_codes();
  for (int row = 0; row < TkxShortcutConfig::kActionCount; ++row) {
    m_chk_shortcut_enabled[row].checked = true;
    for (int m = 0; m < 8; ++m) m_combo_shortcut_modifiers[row].add(kModifiers[m].text, m);
    // Codes without a name are skipped, so a key's position in the list need not match its
    // position in codes. Shortcut keys are therefore looked up through the stored value.
    for (std::uint16_t code : codes) {
      const std::u16string name = virtual_key_to_text(code);
      if (!name.empty()) m_combo_shortcut_keys[row].add(name, code);
    }
  }
  // The phrase grid starts with one empty row. add_custom_phrase_row() reads the last row without
  // checking for an empty grid, so at least one row must exist at any time.
  m_custom_phrase_rows.assign(1, {});
  // With no fonts given, the list still receives the default font, so the font choice has an entry
  // before the host supplies its own list.
  set_font_list({});
}

TkxSettingsForm::~TkxSettingsForm() = default;

// Replaces the font choices. Names are trimmed, and blank ones are dropped along with those
// starting with '@', the prefix Windows gives to vertical variants of a font.
void TkxSettingsForm::set_font_list(std::vector<std::u16string> fonts) {
  std::vector<std::u16string> kept;
  for (std::u16string& f : fonts) {
    const std::u16string t = trim(f);
    if (t.empty() || t[0] == u'@') continue;
    kept.push_back(t);
  }
  // The default font is added when the host did not list it, because selected_font_name() and the
  // page defaults fall back to it.
  if (std::find(kept.begin(), kept.end(), kDefaultFont) == kept.end()) kept.emplace_back(kDefaultFont);
  // Sorting has to come first: std::unique removes only neighbouring duplicates.
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  m_fonts = kept;
  m_combo_candidate_font.clear();
  for (std::size_t n = 0; n < kept.size(); ++n) m_combo_candidate_font.add(kept[n], std::int32_t(n));
}

// Starts a session on copies, so the caller's configuration stays unchanged while the user edits.
// The callbacks are stored before the controls load, but m_loading_controls keeps the preview
// callback silent until loading ends.
void TkxSettingsForm::begin(const TkxEngineConfig& config, const TkxLogConfig& log_config, bool status_widget_visible,
                            std::int32_t status_widget_transparency, TkxSettingsCallbacks callbacks) {
  m_engine_config = config;
  m_log_config = log_config;
  m_status_widget_visible = status_widget_visible;
  m_status_widget_transparency = std::clamp(status_widget_transparency, 0, 90);
  m_callbacks = std::move(callbacks);
  load_controls();
}

// Returns the stored values, meaning those from begin() or from the last successful apply; edits
// that were not applied are left out. The result tells whether anything was applied.
bool TkxSettingsForm::finish(TkxEngineConfig& config, TkxLogConfig& log_config, bool& status_widget_visible,
                             std::int32_t& status_widget_transparency) {
  config = m_engine_config;
  log_config = m_log_config;
  status_widget_visible = m_status_widget_visible;
  status_widget_transparency = m_status_widget_transparency;
  m_visible = false;
  // Switches the status widget preview off and passes the stored transparency, which replaces a
  // slider value that was previewed but not applied.
  if (m_callbacks.on_preview_status_widget) m_callbacks.on_preview_status_widget(m_status_widget_transparency, false);
  return m_applied;
}

// The preview depends on the window being visible as well as on the active page, so a change of
// visibility has to be reported at once.
void TkxSettingsForm::set_visible(bool visible) {
  m_visible = visible;
  update_status_widget_preview();
}

// ---- showing values ----

void TkxSettingsForm::load_general(const TkxEngineConfig& c) {
  // Two settings share one list. English input shows as 2 whatever the script is; Chinese input
  // shows as 1 for traditional and 0 for simplified.
  m_combo_input_mode.index = c.input_mode == im_english ? 2 : (c.traditional_script() ? 1 : 0);
  m_chk_full_width_mode.checked = c.full_width_mode;
  // A scheme value past the last known one shows as the first item, full pinyin. The mixed Wubi
  // mode is a separate flag, and the next line lets it override this index with 8.
  m_combo_pinyin_input_scheme.index = c.pinyin_input_scheme <= pis_zhinengabc_shuangpin ? c.pinyin_input_scheme : 0;
  if (c.wubi_mixed) m_combo_pinyin_input_scheme.index = 8;
  m_chk_fuzzy_pinyin_enabled.checked = c.fuzzy_pinyin_enabled;
  for (int i = 0; i < kx_fuzzy_rule_count; ++i)
    m_chk_fuzzy_pinyin_rules[i].checked = c.fuzzy_pinyin_rules.contains(TkxFuzzyPinyinRule(i));
  m_combo_punctuation_mode.index = c.punctuation_full_width ? 0 : 1;
  m_chk_decimal_period_after_digit.checked = c.decimal_period_after_digit;
  m_edit_punctuation_ascii_symbols.text = c.punctuation_ascii_symbols;
  m_chk_auto_english.checked = c.auto_english;
  m_chk_wubi_context_order.checked = c.wubi_context_order;
}

// Selects a font by exact name. With add_missing a configured font that is not in the list is
// added, so opening and applying the settings does not replace it; without it, an unknown name
// selects the first entry.
void TkxSettingsForm::set_candidate_font_name(const std::u16string& name, bool add_missing) {
  for (std::size_t i = 0; i < m_combo_candidate_font.items.size(); ++i)
    if (m_combo_candidate_font.items[i] == name) {
      m_combo_candidate_font.index = std::int32_t(i);
      return;
    }
  if (add_missing) {
    // Kept sorted, like the list it joins.
    std::vector<std::u16string> items = m_combo_candidate_font.items;
    // The list is rebuilt instead of appended to, so the values stay equal to the positions after
    // the sort.
    items.push_back(name);
    std::sort(items.begin(), items.end());
    m_combo_candidate_font.clear();
    for (std::size_t i = 0; i < items.size(); ++i) m_combo_candidate_font.add(items[i], std::int32_t(i));
    // Recurses once at most: the name is now in the list, and add_missing is false.
    set_candidate_font_name(name, false);
    return;
  }
  m_combo_candidate_font.index = m_combo_candidate_font.items.empty() ? -1 : 0;
}

void TkxSettingsForm::load_appearance(const TkxEngineConfig& c, bool visible, std::int32_t transparency) {
  m_chk_show_status_widget.checked = visible;
  m_chk_input_mode_hint.checked = c.input_mode_hint;
  // load_controls() has already set this flag when it calls here. Saving and restoring it, rather
  // than clearing it, keeps the outer load from ending early.
  const bool was_loading = m_loading_controls;
  m_loading_controls = true;
  m_track_status_widget_transparency = std::clamp(transparency, 0, 90);
  // Used here to refresh the percentage label. While the loading flag is set it returns before
  // marking the form dirty or showing the preview.
  on_transparency_change();
  m_loading_controls = was_loading;
  const std::u16string font = trim(c.candidate_font_name);
  set_candidate_font_name(font.empty() ? std::u16string(kDefaultFont) : font, true);
  m_track_candidate_font_size = candidate_font_position_for_size(c.candidate_font_size);
  // A size outside 3 to 9 is shown as 9. Size 5, for example, selects index 2.
  const std::int32_t page = (c.candidate_page_size < 3 || c.candidate_page_size > 9) ? 9 : c.candidate_page_size;
  m_combo_candidate_page_size.index = page - 3;
  const std::int32_t scheme = normalize_color_scheme(c.candidate_color_scheme);
  m_combo_candidate_color_scheme.index =
      scheme < std::int32_t(m_combo_candidate_color_scheme.items.size()) ? scheme : 0;
  // Vertical layout wins when both flags are set, since the list can show just one of the three
  // layouts.
  m_combo_candidate_layout.index = c.candidate_vertical ? 2 : (c.candidate_expand_on_paging ? 1 : 0);
  m_chk_candidate_at_input_start.checked = c.candidate_at_input_start;
}

void TkxSettingsForm::load_keys(const TkxEngineConfig& c) {
  // The comparison result serves as the index: 0 for Tab, 1 for the backtick. Two lines below the
  // index is cast back to the key type, so list order and enumerator values have to agree.
  m_combo_one_key_completion_key.index = normalize_one_key_completion_key(c.one_key_completion_key) == ock_backtick;
  m_chk_tab_memory.checked = c.tab_memory;
  const auto key = TkxOneKeyCompletionKey(m_combo_one_key_completion_key.index);
  // The order of these steps matters. Each list offers what the keys chosen above it leave free,
  // and each saved value is resolved against those choices before it is selected. Building a later
  // list first would filter it by an outdated selection.
  refresh_page_key_items();
  m_combo_candidate_page_keys.select_value(effective_page_key_scheme(c.candidate_page_key_scheme, key));
  refresh_second_third_items();
  const auto page = TkxCandidatePageKeyScheme(m_combo_candidate_page_keys.value());
  m_combo_second_third_candidate_keys.select_value(
      effective_second_third_candidate_keys(c.second_third_candidate_keys, page));
  refresh_select_character_items();
  const auto second_third = TkxSecondThirdCandidateKeys(m_combo_second_third_candidate_keys.value());
  m_combo_select_character_keys.select_value(
      effective_select_character_keys(c.select_character_keys, page, second_third));
  refresh_key_caps();
}

void TkxSettingsForm::load_advanced(const TkxEngineConfig& c, const TkxLogConfig& log) {
  m_chk_debug_mode.checked = c.debug_mode;
  m_chk_log_enabled.checked = log.enabled;
  // A level other than debug, warning or error shows as index 1, information.
  m_combo_log_level.index = log.level == ll_debug ? 0 : log.level == ll_warn ? 2 : log.level == ll_error ? 3 : 1;
  m_edit_log_max_size_kb.text = int_to_text(log.max_size_kb);
  m_edit_log_path.text = log.log_path;
}

// The value loaders run first, because the update functions below them read the checkboxes and
// indexes just set. m_dirty is cleared after all of that, since what the controls now show is the
// stored state.
void TkxSettingsForm::load_controls() {
  m_loading_controls = true;
  load_general(m_engine_config);
  load_appearance(m_engine_config, m_status_widget_visible, m_status_widget_transparency);
  load_keys(m_engine_config);
  load_shortcut_rows(m_engine_config.shortcuts);
  fill_custom_phrase_grid(m_engine_config.custom_phrases);
  load_advanced(m_engine_config, m_log_config);
  update_wubi_context_order();
  update_punctuation_controls();
  update_fuzzy_rule_boxes();
  update_log_controls();
  m_loading_controls = false;
  m_dirty = false;
  update_apply_button();
  repaint_preview();
}

// ---- dependent controls ----

void TkxSettingsForm::update_dependents() {
  update_log_controls();
  update_punctuation_controls();
  update_wubi_context_order();
  update_apply_button();
}

// The common end of user edits. It recomputes the enabled states from the current control values,
// so a handler has to change its controls before calling this.
void TkxSettingsForm::mark_dirty() {
  m_dirty = true;
  update_dependents();
}

// The path button has no state object of its own, only a flag, so it is switched separately from
// the three controls.
void TkxSettingsForm::update_log_controls() {
  const bool on = m_chk_log_enabled.checked;
  m_combo_log_level.enabled = on;
  m_edit_log_max_size_kb.enabled = on;
  m_edit_log_path.enabled = on;
  m_btn_log_path_enabled = on;
}

void TkxSettingsForm::update_punctuation_controls() {
  const bool chinese = m_combo_punctuation_mode.index == 0;
  m_chk_decimal_period_after_digit.enabled = chinese;
  // The half-width symbol list applies to Chinese punctuation outside full-width mode.
  // collect_settings() tests the enabled flag set here and keeps the stored symbols when it is
  // off.
  const bool symbols = chinese && !m_chk_full_width_mode.checked;
  m_edit_punctuation_ascii_symbols.enabled = symbols;
  m_punctuation_presets_enabled = symbols;
}

// Index 8 is the mixed Wubi entry. The checkbox keeps its tick while disabled, and the tick is
// still saved.
void TkxSettingsForm::update_wubi_context_order() {
  m_chk_wubi_context_order.enabled = m_combo_pinyin_input_scheme.index == 8;
}

// Disabling the boxes leaves their ticks alone, and collect_settings() saves them either way, so
// the chosen rules survive switching fuzzy pinyin off and on again.
void TkxSettingsForm::update_fuzzy_rule_boxes() {
  for (TkxCheckState& box : m_chk_fuzzy_pinyin_rules) box.enabled = m_chk_fuzzy_pinyin_enabled.checked;
}

// Traditional script (1) and mixed Wubi (8) are not kept together. The choice made last wins, so
// here the scheme drops back to full pinyin.
void TkxSettingsForm::on_input_mode_change() {
  if (m_combo_input_mode.index == 1 && m_combo_pinyin_input_scheme.index == 8) m_combo_pinyin_input_scheme.index = 0;
  mark_dirty();
}

// The same exclusion from the other side: choosing Wubi moves traditional script back to
// simplified. English input (2) does not clash and is left alone.
void TkxSettingsForm::on_input_scheme_change() {
  if (m_combo_pinyin_input_scheme.index == 8 && m_combo_input_mode.index == 1) m_combo_input_mode.index = 0;
  mark_dirty();
}

void TkxSettingsForm::on_fuzzy_enabled_click() {
  update_fuzzy_rule_boxes();
  mark_dirty();
}

void TkxSettingsForm::on_markdown_preset() {
  m_edit_punctuation_ascii_symbols.text = kMarkdownPreset;
  mark_dirty();
}

void TkxSettingsForm::on_standard_punctuation_preset() {
  m_edit_punctuation_ascii_symbols.text.clear();
  mark_dirty();
}

// The label is refreshed during loading as well; the dirty mark and the live preview are for
// changes made by the user.
void TkxSettingsForm::on_transparency_change() {
  m_label_status_widget_transparency = int_to_text(m_track_status_widget_transparency) + u"%";
  if (m_loading_controls) return;
  mark_dirty();
  update_status_widget_preview();
}

void TkxSettingsForm::update_status_widget_preview() {
  if (m_loading_controls || !m_callbacks.on_preview_status_widget) return;
  // Sends the slider value, not the stored one, so the widget follows the slider before anything
  // is applied. The flag is true only while the window is visible with the appearance page on top.
  m_callbacks.on_preview_status_widget(m_track_status_widget_transparency, m_visible && m_active_page == sp_appearance);
}

// Ignores unknown pages and a repeated choice of the current one. Changing page also updates the
// preview, because entering or leaving the appearance page turns it on or off.
void TkxSettingsForm::select_page(TkxSettingsPage page) {
  if (page < 0 || page >= sp_page_count || page == m_active_page) return;
  m_active_page = page;
  // The phrases page has no defaults to restore; on_reset_click() makes the same check before it
  // acts.
  m_reset_enabled = page != sp_custom_phrases;
  update_status_widget_preview();
}

// ---- keys page ----

void TkxSettingsForm::refresh_page_key_items() {
  const auto key = TkxOneKeyCompletionKey(m_combo_one_key_completion_key.index == 1);
  // The selection must be read before the list is cleared. It is also resolved against the
  // completion key, so a choice that this key rules out is replaced here.
  const auto keep = effective_page_key_scheme(TkxCandidatePageKeyScheme(m_combo_candidate_page_keys.value()), key);
  m_combo_candidate_page_keys.clear();
  for (int pair : pairs_from(1)) {
    // The pair order decides the order of the items, and this inner search finds the scheme that
    // belongs to a pair. The item value is the scheme itself, which keeps the list independent of
    // how pairs are numbered.
    for (int s : {cpks_minus_plus, cpks_brackets, cpks_comma_period, cpks_semicolon_quote})
      if (page_key_scheme_key_pair(TkxCandidatePageKeyScheme(s)) == pair)
        m_combo_candidate_page_keys.add(kPairLooks[pair].caption, s);
  }
  // Tab is free for paging only when completion uses the backtick, so this item is missing while
  // Tab completes.
  if (key == ock_backtick) m_combo_candidate_page_keys.add(u"Shift+Tab / Tab", cpks_shift_tab);
  m_combo_candidate_page_keys.select_value(keep);
}

void TkxSettingsForm::refresh_second_third_items() {
  const auto page = TkxCandidatePageKeyScheme(m_combo_candidate_page_keys.value());
  // Resolved against the page keys as they are selected now, which is why the page list has to be
  // up to date before this runs.
  const auto keep = effective_second_third_candidate_keys(
      TkxSecondThirdCandidateKeys(m_combo_second_third_candidate_keys.value()), page);
  const int page_pair = page_key_scheme_key_pair(page);
  m_combo_second_third_candidate_keys.clear();
  m_combo_second_third_candidate_keys.add(kPairLooks[0].caption, stck_none);
  for (int pair : pairs_from(4)) {
    // A pair that already turns pages is not offered again. With brackets (2) as page keys, the
    // order 4, 1, 2, 3 leaves semicolon-quote, minus-plus and comma-period after the "not used"
    // item.
    if (pair == page_pair) continue;
    for (int v : {stck_semicolon_quote, stck_minus_plus, stck_brackets, stck_comma_period})
      if (second_third_candidate_keys_key_pair(TkxSecondThirdCandidateKeys(v)) == pair)
        m_combo_second_third_candidate_keys.add(kPairLooks[pair].caption, v);
  }
  m_combo_second_third_candidate_keys.select_value(keep);
}

void TkxSettingsForm::refresh_select_character_items() {
  const auto page = TkxCandidatePageKeyScheme(m_combo_candidate_page_keys.value());
  // The second/third choice is resolved against the page keys first, so the filter below uses the
  // pair that will really be in force.
  const auto second_third = effective_second_third_candidate_keys(
      TkxSecondThirdCandidateKeys(m_combo_second_third_candidate_keys.value()), page);
  const auto keep = effective_select_character_keys(TkxSelectCharacterKeys(m_combo_select_character_keys.value()), page,
                                                    second_third);
  const int page_pair = page_key_scheme_key_pair(page);
  const int st_pair = second_third_candidate_keys_key_pair(second_third);
  m_combo_select_character_keys.clear();
  m_combo_select_character_keys.add(kPairLooks[0].caption, sck_none);
  for (int pair : pairs_from(2)) {
    // Skips the pairs taken by both earlier choices. With minus-plus (1) for paging and
    // semicolon-quote (4) for the second and third candidates, the order 2, 1, 3, 4 leaves
    // brackets and comma-period.
    if (pair == page_pair || pair == st_pair) continue;
    for (int v : {sck_brackets, sck_minus_plus, sck_comma_period, sck_semicolon_quote})
      if (select_character_keys_key_pair(TkxSelectCharacterKeys(v)) == pair)
        m_combo_select_character_keys.add(kPairLooks[pair].caption, v);
  }
  m_combo_select_character_keys.select_value(keep);
}

void TkxSettingsForm::refresh_key_caps() {
  const auto page = TkxCandidatePageKeyScheme(m_combo_candidate_page_keys.value());
  const int page_pair = page_key_scheme_key_pair(page);
  // This scheme is not one of the pairs in kPairLooks, so its two key caps are written out here.
  if (page == cpks_shift_tab) {
    m_panel_candidate_page_previous_key = u"Shift+Tab";
    m_panel_candidate_page_next_key = u"Tab";
  } else {
    m_panel_candidate_page_previous_key = kPairLooks[page_pair].first;
    m_panel_candidate_page_next_key = kPairLooks[page_pair].second;
  }
  m_label_candidate_page_note = std::u16string(kPageNote) + kPairLooks[page_pair].remark;
  const int st =
      second_third_candidate_keys_key_pair(TkxSecondThirdCandidateKeys(m_combo_second_third_candidate_keys.value()));
  m_panel_second_candidate_key = kPairLooks[st].first;
  m_panel_third_candidate_key = kPairLooks[st].second;
  m_label_second_third_note = std::u16string(kSecondThirdNote) + kPairLooks[st].remark;
  const int sc = select_character_keys_key_pair(TkxSelectCharacterKeys(m_combo_select_character_keys.value()));
  m_panel_first_character_key = kPairLooks[sc].first;
  m_panel_last_character_key = kPairLooks[sc].second;
  m_label_select_character_note = std::u16string(kSelectNote) + kPairLooks[sc].remark;
}

// Follows the chain downwards after the page keys may have changed; the caps and notes come last
// because they read all three selections.
void TkxSettingsForm::rebuild_key_lists_after_page() {
  refresh_second_third_items();
  refresh_select_character_items();
  refresh_key_caps();
}

void TkxSettingsForm::on_page_key_change() {
  rebuild_key_lists_after_page();
  mark_dirty();
}

// Page keys come earlier in the chain, so their list needs no rebuild; only the select-character
// list depends on this choice.
void TkxSettingsForm::on_second_third_change() {
  refresh_select_character_items();
  refresh_key_caps();
  mark_dirty();
}

void TkxSettingsForm::on_select_character_change() {
  refresh_key_caps();
  mark_dirty();
}

// The completion key heads the chain, so all three lists are rebuilt, the page list first. The
// preview is repainted because its content includes this key.
void TkxSettingsForm::on_completion_key_change() {
  refresh_page_key_items();
  rebuild_key_lists_after_page();
  repaint_preview();
  mark_dirty();
}

// ---- shortcuts page ----

void TkxSettingsForm::load_shortcut_rows(const TkxShortcutConfig& config) {
  // Normalizing works in place, so it is done on a copy and the caller's configuration stays as it
  // was.
  TkxShortcutConfig copy = config;
  normalize_shortcut_config(copy);
  for (int row = 0; row < TkxShortcutConfig::kActionCount; ++row) {
    const TkxShortcut s = get_shortcut_by_index(copy, row);
    int modifier = 0;
    for (int m = 0; m < 8; ++m)
      if (kModifiers[m].shift == s.shift_down && kModifiers[m].ctrl == s.ctrl_down && kModifiers[m].alt == s.alt_down)
        modifier = m;
    m_combo_shortcut_modifiers[row].index = modifier;
    m_chk_shortcut_enabled[row].checked = !s.disabled;
    m_combo_shortcut_modifiers[row].enabled = !s.disabled;
    m_combo_shortcut_keys[row].enabled = !s.disabled;
    TkxComboState& keys = m_combo_shortcut_keys[row];
    // A key code that is not in the list leaves the row without a selection. read_shortcuts() then
    // reads it as key 0.
    keys.index = -1;
    for (std::size_t i = 0; i < keys.values.size(); ++i)
      if (keys.values[i] == s.key_code) {
        keys.index = std::int32_t(i);
        break;
      }
  }
}

// The handler is not told which box was clicked, so it sets the enabled state of each row again
// from its checkbox.
void TkxSettingsForm::on_shortcut_enabled_click() {
  for (int row = 0; row < TkxShortcutConfig::kActionCount; ++row) {
    m_combo_shortcut_modifiers[row].enabled = m_chk_shortcut_enabled[row].checked;
    m_combo_shortcut_keys[row].enabled = m_chk_shortcut_enabled[row].checked;
  }
  mark_dirty();
}

// Works in two passes: each enabled row is checked and stored, then the stored rows are compared
// with each other. On failure the output may be partly filled, and failure holds a text that names
// the shortcut to correct.
bool TkxSettingsForm::read_shortcuts(TkxShortcutConfig& shortcuts, std::u16string& failure) const {
  shortcuts = default_shortcut_config();
  for (int row = 0; row < TkxShortcutConfig::kActionCount; ++row) {
    // The clamp turns a missing selection (-1) into entry 0, no modifiers.
    const TkxModifierItem& m = kModifiers[std::clamp(m_combo_shortcut_modifiers[row].index, 0, 7)];
    const auto key = std::uint16_t(m_combo_shortcut_keys[row].value(0));
    TkxShortcut s = make_shortcut(key, m.shift, m.ctrl, m.alt);
    s.disabled = !m_chk_shortcut_enabled[row].checked;
    // A switched-off row is stored without checks, so an incomplete shortcut there does not block
    // saving the rest.
    if (!s.disabled) {
      switch (shortcut_validity_code(s)) {
        case 0: break;
        case 1: failure = format_text(u"“%s”尚未选择按键。", {kShortcutNames[row]}); return false;
        case 2:
          failure = format_text(u"“%s”的快捷键无效：单独的修饰键仅支持 Shift，且不能再叠加其他修饰键。",
                                {kShortcutNames[row]});
          return false;
        default: {
          std::u16string name = virtual_key_to_text(s.key_code);
          if (name.empty()) name = u"该按键";
          failure = format_text(
              u"“%s”不能使用未带修饰键的 %s，因为这会占用正常输入。请添加 Ctrl、Shift 或 Alt；"
              u"无修饰键时仅支持 Shift 或 F1-F24。",
              {kShortcutNames[row], name});
          return false;
        }
      }
    }
    set_shortcut_by_index(shortcuts, row, s);
  }
  // Starting l at k + 1 compares each pair of rows once. Rows that are switched off may share a
  // shortcut with another row.
  for (int k = 0; k < TkxShortcutConfig::kActionCount; ++k)
    for (int l = k + 1; l < TkxShortcutConfig::kActionCount; ++l) {
      const TkxShortcut a = get_shortcut_by_index(shortcuts, k);
      const TkxShortcut b = get_shortcut_by_index(shortcuts, l);
      if (a.disabled || b.disabled || !shortcuts_equal(a, b)) continue;
      failure = format_text(u"“%s”和“%s”都使用了 %s。每个功能必须使用不同的快捷键。",
                            {kShortcutNames[k], kShortcutNames[l], shortcut_to_text(a)});
      return false;
    }
  return true;
}

// ---- custom phrases page ----

void TkxSettingsForm::fill_custom_phrase_grid(const std::vector<TkxCustomPhrase>& phrases) {
  // While this flag is set, on_custom_phrase_cell_edit() ignores edits, so filling the grid from
  // code does not make the form dirty.
  m_loading_custom_phrases = true;
  m_custom_phrase_rows.clear();
  for (const TkxCustomPhrase& p : phrases) m_custom_phrase_rows.emplace_back(p.shortcut, p.text);
  // The grid always has one empty row to type into.
  m_custom_phrase_rows.emplace_back();
  // Keeps the current row where it was if it still exists. Three phrases give four rows, so a
  // current row of 7 becomes 3.
  m_custom_phrase_current_row =
      std::min<std::int32_t>(m_custom_phrase_current_row, std::int32_t(m_custom_phrase_rows.size()) - 1);
  m_loading_custom_phrases = false;
  refresh_custom_phrase_notice();
}

// Compares shortcuts in the normalized form in which they are saved and reports the first repeat
// found from the top. A repeat is only a notice: collect_custom_phrases() accepts it, because the
// list order decides which phrase is shown.
void TkxSettingsForm::refresh_custom_phrase_notice() {
  m_custom_phrase_notice = u"快捷码重复时，一键补全区只显示列表中的第一条；可用“上移 / 下移”调整顺序。";
  m_custom_phrase_notice_color = kNoticeGrey;
  std::set<std::u16string> seen;
  for (const auto& row : m_custom_phrase_rows) {
    const std::u16string s = normalize_custom_phrase_shortcut(row.first);
    if (s.empty()) continue;
    if (!seen.insert(s).second) {
      m_custom_phrase_notice = format_text(u"快捷码“%s”重复：一键补全区只显示列表中的第一条。", {s});
      m_custom_phrase_notice_color = kNoticeAmber;
      return;
    }
  }
}

void TkxSettingsForm::on_custom_phrase_cell_edit() {
  if (m_loading_custom_phrases) return;
  refresh_custom_phrase_notice();
  mark_dirty();
}

// Reuses the last row when both its cells are empty and appends a new one otherwise, so repeated
// clicks do not pile up empty rows. The limit counts grid rows, blank ones included.
void TkxSettingsForm::add_custom_phrase_row() {
  std::int32_t r = std::int32_t(m_custom_phrase_rows.size()) - 1;
  const auto& last = m_custom_phrase_rows[r];
  if (!last.first.empty() || !last.second.empty()) {
    if (std::int32_t(m_custom_phrase_rows.size()) >= kx_custom_phrase_max_count) {
      m_dialogs.show_message(mi_information, kx_custom_phrase_caption, u"最多可保存 1024 条自定义短语。");
      return;
    }
    // Appending may move the rows in memory, so the reference named last must not be used from
    // here on.
    m_custom_phrase_rows.emplace_back();
    ++r;
  }
  m_custom_phrase_current_row = r;
  mark_dirty();
}

void TkxSettingsForm::delete_custom_phrase_row() {
  const std::int32_t r = m_custom_phrase_current_row;
  if (r < 0 || r >= std::int32_t(m_custom_phrase_rows.size())) return;
  // The grid must keep at least one row, so the last remaining row is emptied instead of removed.
  if (m_custom_phrase_rows.size() == 1) {
    m_custom_phrase_rows[0] = {};
  } else {
    m_custom_phrase_rows.erase(m_custom_phrase_rows.begin() + r);
    // The same index now holds the row that followed the deleted one; after deleting the bottom
    // row, the new bottom row becomes current.
    m_custom_phrase_current_row = std::min<std::int32_t>(r, std::int32_t(m_custom_phrase_rows.size()) - 1);
  }
  refresh_custom_phrase_notice();
  mark_dirty();
}

void TkxSettingsForm::move_custom_phrase_row(bool down) {
  const std::int32_t r = m_custom_phrase_current_row;
  const std::int32_t t = down ? r + 1 : r - 1;
  // At either end the target falls outside the grid and nothing is swapped: moving row 0 up gives
  // t = -1. The current row follows the moved phrase, so the user can press the button again to
  // move it further.
  if (r >= 0 && t >= 0 && t < std::int32_t(m_custom_phrase_rows.size())) {
    std::swap(m_custom_phrase_rows[r], m_custom_phrase_rows[t]);
    m_custom_phrase_current_row = t;
  }
  refresh_custom_phrase_notice();
  mark_dirty();
}

// Turns the grid into the list that is saved or exported and stops at the first bad row. After a
// failure phrases holds just the rows read so far, so callers must not use it.
bool TkxSettingsForm::collect_custom_phrases(std::vector<TkxCustomPhrase>& phrases, std::u16string& failure) const {
  phrases.clear();
  for (std::size_t i = 0; i < m_custom_phrase_rows.size(); ++i) {
    const std::u16string shortcut = trim(m_custom_phrase_rows[i].first);
    const std::u16string& text = m_custom_phrase_rows[i].second;
    // Rows with neither a shortcut nor visible text are skipped, which includes the empty row kept
    // for typing. A row with text but no shortcut goes on and fails the next check.
    if (shortcut.empty() && trim_view(text).empty()) continue;
    // The number shown is the grid position counted from 1, blank rows included, so it matches
    // what the user sees even when earlier rows were skipped.
    const std::u16string grid_row = int_to_text(std::int64_t(i) + 1);
    const std::u16string normalized = normalize_custom_phrase_shortcut(shortcut);
    if (normalized.empty()) {
      failure = format_text(u"第 %d 行：快捷码只能使用 1–32 个英文字母。", {grid_row});
      return false;
    }
    if (!is_valid_custom_phrase_text(text)) {
      failure = format_text(u"第 %d 行：请填写短语内容，最多 4096 个字符，不能包含控制字符（换行和制表符除外）。",
                            {grid_row});
      return false;
    }
    if (phrases.size() >= std::size_t(kx_custom_phrase_max_count)) {
      failure = u"最多可保存 1024 条自定义短语。";
      return false;
    }
    // The shortcut is stored normalized, the text exactly as typed; trimming above served only to
    // detect blank rows.
    phrases.push_back({normalized, text});
  }
  return true;
}

void TkxSettingsForm::import_custom_phrases() {
  std::vector<TkxCustomPhrase> current;
  std::u16string failure;
  // The grid is checked before the file dialog opens, because it is later refilled from this
  // collected list and a bad row would have no place in it.
  if (!collect_custom_phrases(current, failure)) {
    m_dialogs.show_message(mi_warning, kx_custom_phrase_caption, failure);
    return;
  }
  TkxFileDialogRequest request;
  request.filter = u"自定义短语 (*.json)|*.json";
  std::u16string path;
  if (!m_dialogs.choose_open_file(request, path)) return;
  const std::u16string unreadable = u"无法读取自定义短语文件。请选择由本页导出的 JSON 文件，并检查快捷码和短语内容。";
  // The size is checked before the file is read, which limits what is loaded into memory to 16
  // MiB. A file whose size cannot be found gets the same message as one with bad content.
  const std::optional<std::int64_t> size = file_size(u8(path));
  if (!size || *size > 16777216) {
    m_dialogs.show_message(mi_warning, kx_custom_phrase_caption, unreadable);
    return;
  }
  const std::optional<std::string> bytes = read_file_bytes(u8(path));
  std::vector<TkxCustomPhrase> loaded;
  std::u16string text;
  // The order of the tests matters: the bytes are used only if reading worked, and the JSON is
  // parsed only after the text was decoded.
  if (!bytes || !decode_phrase_file(*bytes, text) || !custom_phrases_from_json(text, loaded)) {
    m_dialogs.show_message(mi_warning, kx_custom_phrase_caption, unreadable);
    return;
  }
  // The import is taken whole or not at all, so nothing is added when the total would pass the
  // limit.
  if (current.size() + loaded.size() > std::size_t(kx_custom_phrase_max_count)) {
    m_dialogs.show_message(mi_warning, kx_custom_phrase_caption, u"最多可保存 1024 条自定义短语。");
    return;
  }
  // Imported phrases go behind the existing ones. For a repeated shortcut the user's own phrase
  // therefore stays first, and the first one is what the completion area shows.
  current.insert(current.end(), loaded.begin(), loaded.end());
  fill_custom_phrase_grid(current);
  mark_dirty();
}

// Exports the rows as they stand on screen, including edits not applied yet, after the same checks
// that saving uses.
void TkxSettingsForm::export_custom_phrases() {
  std::vector<TkxCustomPhrase> current;
  std::u16string failure;
  if (!collect_custom_phrases(current, failure)) {
    m_dialogs.show_message(mi_warning, kx_custom_phrase_caption, failure);
    return;
  }
  TkxFileDialogRequest request;
  request.filter = u"自定义短语 (*.json)|*.json";
  request.default_extension = u"json";
  request.file_name = u"virelune_custom_phrases.json";
  std::u16string path;
  if (!m_dialogs.choose_save_file(request, path)) return;
  // The leading UTF-8 mark tells other programs the encoding; decode_phrase_file() removes it on
  // import.
  const std::string bytes = "\xEF\xBB\xBF" + u8(custom_phrases_to_json(current));
  if (!atomic_write_file(u8(path), bytes))
    m_dialogs.show_message(mi_warning, kx_custom_phrase_caption, u"无法写入文件：" + path);
}

// ---- advanced page ----

void TkxSettingsForm::browse_log_path() {
  TkxFileDialogRequest request;
  request.title = u"选择日志文件";
  request.filter = u"日志文件|*.log;*.txt|所有文件|*.*";
  request.default_extension = u"log";
  const std::u16string current = trim(m_edit_log_path.text);
  if (!current.empty()) {
    request.file_name = current;
    request.initial_folder = folder_of(current);
  }
  std::u16string path;
  if (!m_dialogs.choose_save_file(request, path)) return;
  m_edit_log_path.text = path;
  mark_dirty();
}

void TkxSettingsForm::open_log_folder() {
  std::u16string path = trim(m_edit_log_path.text);
  if (path.empty()) path = default_log_path();
  // The box may hold a folder or a file. An existing folder is opened itself; for anything else
  // the part before the last separator is tried.
  const std::u16string folder = directory_exists(u8(path)) ? path : folder_of(path);
  if (!folder.empty() && directory_exists(u8(folder)))
    m_dialogs.open_with_shell(folder);
  else
    m_dialogs.show_message(mi_warning, kx_settings_caption, format_text(u"%s不存在。", {u"当前日志目录"}));
}

// Changes the log controls and nothing else; the stored log settings stay until the form is
// applied. Index 1 is the information level.
void TkxSettingsForm::restore_log_defaults() {
  m_chk_log_enabled.checked = false;
  m_combo_log_level.index = 1;
  m_edit_log_max_size_kb.text = u"1024";
  m_edit_log_path.text = default_log_path();
  mark_dirty();
}

void TkxSettingsForm::open_config_folder() {
  const std::u16string folder = folder_of(default_config_path());
  if (directory_exists(u8(folder)))
    m_dialogs.open_with_shell(folder);
  else
    m_dialogs.show_message(mi_warning, kx_settings_caption, u"配置目录不存在。");
}

void TkxSettingsForm::open_config_file() {
  const std::u16string file = default_config_path();
  if (file_exists(u8(file)))
    m_dialogs.open_with_shell(file);
  else
    m_dialogs.show_message(mi_warning, kx_settings_caption, u"配置文件尚不存在。");
}

// Takes effect at once through the callback, outside the apply step, so the form is not marked
// dirty. Without the callback the button does nothing.
void TkxSettingsForm::import_user_words() {
  if (!m_callbacks.on_import_user_words) return;
  static const char16_t kQuestion[] =
      u"把文件里的词按使用次数记入用户词库，当作你自己的选词习惯，只影响本机。\r\n\r\n"
      u"文件是文本文件（.txt 或 .csv，UTF-8 或 GBK 编码），每行一个词：词、拼音、次数，用逗号或 Tab 分隔，次数可以省略。"
      u"例如：\r\n\r\n知识,zhishi,120\r\n哪些,naxie,86\r\n输入法,shurufa\r\n\r\n"
      u"请注意，批量导入也可能带来负面效果：文件里的人名、昵称、打错的词或已经不再用的旧词，会按导出的次数排到同音的常用词前面。"
      u"例如导入了常打的某个名字后，输入同样的拼音时，原本排第一的常用词可能被它挤到后面。\r\n\r\n"
      u"导入的词保存在用户词库中，不能单独撤销：在设置中点击“清空用户词库”时，它们会和平时打字积累的学习记录一起被清除。\r\n\r\n"
      u"继续并选择要导入的文件吗？";
  if (!m_dialogs.ask_yes_no(mi_warning, kx_settings_caption, kQuestion)) return;
  TkxFileDialogRequest request;
  request.title = u"选择词频文件";
  request.filter = u"文本文件|*.txt;*.csv;*.tsv|所有文件|*.*";
  std::u16string path;
  if (!m_dialogs.choose_open_file(request, path)) return;
  std::int32_t entries = 0;
  std::int32_t imported = 0;
  m_dialogs.set_busy_cursor(true);
  const bool ok = m_callbacks.on_import_user_words(path, entries, imported);
  m_dialogs.set_busy_cursor(false);
  // A call that succeeds but takes in no word is reported as a failure too. The message shows the
  // imported count next to the number of entries found in the file.
  if (ok && imported > 0)
    m_dialogs.show_message(mi_information, kx_settings_caption,
                           format_text(u"已导入 %d 个词（文件中共 %d 个），并已立即生效。",
                                       {int_to_text(imported), int_to_text(entries)}));
  else
    m_dialogs.show_message(mi_error, kx_settings_caption, u"导入失败：文件中没有可识别的词，或输入法服务暂时不可用。");
}

void TkxSettingsForm::clear_user_dictionary() {
  if (!m_dialogs.ask_yes_no(
          mi_warning, kx_settings_caption,
          u"确定要清空用户词库吗？此操作将删除此前记住的本地用户词和相关学习记录（包括导入的输入频次），且无法撤销。"))
    return;
  // A host that supplies no callback ends in the failure message, so the user is not told that the
  // words are gone.
  if (m_callbacks.on_clear_user_dictionary && m_callbacks.on_clear_user_dictionary())
    m_dialogs.show_message(mi_information, kx_settings_caption, u"用户词库已清空，并已立即生效。");
  else
    m_dialogs.show_message(mi_error, kx_settings_caption, u"清空用户词库失败，请稍后重试。");
}

void TkxSettingsForm::on_export_user_words_click() {
  if (!m_callbacks.on_export_user_words) return;
  const TkxLocalTime now = local_time_now();
  char date[16];
  // Zero padding gives four digits for the year and two each for month and day, so file names sort
  // by date. These eight characters and the terminator fit the buffer.
  std::snprintf(date, sizeof date, "%04d%02d%02d", now.year, now.month, now.day);
  TkxFileDialogRequest request;
  request.title = u"导出用户词库";
  request.filter = u"CSV 文件|*.csv|文本文件|*.txt";
  request.default_extension = u"csv";
  request.file_name = u"雾笺用户词库_" + u16(date) + u".csv";
  std::u16string path;
  if (!m_dialogs.choose_save_file(request, path)) return;
  std::int32_t exported = 0;
  m_dialogs.set_busy_cursor(true);
  const bool ok = m_callbacks.on_export_user_words(path, exported);
  m_dialogs.set_busy_cursor(false);
  // Three outcomes are kept apart: the call failed, words were written, or the call worked but
  // there was nothing to export.
  if (!ok)
    m_dialogs.show_message(mi_error, kx_settings_caption, u"导出失败：无法写入所选的文件，或输入法服务暂时不可用。");
  else if (exported > 0)
    m_dialogs.show_message(
        mi_information, kx_settings_caption,
        format_text(u"已导出 %d 个词。\r\n\r\n文件里是学到的词和选用次数（两个字以上的词），每行“词,拼音,次数”。"
                    u"换电脑或重装后，在设置中点击“导入输入频次”选这个文件，就能原样导回去。\r\n\r\n"
                    u"上下文里的选词习惯和删除过的词不在其中。",
                    {int_to_text(exported)}));
  else
    m_dialogs.show_message(mi_information, kx_settings_caption,
                           u"用户词库里还没有学到的词（两个字以上的词），没有可导出的内容。");
}

// The export callback can only write to a path, so the words travel through a temporary file:
// export, read back, parse, delete, then open the window on the parsed entries.
void TkxSettingsForm::manage_user_words() {
  if (!m_callbacks.on_export_user_words || !m_callbacks.on_forget_user_words) return;
  std::u16string folder = m_dialogs.temporary_folder();
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  std::u16string guid = u16(new_guid_string());
  // Some GUID texts come in braces. Dropping the first and last character keeps them out of the
  // file name, while the GUID makes a clash with another file unlikely.
  if (!guid.empty() && guid.front() == u'{') guid = guid.substr(1, guid.size() - 2);
  const std::u16string path = folder + u"virelune_user_words_" + guid + u".csv";
  bool ok = false;
  std::vector<TkxUserWordImportEntry> entries;
  m_dialogs.set_busy_cursor(true);
  // Anything thrown here counts as a failed read, so the lines below still restore the cursor and
  // delete the temporary file.
  try {
    std::int32_t exported = 0;
    std::u16string text;
    if (m_callbacks.on_export_user_words(path, exported) && read_user_words_file_text(path, text)) {
      ok = true;
      std::int32_t invalid = 0;
      // An empty export is still a success: the file is not parsed, and the window opens with no
      // words.
      if (exported > 0) parse_user_words(text, entries, invalid);
    }
  } catch (...) {
    ok = false;
  }
  m_dialogs.set_busy_cursor(false);
  // Done before the result is tested, so the file with the user's words is removed after a failure
  // as well.
  if (file_exists(u8(path))) delete_file(u8(path));
  if (!ok) {
    m_dialogs.show_message(mi_error, kx_settings_caption, u"读取用户词库失败，输入法服务暂时不可用，请稍后重试。");
    return;
  }
  // The penalties come beside the words; a host that cannot list them still
  // shows the words.
  std::vector<TkxCandidatePenaltyEntry> penalties;
  // Both callbacks are required, because the window offers to delete what it lists; with just one
  // of them no penalties are shown.
  if (m_callbacks.on_list_penalties && m_callbacks.on_remove_penalties) {
    try {
      if (!m_callbacks.on_list_penalties(penalties)) penalties.clear();
    } catch (...) {
      penalties.clear();
    }
  }
  TkxUserWordsForm form(std::move(entries), m_callbacks.on_forget_user_words, m_dialogs, std::move(penalties),
                        m_callbacks.on_remove_penalties);
  // The form is a local object passed by reference, so this call must not return while the window
  // is still using it.
  m_dialogs.run_user_words_window(form);
}

// ---- collect, apply, reset ----

bool TkxSettingsForm::collect_settings(TkxEngineConfig& config, TkxLogConfig& log_config, bool& status_widget_visible,
                                       std::u16string& failure) {
  // Starts from the stored copies, so fields without a control on this form keep their values. On
  // failure the outputs are partly overwritten, which is why apply_or_warn() passes scratch
  // variables.
  config = m_engine_config;
  log_config = m_log_config;
  if (!collect_custom_phrases(config.custom_phrases, failure)) {
    // Phrase errors name a row, so the page with the grid is brought up before the message. The
    // other checks leave the current page alone.
    if (m_active_page != sp_custom_phrases) select_page(sp_custom_phrases);
    return false;
  }
  // The log size.
  std::int32_t size = m_log_config.max_size_kb;
  std::int32_t typed = 0;
  // Text that is not a number is ignored and the stored size stays; typed is separate so that a
  // failed parse cannot disturb size. The range test below then applies to either value, with 64
  // and 1048576 both allowed.
  if (try_parse_int(trim(m_edit_log_max_size_kb.text), typed)) size = typed;
  if (size < 64) {
    failure = format_text(u"%s不能小于 %d。", {u"日志大小上限", u"64"});
    return false;
  }
  if (size > 1048576) {
    failure = format_text(u"%s不能大于 %d。", {u"日志大小上限", u"1048576"});
    return false;
  }
  log_config.max_size_kb = size;
  // General page.
  config.max_candidates = 9;
  // These switches, like the candidate limit above, have no control on the form. Each save writes
  // the fixed values, whatever the loaded configuration held.
  config.enable_segment_candidates = true;
  config.segment_head_only_multi_syllable = true;
  config.enable_ctrl_space_toggle = false;
  config.enable_shift_space_full_width_toggle = true;
  config.enable_ctrl_period_punct_toggle = true;
  switch (m_combo_input_mode.index) {
    case 1:
      config.input_mode = im_chinese;
      config.dictionary_variant = dv_traditional;
      break;
    // English input leaves the dictionary variant as stored, so the simplified or traditional
    // choice is not lost while English is selected.
    case 2: config.input_mode = im_english; break;
    default:
      config.input_mode = im_chinese;
      config.dictionary_variant = dv_simplified;
      break;
  }
  const std::int32_t scheme = m_combo_pinyin_input_scheme.index;
  // Items 1 to 7 match the scheme values. Item 0, no selection and the mixed Wubi item 8 all store
  // full pinyin, and the next line records Wubi as its own flag.
  config.pinyin_input_scheme = (scheme >= 1 && scheme <= 7) ? TkxPinyinInputScheme(scheme) : pis_full_pinyin;
  config.wubi_mixed = scheme == 8;
  enforce_wubi_mixed_constraints(config);
  config.full_width_mode = m_chk_full_width_mode.checked;
  config.auto_english = m_chk_auto_english.checked;
  config.wubi_context_order = m_chk_wubi_context_order.checked;
  config.punctuation_full_width = m_combo_punctuation_mode.index != 1;
  config.decimal_period_after_digit = m_chk_decimal_period_after_digit.checked;
  // When the box is disabled its text is neither checked nor saved, and the stored symbols remain.
  if (m_edit_punctuation_ascii_symbols.enabled) {
    const std::u16string& typed_symbols = m_edit_punctuation_ascii_symbols.text;
    const std::u16string normalized = normalize_ascii_symbols(typed_symbols);
    // A typed character that normalizing removed is not allowed. If 'a' is dropped from "-#a", it
    // is missing from the normalized text and the save stops. Spaces and control characters are
    // not reported; they get no error here.
    for (char16_t c : typed_symbols)
      if (c > u' ' && normalized.find(c) == std::u16string::npos) {
        failure = u"“保持半角的符号”只能填写 ASCII 标点符号，不能包含文字或数字。";
        return false;
      }
    config.punctuation_ascii_symbols = normalized;
  }
  // Fuzzy pinyin page.
  config.fuzzy_pinyin_enabled = m_chk_fuzzy_pinyin_enabled.checked;
  // Starts from an empty set, so a rule that is no longer ticked is really removed.
  config.fuzzy_pinyin_rules = {};
  for (int i = 0; i < kx_fuzzy_rule_count; ++i)
    if (m_chk_fuzzy_pinyin_rules[i].checked) config.fuzzy_pinyin_rules.include(TkxFuzzyPinyinRule(i));
  // Appearance page.
  config.candidate_font_name = selected_font_name();
  config.candidate_font_size = selected_font_size();
  config.candidate_page_size = selected_page_size();
  config.candidate_color_scheme = selected_color_scheme();
  // Both flags come from one index, so the form never saves them both as true.
  config.candidate_expand_on_paging = m_combo_candidate_layout.index == 1;
  config.candidate_vertical = m_combo_candidate_layout.index == 2;
  config.candidate_at_input_start = m_chk_candidate_at_input_start.checked;
  config.input_mode_hint = m_chk_input_mode_hint.checked;
  // Keys page.
  config.one_key_completion_key = m_combo_one_key_completion_key.index == 1 ? ock_backtick : ock_tab;
  // Follows the chain once more: each choice is resolved against the values already written to
  // config, not against the raw list selections. These three assignments must keep their order.
  // The clamp guards the cast to the enumeration.
  config.candidate_page_key_scheme = effective_page_key_scheme(
      TkxCandidatePageKeyScheme(std::clamp(m_combo_candidate_page_keys.value(0), 0, 4)), config.one_key_completion_key);
  config.second_third_candidate_keys = effective_second_third_candidate_keys(
      TkxSecondThirdCandidateKeys(std::clamp(m_combo_second_third_candidate_keys.value(0), 0, 4)),
      config.candidate_page_key_scheme);
  config.select_character_keys =
      effective_select_character_keys(TkxSelectCharacterKeys(std::clamp(m_combo_select_character_keys.value(0), 0, 4)),
                                      config.candidate_page_key_scheme, config.second_third_candidate_keys);
  config.tab_memory = m_chk_tab_memory.checked;
  // Shortcuts page.
  if (!read_shortcuts(config.shortcuts, failure)) return false;
  // Widget, log, debug.
  status_widget_visible = m_chk_show_status_widget.checked;
  log_config.enabled = m_chk_log_enabled.checked;
  const std::u16string path = trim(m_edit_log_path.text);
  // An empty box means the default log path, so an empty path is not stored from here.
  log_config.log_path = path.empty() ? default_log_path() : path;
  switch (m_combo_log_level.index) {
    case 0: log_config.level = ll_debug; break;
    case 2: log_config.level = ll_warn; break;
    case 3: log_config.level = ll_error; break;
    default: log_config.level = ll_info; break;
  }
  config.debug_mode = m_chk_debug_mode.checked;
  return true;
}

// Collects into scratch variables, so a failed check leaves the stored configuration untouched and
// the form still dirty. On success the stored copies are updated before on_apply is called with
// them.
bool TkxSettingsForm::apply_or_warn() {
  TkxEngineConfig config;
  TkxLogConfig log_config;
  bool visible = true;
  std::u16string failure;
  if (!collect_settings(config, log_config, visible, failure)) {
    m_dialogs.show_message(mi_warning, kx_settings_caption, failure);
    return false;
  }
  m_engine_config = config;
  m_log_config = log_config;
  m_status_widget_visible = visible;
  m_status_widget_transparency = std::clamp(m_track_status_widget_transparency, 0, 90);
  if (m_callbacks.on_apply)
    m_callbacks.on_apply(m_engine_config, m_log_config, m_status_widget_visible, m_status_widget_transparency);
  // Shows what was actually stored: the symbols in normalized form, and in the next line the
  // phrases with blank rows dropped and shortcuts normalized.
  m_edit_punctuation_ascii_symbols.text = m_engine_config.punctuation_ascii_symbols;
  fill_custom_phrase_grid(m_engine_config.custom_phrases);
  m_dirty = false;
  // Stays set for the result of finish(), even if later edits are discarded.
  m_applied = true;
  update_apply_button();
  return true;
}

// Returns true when the window may close. Without changes nothing is applied; a failed check
// leaves m_dirty set, so the window stays open with the user's input.
bool TkxSettingsForm::on_ok_click() {
  if (m_dirty) apply_or_warn();
  return !m_dirty;
}

void TkxSettingsForm::on_reset_click() {
  if (m_active_page == sp_custom_phrases) return;
  const std::u16string question = format_text(u"要恢复“%s”页的默认设置吗？", {settings_page_caption(m_active_page)});
  if (!m_dialogs.ask_yes_no(mi_question, kx_settings_caption, question)) return;
  restore_page_defaults(m_active_page);
}

// Resets the controls of one page and leaves the stored configuration alone until the form is
// applied. Some defaults come from the default configurations and others are written out here, so
// a changed default may need an edit in both places.
void TkxSettingsForm::restore_page_defaults(TkxSettingsPage page) {
  const TkxEngineConfig d = default_engine_config();
  const TkxLogConfig log = default_log_config();
  switch (page) {
    case sp_general:
      m_combo_input_mode.index = 0;
      m_combo_pinyin_input_scheme.index = 0;
      m_combo_punctuation_mode.index = 0;
      m_chk_decimal_period_after_digit.checked = true;
      m_edit_punctuation_ascii_symbols.text = kMarkdownPreset;
      m_chk_full_width_mode.checked = false;
      m_chk_auto_english.checked = true;
      m_chk_wubi_context_order.checked = true;
      break;
    case sp_fuzzy_pinyin:
      m_chk_fuzzy_pinyin_enabled.checked = false;
      for (TkxCheckState& box : m_chk_fuzzy_pinyin_rules) box.checked = false;
      // Needed here because update_dependents(), reached through mark_dirty() below, does not
      // cover the fuzzy rule boxes.
      update_fuzzy_rule_boxes();
      break;
    case sp_appearance: {
      m_chk_show_status_widget.checked = true;
      m_chk_input_mode_hint.checked = d.input_mode_hint;
      // Setting the slider value in code does not run its change handler, so the label and the
      // preview are refreshed by hand.
      m_track_status_widget_transparency = 0;
      m_label_status_widget_transparency = u"0%";
      set_candidate_font_name(kDefaultFont, false);
      // A slider position, not a size: position 5 is size 12.
      m_track_candidate_font_size = 5;
      m_combo_candidate_page_size.index = 9 - 3;
      m_combo_candidate_layout.index = 0;
      m_chk_candidate_at_input_start.checked = true;
      m_combo_candidate_color_scheme.index = 0;
      update_status_widget_preview();
      break;
    }
    case sp_keys:
      m_combo_one_key_completion_key.index = 0;
      m_chk_tab_memory.checked = true;
      // Same order as in load_keys(): each list is rebuilt after the selection it depends on was
      // reset, and then its own default is selected.
      refresh_page_key_items();
      m_combo_candidate_page_keys.select_value(cpks_minus_plus);
      refresh_second_third_items();
      m_combo_second_third_candidate_keys.select_value(stck_none);
      refresh_select_character_items();
      m_combo_select_character_keys.select_value(sck_none);
      refresh_key_caps();
      break;
    case sp_shortcuts: load_shortcut_rows(d.shortcuts); break;
    case sp_advanced:
      m_chk_debug_mode.checked = d.debug_mode;
      m_chk_log_enabled.checked = log.enabled;
      m_combo_log_level.index = 1;
      m_edit_log_max_size_kb.text = int_to_text(log.max_size_kb);
      m_edit_log_path.text = default_log_path();
      break;
    // The phrases page and unknown pages leave here, before the form would be marked dirty.
    default: return;
  }
  repaint_preview();
  mark_dirty();
}

// ---- preview ----

std::u16string TkxSettingsForm::selected_font_name() const {
  const std::u16string* t = m_combo_candidate_font.text();
  const std::u16string name = t ? trim(*t) : std::u16string();
  // No selection or a blank name gives the default font, so neither the preview nor the saved
  // configuration gets an empty font name.
  return name.empty() ? std::u16string(kDefaultFont) : name;
}

std::int32_t TkxSettingsForm::selected_font_size() const {
  return candidate_font_size_for_position(m_track_candidate_font_size);
}

std::int32_t TkxSettingsForm::selected_page_size() const {
  // Without a selection the size is 9, the same fallback load_appearance() uses. Otherwise index 2
  // gives 5 items.
  if (m_combo_candidate_page_size.index < 0) return 9;
  const std::int32_t n = m_combo_candidate_page_size.index + 3;
  return (n < 3 || n > 9) ? 9 : n;
}

std::int32_t TkxSettingsForm::selected_color_scheme() const {
  return m_combo_candidate_color_scheme.index < 0 ? 0 : normalize_color_scheme(m_combo_candidate_color_scheme.index);
}

TkxCandidateWindowContent TkxSettingsForm::preview_content() const {
  // Sample content that needs no running engine. The completion key is the one part taken from the
  // controls, so the preview changes with it; the scheme is fixed to full pinyin because the
  // sample input is spelled that way.
  TkxCandidateWindowContent content;
  for (const char16_t* text : {u"落霞", u"落下", u"落"}) {
    TkxCandidate c;
    c.text = text;
    c.source = cs_rule;
    content.candidates.push_back(c);
  }
  content.page_index = 0;
  content.page_count = 1;
  content.selected_index = 0;
  content.preedit_text = u"luoxiayu";
  content.one_key_completion.text = u"落霞与孤鹜齐飞";
  content.one_key_completion.full_pinyin = u"luoxiayuguwuqifei";
  content.one_key_completion_key = m_combo_one_key_completion_key.index == 1 ? ock_backtick : ock_tab;
  content.pinyin_scheme = pis_full_pinyin;
  content.selection_keys = u"123456789";
  return content;
}

void TkxSettingsForm::prepare_candidate_preview(TkxCandidateWindow& window, std::int32_t dpi,
                                                std::int32_t client_width) const {
  if (dpi <= 0) dpi = 96;
  window.apply_appearance(selected_font_name(), selected_font_size(), selected_color_scheme(), preview_vertical());
  // Scales a 14 pixel margin from 96 dpi and rounds to the nearest pixel: at 120 dpi (1680 + 48) /
  // 96 gives 18, where the exact value is 17.5.
  const std::int32_t inset = (14 * dpi + 48) / 96;
  // Vertical layout passes 0 for the width. Horizontal layout passes the client width minus both
  // margins, held at 0 or more for a very narrow window.
  window.prepare_preview(dpi, preview_vertical() ? 0 : std::max(0, client_width - 2 * inset));
  window.update_candidates(preview_content());
}

// ---- the learned-words window ----

namespace {

// A penalty's caption: a segment path's segments between spaces.
std::u16string penalty_caption(const TkxCandidatePenaltyEntry& p) {
  // Only path entries hold separators; other texts are shown unchanged. Leading or doubled
  // separators add no extra space, and a trailing one is removed below.
  if (!p.path) return p.text;
  std::u16string out;
  for (char16_t c : p.text) {
    if (c == u'\x0003') {
      if (!out.empty() && out.back() != u' ') out.push_back(u' ');
    } else {
      out.push_back(c);
    }
  }
  while (!out.empty() && out.back() == u' ') out.pop_back();
  return out;
}

}  // namespace

// Takes over the two lists and the callbacks but keeps just a reference to the dialogs object,
// which has to outlive the form. The first filter run, with no search text yet, fills the rows and
// the count line.
TkxUserWordsForm::TkxUserWordsForm(std::vector<TkxUserWordImportEntry> entries, TkxForgetUserWordsProc forget,
                                   IkxSettingsDialogs& dialogs, std::vector<TkxCandidatePenaltyEntry> penalties,
                                   TkxRemovePenaltiesProc remove_penalties)
    : m_entries(std::move(entries)),
      m_penalties(std::move(penalties)),
      m_forget_proc(std::move(forget)),
      m_remove_penalties_proc(std::move(remove_penalties)),
      m_dialogs(dialogs) {
  filter_user_words();
}

void TkxUserWordsForm::set_search_text(const std::u16string& text) {
  m_search_text = text;
  filter_user_words();
}

// Rebuilds the visible rows. m_shown holds combined indexes: words come first, and penalties
// follow at an offset of m_entries.size(). With 3 words, index 4 means the second penalty; row()
// and delete_selected_words() rely on this.
void TkxUserWordsForm::filter_user_words() {
  const std::u16string q = ascii_lower(trim_view(m_search_text));
  std::u16string q2;
  // A second form of the query without apostrophes and spaces, so that typing "luo xia" finds the
  // pinyin "luo'xia".
  for (char16_t c : q)
    if (c != u'\'' && c != u' ') q2 += c;
  const auto matches = [&](const std::u16string& text, const std::u16string& typed) {
    // The text may match anywhere, the pinyin only from its start. An empty query shows
    // everything.
    if (q.empty() || text.find(q) != std::u16string::npos) return true;
    // A query made only of apostrophes is empty by now and would be a prefix of any pinyin, so it
    // is rejected here.
    if (q2.empty()) return false;
    std::u16string pinyin;
    for (char16_t c : typed)
      if (c != u'\'') pinyin += c;
    return starts_with(pinyin, q2);
  };
  m_shown.clear();
  for (std::size_t i = 0; i < m_entries.size(); ++i)
    if (matches(m_entries[i].text, m_entries[i].pinyin)) m_shown.push_back(std::int32_t(i));
  std::int64_t shown_penalties = 0;
  for (std::size_t i = 0; i < m_penalties.size(); ++i) {
    const std::u16string caption = penalty_caption(m_penalties[i]);
    // The caption shows a path with spaces between its segments. This copy without spaces lets a
    // query that runs across a segment border match as well.
    std::u16string joined;
    for (char16_t c : caption)
      if (c != u' ') joined += c;
    if (matches(caption, m_penalties[i].pinyin) || (!q.empty() && joined.find(q) != std::u16string::npos)) {
      m_shown.push_back(std::int32_t(m_entries.size() + i));
      ++shown_penalties;
    }
  }
  // The selection stores row positions, which mean other items after filtering, so it cannot be
  // kept.
  m_selection.clear();
  const std::int64_t total = std::int64_t(m_entries.size());
  const std::int64_t shown_words = std::int64_t(m_shown.size()) - shown_penalties;
  // The word count leaves penalties out; they get their own part of the line when there are any.
  if (shown_words == total)
    m_count_text = u"共 " + int_to_text(total) + u" 个词";
  else
    m_count_text = int_to_text(shown_words) + u" 个词（共 " + int_to_text(total) + u" 个）";
  if (!m_penalties.empty()) m_count_text += u"，压低记录 " + int_to_text(shown_penalties) + u" 条";
}

// Stored sorted and without duplicates. Rows are not checked against the list here;
// delete_selected_words() does that.
void TkxUserWordsForm::set_selection(std::vector<std::int32_t> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  m_selection = std::move(rows);
}

// Selects the rows that pass the current filter, so a following delete leaves hidden items alone.
void TkxUserWordsForm::select_all() {
  m_selection.clear();
  for (std::int32_t i = 0; i < row_count(); ++i) m_selection.push_back(i);
}

std::vector<std::u16string> TkxUserWordsForm::row(std::int32_t index) const {
  if (index < 0 || index >= row_count()) return {};
  const std::size_t at = std::size_t(m_shown[index]);
  // Combined indexes from m_entries.size() upwards are penalties; subtracting that size gives the
  // position in m_penalties.
  if (at >= m_entries.size()) {
    const TkxCandidatePenaltyEntry& p = m_penalties[at - m_entries.size()];
    return {penalty_caption(p), p.pinyin, u"压低 " + int_to_text(p.penalty)};
  }
  const TkxUserWordImportEntry& e = m_entries[at];
  return {e.text, e.pinyin, int_to_text(e.count)};
}

void TkxUserWordsForm::delete_selected_words() {
  // Turns selected rows into combined indexes, dropping rows out of range. The later steps work
  // with these indexes, not with rows.
  std::vector<std::int32_t> taken;
  for (std::int32_t r : m_selection)
    if (r >= 0 && r < row_count() && std::find(taken.begin(), taken.end(), m_shown[r]) == taken.end())
      taken.push_back(m_shown[r]);
  if (taken.empty()) return;
  std::vector<TkxUserWordImportEntry> words;
  std::vector<TkxCandidatePenaltyEntry> penalties;
  for (std::int32_t i : taken) {
    if (std::size_t(i) < m_entries.size())
      words.push_back(m_entries[std::size_t(i)]);
    else
      penalties.push_back(m_penalties[std::size_t(i) - m_entries.size()]);
  }
  std::u16string question;
  if (penalties.empty()) {
    question = u"确定删除所选的 " + int_to_text(std::int64_t(words.size())) +
               u" 个词吗？\r\n\r\n删除后，输入法忘记这些词和它们的选用记录：词库里有的词回到词库原来的位置，"
               u"词库里没有的词不再出现在候选中。此操作无法撤销。";
  } else {
    question = u"确定删除所选的 " + int_to_text(std::int64_t(words.size())) + u" 个词和 " +
               int_to_text(std::int64_t(penalties.size())) +
               u" 条压低记录吗？\r\n\r\n删除压低记录后，这些候选在它们的拼音下回到原来的位置。此操作无法撤销。";
  }
  if (!m_dialogs.ask_yes_no(mi_warning, kCaption, question)) return;
  std::int32_t removed = 0;
  m_dialogs.set_busy_cursor(true);
  // A group with nothing to delete counts as done, so its callback is not called.
  bool words_gone = words.empty();
  bool penalties_gone = penalties.empty();
  // Words go first, and penalties are tried only once the words are gone. A throw leaves the flag
  // of the step that failed at false, so it is handled like a returned failure.
  try {
    if (!words_gone) words_gone = m_forget_proc && m_forget_proc(words, removed);
    if (words_gone && !penalties_gone)
      penalties_gone = m_remove_penalties_proc && m_remove_penalties_proc(penalties, removed);
  } catch (...) {
  }
  m_dialogs.set_busy_cursor(false);
  if (!words_gone || !penalties_gone) {
    m_dialogs.show_message(mi_error, kCaption, u"删除失败，输入法服务暂时不可用，请稍后重试。");
    // Leaves the list unchanged unless some words really were forgotten. If two words were deleted
    // and the penalty step failed, the code goes on and removes just the words from the list.
    if (!words_gone || words.empty()) return;
    // The words were forgotten: they leave the list, the penalties stay.
    taken.erase(
        std::remove_if(taken.begin(), taken.end(), [&](std::int32_t i) { return std::size_t(i) >= m_entries.size(); }),
        taken.end());
  }
  std::vector<TkxUserWordImportEntry> kept;
  for (std::size_t i = 0; i < m_entries.size(); ++i)
    if (std::find(taken.begin(), taken.end(), std::int32_t(i)) == taken.end()) kept.push_back(m_entries[i]);
  // Both remaining lists are built before either member is replaced, because the penalty indexes
  // are offset by the old m_entries.size().
  std::vector<TkxCandidatePenaltyEntry> kept_penalties;
  for (std::size_t i = 0; i < m_penalties.size(); ++i)
    if (std::find(taken.begin(), taken.end(), std::int32_t(m_entries.size() + i)) == taken.end())
      kept_penalties.push_back(m_penalties[i]);
  m_entries = std::move(kept);
  m_penalties = std::move(kept_penalties);
  // The deletion has shifted the combined indexes, so the visible rows, the selection and the
  // count are computed again.
  filter_user_words();
}

}  // namespace kx

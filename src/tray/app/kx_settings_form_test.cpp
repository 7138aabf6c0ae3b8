/*
 * Drives the settings form and the learned-words form the way a view would: a test writes a
 * control's state, calls the matching handler, then applies and compares the records that reach
 * the on_apply callback. The SettingsForm fixture also plays the input service through host_up and
 * the host_ lists, while scripted dialogs answer questions and file choices and keep the messages
 * shown. A form needs begin() before its controls mean anything, and a dirty mark before OK will
 * apply. Several tests also send the records through the configuration file, so what is stored and
 * what is shown are checked against each other.
 */
#include "tray/app/kx_settings_form.h"

#include <gtest/gtest.h>

#include "common/kx_config.h"
#include "common/kx_config_paths.h"
#include "common/kx_log.h"
#include "common/kx_shortcut.h"
#include "common/kx_user_word_import.h"
#include "platform/kx_file_ops.h"
#include "tray/app/testing/kx_tray_app_testing.h"

namespace kx {
namespace {

using tray_testing::FakeDialogs;
using tray_testing::TrayFolders;

// Holds what the latest on_apply call delivered. The count separates "never applied" from "applied
// with defaults", and transparency starts at -1, which the form's 0..90 clamp cannot produce, so a
// value that was never delivered cannot pass for a real one.
struct Applied {
  int calls = 0;
  TkxEngineConfig config;
  TkxLogConfig log;
  bool visible = false;
  std::int32_t transparency = -1;
};

class SettingsForm : public ::testing::Test {
 protected:
  // Starts a run of the form with callbacks that record into the fixture. Tests with a case table
  // call it once per case on the same form, so begin() has to replace everything the previous case
  // typed. The applied record is not cleared here, and its call count adds up across cases. The
  // import and clear callbacks stay empty; the test that needs them calls begin() itself.
  void open(const TkxEngineConfig& config, const TkxLogConfig& log = default_log_config(), bool visible = true,
            std::int32_t transparency = 0) {
    TkxSettingsCallbacks callbacks;
    callbacks.on_apply = [this](const TkxEngineConfig& c, const TkxLogConfig& l, bool v, std::int32_t t) {
      ++applied.calls;
      applied.config = c;
      applied.log = l;
      applied.visible = v;
      applied.transparency = t;
    };
    callbacks.on_preview_status_widget = [this](std::int32_t t, bool active) { previews.emplace_back(t, active); };
    callbacks.on_export_user_words = [this](const std::u16string& path, std::int32_t& exported) {
      exported = 0;
      // host_up set to false plays a service that does not answer. The count is zeroed first, so a
      // failed call cannot hand back an old number.
      if (!host_up) return false;
      // Writes a real file at the given path, so the export and manage tests run through the same
      // text format instead of a list passed in memory.
      return export_user_words_text(path, host_words, exported);
    };
    callbacks.on_forget_user_words = [this](const std::vector<TkxUserWordImportEntry>& entries, std::int32_t& removed) {
      removed = 0;
      if (!host_up) return false;
      forgotten = entries;
      removed = std::int32_t(entries.size());
      return true;
    };
    callbacks.on_list_penalties = [this](std::vector<TkxCandidatePenaltyEntry>& entries) {
      // The list is filled even when the host is down; the returned bool alone tells the form
      // whether to use it.
      entries = host_penalties;
      return host_up;
    };
    callbacks.on_remove_penalties = [](const std::vector<TkxCandidatePenaltyEntry>&, std::int32_t& removed) {
      removed = 0;
      return true;
    };
    form.begin(config, log, visible, transparency, callbacks);
  }
  // Applies and returns the failure text shown, empty on success.
  std::u16string apply() {
    // Remembers the number of messages so that a text left by an earlier case is not returned as
    // this call's failure. An apply that fails without showing anything yields "<no message>",
    // which cannot be mistaken for the empty string of success.
    const std::size_t before = dialogs.messages.size();
    if (form.apply_or_warn()) return {};
    return dialogs.messages.size() > before ? dialogs.messages.back().text : u"<no message>";
  }

  TrayFolders folders;
  // Declared ahead of the form because the form is built on a reference to it; members are
  // destroyed in reverse order, so the dialogs also outlive the form.
  FakeDialogs dialogs;
  TkxSettingsForm form{dialogs};
  Applied applied;
  std::vector<std::pair<std::int32_t, bool>> previews;
  bool host_up = true;
  std::vector<TkxUserWordImportEntry> host_words;
  std::vector<TkxCandidatePenaltyEntry> host_penalties;
  std::vector<TkxUserWordImportEntry> forgotten;
};

// A configuration that differs from the defaults on every page.
TkxEngineConfig every_page_changed() {
  TkxEngineConfig c = default_engine_config();
  c.input_mode = im_english;
  // English input has no variant of its own to show, so the traditional variant here must come
  // back from the form's stored copy and not from a control.
  c.dictionary_variant = dv_traditional;
  c.pinyin_input_scheme = pis_xiaohe_shuangpin;
  c.full_width_mode = false;
  c.punctuation_full_width = true;
  c.decimal_period_after_digit = false;
  c.punctuation_ascii_symbols = u"#@";
  c.auto_english = false;
  c.wubi_context_order = false;
  c.fuzzy_pinyin_enabled = true;
  c.fuzzy_pinyin_rules.include(fpr_l_n);
  c.fuzzy_pinyin_rules.include(fpr_uan_uang);
  c.candidate_font_name = u"Microsoft YaHei UI";
  c.candidate_font_size = 15;
  c.candidate_page_size = 5;
  c.candidate_vertical = true;
  c.candidate_at_input_start = false;
  c.candidate_color_scheme = 4;
  c.input_mode_hint = false;
  // These key choices must not overlap, or loading would change them and the round trip would
  // fail: Shift+Tab / Tab for paging is offered only while Tab is not the completion key, and
  // second/third and select-character use two other pairs.
  c.one_key_completion_key = ock_backtick;
  c.candidate_page_key_scheme = cpks_shift_tab;
  c.second_third_candidate_keys = stck_brackets;
  c.select_character_keys = sck_comma_period;
  c.tab_memory = false;
  c.shortcuts.punctuation_toggle.disabled = true;
  c.shortcuts.open_settings = make_shortcut(121, false, true, true);
  // Shortcuts are already lower case and without spaces, as the form would otherwise rewrite them
  // and the comparison would fail. The line break in the second text is allowed in a phrase and
  // has to survive being saved in the configuration file.
  c.custom_phrases = {{u"dz", u"地址"}, {u"yx", u"邮箱\nmail"}};
  c.debug_mode = true;
  return c;
}

TEST_F(SettingsForm, EveryPageReadsBackWhatItShowed) {
  const TkxEngineConfig config = every_page_changed();
  TkxLogConfig log{true, ll_error, 4096, u"/tmp/x/tray.log"};
  open(config, log, false, 35);
  EXPECT_FALSE(form.m_dirty);
  EXPECT_FALSE(form.m_apply_enabled);
  // No control is changed. Marking the form dirty only stands for an edit, so a difference in the
  // applied record can come only from filling the controls or reading them back.
  form.mark_dirty();
  ASSERT_EQ(apply(), u"");
  ASSERT_EQ(applied.calls, 1);
  EXPECT_EQ(applied.config, config);
  EXPECT_EQ(applied.log, log);
  EXPECT_FALSE(applied.visible);
  EXPECT_EQ(applied.transparency, 35);
}

// The settings survive the configuration file: what the window applies and the
// tray saves is what the next window shows.
TEST_F(SettingsForm, AppliedSettingsRoundTripThroughTheIniFile) {
  // Each configuration manager lives in a block of its own, so it is destroyed before another one
  // opens the same path.
  const std::u16string path = default_config_path();
  TkxEngineConfig start;
  TkxLogConfig start_log;
  {
    TkxConfigManager m(path, clmRequired);
    start = m.load_engine_config();
    start_log = m.load_log_config();
  }
  open(start, start_log);
  form.m_combo_pinyin_input_scheme.index = 3;
  form.on_input_scheme_change();
  // Track position 8 is read back as 15 points, which is checked after the file has been read
  // again. Layout index 1 below is the one that sets candidate_expand_on_paging.
  form.m_track_candidate_font_size = 8;
  form.m_combo_candidate_layout.index = 1;
  // The completion key has to leave Tab before the page keys are chosen. While Tab completes, the
  // page list lacks Shift+Tab / Tab, and select_value would fall back to item 0 without a word.
  form.m_combo_one_key_completion_key.index = 1;
  form.on_completion_key_change();
  form.m_combo_candidate_page_keys.select_value(cpks_shift_tab);
  form.on_page_key_change();
  // Covers both clean-up rules of the grid: " DZ " is trimmed and lower-cased to "dz", and the
  // blank row is dropped, so exactly one phrase reaches the file.
  form.m_custom_phrase_rows = {{u" DZ ", u"地址"}, {u"", u""}};
  form.on_custom_phrase_cell_edit();
  // Shortcut rows are addressed by index throughout these tests: 0 switches Chinese and English, 1
  // punctuation, 2 the dictionary variant, 3 full width, and 4 opens the settings.
  form.m_chk_shortcut_enabled[2].checked = false;
  form.on_shortcut_enabled_click();
  form.m_chk_log_enabled.checked = true;
  form.m_edit_log_max_size_kb.text = u"2048";
  form.mark_dirty();
  ASSERT_TRUE(form.on_ok_click());
  ASSERT_EQ(applied.calls, 1);
  {
    TkxConfigManager m(path, clmRequired);
    m.save_engine_config(applied.config);
    m.save_log_config(applied.log);
  }
  TkxEngineConfig reread;
  TkxLogConfig reread_log;
  {
    TkxConfigManager m(path, clmReadOnly);
    reread = m.load_engine_config();
    reread_log = m.load_log_config();
  }
  EXPECT_EQ(reread, applied.config);
  EXPECT_EQ(reread_log, applied.log);
  EXPECT_EQ(reread.pinyin_input_scheme, pis_ziranma_shuangpin);
  EXPECT_EQ(reread.candidate_font_size, 15);
  EXPECT_TRUE(reread.candidate_expand_on_paging);
  EXPECT_EQ(reread.candidate_page_key_scheme, cpks_shift_tab);
  ASSERT_EQ(reread.custom_phrases.size(), 1u);
  EXPECT_EQ(reread.custom_phrases[0].shortcut, u"dz");
  EXPECT_TRUE(reread.shortcuts.dictionary_variant_toggle.disabled);
  EXPECT_EQ(reread_log.max_size_kb, 2048);
  // A second window over the reread file shows the same controls and reads
  // back the same records without a change.
  TkxSettingsForm second(dialogs);
  // The second form gets no callbacks, so filling the controls and collecting from them must work
  // without any. collect_settings only builds records; it neither stores them nor calls on_apply.
  second.begin(reread, reread_log, true, 0, {});
  TkxEngineConfig again;
  TkxLogConfig again_log;
  bool visible = false;
  std::u16string failure;
  ASSERT_TRUE(second.collect_settings(again, again_log, visible, failure)) << u8(failure);
  EXPECT_EQ(again, reread);
  EXPECT_EQ(again_log, reread_log);
}

// Every page at once: a configuration that differs from the defaults on each
// page is saved, read back from the file, shown and read back from the
// controls unchanged.
TEST_F(SettingsForm, EveryPageRoundTripsThroughTheIniFile) {
  const std::u16string path = default_config_path();
  const TkxEngineConfig config = every_page_changed();
  const TkxLogConfig log{true, ll_warn, 777, u"/tmp/kx/tray.log"};
  {
    TkxConfigManager m(path, clmRequired);
    m.save_engine_config(config);
    m.save_log_config(log);
  }
  TkxEngineConfig loaded;
  TkxLogConfig loaded_log;
  {
    TkxConfigManager m(path, clmReadOnly);
    loaded = m.load_engine_config();
    loaded_log = m.load_log_config();
  }
  // The comparisons below are made against the loaded records, so this check is what ties the
  // phrases, including the one with a line break, to what was saved.
  ASSERT_EQ(loaded.custom_phrases, config.custom_phrases);
  open(loaded, loaded_log, false, 20);
  form.mark_dirty();
  ASSERT_EQ(apply(), u"");
  EXPECT_EQ(applied.config, loaded);
  EXPECT_EQ(applied.log, loaded_log);
  {
    TkxConfigManager m(path, clmRequired);
    m.save_engine_config(applied.config);
    m.save_log_config(applied.log);
  }
  // Saving the applied records over the same file must change nothing, so opening the window and
  // applying again and again does not make the settings drift.
  EXPECT_EQ(TkxConfigManager(path, clmReadOnly).load_engine_config(), loaded);
}

TEST_F(SettingsForm, KeptHalfWidthSymbolsAreNormalisedOrRefused) {
  // The symbols are stored once each and without spaces: "##@ " becomes "#@". One letter refuses
  // the whole text instead of being dropped, and so does a character outside ASCII. Blank input is
  // valid and stores an empty set.
  struct Case {
    std::u16string typed;
    bool ok;
    std::u16string stored;
  } cases[] = {
      {u"##@ ", true, u"#@"}, {u"##@ a", false, u""}, {u"  ", true, u""}, {u"", true, u""}, {u"中", false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.typed));
    // Opening again per case restores the edit and the clean state. The applied record still holds
    // the previous case's values, which is why the refused cases do not look at it.
    open(default_engine_config());
    form.m_edit_punctuation_ascii_symbols.text = c.typed;
    form.mark_dirty();
    const std::u16string failure = apply();
    if (c.ok) {
      EXPECT_EQ(failure, u"");
      EXPECT_EQ(applied.config.punctuation_ascii_symbols, c.stored);
      // The edit shows the stored value after the apply.
      EXPECT_EQ(form.m_edit_punctuation_ascii_symbols.text, c.stored);
    } else {
      EXPECT_EQ(failure, u"“保持半角的符号”只能填写 ASCII 标点符号，不能包含文字或数字。");
      // A refused apply leaves the form dirty, so the user can correct the text and apply again.
      EXPECT_TRUE(form.m_dirty);
    }
  }
}

TEST_F(SettingsForm, SymbolsTypedIntoAnInertEditAreDiscarded) {
  TkxEngineConfig c = default_engine_config();
  c.punctuation_ascii_symbols = u"@";
  open(c);
  form.m_edit_punctuation_ascii_symbols.text = u"abc";
  // Index 1 turns off the edit that the text above was typed into. No page handler is called here,
  // so mark_dirty itself must refresh which controls are enabled.
  form.m_combo_punctuation_mode.index = 1;
  form.mark_dirty();
  EXPECT_FALSE(form.m_edit_punctuation_ascii_symbols.enabled);
  EXPECT_FALSE(form.m_chk_decimal_period_after_digit.enabled);
  // "abc" would be refused in an enabled edit. Since the edit is off, its text is not checked at
  // all: the stored "@" is kept and also put back into the control.
  ASSERT_EQ(apply(), u"");
  EXPECT_EQ(applied.config.punctuation_ascii_symbols, u"@");
  EXPECT_EQ(form.m_edit_punctuation_ascii_symbols.text, u"@");
}

TEST_F(SettingsForm, WubiMixedInputShowsItsItemAndStoresFullPinyin) {
  // Mixed wubi input is a flag beside the scheme field, yet the user sees it as one more item of
  // the scheme list, index 8. The flag wins over the stored scheme, and applying writes full
  // pinyin and the simplified variant, so the double-pinyin scheme and the traditional variant set
  // here are given up.
  TkxEngineConfig c = default_engine_config();
  c.wubi_mixed = true;
  c.pinyin_input_scheme = pis_sogou_shuangpin;
  c.dictionary_variant = dv_traditional;
  open(c);
  EXPECT_EQ(form.m_combo_pinyin_input_scheme.index, 8);
  EXPECT_EQ(*form.m_combo_pinyin_input_scheme.text(), u"五笔混输（86）");
  EXPECT_TRUE(form.m_chk_wubi_context_order.enabled);
  form.mark_dirty();
  ASSERT_EQ(apply(), u"");
  EXPECT_TRUE(applied.config.wubi_mixed);
  EXPECT_EQ(applied.config.pinyin_input_scheme, pis_full_pinyin);
  EXPECT_EQ(applied.config.dictionary_variant, dv_simplified);
}

TEST_F(SettingsForm, WubiMixedAndTraditionalInputExcludeEachOther) {
  open(default_engine_config());
  // Item 1 is traditional input. The two choices cannot be held together, and the later one wins:
  // picking wubi moves the input mode back to 0, then picking traditional moves the scheme back to
  // 0 and disables the wubi ordering box.
  form.m_combo_input_mode.index = 1;
  form.on_input_mode_change();
  form.m_combo_pinyin_input_scheme.index = 8;
  form.on_input_scheme_change();
  EXPECT_EQ(form.m_combo_input_mode.index, 0);
  form.m_combo_input_mode.index = 1;
  form.on_input_mode_change();
  EXPECT_EQ(form.m_combo_pinyin_input_scheme.index, 0);
  EXPECT_FALSE(form.m_chk_wubi_context_order.enabled);
}

TEST_F(SettingsForm, EnglishInputKeepsTheStoredVariantAndFixedFlagsAreAlwaysWritten) {
  TkxEngineConfig c = default_engine_config();
  c.input_mode = im_english;
  c.dictionary_variant = dv_traditional;
  // These three fields get the form's fixed values on every collect, so loading 5 candidates,
  // Ctrl+Space on and segments off must still apply as 9, off and on.
  c.max_candidates = 5;
  c.enable_ctrl_space_toggle = true;
  c.enable_segment_candidates = false;
  c.fuzzy_pinyin_rules.bits = 0x0801;  // a bit above the eleven rules
  open(c);
  EXPECT_EQ(*form.m_combo_input_mode.text(), u"英文输入");
  form.mark_dirty();
  ASSERT_EQ(apply(), u"");
  EXPECT_EQ(applied.config.dictionary_variant, dv_traditional);
  EXPECT_EQ(applied.config.max_candidates, 9);
  EXPECT_FALSE(applied.config.enable_ctrl_space_toggle);
  EXPECT_TRUE(applied.config.enable_segment_candidates);
  // 0x0801 is bits 0 and 11. The eleven boxes cover bits 0 to 10, and the set is rebuilt from the
  // boxes, so bit 11 is lost and 0x0001 is left.
  EXPECT_EQ(applied.config.fuzzy_pinyin_rules.bits, 0x0001);
}

TEST_F(SettingsForm, FontSizesMapToTheTrackPositions) {
  struct Case {
    // A size outside the track's steps moves to a step it has: 17 goes to position 9 and comes
    // back as 16, 5 is raised to 7, and 30 is lowered to 18. An apply therefore changes such a
    // stored size even when the user never touched the track.
    std::int32_t stored, position, applied;
  } cases[] = {{17, 9, 16}, {5, 0, 7}, {30, 10, 18}, {12, 5, 12}, {18, 10, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TkxEngineConfig config = default_engine_config();
    config.candidate_font_size = c.stored;
    open(config);
    EXPECT_EQ(form.m_track_candidate_font_size, c.position);
    form.mark_dirty();
    ASSERT_EQ(apply(), u"");
    EXPECT_EQ(applied.config.candidate_font_size, c.applied);
  }
}

TEST_F(SettingsForm, AppearanceKeepsAnUnknownFontAndLoadsBothLayoutFlagsAsVertical) {
  // The list is set before begin(), since loading picks the font from it. Names that start with
  // "@" are left out of the offered items, and the default font is added although it is not passed
  // here, which the page reset at the end relies on.
  form.set_font_list({u"Noto Sans CJK SC", u"@Vertical", u"WenQuanYi Micro Hei"});
  TkxEngineConfig c = default_engine_config();
  c.candidate_font_name = u"Gone Font";
  // Both layout flags cannot be shown at once; vertical wins, and the apply clears the other one.
  // The page size of 2 and color scheme 9 are not offered either, and show as 9 and 0.
  c.candidate_vertical = true;
  c.candidate_expand_on_paging = true;
  c.candidate_page_size = 2;
  c.candidate_color_scheme = 9;
  open(c);
  EXPECT_EQ(form.selected_font_name(), u"Gone Font");
  for (const std::u16string& item : form.m_combo_candidate_font.items) EXPECT_NE(item, u"@Vertical");
  EXPECT_EQ(form.m_combo_candidate_layout.index, 2);
  EXPECT_EQ(form.selected_page_size(), 9);
  EXPECT_EQ(form.selected_color_scheme(), 0);
  form.mark_dirty();
  ASSERT_EQ(apply(), u"");
  EXPECT_EQ(applied.config.candidate_font_name, u"Gone Font");
  EXPECT_TRUE(applied.config.candidate_vertical);
  EXPECT_FALSE(applied.config.candidate_expand_on_paging);
  // The page reset picks the default font, never the kept unknown one.
  form.select_page(sp_appearance);
  // The reset acts only on a Yes, so the answer has to be in place before the click.
  dialogs.answers = {true};
  form.on_reset_click();
  EXPECT_EQ(form.selected_font_name(), u"Microsoft YaHei UI");
  EXPECT_EQ(form.m_combo_candidate_layout.index, 0);
}

TEST_F(SettingsForm, TransparencyIsClampedAndPreviewedOnlyOnTheAppearancePage) {
  open(default_engine_config(), default_log_config(), true, 120);
  EXPECT_EQ(form.m_track_status_widget_transparency, 90);
  EXPECT_EQ(form.m_label_status_widget_transparency, u"90%");
  EXPECT_TRUE(previews.empty());  // loading neither previews nor marks changed
  EXPECT_FALSE(form.m_dirty);
  // The form is visible but on the general page. Moving the track still sends the value 40, with
  // the active flag false; the flag turns true only once the appearance page is the one shown.
  form.set_visible(true);
  form.m_track_status_widget_transparency = 40;
  form.on_transparency_change();
  ASSERT_FALSE(previews.empty());
  EXPECT_EQ(previews.back(), std::make_pair(40, false));
  form.select_page(sp_appearance);
  EXPECT_EQ(previews.back(), std::make_pair(40, true));
  form.select_page(sp_keys);
  EXPECT_EQ(previews.back(), std::make_pair(40, false));
  ASSERT_EQ(apply(), u"");
  EXPECT_EQ(applied.transparency, 40);
  TkxEngineConfig c;
  TkxLogConfig l;
  bool v = false;
  std::int32_t t = 0;
  // finish() returns true because an apply succeeded during the run, and hands back the applied 40
  // in place of the 120 passed to begin().
  EXPECT_TRUE(form.finish(c, l, v, t));
  EXPECT_EQ(t, 40);
  EXPECT_EQ(previews.back(), std::make_pair(40, false));

  // Covers the lower end of the clamp, -5 to 0, on a form that has no preview callback.
  TkxSettingsForm low(dialogs);
  low.begin(default_engine_config(), default_log_config(), true, -5, {});
  EXPECT_EQ(low.m_track_status_widget_transparency, 0);
}

TEST_F(SettingsForm, KeyListsStayFreeOfConflicts) {
  TkxEngineConfig c = default_engine_config();
  // Tab cannot both complete and turn pages. The completion key wins: the stored page keys are
  // replaced by the first pair, and the list shrinks to the four pairs that do not use Tab.
  c.candidate_page_key_scheme = cpks_shift_tab;
  c.one_key_completion_key = ock_tab;
  open(c);
  EXPECT_EQ(*form.m_combo_candidate_page_keys.text(), u"减号等号");
  EXPECT_EQ(form.m_panel_candidate_page_previous_key, u"-");
  EXPECT_EQ(form.m_panel_candidate_page_next_key, u"=");
  EXPECT_EQ(form.m_combo_candidate_page_keys.items.size(), 4u);

  // The backtick offers Shift+Tab / Tab, which frees all four pairs.
  form.m_combo_one_key_completion_key.index = 1;
  form.on_completion_key_change();
  ASSERT_EQ(form.m_combo_candidate_page_keys.items.size(), 5u);
  form.m_combo_candidate_page_keys.select_value(cpks_shift_tab);
  form.on_page_key_change();
  EXPECT_EQ(form.m_panel_candidate_page_previous_key, u"Shift+Tab");
  EXPECT_EQ(form.m_panel_candidate_page_next_key, u"Tab");
  // Paging with Shift+Tab / Tab occupies none of the punctuation pairs, so the second/third list
  // holds "none" plus all four of them.
  EXPECT_EQ(form.m_combo_second_third_candidate_keys.items.size(), 5u);
  EXPECT_EQ(form.preview_content().one_key_completion_key, ock_backtick);

  // Page keys on the semicolon pair: the second/third list lacks it and the
  // note carries the pair's remark.
  form.m_combo_candidate_page_keys.select_value(cpks_semicolon_quote);
  form.on_page_key_change();
  for (const std::u16string& item : form.m_combo_second_third_candidate_keys.items) EXPECT_NE(item, u"分号单引号");
  EXPECT_NE(form.m_label_candidate_page_note.find(u"韵母 ing"), std::u16string::npos);

  // Second/third on brackets, then page keys moved onto brackets: it falls
  // back to none, and the select list offers that pair again.
  form.m_combo_second_third_candidate_keys.select_value(stck_brackets);
  form.on_second_third_change();
  EXPECT_EQ(form.m_panel_second_candidate_key, u"[");
  // The page list still offers the brackets although second/third holds them. Page keys come
  // first, and the lists after them give way, so a new page choice clears a later one and never
  // the other way round.
  form.m_combo_candidate_page_keys.select_value(cpks_brackets);
  form.on_page_key_change();
  EXPECT_EQ(*form.m_combo_second_third_candidate_keys.text(), u"不使用");
  EXPECT_EQ(form.m_panel_second_candidate_key, u"—");
  // Tab again turns a chosen Shift+Tab / Tab back into the first pair.
  form.m_combo_candidate_page_keys.select_value(cpks_shift_tab);
  form.on_page_key_change();
  form.m_combo_one_key_completion_key.index = 0;
  form.on_completion_key_change();
  EXPECT_EQ(*form.m_combo_candidate_page_keys.text(), u"减号等号");
}

TEST_F(SettingsForm, StoredKeyConflictsLoadAndStoreAsNone) {
  TkxEngineConfig c = default_engine_config();
  // All three functions are stored on the brackets. Only the page keys keep them; the other two
  // load as "none", and the next apply writes that to the configuration.
  c.candidate_page_key_scheme = cpks_brackets;
  c.second_third_candidate_keys = stck_brackets;
  c.select_character_keys = sck_brackets;
  open(c);
  EXPECT_EQ(*form.m_combo_second_third_candidate_keys.text(), u"不使用");
  EXPECT_EQ(*form.m_combo_select_character_keys.text(), u"不使用");
  form.mark_dirty();
  ASSERT_EQ(apply(), u"");
  EXPECT_EQ(applied.config.second_third_candidate_keys, stck_none);
  EXPECT_EQ(applied.config.select_character_keys, sck_none);
}

TEST_F(SettingsForm, ShortcutRowsAreCheckedWithTheirMessages) {
  // Modifier index 0 is none, 1 is Shift and 2 is Ctrl. The key is chosen by its code, and
  // select_value falls back to item 0 for a code the list lacks, so a new case must use a key that
  // the list offers.
  auto set_row = [this](int row, int modifier, std::uint16_t key) {
    form.m_combo_shortcut_modifiers[row].index = modifier;
    form.m_combo_shortcut_keys[row].select_value(key);
  };
  struct Case {
    int modifier;
    std::uint16_t key;
    std::u16string failure;
  } cases[] = {
      {0, 16, u""},  // Shift alone
      {1, 16, u"“中英文状态切换”的快捷键无效：单独的修饰键仅支持 Shift，且不能再叠加其他修饰键。"},
      {2, 16, u"“中英文状态切换”的快捷键无效：单独的修饰键仅支持 Shift，且不能再叠加其他修饰键。"},
      {0, 65,
       u"“中英文状态切换”不能使用未带修饰键的 A，因为这会占用正常输入。请添加 Ctrl、Shift 或 Alt；"
       u"无修饰键时仅支持 Shift 或 F1-F24。"},
      {0, 116, u""},  // F5
      {2, 65, u""},   // Ctrl+A
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    open(default_engine_config());
    set_row(0, c.modifier, c.key);
    form.mark_dirty();
    EXPECT_EQ(apply(), c.failure);
  }
  open(default_engine_config());
  // An enabled row without a key is an error with a message of its own. A disabled row in the same
  // state is accepted, as a later test shows.
  form.m_combo_shortcut_keys[1].index = -1;
  form.mark_dirty();
  EXPECT_EQ(apply(), u"“中英文标点切换”尚未选择按键。");
}

TEST_F(SettingsForm, TwoFunctionsOnOneShortcutAreRefusedUnlessOneIsOff) {
  open(default_engine_config());
  // Index 1 with key 32 is Shift+Space on both rows. The check compares enabled rows only, so
  // switching row 3 off settles the conflict while its chosen keys stay in the controls.
  for (int row : {0, 3}) {
    form.m_combo_shortcut_modifiers[row].index = 1;
    form.m_combo_shortcut_keys[row].select_value(32);
  }
  form.mark_dirty();
  EXPECT_EQ(apply(), u"“中英文状态切换”和“全角/半角切换”都使用了 Shift+Space。每个功能必须使用不同的快捷键。");
  EXPECT_EQ(applied.calls, 0);
  form.m_chk_shortcut_enabled[3].checked = false;
  form.on_shortcut_enabled_click();
  EXPECT_FALSE(form.m_combo_shortcut_keys[3].enabled);
  EXPECT_EQ(apply(), u"");
  EXPECT_TRUE(applied.config.shortcuts.full_width_toggle.disabled);
}

TEST_F(SettingsForm, DisabledRowWithoutAKeyComesBackAsItsDefault) {
  open(default_engine_config());
  form.m_chk_shortcut_enabled[4].checked = false;
  form.m_combo_shortcut_keys[4].index = -1;
  form.on_shortcut_enabled_click();
  ASSERT_EQ(apply(), u"");
  // A disabled row is not checked for a key, so key code 0 is stored with the disabled flag. On
  // the next load the row shows its default key, which gives the user a usable choice when the row
  // is ticked again.
  EXPECT_EQ(applied.config.shortcuts.open_settings.key_code, 0);
  EXPECT_TRUE(applied.config.shortcuts.open_settings.disabled);
  TkxSettingsForm again(dialogs);
  again.begin(applied.config, applied.log, true, 0, {});
  EXPECT_FALSE(again.m_chk_shortcut_enabled[4].checked);
  EXPECT_EQ(again.m_combo_shortcut_keys[4].value(), default_shortcut(4).key_code);
}

TEST_F(SettingsForm, LogSizeBoundsAndDefaults) {
  struct Case {
    // Both bounds are included: 64 and 1048576 pass, and one step beyond either is refused. Text
    // that is not a number is no error but keeps the loaded size; 333 lies within the bounds and
    // appears in no typed case, so it can only come from the form's copy.
    std::u16string typed;
    std::u16string failure;
    std::int32_t stored;
  } cases[] = {
      {u"63", u"日志大小上限不能小于 64。", 0},
      {u"1048577", u"日志大小上限不能大于 1048576。", 0},
      {u"64", u"", 64},
      {u"1048576", u"", 1048576},
      {u"", u"", 333},  // not a number: the size held by the form's copy
      {u"abc", u"", 333},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.typed));
    TkxLogConfig log = default_log_config();
    log.max_size_kb = 333;
    // An empty stored path is shown as empty, yet applied as the default log path, so on_apply
    // does not receive a blank one.
    log.log_path.clear();
    open(default_engine_config(), log);
    EXPECT_EQ(form.m_edit_log_path.text, u"");
    form.m_edit_log_max_size_kb.text = c.typed;
    form.mark_dirty();
    EXPECT_EQ(apply(), c.failure);
    if (c.failure.empty()) {
      EXPECT_EQ(applied.log.max_size_kb, c.stored);
      EXPECT_EQ(applied.log.log_path, default_log_path());
    }
  }
}

TEST_F(SettingsForm, LoggingOffDisablesItsControlsButNotTheFolderButton) {
  TkxLogConfig log = default_log_config();
  log.enabled = false;
  open(default_engine_config(), log);
  EXPECT_FALSE(form.m_combo_log_level.enabled);
  EXPECT_FALSE(form.m_edit_log_path.enabled);
  EXPECT_FALSE(form.m_btn_log_path_enabled);
  // The folder comes from the text in the edit, not from the stored path, and the edit is read
  // even while logging is off and the control is disabled.
  form.m_edit_log_path.text = u16(folders.file("logs/tray.log"));
  form.open_log_folder();
  EXPECT_EQ(dialogs.last_text(), u"当前日志目录不存在。");
  // Only the folder is created, not tray.log. The button opens the parent of the path, so the log
  // file itself need not exist.
  std::filesystem::create_directories(folders.file("logs"));
  form.open_log_folder();
  ASSERT_EQ(dialogs.opened.size(), 1u);
  EXPECT_EQ(dialogs.opened[0], u16(folders.file("logs")));
  // No selected level is not a failure; it is applied as ll_info.
  form.m_combo_log_level.index = -1;
  form.mark_dirty();
  ASSERT_EQ(apply(), u"");
  EXPECT_EQ(applied.log.level, ll_info);
}

TEST_F(SettingsForm, OkOnACleanFormClosesWithoutApplying) {
  open(default_engine_config());
  EXPECT_TRUE(form.on_ok_click());
  EXPECT_EQ(applied.calls, 0);
  TkxEngineConfig c;
  TkxLogConfig l;
  bool v = false;
  std::int32_t t = 0;
  // The result tells the caller whether an apply succeeded, not whether the window was closed with
  // OK.
  EXPECT_FALSE(form.finish(c, l, v, t));
}

TEST_F(SettingsForm, FailedOkStaysOpenAndTheFixedValueApplies) {
  open(default_engine_config());
  form.m_edit_log_max_size_kb.text = u"10";
  form.mark_dirty();
  EXPECT_FALSE(form.on_ok_click());
  EXPECT_EQ(dialogs.messages.back().icon, mi_warning);
  EXPECT_EQ(dialogs.messages.back().caption, u"雾笺输入法 - 设置");
  EXPECT_TRUE(form.m_apply_enabled);
  // The corrected value goes in without a new dirty mark. The failed OK left the form dirty, and
  // without that the second OK would close the window and drop the edit.
  form.m_edit_log_max_size_kb.text = u"100";
  EXPECT_TRUE(form.on_ok_click());
  EXPECT_EQ(applied.calls, 1);
  EXPECT_FALSE(form.m_apply_enabled);
}

TEST_F(SettingsForm, ResetTouchesOnlyTheActivePageAndNeedsYes) {
  TkxEngineConfig c = default_engine_config();
  // The fuzzy page and the general page both differ from the defaults, and the advanced page gets
  // an unsaved edit. A reset that reached beyond the active page would show up in one of them.
  c.fuzzy_pinyin_enabled = true;
  c.fuzzy_pinyin_rules.include(fpr_z_zh);
  c.auto_english = false;
  open(c);
  form.m_chk_debug_mode.checked = true;
  form.mark_dirty();
  form.select_page(sp_fuzzy_pinyin);
  dialogs.answers = {false};
  form.on_reset_click();
  EXPECT_TRUE(form.m_chk_fuzzy_pinyin_enabled.checked);
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0].text, u"要恢复“模糊拼音”页的默认设置吗？");
  dialogs.answers = {true};
  form.on_reset_click();
  EXPECT_FALSE(form.m_chk_fuzzy_pinyin_enabled.checked);
  EXPECT_FALSE(form.m_chk_fuzzy_pinyin_rules[0].checked);
  EXPECT_FALSE(form.m_chk_fuzzy_pinyin_rules[0].enabled);
  EXPECT_FALSE(form.m_chk_auto_english.checked);  // general page untouched
  EXPECT_TRUE(form.m_chk_debug_mode.checked);     // an unsaved edit elsewhere stays
  EXPECT_TRUE(form.m_apply_enabled);
  // A reset only refills controls and leaves the form waiting for Apply; nothing has reached the
  // tray program at this point.
  EXPECT_EQ(applied.calls, 0);
  form.select_page(sp_custom_phrases);
  // The custom phrase page offers no reset, so a user's own phrases cannot be wiped by that
  // button.
  EXPECT_FALSE(form.m_reset_enabled);
  form.select_page(sp_general);
  dialogs.answers = {true};
  form.on_reset_click();
  EXPECT_TRUE(form.m_chk_auto_english.checked);
  EXPECT_EQ(form.m_edit_punctuation_ascii_symbols.text, u"-#*+_=`~[]<>|@");
}

// ---- custom phrases ----

TEST_F(SettingsForm, CustomPhraseRowsAreCheckedByGridRow) {
  struct Case {
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    std::u16string failure;
  } cases[] = {
      {{{u" DZ ", u"地址"}}, u""},
      {{{u"  ", u"  "}, {u"dz", u"地址"}}, u""},
      {{{u"dz", u"\nword"}}, u""},
      {{{u"dz", u"地址"}, {u"d2", u"x"}}, u"第 2 行：快捷码只能使用 1–32 个英文字母。"},
      {{{std::u16string(33, u'a'), u"x"}}, u"第 1 行：快捷码只能使用 1–32 个英文字母。"},
      {{{u"dz", u""}}, u"第 1 行：请填写短语内容，最多 4096 个字符，不能包含控制字符（换行和制表符除外）。"},
      {{{u"dz", u"a\x01"}}, u"第 1 行：请填写短语内容，最多 4096 个字符，不能包含控制字符（换行和制表符除外）。"},
  };
  for (const Case& c : cases) {
    open(default_engine_config());
    form.m_custom_phrase_rows = c.rows;
    form.on_custom_phrase_cell_edit();
    EXPECT_EQ(apply(), c.failure);
    if (c.failure.empty()) {
      EXPECT_EQ(applied.config.custom_phrases.back().shortcut, u"dz");
      EXPECT_EQ(form.m_custom_phrase_rows.front().first, u"dz");  // refilled, blank rows gone
    } else {
      // A failure in the grid brings the phrase page to the front, so the row named in the message
      // is in view.
      EXPECT_EQ(form.m_active_page, sp_custom_phrases);
    }
  }
}

TEST_F(SettingsForm, DuplicateShortcutsAreNamedInAmberAndBothStored) {
  open(default_engine_config());
  // "dz" and "DZ" count as the same shortcut because case is removed before comparing. The notice
  // appears on the edit and is only a warning: the apply succeeds, stores both phrases and drops
  // the blank row.
  form.m_custom_phrase_rows = {{u"dz", u"地址"}, {u"DZ", u"住址"}, {u"", u""}};
  form.on_custom_phrase_cell_edit();
  EXPECT_EQ(form.m_custom_phrase_notice, u"快捷码“dz”重复：一键补全区只显示列表中的第一条。");
  EXPECT_EQ(form.m_custom_phrase_notice_color, 0xA05A00u);
  ASSERT_EQ(apply(), u"");
  EXPECT_EQ(applied.config.custom_phrases.size(), 2u);
}

TEST_F(SettingsForm, GridButtonsAddDeleteAndMoveRows) {
  TkxEngineConfig c = default_engine_config();
  c.custom_phrases = {{u"aa", u"1"}, {u"bb", u"2"}};
  open(c);
  ASSERT_EQ(form.m_custom_phrase_rows.size(), 3u);  // and the empty row
  form.add_custom_phrase_row();                     // reuses the empty last row
  EXPECT_EQ(form.m_custom_phrase_rows.size(), 3u);
  EXPECT_EQ(form.m_custom_phrase_current_row, 2);
  // The current row is an index into the rows, and the move buttons work on it. It follows the
  // moved phrase, so "aa" going from row 0 to row 1 stays current and is the one deleted next.
  form.m_custom_phrase_current_row = 0;
  form.move_custom_phrase_row(false);  // the first row cannot move up
  EXPECT_EQ(form.m_custom_phrase_rows[0].first, u"aa");
  form.move_custom_phrase_row(true);
  EXPECT_EQ(form.m_custom_phrase_rows[1].first, u"aa");
  EXPECT_EQ(form.m_custom_phrase_current_row, 1);
  form.delete_custom_phrase_row();
  EXPECT_EQ(form.m_custom_phrase_rows.size(), 2u);
  form.m_custom_phrase_rows = {{u"x", u"y"}};
  form.m_custom_phrase_current_row = 0;
  form.delete_custom_phrase_row();  // the only row is emptied, not removed
  ASSERT_EQ(form.m_custom_phrase_rows.size(), 1u);
  EXPECT_EQ(form.m_custom_phrase_rows[0], std::make_pair(std::u16string(), std::u16string()));
  // 1024 filled rows are the limit. None of them is empty, so there is no last row to reuse and
  // adding has to stop with the message.
  form.m_custom_phrase_rows.assign(1024, {u"ab", u"t"});
  form.add_custom_phrase_row();
  EXPECT_EQ(form.m_custom_phrase_rows.size(), 1024u);
  EXPECT_EQ(dialogs.last_text(), u"最多可保存 1024 条自定义短语。");
}

TEST_F(SettingsForm, ExportWritesCompactEscapedJsonBehindAByteOrderMark) {
  open(default_engine_config());
  form.m_custom_phrase_rows = {{u" DZ ", u"地址"}};
  dialogs.save_path = u16(folders.file("phrases.json"));
  form.export_custom_phrases();
  ASSERT_EQ(dialogs.save_requests.size(), 1u);
  EXPECT_EQ(dialogs.save_requests[0].file_name, u"virelune_custom_phrases.json");
  EXPECT_EQ(read_file_bytes(folders.file("phrases.json")).value_or(""), "\xEF\xBB\xBF[[\"dz\",\"\\u5730\\u5740\"]]");
  EXPECT_FALSE(form.m_dirty);  // exporting is no change
}

// Builds an import file with count phrases whose shortcuts all differ. The index is written in
// base 26 with letters, lowest digit first: with prefix "z", 0 gives "za", 26 gives "zab" and 599
// gives "zbx". Decimal digits would not do, since shortcuts accept letters only and the file would
// fail for the wrong reason.
std::string phrase_file(int count, const std::string& prefix) {
  std::string json = "[";
  for (int i = 0; i < count; ++i) {
    std::string shortcut = prefix;
    for (int n = i;; n /= 26) {
      shortcut += char('a' + n % 26);
      if (n < 26) break;
    }
    json += (i ? "," : "") + std::string("[\"") + shortcut + "\",\"t\"]";
  }
  return json + "]";
}

TEST_F(SettingsForm, ImportAppendsTheFileOrLeavesTheGridUnchanged) {
  open(default_engine_config());
  form.m_custom_phrase_rows = {{u"aa", u"1"}};
  ASSERT_TRUE(atomic_write_file(folders.file("ok.json"), "\xEF\xBB\xBF[[\"DZ\",\"\\u5730\\u5740\"]]"));
  dialogs.open_path = u16(folders.file("ok.json"));
  form.import_custom_phrases();
  // Three rows are the old one, the imported one and the empty row that refilling the grid puts at
  // the end.
  ASSERT_EQ(form.m_custom_phrase_rows.size(), 3u);
  EXPECT_EQ(form.m_custom_phrase_rows[1], std::make_pair(std::u16string(u"dz"), std::u16string(u"地址")));
  EXPECT_TRUE(form.m_dirty);

  // 600 into 500: the limit message, and the grid as it was.
  std::vector<std::pair<std::u16string, std::u16string>> five_hundred;
  // The shortcuts repeat after 26 rows, which is allowed. 500 and 600 make 1100, above the limit
  // of 1024, and the import takes all or nothing: it does not fill up the 524 free places.
  for (int i = 0; i < 500; ++i) five_hundred.emplace_back(u"q" + u16(std::string(1, char('a' + i % 26))), u"t");
  form.m_custom_phrase_rows = five_hundred;
  ASSERT_TRUE(atomic_write_file(folders.file("600.json"), phrase_file(600, "z")));
  dialogs.open_path = u16(folders.file("600.json"));
  form.import_custom_phrases();
  EXPECT_EQ(dialogs.last_text(), u"最多可保存 1024 条自定义短语。");
  EXPECT_EQ(dialogs.messages.back().caption, u"自定义短语");
  EXPECT_EQ(form.m_custom_phrase_rows, five_hundred);

  // Three ways to be unreadable: JSON that is not an array, a shortcut with a digit in it, and
  // bytes that are not UTF-8. They share one message, and the single row left shows that the grid
  // was not even refilled.
  for (const std::string& bad :
       {std::string("{\"a\":1}"), std::string("[[\"d1\",\"x\"]]"), std::string("\xFF\xFF\xFF")}) {
    form.m_custom_phrase_rows = {{u"aa", u"1"}};
    ASSERT_TRUE(atomic_write_file(folders.file("bad.json"), bad));
    dialogs.open_path = u16(folders.file("bad.json"));
    form.import_custom_phrases();
    EXPECT_EQ(dialogs.last_text(), u"无法读取自定义短语文件。请选择由本页导出的 JSON 文件，并检查快捷码和短语内容。");
    EXPECT_EQ(form.m_custom_phrase_rows.size(), 1u);
  }

  // A bad row stops the import before any dialog.
  const std::size_t asked = dialogs.open_requests.size();
  form.m_custom_phrase_rows = {{u"a1", u"x"}};
  form.import_custom_phrases();
  EXPECT_EQ(dialogs.open_requests.size(), asked);
  EXPECT_EQ(dialogs.last_text(), u"第 1 行：快捷码只能使用 1–32 个英文字母。");
}

// ---- word tools ----

TEST_F(SettingsForm, ExportReportsTheCountOrThatThereIsNothing) {
  open(default_engine_config());
  dialogs.save_path = u16(folders.file("words.csv"));
  form.on_export_user_words_click();
  ASSERT_EQ(dialogs.save_requests.size(), 1u);
  EXPECT_TRUE(starts_with(dialogs.save_requests[0].file_name, u"雾笺用户词库_"));
  // A word list with nothing to export and a service that does not answer are told apart: the
  // first gets this text, the second an error box.
  EXPECT_EQ(dialogs.last_text(), u"用户词库里还没有学到的词（两个字以上的词），没有可导出的内容。");
  host_words = {{u"zhi'shi", u"知识", 3}};
  form.on_export_user_words_click();
  EXPECT_TRUE(starts_with(dialogs.last_text(), u"已导出 1 个词。"));
  host_up = false;
  form.on_export_user_words_click();
  EXPECT_EQ(dialogs.last_text(), u"导出失败：无法写入所选的文件，或输入法服务暂时不可用。");
  EXPECT_EQ(dialogs.messages.back().icon, mi_error);
}

TEST_F(SettingsForm, ManageOpensTheWindowOverTheExportAndDeletesTheTemporaryFile) {
  open(default_engine_config());
  dialogs.temp = u16(folders.file("tmp"));
  host_words = {{u"zhishi", u"知识", 5}, {u"zhi'shi", u"指示", 2}, {u"naxie", u"哪些", 1}};
  std::vector<std::u16string> counts;
  // Runs while the form has the window open, in place of a user. It notes the count text before
  // and after a search, so each call of manage_user_words adds two entries.
  dialogs.on_user_words = [&](TkxUserWordsForm& w) {
    counts.push_back(w.count_text());
    // The separator does not matter to the search: "zhi shi" finds both "zhishi" and "zhi'shi",
    // but not "naxie", which gives 2 of 3. The penalty added later has the pinyin "zhishi", so it
    // stays in the count after the search too.
    w.set_search_text(u"zhi shi");
    counts.push_back(w.count_text());
  };
  form.manage_user_words();
  ASSERT_EQ(dialogs.user_words_windows, 1);
  EXPECT_EQ(counts, (std::vector<std::u16string>{u"共 3 个词", u"2 个词（共 3 个）"}));
  // The host's penalties come beside the words.
  host_penalties = {{u"zhishi", u"之时", 24, false}};
  counts.clear();
  form.manage_user_words();
  EXPECT_EQ(counts, (std::vector<std::u16string>{u"共 3 个词，压低记录 1 条", u"2 个词（共 3 个），压低记录 1 条"}));
  host_penalties.clear();
  counts.clear();
  EXPECT_TRUE(std::filesystem::is_empty(folders.file("tmp")));
  // No words: the window opens empty.
  host_words.clear();
  counts.clear();
  form.manage_user_words();
  EXPECT_EQ(counts.front(), u"共 0 个词");
  host_up = false;
  form.manage_user_words();
  // Still three windows, from the three calls before. A failed read shows a message and opens
  // nothing, so an outage does not look like an empty word list.
  EXPECT_EQ(dialogs.user_words_windows, 3);
  EXPECT_EQ(dialogs.last_text(), u"读取用户词库失败，输入法服务暂时不可用，请稍后重试。");
}

TEST_F(SettingsForm, ImportAndClearReportTheirOutcome) {
  TkxSettingsCallbacks callbacks;
  std::int32_t imported = 0;
  bool cleared = false;
  // The callback reads the test's variables by reference, so changing them between calls changes
  // the outcome. With imported at 0 it still returns true, and the form has to report a failure
  // from the count alone.
  callbacks.on_import_user_words = [&](const std::u16string&, std::int32_t& e, std::int32_t& i) {
    e = 5;
    i = imported;
    return true;
  };
  callbacks.on_clear_user_dictionary = [&] { return cleared; };
  form.begin(default_engine_config(), default_log_config(), true, 0, callbacks);
  dialogs.open_path = u"/words.txt";
  dialogs.answers = {false};
  form.import_user_words();
  // The question comes before the file dialog, so a No must leave no open request behind.
  EXPECT_TRUE(dialogs.open_requests.empty());
  dialogs.answers = {true};
  form.import_user_words();
  EXPECT_EQ(dialogs.last_text(), u"导入失败：文件中没有可识别的词，或输入法服务暂时不可用。");
  imported = 4;
  dialogs.answers = {true};
  form.import_user_words();
  EXPECT_EQ(dialogs.last_text(), u"已导入 4 个词（文件中共 5 个），并已立即生效。");
  dialogs.answers = {true};
  form.clear_user_dictionary();
  EXPECT_EQ(dialogs.last_text(), u"清空用户词库失败，请稍后重试。");
  cleared = true;
  dialogs.answers = {true};
  form.clear_user_dictionary();
  EXPECT_EQ(dialogs.last_text(), u"用户词库已清空，并已立即生效。");
  EXPECT_FALSE(form.m_dirty);  // the word tools act at once and change no setting
}

class UserWords : public ::testing::Test {
 protected:
  // The words cover the separator cases: the same pinyin with and without an apostrophe, a shorter
  // pinyin that is a prefix of both, and a word with the apostrophe in its text instead of its
  // pinyin.
  UserWords()
      : words{{u"zhishi", u"知识", 5},
              {u"zhi'shi", u"指示", 2},
              {u"zhi", u"知", 9},
              {u"a", u"a'b", 1},
              {u"naxie", u"哪些", 1}} {}
  FakeDialogs dialogs;
  std::vector<TkxUserWordImportEntry> words;
};

TEST_F(UserWords, SearchMatchesTextOrPinyinPrefix) {
  struct Case {
    std::u16string query;
    std::vector<std::u16string> texts;
  } cases[] = {
      {u"", {u"知识", u"指示", u"知", u"a'b", u"哪些"}},
      {u"zhi shi", {u"知识", u"指示"}},
      {u"ZHI'", {u"知识", u"指示", u"知"}},
      {u"知", {u"知识", u"知"}},
      {u"'", {u"a'b"}},
      {u"shi", {}},
  };
  TkxUserWordsForm form(words, nullptr, dialogs);
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.query));
    form.set_search_text(c.query);
    std::vector<std::u16string> texts;
    for (std::int32_t i = 0; i < form.row_count(); ++i) texts.push_back(form.row(i)[0]);
    EXPECT_EQ(texts, c.texts);
  }
  form.set_search_text(u"zhi");
  EXPECT_EQ(form.row(0), (std::vector<std::u16string>{u"知识", u"zhishi", u"5"}));
  // Asking for a row outside the shown ones yields an empty list, so a view that paints after the
  // list has shrunk gets no cells instead of a bad access.
  EXPECT_TRUE(form.row(9).empty());
}

TEST_F(UserWords, DeletionAsksOnceAndDropsOnlyConfirmedWords) {
  std::vector<TkxUserWordImportEntry> sent;
  bool host_up = true;
  TkxUserWordsForm form(
      words,
      [&](const std::vector<TkxUserWordImportEntry>& e, std::int32_t& removed) {
        // The count stays 0 even when the call succeeds. The form therefore has to go by the
        // returned bool when it drops words from its own list.
        removed = 0;
        if (!host_up) return false;
        sent = e;
        return true;
      },
      dialogs);
  form.set_search_text(u"zhi");
  EXPECT_FALSE(form.delete_enabled());
  form.select_all();
  EXPECT_TRUE(form.delete_enabled());
  dialogs.answers = {false};
  form.delete_selected_words();
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(form.entries().size(), 5u);
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_TRUE(starts_with(dialogs.questions[0].text, u"确定删除所选的 3 个词吗？"));

  host_up = false;
  form.set_selection({0});
  dialogs.answers = {true};
  form.delete_selected_words();
  EXPECT_EQ(dialogs.last_text(), u"删除失败，输入法服务暂时不可用，请稍后重试。");
  // The words leave the form's list only after the service has confirmed, so a failed call leaves
  // all five in place.
  EXPECT_EQ(form.entries().size(), 5u);

  host_up = true;
  // Under the search "zhi" the rows are 知识, 指示 and 知. Row 1 counts once although it is given
  // twice, and row 7 is ignored, so a single word is sent. The list is then filtered again with
  // the same search: 2 shown of 4 left.
  form.set_selection({1, 1, 7});  // a row twice and one outside the list
  dialogs.answers = {true};
  form.delete_selected_words();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text, u"指示");
  EXPECT_EQ(form.count_text(), u"2 个词（共 4 个）");
  EXPECT_EQ(form.search_text(), u"zhi");
}

TEST_F(UserWords, PenaltiesAreListedAfterTheWordsAndDeletedTheirOwnWay) {
  const std::vector<TkxCandidatePenaltyEntry> penalties = {
      {u"wozaijiakandianshi", u"我在家看电视", 48, false},
      {u"woxianzaiqushangban", u"我\x0003现在\x0003区", 192, true}};
  std::vector<TkxUserWordImportEntry> forgotten;
  std::vector<TkxCandidatePenaltyEntry> removed_penalties;
  bool host_up = true;
  TkxUserWordsForm form(
      words,
      [&](const std::vector<TkxUserWordImportEntry>& e, std::int32_t& removed) {
        removed = std::int32_t(e.size());
        // The words are recorded before the result is decided, so even a failed call would leave a
        // trace. The empty list checked later proves that this callback was not called at all for
        // a penalty alone.
        forgotten = e;
        return host_up;
      },
      dialogs, penalties,
      [&](const std::vector<TkxCandidatePenaltyEntry>& e, std::int32_t& removed) {
        removed = 0;
        if (!host_up) return false;
        removed_penalties = e;
        removed = std::int32_t(e.size());
        return true;
      });
  EXPECT_EQ(form.row_count(), 7);
  EXPECT_EQ(form.count_text(), u"共 5 个词，压低记录 2 条");
  // Penalty rows follow the words, so with five words shown the first penalty is row 5.
  EXPECT_EQ(form.row(5), (std::vector<std::u16string>{u"我在家看电视", u"wozaijiakandianshi", u"压低 48"}));
  EXPECT_EQ(form.row(6), (std::vector<std::u16string>{u"我 现在 区", u"woxianzaiqushangban", u"压低 192"}));
  // The search reads a path's text without its gaps, and the pinyin.
  form.set_search_text(u"我现在");
  EXPECT_EQ(form.row_count(), 1);
  EXPECT_EQ(form.count_text(), u"0 个词（共 5 个），压低记录 1 条");
  form.set_search_text(u"wo");
  EXPECT_EQ(form.row_count(), 2);

  // A penalty alone: the question names it, the word list is not asked.
  form.set_selection({1});
  host_up = false;
  dialogs.answers = {true};
  form.delete_selected_words();
  EXPECT_EQ(dialogs.last_text(), u"删除失败，输入法服务暂时不可用，请稍后重试。");
  EXPECT_EQ(form.penalties().size(), 2u);
  host_up = true;
  form.set_selection({1});
  dialogs.answers = {true};
  form.delete_selected_words();
  EXPECT_TRUE(starts_with(dialogs.questions.back().text, u"确定删除所选的 0 个词和 1 条压低记录吗？"));
  EXPECT_TRUE(forgotten.empty());
  EXPECT_EQ(removed_penalties, (std::vector<TkxCandidatePenaltyEntry>{penalties[1]}));
  EXPECT_EQ(form.penalties(), (std::vector<TkxCandidatePenaltyEntry>{penalties[0]}));
  EXPECT_EQ(form.entries().size(), 5u);

  // A word and a penalty together: both go, each through its own call.
  form.set_search_text(u"");
  // With the search cleared, rows 0 to 4 are the words and row 5 is the one penalty left.
  form.set_selection({0, 5});
  dialogs.answers = {true};
  form.delete_selected_words();
  ASSERT_EQ(forgotten.size(), 1u);
  EXPECT_EQ(forgotten[0].text, u"知识");
  EXPECT_EQ(removed_penalties, (std::vector<TkxCandidatePenaltyEntry>{penalties[0]}));
  EXPECT_TRUE(form.penalties().empty());
  EXPECT_EQ(form.count_text(), u"共 4 个词");  // no penalty left to count
}

}  // namespace
}  // namespace kx

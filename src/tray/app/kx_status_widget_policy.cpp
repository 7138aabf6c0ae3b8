/*
 * Turns an engine configuration into what the status widget displays and decides which of its
 * items react to the mouse. The enabled rule for English mode and Wubi mixed input feeds the
 * texts, the colours, the hint test and the click test. No state is kept here: the results depend
 * on the arguments alone, so the tray host asks again with its current configuration when it
 * refreshes the widget or handles a click.
 */
#include "tray/app/kx_status_widget_policy.h"

#include "common/kx_shortcut.h"

namespace kx {

// Item numbers without a case of their own count as enabled. Wubi mixed input blocks just the
// variant: in Chinese mode with wubi_mixed set, the variant yields false while scheme and
// punctuation yield true.
bool status_widget_item_enabled(TkxInputMode input_mode, std::int32_t item, bool wubi_mixed) {
  switch (item) {
    case swi_dictionary_variant: return input_mode != im_english && !wubi_mixed;
    case swi_pinyin_scheme:
    case swi_punctuation: return input_mode != im_english;
    default: return true;
  }
}

namespace {

constexpr std::uint32_t kGrey = 0x848B94;

// Wubi mixed input is tested first, so it hides whatever pinyin scheme is configured. An unlisted
// scheme value ends as full pinyin, which means both outputs are set on every path.
void scheme_badge(const TkxEngineConfig& config, std::u16string& badge, std::u16string& hint) {
  if (config.wubi_mixed) {
    badge = u"五";
    hint = u"输入方案：五笔混输（五笔86，兼容全拼）";
    return;
  }
  switch (config.pinyin_input_scheme) {
    case pis_microsoft_shuangpin:
      badge = u"微";
      hint = u"拼音方案：微软双拼";
      return;
    case pis_xiaohe_shuangpin:
      badge = u"鹤";
      hint = u"拼音方案：小鹤双拼";
      return;
    case pis_ziranma_shuangpin:
      badge = u"自";
      hint = u"拼音方案：自然码双拼";
      return;
    case pis_sogou_shuangpin:
      badge = u"搜";
      hint = u"拼音方案：搜狗双拼";
      return;
    case pis_ziguang_shuangpin:
      badge = u"紫";
      hint = u"拼音方案：紫光双拼";
      return;
    case pis_pinyinjiajia_shuangpin:
      badge = u"加";
      hint = u"拼音方案：拼音加加";
      return;
    case pis_zhinengabc_shuangpin:
      badge = u"智";
      hint = u"拼音方案：智能ABC双拼";
      return;
    default:
      badge = u"拼";
      hint = u"拼音方案：全拼";
      return;
  }
}

std::u16string with_shortcut(std::u16string_view base, const TkxShortcut& shortcut) {
  return std::u16string(base) + u"（" + shortcut_to_text(shortcut) + u"）";
}

}  // namespace

TkxStatusWidgetTexts status_widget_texts(const TkxEngineConfig& config) {
  TkxStatusWidgetTexts t;
  const bool english = config.input_mode == im_english;
  t.mode = english ? u"英" : u"中";
  t.variant = english ? u"-" : (config.traditional_script() ? u"繁" : u"简");
  scheme_badge(config, t.scheme, t.scheme_hint);
  // Replaces the badge after scheme_badge has run, so in English mode the hint text is still
  // filled in although the badge is a dash.
  if (english) t.scheme = u"-";
  t.full_width = config.full_width_mode ? u"全" : u"半";
  t.variant_enabled = status_widget_item_enabled(config.input_mode, swi_dictionary_variant, config.wubi_mixed);
  t.scheme_enabled = status_widget_item_enabled(config.input_mode, swi_pinyin_scheme, config.wubi_mixed);
  t.punctuation_enabled = status_widget_item_enabled(config.input_mode, swi_punctuation, config.wubi_mixed);
  // Reads the flag set one line earlier, so that order must stay. In English mode the result is
  // false even if the configuration has full-width punctuation.
  t.chinese_punctuation = t.punctuation_enabled && config.punctuation_full_width;
  const TkxShortcutConfig& s = config.shortcuts;
  t.mode_hint = with_shortcut(u"切换中文/英文", s.input_mode_toggle);
  // Under Wubi mixed input the hint gives the reason instead of a shortcut, because the variant
  // cannot be switched there.
  t.variant_hint =
      config.wubi_mixed ? u"五笔混输只用简体" : with_shortcut(u"切换简体/繁体", s.dictionary_variant_toggle);
  t.full_width_hint = with_shortcut(u"切换全角/半角", s.full_width_toggle);
  t.punctuation_hint = with_shortcut(u"切换中文/英文标点", s.punctuation_toggle);
  t.settings_hint = with_shortcut(u"设置", s.open_settings);
  // Writes just the restricted cases; in Chinese mode without Wubi the defaults of the struct
  // stand. English greys variant and scheme, Wubi greys the variant alone.
  if (english) {
    t.variant_hand_cursor = false;
    t.punctuation_hand_cursor = false;
    t.variant_color = kGrey;
    t.scheme_color = kGrey;
  } else if (!t.variant_enabled) {
    t.variant_hand_cursor = false;
    t.variant_color = kGrey;
  }
  t.punctuation_color = t.punctuation_enabled ? 0x644818 : kGrey;
  return t;
}

bool status_widget_item_shows_hint(const TkxEngineConfig& config, std::int32_t item) {
  // Without the Wubi flag: the variant keeps its reason hint under Wubi mixed input.
  if (item == swi_dictionary_variant || item == swi_pinyin_scheme || item == swi_punctuation)
    return status_widget_item_enabled(config.input_mode, item, false);
  return true;
}

// Unlike status_widget_item_enabled, an unknown number is refused here, so the -1 that marks "no
// drag source" in the tray host cannot count as a click.
bool status_widget_item_clickable(const TkxEngineConfig& config, std::int32_t item) {
  switch (item) {
    case swi_input_mode:
    case swi_full_width: return true;
    case swi_dictionary_variant:
    case swi_punctuation: return status_widget_item_enabled(config.input_mode, item, config.wubi_mixed);
    default: return false;
  }
}

}  // namespace kx

#pragma once
// Which items of the status widget can be used in which input state, and the
// texts and hints the widget shows for a configuration.
#include <cstdint>
#include <string>

#include "common/kx_types.h"

namespace kx {

enum TkxStatusWidgetItem : std::int32_t {
  swi_input_mode = 0,
  swi_dictionary_variant = 1,
  swi_pinyin_scheme = 2,
  swi_full_width = 3,
  swi_punctuation = 4
};

bool status_widget_item_enabled(TkxInputMode input_mode, std::int32_t item, bool wubi_mixed);

struct TkxStatusWidgetTexts {
  std::u16string mode;     // "中" / "英"
  std::u16string variant;  // "简" / "繁" / "-"
  std::u16string scheme;   // the scheme's badge
  std::u16string scheme_hint;
  std::u16string full_width;  // "全" / "半"
  std::u16string mode_hint;
  std::u16string variant_hint;
  std::u16string full_width_hint;
  std::u16string punctuation_hint;
  std::u16string settings_hint;
  bool variant_enabled = true;
  bool scheme_enabled = true;
  bool punctuation_enabled = true;
  bool chinese_punctuation = true;  // the badge shows the Chinese quote
  std::uint32_t variant_color = 0x464E5C;
  std::uint32_t scheme_color = 0x30595E;
  std::uint32_t punctuation_color = 0x644818;
  bool variant_hand_cursor = true;
  bool punctuation_hand_cursor = true;
};

TkxStatusWidgetTexts status_widget_texts(const TkxEngineConfig& config);

// Whether the item's hint is shown when the mouse enters it (an item that
// English mode disables shows none).
bool status_widget_item_shows_hint(const TkxEngineConfig& config, std::int32_t item);
// Whether a click on the item toggles something; the scheme badge never does.
bool status_widget_item_clickable(const TkxEngineConfig& config, std::int32_t item);

}  // namespace kx

#pragma once
// The dictionary-variant switch of the shortcut: through the host when it
// answers, else by writing the configuration file and asking the host to
// reload it.
#include <functional>
#include <string>

#include "common/kx_types.h"

namespace kx {

struct TkxDictionaryVariantCallbacks {
  std::function<bool(TkxDictionaryVariant)> set_variant;   // SET_VARIANT
  std::function<bool()> reload;                            // RELOAD_CONFIG
  std::function<bool(TkxDictionaryVariant&)> get_variant;  // GET_VARIANT
};

// True only when the new variant is in force: the host applied it, or the
// file was written and the host reloaded it. A write that could not take the
// configuration lock writes nothing and answers false.
bool toggle_dictionary_variant(const std::u16string& config_path, const TkxDictionaryVariantCallbacks& callbacks,
                               TkxDictionaryVariant& new_variant);

}  // namespace kx

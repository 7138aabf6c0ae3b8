/*
 * Works out the opposite of the variant now in force, taking that from the host or, when the host
 * does not answer, from the file. The file is touched for writing only when the host does not take
 * the new value.
 */
#include "text_service/kx_tsf_config_actions.h"

#include "common/kx_config.h"

namespace kx {

bool toggle_dictionary_variant(const std::u16string& config_path, const TkxDictionaryVariantCallbacks& callbacks,
                               TkxDictionaryVariant& new_variant) {
  new_variant = dv_simplified;
  if (config_path.empty()) return false;
  TkxDictionaryVariant current = dv_simplified;
  if (!callbacks.get_variant || !callbacks.get_variant(current)) {
    TkxConfigManager reader(config_path, clmReadOnly);
    current = reader.load_engine_config().dictionary_variant;
  }
  // new_variant is set before anything is applied, so the caller gets the intended value even when
  // the answer is false.
  new_variant = current == dv_traditional ? dv_simplified : dv_traditional;
  if (callbacks.set_variant && callbacks.set_variant(new_variant)) return true;
  {
    // The inner block destroys the writer before reload is called, so the host is not asked to
    // read while this writer still exists.
    TkxConfigManager writer(config_path, clmBestEffort);
    if (!writer.config_mutex_owned()) return false;
    writer.save_dictionary_variant_config(new_variant);
  }
  return callbacks.reload ? callbacks.reload() : false;
}

}  // namespace kx

// User dictionary maintenance. Not in place yet: every request is refused.
#include "engine/core/kx_engine_ops.h"

namespace kx {

bool TkxEngine::remove_user_candidate(const std::u16string&, const std::u16string&) { return false; }
bool TkxEngine::remove_user_candidate(const std::u16string&, const std::u16string&, const TkxCandidate&, bool) {
  return false;
}
bool TkxEngine::clear_user_dictionary() { return false; }
bool TkxEngine::import_user_words(const std::u16string&, std::int32_t& entries, std::int32_t& imported) {
  entries = 0;
  imported = 0;
  return false;
}
bool TkxEngine::export_user_words(const std::u16string&, std::int32_t& exported) {
  exported = 0;
  return false;
}
bool TkxEngine::forget_user_words(const std::vector<TkxUserWordImportEntry>&, std::int32_t& removed) {
  removed = 0;
  return false;
}
void TkxEngine::notify_user_dictionary_cleared() {}

}  // namespace kx

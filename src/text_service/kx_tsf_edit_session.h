#pragma once
// The service's edit sessions: commit, composition (start, update, end),
// the caret read. Each holds a counted reference to the service it writes
// into, so one that the framework runs after the service was released still
// meets a live object.
#include <memory>
#include <string>

#include "text_service/kx_text_framework.h"

namespace kx {

class TkxTextService;

enum TkxServiceEditKind : std::uint8_t { sek_commit, sek_composition, sek_caret };

class TkxServiceEditSession final : public IkxEditSession {
 public:
  TkxServiceEditSession(std::shared_ptr<TkxTextService> owner, TkxServiceEditKind kind, std::u16string text,
                        std::uint32_t attribute_atom);
  bool run(IkxDocumentEdit& edit) override;
  // The session ran and succeeded (for a session run at once).
  bool succeeded() const { return m_succeeded; }

 private:
  void read_caret(IkxDocumentEdit& edit, bool with_start);
  std::shared_ptr<TkxTextService> m_owner;
  TkxServiceEditKind m_kind;
  std::u16string m_text;
  std::uint32_t m_attr_input_atom;
  bool m_succeeded = false;
};

}  // namespace kx

/*
 * Carries out the service's edits when the framework grants access to the document, and stores the
 * outcome in the owner: whether it is composing, the caret point and line height, and the start of
 * the input. run picks its branch by the session kind. Composition updates and caret reads both
 * end in read_caret, so the stored geometry follows the text just written.
 */
#include "text_service/kx_tsf_edit_session.h"

#include <algorithm>

#include "text_service/kx_caret_extent.h"
#include "text_service/kx_text_service.h"

namespace kx {

TkxServiceEditSession::TkxServiceEditSession(std::shared_ptr<TkxTextService> owner, TkxServiceEditKind kind,
                                             std::u16string text, std::uint32_t attribute_atom)
    : m_owner(std::move(owner)), m_kind(kind), m_text(std::move(text)), m_attr_input_atom(attribute_atom) {}

void TkxServiceEditSession::read_caret(IkxDocumentEdit& edit, bool with_start) {
  TkxTextService& s = *m_owner;
  TkxScreenRect rect;
  // Cleared first, so a failed read leaves the old point in place but no longer marked as valid.
  s.m_has_caret_point = false;
  if (edit.caret_rect(rect)) {
    // A rectangle as tall as a text box is no caret line: its top line is.
    // The framework reports no screen extent of the view.
    const TkxTextContextPtr& context = s.m_composition_context ? s.m_composition_context : s.m_context;
    const std::int32_t dpi = context ? static_cast<std::int32_t>(context->dpi()) : 96;
    rect = clamp_caret_rect_height(rect, TkxScreenRect{}, false, default_caret_height(dpi));
    const std::int32_t line_height = std::max(rect.height(), 0);
    // The candidate window hangs below the caret line.
    s.m_last_caret_point = caret_point_of_rect(rect, line_height);
    s.m_last_caret_line_height = line_height;
    s.m_has_caret_point = true;
  }
  if (!with_start) return;
  s.m_has_input_start = false;
  TkxScreenRect start;
  if (s.m_composing && edit.composition_start_rect(start)) {
    s.m_input_start_point = TkxPoint{start.left, start.bottom};
    s.m_has_input_start = true;
  }
}

bool TkxServiceEditSession::run(IkxDocumentEdit& edit) {
  TkxTextService& s = *m_owner;
  switch (m_kind) {
    case sek_commit:
      if (m_text.empty()) return false;
      // If the commit over the composition fails, the text is inserted at the selection instead.
      // m_composing is then dropped only when the document really has no composition left.
      if (edit.has_composition() && edit.commit_over_composition(m_text)) {
        s.m_composing = false;
        m_succeeded = true;
      } else {
        m_succeeded = edit.insert_at_selection(m_text);
        if (m_succeeded && !edit.has_composition()) s.m_composing = false;
      }
      if (m_succeeded) s.m_surrounding_needs_refresh = true;
      return m_succeeded;
    case sek_composition:
      // Empty text means ending the composition; having none open already counts as success.
      if (m_text.empty()) {
        s.m_has_caret_point = false;
        m_succeeded = !edit.has_composition() || edit.end_composition();
        if (m_succeeded) s.m_composing = false;
        return m_succeeded;
      }
      if (!edit.has_composition() && !edit.start_composition()) return false;
      if (!edit.set_composition_text(m_text, m_attr_input_atom)) return false;
      // Must be set before read_caret, which asks for the start rectangle only while m_composing
      // is true.
      s.m_composing = true;
      read_caret(edit, true);
      m_succeeded = true;
      return true;
    case sek_caret:
      read_caret(edit, true);
      // A caret session succeeds only with a rectangle, whereas a composition update succeeds even
      // when the caret could not be read.
      m_succeeded = s.m_has_caret_point;
      return m_succeeded;
  }
  return false;
}

}  // namespace kx

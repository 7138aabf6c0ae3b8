#pragma once
// The input framework as the text service sees it: documents and their
// contexts, edit sessions granted at once, queued or refused, the
// composition, properties, compartments, preserved keys, and the window,
// clock and keyboard layer (timers, posted tasks, key state, DPI).
//
// The service never talks to a real framework directly. The fcitx5 addon
// (src/platform) implements these interfaces over fcitx5's input contexts;
// the tests implement them over a simulated document model
// (src/text_service/testing).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/kx_ipc_common.h"
#include "common/kx_types.h"

namespace kx {

// A rectangle in physical screen pixels.
struct TkxScreenRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  std::int32_t width() const { return right - left; }
  std::int32_t height() const { return bottom - top; }
  friend bool operator==(const TkxScreenRect&, const TkxScreenRect&) = default;
};

// What the document holder is, as far as input goes.
struct TkxContextTraits {
  bool password = false;       // a password field
  bool private_scope = false;  // private text, a PIN or a numeric password
  bool no_input = false;       // the field takes no input (disabled, empty context)
  bool terminal_like = false;  // a console or terminal
};

// Outcome of an edit-session request.
enum TkxEditRequestResult : std::uint8_t {
  err_ran,     // granted at once; the session ran before the call returned
  err_queued,  // granted later; the session runs from the framework's loop
  err_refused  // not granted
};

enum TkxEditAccess : std::uint8_t { ea_read, ea_read_write };

// What an edit session may do while it holds the document.
class IkxDocumentEdit {
 public:
  virtual ~IkxDocumentEdit() = default;
  virtual bool has_composition() const = 0;
  // Starts the service's composition at the selection.
  virtual bool start_composition() = 0;
  // Replaces the composition's text and places the caret after it; marks it
  // with the display attribute of the atom (0: none).
  virtual bool set_composition_text(const std::u16string& text, std::uint32_t attribute_atom) = 0;
  // Ends the composition. Its uncommitted text leaves the document.
  virtual bool end_composition() = 0;
  // Writes text over the composition, ends it and places the caret after
  // the text; false without a composition.
  virtual bool commit_over_composition(const std::u16string& text) = 0;
  // Inserts text at the selection, caret after it.
  virtual bool insert_at_selection(const std::u16string& text) = 0;
  // Up to max_units UTF-16 units left of the composition (or of the
  // selection when there is none).
  virtual bool read_left_text(std::size_t max_units, std::u16string& text) = 0;
  // The caret's line rectangle in physical screen pixels.
  virtual bool caret_rect(TkxScreenRect& rect) = 0;
  // The rectangle of the composition's first character.
  virtual bool composition_start_rect(TkxScreenRect& rect) = 0;
};

class IkxEditSession {
 public:
  virtual ~IkxEditSession() = default;
  // True on success.
  virtual bool run(IkxDocumentEdit& edit) = 0;
};

// One context of a document: the unit that keys and edits go to.
class IkxTextContext {
 public:
  virtual ~IkxTextContext() = default;
  // A synchronous request either runs the session or, when async_allowed,
  // may queue it; the framework keeps the session alive until it ran.
  virtual TkxEditRequestResult request_edit_session(std::shared_ptr<IkxEditSession> session, TkxEditAccess access,
                                                    bool async_allowed) = 0;
  virtual TkxContextTraits traits() const = 0;
  // The window of the context's view (its root owner); 0 when unknown.
  virtual std::uint64_t window() const = 0;
  virtual std::uint64_t root_window() const = 0;
  // DPI of the monitor that shows the context; 96 when unknown.
  virtual std::uint32_t dpi() const = 0;
};
using TkxTextContextPtr = std::shared_ptr<IkxTextContext>;

// The two compartments the input mode is mirrored in.
enum TkxCompartmentId : std::uint8_t { cid_open_close, cid_conversion };

// Conversion compartment bits.
inline constexpr std::uint32_t kx_conversion_native = 0x0001;
inline constexpr std::uint32_t kx_conversion_fullshape = 0x0008;
inline constexpr std::uint32_t kx_conversion_symbol = 0x0400;

enum TkxCompartmentResult : std::uint8_t {
  cr_ok,
  cr_failed,
  cr_lost  // the compartment is gone (E_UNEXPECTED); bind again
};

// A key preserved with the framework.
struct TkxPreservedKey {
  std::uint16_t key_code = 0;
  std::uint32_t modifiers = 0;  // 1 Alt, 2 Ctrl, 4 Shift
  friend bool operator==(const TkxPreservedKey&, const TkxPreservedKey&) = default;
};
inline constexpr std::uint32_t kx_preserved_mod_alt = 1;
inline constexpr std::uint32_t kx_preserved_mod_control = 2;
inline constexpr std::uint32_t kx_preserved_mod_shift = 4;

enum TkxPreserveResult : std::uint8_t {
  pr_ok,
  pr_duplicate,  // the key is already someone's
  pr_failed
};

// Timers run on the framework's thread; a timer fires until it is killed.
using TkxTimerId = std::uint32_t;

// The framework of one thread, with the window, clock and keyboard layer.
class IkxTextFramework {
 public:
  virtual ~IkxTextFramework() = default;

  // Sinks. Each advise answers whether the framework took it.
  virtual bool advise_key_sink() = 0;
  virtual void unadvise_key_sink() = 0;
  virtual bool advise_thread_sink() = 0;
  virtual void unadvise_thread_sink() = 0;
  virtual bool advise_key_trace_sink() = 0;
  virtual void unadvise_key_trace_sink() = 0;
  virtual bool advise_context_sinks(const TkxTextContextPtr& context) = 0;
  virtual void unadvise_context_sinks(const TkxTextContextPtr& context) = 0;

  // The top context of the focused document; nullptr when none.
  virtual TkxTextContextPtr focused_context() = 0;

  // Compartments of the thread.
  virtual bool bind_compartments() = 0;
  virtual void unbind_compartments() = 0;
  virtual TkxCompartmentResult read_compartment(TkxCompartmentId id, std::uint32_t& value) = 0;
  virtual TkxCompartmentResult write_compartment(TkxCompartmentId id, std::uint32_t value) = 0;

  virtual TkxPreserveResult preserve_key(const TkxPreservedKey& key) = 0;
  virtual void unpreserve_key(const TkxPreservedKey& key) = 0;

  // Window, clock and keyboard layer.
  virtual TkxKeyState key_state() = 0;
  // Runs the task later on the framework's thread; false when it cannot.
  virtual bool post(std::function<void()> task) = 0;
  virtual TkxTimerId start_timer(std::uint32_t period_ms, std::function<void()> tick) = 0;
  virtual void kill_timer(TkxTimerId id) = 0;
  // The window that receives candidate clicks for this thread.
  virtual std::uint64_t click_window() = 0;
};

}  // namespace kx

/*
 * Connects fcitx5 to the text service. Each input context gets a TkxFcitxContext that turns the
 * service's composition, commit and caret calls into fcitx5 calls, while the engine feeds keys,
 * focus changes, resets and caret moves to the service and acts as its host for compartments,
 * timers and posted tasks. m_focus names the context the service works on and is set before the
 * service is activated. Candidate clicks and composition updates come in on a listener's thread
 * and pass through m_dispatcher, so that the service is called on fcitx5's thread.
 */
#include "text_service/fcitx5/kx_fcitx5_engine.h"

#include <fcitx-utils/capabilityflags.h>
#include <fcitx-utils/utf8.h>
#include <fcitx/inputcontext.h>
#include <fcitx/addonmanager.h>
#include <fcitx/inputcontextmanager.h>
#include <fcitx/inputpanel.h>
#include <fcitx/statusarea.h>
#include <fcitx/userinterfacemanager.h>
#include <fcitx/text.h>
#include <unistd.h>

#include <ctime>

#include "common/kx_text.h"
#include "platform/kx_module_location.h"
#include "platform/kx_process.h"
#include "text_service/kx_keysym_map.h"
#include "text_service/kx_mode_button.h"

namespace kx {

namespace {

// How often the desktop's theme is read again.
constexpr std::uint64_t kThemeCheckUs = 2000000;

// An address inside this library, for finding its folder.
void addon_anchor() {}

// The tray program beside the library at library_path, which opens the
// settings; empty for a path without a folder.
std::string settings_program_beside(const std::string& library_path) {
  // The slash is kept: for "/usr/lib/fcitx5/a.so" the program's name is put after
  // "/usr/lib/fcitx5/".
  const std::size_t slash = library_path.rfind('/');
  if (slash == std::string::npos) return {};
  return library_path.substr(0, slash + 1) + kx_tray_program_file_name;
}

}  // namespace

// One fcitx5 input context as the service's context. The composition is the
// client preedit; everything runs at once on fcitx5's thread.
class TkxFcitxContext final : public IkxTextContext, public IkxDocumentEdit {
 public:
  explicit TkxFcitxContext(fcitx::InputContext* ic) : m_ic(ic) {}
  // Called when fcitx5 destroys the input context. Shared pointers may keep this object longer, so
  // each method that needs m_ic checks it first and refuses once it is null.
  void detach() { m_ic = nullptr; }
  fcitx::InputContext* ic() const { return m_ic; }

  TkxEditRequestResult request_edit_session(std::shared_ptr<IkxEditSession> session, TkxEditAccess, bool) override {
    if (!m_ic) return err_refused;
    // The session has finished by the time this returns. The requested access and the last flag
    // make no difference here.
    session->run(*this);
    return err_ran;
  }
  TkxContextTraits traits() const override {
    TkxContextTraits t;
    // A detached context reports the default traits.
    if (!m_ic) return t;
    const fcitx::CapabilityFlags caps = m_ic->capabilityFlags();
    t.password = caps.test(fcitx::CapabilityFlag::Password);
    t.private_scope = caps.test(fcitx::CapabilityFlag::Sensitive);
    t.terminal_like = caps.test(fcitx::CapabilityFlag::Terminal);
    return t;
  }
  // The object's address serves as an identifier that differs between live contexts. It is no
  // window handle and must not be passed to a display server.
  std::uint64_t window() const override { return reinterpret_cast<std::uintptr_t>(this); }
  std::uint64_t root_window() const override { return window(); }
  std::uint32_t dpi() const override { return 96; }

  bool has_composition() const override { return m_composing; }
  bool start_composition() override {
    if (!m_ic) return false;
    m_composing = true;
    return true;
  }
  bool set_composition_text(const std::u16string& text, std::uint32_t attribute_atom) override {
    if (!m_ic || !m_composing) return false;
    m_shown = text;
    // Any nonzero attribute gives an underline; zero shows the text plain.
    show_preedit(u8(text), attribute_atom != 0);
    return true;
  }
  // Drops the composition without committing anything. Use commit_over_composition when the text
  // should stay in the document.
  bool end_composition() override {
    if (!m_ic || !m_composing) return false;
    m_composing = false;
    m_shown.clear();
    show_preedit({}, false);
    return true;
  }
  bool commit_over_composition(const std::u16string& text) override {
    if (!m_ic || !m_composing) return false;
    m_composing = false;
    m_shown.clear();
    // The preedit is emptied before the commit, so the application does not show the composed text
    // next to the committed one. text must not refer to m_shown, which has just been cleared.
    show_preedit({}, false);
    m_ic->commitString(u8(text));
    return true;
  }
  // The composition's text as the application shows it.
  const std::u16string& shown_composition() const { return m_shown; }
  bool insert_at_selection(const std::u16string& text) override {
    if (!m_ic) return false;
    // Leaves m_composing and the preedit as they are, unlike commit_over_composition.
    m_ic->commitString(u8(text));
    return true;
  }
  bool read_left_text(std::size_t max_units, std::u16string& text) override {
    text.clear();
    // Without surrounding text from the application there is nothing to read; false tells the
    // caller so, while an empty text with true means the caret is at the start.
    if (!m_ic || !m_ic->capabilityFlags().test(fcitx::CapabilityFlag::SurroundingText)) return false;
    const fcitx::SurroundingText& s = m_ic->surroundingText();
    if (!s.isValid()) return false;
    const std::string& all = s.text();
    const std::size_t chars = fcitx::utf8::length(all);
    // fcitx5 counts the cursor in characters, not bytes, and it is held to the text's length here.
    // For "ab你好" with the cursor at 3, the prefix is 5 bytes long and gives "ab你".
    const std::size_t cursor = std::min<std::size_t>(s.cursor(), chars);
    const std::size_t bytes = fcitx::utf8::ncharByteLength(all.begin(), cursor);
    text = u16(std::string_view(all).substr(0, bytes));
    // Keeps the end nearest the caret, counted in UTF-16 units: "ab你" with max_units 2 becomes
    // "b你".
    if (text.size() > max_units) text = text.substr(text.size() - max_units);
    return true;
  }
  bool caret_rect(TkxScreenRect& rect) override {
    if (!m_ic) return false;
    // A window-relative rectangle is no screen position.
    if (m_ic->capabilityFlags().test(fcitx::CapabilityFlag::RelativeRect)) return false;
    const fcitx::Rect& r = m_ic->cursorRect();
    // An all-zero rectangle is taken as one the application has not reported.
    if (r.left() == 0 && r.top() == 0 && r.right() == 0 && r.bottom() == 0) return false;
    rect = TkxScreenRect{r.left(), r.top(), r.right(), r.bottom()};
    return true;
  }
  // fcitx5 gives only the caret's rectangle, so callers have to do without the composition's
  // start.
  bool composition_start_rect(TkxScreenRect&) override { return false; }

  // What the service was last told about the application's text.
  std::string m_seen_text;
  unsigned m_seen_cursor = 0;
  bool m_seen_valid = false;

 private:
  void show_preedit(const std::string& text, bool marked) {
    fcitx::Text preedit;
    if (!text.empty()) {
      preedit.append(text, marked ? fcitx::TextFormatFlags{fcitx::TextFormatFlag::Underline}
                                  : fcitx::TextFormatFlags{fcitx::TextFormatFlag::NoFlag});
      // The cursor is a byte offset into the UTF-8 text and goes to its end: 6 for "你好".
      preedit.setCursor(static_cast<int>(text.size()));
    }
    fcitx::InputPanel& panel = m_ic->inputPanel();
    panel.setClientPreedit(preedit);
    // An application that cannot draw a preedit gets it in the input panel instead. An empty text
    // takes this path too and so clears what the panel showed.
    if (!m_ic->capabilityFlags().test(fcitx::CapabilityFlag::Preedit)) panel.setPreedit(preedit);
    m_ic->updatePreedit();
    m_ic->updateUserInterface(fcitx::UserInterfaceComponent::InputPanel);
  }

  fcitx::InputContext* m_ic;
  bool m_composing = false;
  std::u16string m_shown;
};

TkxFcitxContextProperty::TkxFcitxContextProperty(fcitx::InputContext& ic)
    : context(std::make_shared<TkxFcitxContext>(&ic)) {}

// The context may still be held by m_focus or the service after the property goes; detaching keeps
// them from reaching the destroyed input context.
TkxFcitxContextProperty::~TkxFcitxContextProperty() { context->detach(); }

TkxFcitxEngine::TkxFcitxEngine(fcitx::Instance* instance)
    : m_instance(instance),
      m_property_factory([](fcitx::InputContext& ic) { return new TkxFcitxContextProperty(ic); }) {
  // Has to come before any context_of call, which looks the property up through this factory.
  m_instance->inputContextManager().registerProperty("virelune_ime_context", &m_property_factory);
  TkxTextServiceOptions options;
  // The address of a function in this library leads to the library's own path, rather than to that
  // of the fcitx5 program that loaded it.
  const std::string library = module_path_of_address(reinterpret_cast<const void*>(&addon_anchor));
  options.settings_program = u16(settings_program_beside(library));
  m_service = TkxTextService::create(options);
  // The listener's thread schedules work through the dispatcher, which runs it on the loop
  // attached here.
  m_dispatcher.attach(&m_instance->eventLoop());
  watch_cursor_rect();
  setup_mode_action();
  watch_desktop_theme();
}

TkxFcitxEngine::~TkxFcitxEngine() {
  // No click is handed over once the service goes.
  m_click_listener.reset();
  // The watches' callbacks use the service and the focus, so they stop before either is released.
  m_cursor_rect_watch.reset();
  m_theme_watch.reset();
  // The service is deactivated and released while the timers and posted tasks still exist, so it
  // can still call back into the engine. m_retired is cleared last because kill_timer moves
  // sources into it.
  if (m_service) m_service->deactivate();
  m_service.reset();
  m_focus.reset();
  m_timers.clear();
  m_posted.clear();
  m_retired.clear();
}

std::shared_ptr<TkxFcitxContext> TkxFcitxEngine::context_of(fcitx::InputContext* ic) {
  if (!ic) return nullptr;
  // fcitx5 keeps one property for each input context, so repeated calls return the same shared
  // context and pointers can be compared to tell whether it has the focus.
  return ic->propertyFor(&m_property_factory)->context;
}

void TkxFcitxEngine::ensure_active(const std::shared_ptr<TkxFcitxContext>& context) {
  // Set before activation, so the service finds the focused context if it asks its host during
  // activate. An already active service only gets the new focus; losing the focus does not
  // deactivate it.
  m_focus = context;
  if (!m_service->active()) m_service->activate(this, 1, 0);
}

void TkxFcitxEngine::activate(const fcitx::InputMethodEntry&, fcitx::InputContextEvent& event) {
  const std::shared_ptr<TkxFcitxContext> context = context_of(event.inputContext());
  ensure_active(context);
  // The service learns which document it is on before it hears that the focus is there.
  m_service->on_document_focus(context);
  m_service->on_set_focus(true);
  show_mode_action(event.inputContext());
}

void TkxFcitxEngine::deactivate(const fcitx::InputMethodEntry&, fcitx::InputContextEvent& event) {
  const std::shared_ptr<TkxFcitxContext> context = context_of(event.inputContext());
  // Leaving the input method for another one keeps what was being typed.
  // (When the focus leaves, fcitx5 or the client commits the preedit itself.)
  if (event.type() == fcitx::EventType::InputContextSwitchInputMethod) keep_composition(context);
  // A deactivation can concern a context that no longer has the focus; then the present focus must
  // stay untouched.
  if (m_focus == context) {
    m_service->on_set_focus(false);
    m_focus.reset();
  }
}

void TkxFcitxEngine::reset(const fcitx::InputMethodEntry&, fcitx::InputContextEvent& event) {
  const std::shared_ptr<TkxFcitxContext> context = context_of(event.inputContext());
  if (!context || !context->has_composition()) return;
  // The application ended the composition: its text stays, unless the client
  // commits its own preedit on a reset.
  fcitx::InputContext* ic = context->ic();
  // With ClientUnfocusCommit the client commits the preedit itself, so committing here as well
  // would enter the text twice. That branch only clears the composition and tells the service.
  if (ic && !ic->capabilityFlags().test(fcitx::CapabilityFlag::ClientUnfocusCommit)) {
    keep_composition(context);
  } else {
    context->end_composition();
    m_service->on_composition_terminated(context);
  }
}

void TkxFcitxEngine::keep_composition(const std::shared_ptr<TkxFcitxContext>& context) {
  if (!context || !context->has_composition()) return;
  // A copy is needed: commit_over_composition clears the context's own string before it commits,
  // so a reference to it would commit nothing.
  const std::u16string shown = context->shown_composition();
  if (shown.empty())
    context->end_composition();
  else
    context->commit_over_composition(shown);
  // Told last, when the context no longer has a composition.
  m_service->on_composition_terminated(context);
}

std::string TkxFcitxEngine::subModeLabelImpl(const fcitx::InputMethodEntry&, fcitx::InputContext&) {
  // Every mode other than im_english is labelled "中".
  return m_service->last_input_mode() == im_english ? "英" : "中";
}

void TkxFcitxEngine::notify_surrounding(const std::shared_ptr<TkxFcitxContext>& context) {
  fcitx::InputContext* ic = context->ic();
  if (!ic || !ic->capabilityFlags().test(fcitx::CapabilityFlag::SurroundingText)) return;
  const fcitx::SurroundingText& s = ic->surroundingText();
  if (!s.isValid()) return;
  // True when only the caret moved. Going from "abc" with the cursor at 3 to the same text at 1 is
  // reported with true; a changed text is reported with false. The first report counts as changed,
  // even for an empty text, because m_seen_valid is still false.
  const bool same_text = context->m_seen_valid && context->m_seen_text == s.text();
  if (same_text && context->m_seen_cursor == s.cursor()) return;
  // Remembered before the service is called, and kept in the context so that each input context is
  // compared with its own last text.
  context->m_seen_text = s.text();
  context->m_seen_cursor = s.cursor();
  context->m_seen_valid = true;
  m_service->on_end_edit(context, *context, same_text);
}

TkxKeyState TkxFcitxEngine::key_state_of_event(const fcitx::KeyEvent& event) {
  // The modifiers as the keyboard has them: fcitx5's normalised key drops
  // Shift from shifted symbols and letters (Shift+/ arrives as a bare "?"),
  // and Caps Lock from everything; the raw key keeps both.
  return key_state_of_fcitx(static_cast<std::uint32_t>(event.rawKey().states()),
                            static_cast<std::uint32_t>(event.key().sym()), event.isRelease());
}

void TkxFcitxEngine::keyEvent(const fcitx::InputMethodEntry&, fcitx::KeyEvent& event) {
  // Frees the event sources retired since the last key, here and not in their own callbacks, where
  // freeing them would destroy the running function.
  m_retired.clear();
  const std::shared_ptr<TkxFcitxContext> context = context_of(event.inputContext());
  if (!context) return;
  // A key may arrive for a context that was not activated first; the service is moved to it before
  // it sees the key.
  if (m_focus != context) {
    ensure_active(context);
    m_service->on_document_focus(context);
  }
  const fcitx::Key key = event.key();
  const std::uint32_t sym = static_cast<std::uint32_t>(key.sym());
  const std::uint16_t vk = virtual_key_of_keysym(sym);
  // Keys without a virtual key go on to the application, and the service hears nothing of them.
  if (vk == 0) return;
  // Stored before any key call, so that the state belongs to this event while the service handles
  // it.
  m_key_state = key_state_of_event(event);
  if (event.isRelease()) {
    if (m_service->on_test_key_up(context, vk) && m_service->on_key_up(context, vk))
      event.filterAndAccept();
    else
      m_service->on_key_up(context, vk);
    return;
  }
  // Text or caret changes the application made since the last key reach the service before it
  // handles this one.
  notify_surrounding(context);
  // The key is kept from the application only if the service both claims it in the test and then
  // handles it. When the test declines, on_key_down is not called.
  if (m_service->on_test_key_down(context, vk) && m_service->on_key_down(context, vk)) event.filterAndAccept();
}

TkxCompartmentResult TkxFcitxEngine::read_compartment(TkxCompartmentId id, std::uint32_t& value) {
  // Each id other than cid_open_close means the conversion value, in write_compartment as well.
  value = id == cid_open_close ? m_open_close : m_conversion;
  return cr_ok;
}

TkxCompartmentResult TkxFcitxEngine::write_compartment(TkxCompartmentId id, std::uint32_t value) {
  (id == cid_open_close ? m_open_close : m_conversion) = value;
  if (id == cid_open_close) {
    // The status area is redrawn for an open or close change only, and only while a context has
    // the focus and is still attached.
    if (fcitx::InputContext* ic = m_focus ? std::static_pointer_cast<TkxFcitxContext>(m_focus)->ic() : nullptr) {
      refresh_mode_action(ic);
      ic->updateUserInterface(fcitx::UserInterfaceComponent::StatusArea);
    }
  }
  return cr_ok;
}

bool TkxFcitxEngine::post(std::function<void()> task) {
  // The callback finds its own entry by this id, since the source does not exist yet when the
  // lambda is made.
  const std::uint64_t id = ++m_next_post;
  m_posted[id] = m_instance->eventLoop().addDeferEvent([this, id, task = std::move(task)](fcitx::EventSource* source) {
    source->setEnabled(false);
    // The source is freed later, outside its own callback.
    auto it = m_posted.find(id);
    // The entry leaves m_posted before the task runs, so the task may post again without meeting
    // its own finished source in the map.
    if (it != m_posted.end()) {
      m_retired.push_back(std::move(it->second));
      m_posted.erase(it);
    }
    task();
    return true;
  });
  return m_posted[id] != nullptr;
}

TkxTimerId TkxFcitxEngine::start_timer(std::uint32_t period_ms, std::function<void()> tick) {
  const TkxTimerId id = ++m_next_timer;
  m_timers[id] = m_instance->eventLoop().addTimeEvent(
      CLOCK_MONOTONIC, fcitx::now(CLOCK_MONOTONIC) + std::uint64_t{period_ms} * 1000, 0,
      [tick = std::move(tick)](fcitx::EventSourceTime* source, std::uint64_t) {
        source->setEnabled(false);
        tick();
        return true;
      });
  return id;
}

void TkxFcitxEngine::kill_timer(TkxTimerId id) {
  // A timer may kill itself from its own tick: it is disabled now and freed
  // later, outside any callback.
  auto it = m_timers.find(id);
  // An id that is unknown or was already killed is ignored, so killing twice does no harm.
  if (it == m_timers.end()) return;
  it->second->setEnabled(false);
  m_retired.push_back(std::move(it->second));
  m_timers.erase(it);
}

// ---- candidate clicks ----

// The click window is this process with the serial of the focused input
// context: a click posted for the context that had the focus when the key
// named the window is dropped once another context has it.
std::uint64_t TkxFcitxEngine::click_window() {
  start_click_listener();
  // When the focus goes from A to B and back to A, with a call at each stop, the serial rises each
  // time, so a click from A's first turn no longer matches. A context that was destroyed locks to
  // null and so differs from a new one at the same address.
  if (m_click_focus.lock() != m_focus) {
    m_click_focus = m_focus;
    ++m_click_focus_serial;
  }
  return candidate_click_window(current_process_id(), m_click_focus_serial);
}

void TkxFcitxEngine::start_click_listener() {
  // Started on the first need and then kept until the engine goes, so click_window can call this
  // each time.
  if (m_click_listener) return;
  // The listener's thread hands each click and composition update to
  // fcitx5's thread.
  m_click_listener = std::make_unique<TkxCandidateClickListener>(
      [this](std::uint64_t token, std::uint64_t foreground) {
        // The values are copied into the task because it runs later on the other thread, after the
        // listener's callback has returned.
        m_dispatcher.schedule([this, token, foreground] { deliver_candidate_click(token, foreground); });
      },
      [this](const TkxCompositionUpdate& update) {
        m_dispatcher.schedule([this, update] { deliver_composition_update(update); });
      });
}

void TkxFcitxEngine::deliver_candidate_click(std::uint64_t token, std::uint64_t posted_foreground) {
  if (!m_service) return;
  // The window is worked out again at delivery, so the service can compare it with the one the
  // click was made for. Zero stands for no focus.
  m_service->on_candidate_click(token, posted_foreground, m_focus ? click_window() : 0);
}

void TkxFcitxEngine::deliver_composition_update(const TkxCompositionUpdate& update) {
  if (!m_service) return;
  m_service->on_composition_update(update, m_focus ? click_window() : 0);
}

// ---- caret moves ----

void TkxFcitxEngine::watch_cursor_rect() {
  // The returned handle keeps the watch alive; resetting it ends the calls.
  m_cursor_rect_watch = m_instance->watchEvent(
      fcitx::EventType::InputContextCursorRectChanged, fcitx::EventWatcherPhase::Default, [this](fcitx::Event& event) {
        on_cursor_rect_changed(static_cast<fcitx::InputContextEvent&>(event).inputContext());
      });
}

void TkxFcitxEngine::on_cursor_rect_changed(fcitx::InputContext* ic) {
  if (!ic || !m_focus || !m_service) return;
  const std::shared_ptr<TkxFcitxContext> context = context_of(ic);
  // Every input context raises this event, but only the focused one can move the layout the
  // service works with.
  if (context == m_focus) m_service->on_layout_change(context);
}

// ---- the input-mode button ----

namespace {

// Keeps no mode of its own: text, tooltip and icon ask the service each time fcitx5 wants them, so
// a redraw is enough to show a new mode.
class TkxFcitxModeAction final : public fcitx::Action {
 public:
  explicit TkxFcitxModeAction(TkxFcitxEngine& engine) : m_engine(engine) {}
  std::string shortText(fcitx::InputContext*) const override { return mode_button_text(mode()); }
  std::string longText(fcitx::InputContext*) const override { return mode_button_tooltip(mode()); }
  std::string icon(fcitx::InputContext*) const override {
    return mode_button_icon_name(mode(), desktop_uses_light_theme());
  }
  void activate(fcitx::InputContext* ic) override { m_engine.on_mode_action(ic); }

 private:
  TkxInputMode mode() const { return m_engine.service().mode_button_mode(); }
  TkxFcitxEngine& m_engine;
};

}  // namespace

void TkxFcitxEngine::setup_mode_action() {
  m_mode_action = std::make_unique<TkxFcitxModeAction>(*this);
  // The manager gets a plain pointer; m_mode_action keeps the ownership.
  m_instance->userInterfaceManager().registerAction("virelune-ime-input-mode", m_mode_action.get());
}

void TkxFcitxEngine::show_mode_action(fcitx::InputContext* ic) {
  // fcitx5 empties the input method's group before each activation.
  if (ic && m_mode_action) ic->statusArea().addAction(fcitx::StatusGroup::InputMethod, m_mode_action.get());
}

void TkxFcitxEngine::refresh_mode_action(fcitx::InputContext* ic) {
  // Announces that the action changed. The callers then update the status area so that the panel
  // draws it again.
  if (ic && m_mode_action) m_mode_action->update(ic);
}

void TkxFcitxEngine::on_mode_action(fcitx::InputContext* ic) {
  const std::shared_ptr<TkxFcitxContext> context = context_of(ic);
  // A click on the button of a context without the focus is ignored, because the service would
  // apply it to the focused one.
  if (!context || context != m_focus || !m_service) return;
  m_service->on_mode_button_click();
  refresh_mode_action(ic);
  ic->updateUserInterface(fcitx::UserInterfaceComponent::StatusArea);
}

void TkxFcitxEngine::watch_desktop_theme() {
  // The panel asks for the button's icon when it is told the status area
  // changed; a new light or dark theme tells it, checked every two seconds.
  m_theme_light = desktop_uses_light_theme();
  const auto check = [this](fcitx::EventSourceTime* source, std::uint64_t) {
    const bool light = desktop_uses_light_theme();
    if (light != m_theme_light) {
      // Stored even with no focused context to redraw; the next one asks for its icon afresh and
      // gets the current theme.
      m_theme_light = light;
      if (fcitx::InputContext* ic = m_focus ? std::static_pointer_cast<TkxFcitxContext>(m_focus)->ic() : nullptr) {
        refresh_mode_action(ic);
        ic->updateUserInterface(fcitx::UserInterfaceComponent::StatusArea);
      }
    }
    // A time event fires once, so each check sets the next one, 2000000 microseconds (two seconds)
    // on, and enables the source again.
    source->setNextInterval(kThemeCheckUs);
    source->setOneShot();
    return true;
  };
  m_theme_watch =
      m_instance->eventLoop().addTimeEvent(CLOCK_MONOTONIC, fcitx::now(CLOCK_MONOTONIC) + kThemeCheckUs, 0, check);
}

std::string TkxFcitxEngine::subModeIconImpl(const fcitx::InputMethodEntry&, fcitx::InputContext&) {
  // Chosen from the same mode and theme as the button's icon, so the two agree.
  return mode_button_icon_name(m_service->mode_button_mode(), desktop_uses_light_theme());
}

fcitx::AddonInstance* TkxFcitxEngineFactory::create(fcitx::AddonManager* manager) {
  // fcitx5 takes ownership of the returned engine and destroys it when the addon is unloaded.
  return new TkxFcitxEngine(manager->instance());
}

}  // namespace kx

// Defines the exported entry point through which fcitx5 gets the factory after loading the
// library.
FCITX_ADDON_FACTORY(kx::TkxFcitxEngineFactory);

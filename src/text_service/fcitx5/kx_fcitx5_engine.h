#pragma once
// The text service as an fcitx5 input method: fcitx5's input contexts are
// the service's contexts, the client preedit is its composition, commit is
// commitString, the caret comes from cursorRect and the left text from
// surroundingText; the event loop gives the timers and posted tasks.
#include <fcitx-utils/event.h>
#include <fcitx-utils/eventdispatcher.h>
#include <fcitx-utils/handlertable.h>
#include <fcitx/action.h>
#include <fcitx/addonfactory.h>
#include <fcitx/addoninstance.h>
#include <fcitx/inputcontextproperty.h>
#include <fcitx/inputmethodengine.h>
#include <fcitx/instance.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/kx_candidate_click_channel.h"
#include "text_service/kx_text_framework.h"
#include "text_service/kx_text_service.h"

namespace kx {

class TkxFcitxContext;

// The per-context property that ties an fcitx5 input context to the
// service's context object; the object outlives the input context as an
// empty shell when the service still holds it.
class TkxFcitxContextProperty final : public fcitx::InputContextProperty {
 public:
  explicit TkxFcitxContextProperty(fcitx::InputContext& ic);
  ~TkxFcitxContextProperty() override;
  std::shared_ptr<TkxFcitxContext> context;
};

class TkxFcitxEngine final : public fcitx::InputMethodEngineV2, public IkxTextFramework {
 public:
  explicit TkxFcitxEngine(fcitx::Instance* instance);
  ~TkxFcitxEngine() override;

  // fcitx5.
  void keyEvent(const fcitx::InputMethodEntry& entry, fcitx::KeyEvent& event) override;
  void activate(const fcitx::InputMethodEntry& entry, fcitx::InputContextEvent& event) override;
  void deactivate(const fcitx::InputMethodEntry& entry, fcitx::InputContextEvent& event) override;
  void reset(const fcitx::InputMethodEntry& entry, fcitx::InputContextEvent& event) override;
  std::string subModeLabelImpl(const fcitx::InputMethodEntry& entry, fcitx::InputContext& ic) override;
  std::string subModeIconImpl(const fcitx::InputMethodEntry& entry, fcitx::InputContext& ic) override;

  // The framework of the service.
  bool advise_key_sink() override { return true; }
  void unadvise_key_sink() override {}
  bool advise_thread_sink() override { return true; }
  void unadvise_thread_sink() override {}
  bool advise_key_trace_sink() override { return false; }  // fcitx5 hands every key to the engine
  void unadvise_key_trace_sink() override {}
  bool advise_context_sinks(const TkxTextContextPtr&) override { return true; }
  void unadvise_context_sinks(const TkxTextContextPtr&) override {}
  TkxTextContextPtr focused_context() override { return m_focus; }
  bool bind_compartments() override { return true; }
  void unbind_compartments() override {}
  TkxCompartmentResult read_compartment(TkxCompartmentId id, std::uint32_t& value) override;
  TkxCompartmentResult write_compartment(TkxCompartmentId id, std::uint32_t value) override;
  // Every key reaches keyEvent, so no key is preserved apart from it.
  TkxPreserveResult preserve_key(const TkxPreservedKey&) override { return pr_failed; }
  void unpreserve_key(const TkxPreservedKey&) override {}
  TkxKeyState key_state() override { return m_key_state; }
  bool post(std::function<void()> task) override;
  TkxTimerId start_timer(std::uint32_t period_ms, std::function<void()> tick) override;
  void kill_timer(TkxTimerId id) override;
  std::uint64_t click_window() override;

  TkxTextService& service() { return *m_service; }

  // The panel's input-mode button was clicked in the input context.
  void on_mode_action(fcitx::InputContext* ic);

 private:
  std::shared_ptr<TkxFcitxContext> context_of(fcitx::InputContext* ic);
  void ensure_active(const std::shared_ptr<TkxFcitxContext>& context);
  // Ends the composition leaving its shown text in the document, and tells
  // the service the composition is gone.
  void keep_composition(const std::shared_ptr<TkxFcitxContext>& context);
  static TkxKeyState key_state_of_event(const fcitx::KeyEvent& event);
  // Hands the service the left text when the application changed it.
  void notify_surrounding(const std::shared_ptr<TkxFcitxContext>& context);
  // Candidate clicks and composition updates: the listener of this process
  // (started when a key first names the click window) and the hand-over to
  // fcitx5's thread.
  void start_click_listener();
  void deliver_candidate_click(std::uint64_t token, std::uint64_t posted_foreground);
  void deliver_composition_update(const TkxCompositionUpdate& update);
  // The application moved the caret rectangle of an input context.
  void watch_cursor_rect();
  void on_cursor_rect_changed(fcitx::InputContext* ic);
  // The input-mode button in the input context's status area.
  void setup_mode_action();
  void show_mode_action(fcitx::InputContext* ic);
  void refresh_mode_action(fcitx::InputContext* ic);
  // The desktop's light or dark theme, read again while running: a change
  // redraws the button with the icon drawn for it.
  void watch_desktop_theme();

  fcitx::Instance* m_instance;
  fcitx::FactoryFor<TkxFcitxContextProperty> m_property_factory;
  std::shared_ptr<TkxTextService> m_service;
  TkxTextContextPtr m_focus;
  TkxKeyState m_key_state;
  std::uint32_t m_open_close = 1;
  std::uint32_t m_conversion = 0;
  TkxTimerId m_next_timer = 0;
  std::map<TkxTimerId, std::unique_ptr<fcitx::EventSourceTime>> m_timers;
  std::map<std::uint64_t, std::unique_ptr<fcitx::EventSource>> m_posted;
  std::vector<std::unique_ptr<fcitx::EventSource>> m_retired;
  std::uint64_t m_next_post = 0;
  fcitx::EventDispatcher m_dispatcher;
  std::unique_ptr<TkxCandidateClickListener> m_click_listener;
  std::weak_ptr<IkxTextContext> m_click_focus;
  std::uint32_t m_click_focus_serial = 0;
  std::unique_ptr<fcitx::HandlerTableEntry<fcitx::EventHandler>> m_cursor_rect_watch;
  std::unique_ptr<fcitx::Action> m_mode_action;
  std::unique_ptr<fcitx::EventSourceTime> m_theme_watch;
  bool m_theme_light = true;
};

class TkxFcitxEngineFactory final : public fcitx::AddonFactory {
 public:
  fcitx::AddonInstance* create(fcitx::AddonManager* manager) override;
};

}  // namespace kx

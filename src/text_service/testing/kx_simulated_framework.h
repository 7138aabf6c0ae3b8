/*
 * ServiceFixture presses keys on a TkxTextService, which edits a SimDocument through SimContext
 * and SimEdit and sends its requests through ScriptedClient to a fake pipe host, where
 * ScriptedEngine answers. The results can then be read from the document, the request lines in
 * HostScript and the records in SimFramework. Queued sessions, posted tasks and timers wait until
 * the test runs them, and the clock moves only when it is advanced. HostScript is shared by the
 * host's handler, the clients and the test, so the code here takes its lock around the request
 * lines.
 */
#pragma once
// Test support of the text service: a simulated input framework (documents
// with UTF-16 text, a selection, the composition and its property runs, a
// layout model for text extents, edit sessions run at once, queued or
// refused, compartments with re-entrant change events, preserved keys,
// posted tasks and timers run by hand, failure injection), and a scripted
// engine host behind the real pipe client.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/kx_ipc_keys.h"
#include "common/kx_shortcut.h"
#include <optional>
#include <condition_variable>
#include "common/kx_text.h"
#include "platform/kx_clock.h"
#include "platform/testing/kx_test_environment.h"
#include "text_service/kx_text_framework.h"
#include "text_service/kx_text_service.h"
#include "ipc/testing/kx_fake_pipe_host.h"

namespace kx::ts_testing {

// Text, selection and composition of one document. Character i lies at
// x = origin.x + 10 i on a line from origin.y to origin.y + 20.
struct SimDocument {
  // The composition is part of this text, not kept beside it. caret, comp_start and comp_length
  // count UTF-16 units in it, and the run they describe must stay inside it.
  std::u16string text;
  std::size_t caret = 0;
  bool composing = false;
  std::size_t comp_start = 0;
  std::size_t comp_length = 0;
  std::uint32_t comp_attribute = 0;  // display attribute run over the composition
  TkxPoint origin{100, 200};
  std::int32_t char_width = 10;
  std::int32_t line_height = 20;
  // How wide the caret's rectangle is reported.
  std::int32_t caret_width = 1;
  bool extents_available = true;

  std::u16string composition() const { return composing ? text.substr(comp_start, comp_length) : std::u16string{}; }
  // What the user reads: the text with the composition in it.
  std::u16string shown() const { return text; }
  // The committed text only.
  std::u16string committed() const {
    // With text "abnihao", comp_start 2 and comp_length 5, the composition is cut out and "ab"
    // remains.
    if (!composing) return text;
    return text.substr(0, comp_start) + text.substr(comp_start + comp_length);
  }
  // Index 3 gives x = 100 + 10 * 3 = 130, so by default the rectangle runs from (130, 200) to
  // (131, 220). The index is not checked, and one past the last character is the normal caret
  // place at the end.
  TkxScreenRect rect_at(std::size_t index) const {
    const std::int32_t x = origin.x + char_width * static_cast<std::int32_t>(index);
    return TkxScreenRect{x, origin.y, x + caret_width, origin.y + line_height};
  }
};

// Edits the document in place through a reference, so the document must outlive it. The calls that
// change text return false without write access, while the reads work either way.
class SimEdit final : public IkxDocumentEdit {
 public:
  explicit SimEdit(SimDocument& doc, bool writable) : m_doc(doc), m_writable(writable) {}
  bool has_composition() const override { return m_doc.composing; }
  bool start_composition() override {
    if (!m_writable) return false;
    m_doc.composing = true;
    m_doc.comp_start = m_doc.caret;
    // The run starts empty at the caret, so the first set_composition_text inserts and replaces
    // nothing.
    m_doc.comp_length = 0;
    return true;
  }
  bool set_composition_text(const std::u16string& text, std::uint32_t atom) override {
    if (!m_writable || !m_doc.composing) return false;
    // Replaces the whole earlier run, so the old length must be used before it is updated. Going
    // from "n" to "ni" at 2 replaces one unit, then sets the length to 2 and the caret to 4.
    m_doc.text.replace(m_doc.comp_start, m_doc.comp_length, text);
    m_doc.comp_length = text.size();
    m_doc.comp_attribute = atom;
    m_doc.caret = m_doc.comp_start + text.size();
    return true;
  }
  bool end_composition() override {
    if (!m_writable || !m_doc.composing) return false;
    // Ending takes the composed letters out of the text. Text that should stay goes through
    // commit_over_composition.
    m_doc.text.erase(m_doc.comp_start, m_doc.comp_length);
    m_doc.caret = m_doc.comp_start;
    m_doc.composing = false;
    m_doc.comp_length = 0;
    m_doc.comp_attribute = 0;
    return true;
  }
  bool commit_over_composition(const std::u16string& text) override {
    if (!m_writable || !m_doc.composing) return false;
    // The new text takes the place of the run and stays; after that only the composition's own
    // fields are reset.
    m_doc.text.replace(m_doc.comp_start, m_doc.comp_length, text);
    m_doc.caret = m_doc.comp_start + text.size();
    m_doc.composing = false;
    m_doc.comp_length = 0;
    m_doc.comp_attribute = 0;
    return true;
  }
  bool insert_at_selection(const std::u16string& text) override {
    if (!m_writable) return false;
    // The composition fields are not touched, so has_composition answers the same after an insert
    // as before.
    m_doc.text.insert(m_doc.caret, text);
    m_doc.caret += text.size();
    return true;
  }
  bool read_left_text(std::size_t max_units, std::u16string& text) override {
    // While composing, the text is read from before the composition, so the letters being typed
    // are not taken for context.
    const std::size_t anchor = m_doc.composing ? m_doc.comp_start : m_doc.caret;
    // The comparison keeps the unsigned subtraction from wrapping. With "abnihao", an anchor of 2
    // and one unit allowed, from is 1 and the text is "b"; with ten units allowed it is "ab".
    const std::size_t from = anchor > max_units ? anchor - max_units : 0;
    text = m_doc.text.substr(from, anchor - from);
    return true;
  }
  bool caret_rect(TkxScreenRect& rect) override {
    // With extents switched off the caret has no rectangle, which lets a test take the service
    // through a failed read.
    if (!m_doc.extents_available) return false;
    rect = m_doc.rect_at(m_doc.caret);
    return true;
  }
  bool composition_start_rect(TkxScreenRect& rect) override {
    if (!m_doc.extents_available || !m_doc.composing) return false;
    rect = m_doc.rect_at(m_doc.comp_start);
    return true;
  }

 private:
  SimDocument& m_doc;
  bool m_writable;
};

// How the document grants edit sessions.
enum class SessionMode { sync, queued, refused };

class SimContext final : public IkxTextContext {
 public:
  explicit SimContext(std::uint64_t window = 0x1000) : m_window(window) {}
  TkxEditRequestResult request_edit_session(std::shared_ptr<IkxEditSession> session, TkxEditAccess access,
                                            bool async_allowed) override {
    // Counted before the mode is looked at, so refused requests are included.
    ++requests;
    if (mode == SessionMode::refused) return err_refused;
    if (mode == SessionMode::sync) {
      SimEdit edit(doc, access == ea_read_write);
      // The session's own result is dropped: err_ran says that it ran, not that it succeeded. The
      // caller has to ask the session itself.
      session->run(edit);
      return err_ran;
    }
    // Queued: a synchronous request is refused, an asynchronous one waits.
    if (!async_allowed) return err_refused;
    // The queue shares ownership, so a session lives until run_queued even if the requester has
    // let go of it. The access is kept too, because the SimEdit is made only then.
    queue.push_back({std::move(session), access});
    return err_queued;
  }
  TkxContextTraits traits() const override { return m_traits; }
  std::uint64_t window() const override { return m_window; }
  // Sets one more bit to get a different handle: 0x1000 gives 0x11000.
  std::uint64_t root_window() const override { return m_window | 0x10000; }
  std::uint32_t dpi() const override { return 96; }

  // Runs the queued sessions, as the framework's loop would.
  void run_queued() {
    while (!queue.empty()) {
      // Taken out of the queue before it runs, so a session may queue another one, which this same
      // loop then runs.
      auto [session, access] = std::move(queue.front());
      queue.pop_front();
      SimEdit edit(doc, access == ea_read_write);
      session->run(edit);
    }
  }

  SimDocument doc;
  SessionMode mode = SessionMode::sync;
  TkxContextTraits m_traits;
  int requests = 0;
  std::deque<std::pair<std::shared_ptr<IkxEditSession>, TkxEditAccess>> queue;

 private:
  std::uint64_t m_window;
};

// Records what the service has advised, bound or preserved and clears the record when it is
// undone, so a test can see what is left. Faults are chosen through the public fields: throw_at
// makes a named step throw, while the refuse and lose switches give an ordinary failure result.
class SimFramework final : public IkxTextFramework {
 public:
  bool advise_key_sink() override { return step("advise_key_sink", key_sink); }
  void unadvise_key_sink() override { key_sink = false; }
  bool advise_thread_sink() override { return step("advise_thread_sink", thread_sink); }
  void unadvise_thread_sink() override { thread_sink = false; }
  bool advise_key_trace_sink() override {
    // A refusal is a plain false without an exception, unlike the failure that throw_at injects in
    // step.
    if (refuse_key_trace) return false;
    return step("advise_key_trace_sink", key_trace_sink);
  }
  void unadvise_key_trace_sink() override { key_trace_sink = false; }
  bool advise_context_sinks(const TkxTextContextPtr& context) override {
    fail_at("advise_context_sinks");
    // Holds the bare address without ownership, and advising the same context twice still leaves
    // one entry.
    context_sinks.insert(context.get());
    return true;
  }
  void unadvise_context_sinks(const TkxTextContextPtr& context) override { context_sinks.erase(context.get()); }
  TkxTextContextPtr focused_context() override { return focus; }

  bool bind_compartments() override { return step("bind_compartments", compartments_bound); }
  void unbind_compartments() override { compartments_bound = false; }
  TkxCompartmentResult read_compartment(TkxCompartmentId id, std::uint32_t& value) override {
    // An unbound compartment answers cr_failed even when lose_compartments is set; cr_lost is for
    // one that was bound.
    if (!compartments_bound) return cr_failed;
    if (lose_compartments) return cr_lost;
    // The lookup creates a missing entry, so a compartment nobody wrote reads as 0.
    value = compartments[id];
    return cr_ok;
  }
  TkxCompartmentResult write_compartment(TkxCompartmentId id, std::uint32_t value) override {
    if (!compartments_bound) return cr_failed;
    if (lose_compartments) return cr_lost;
    ++compartment_writes;
    if (service_in_notification) ++writes_inside_notification;
    // Stored before the notification, so a sink that reads the compartment in its handler sees the
    // new value.
    compartments[id] = value;
    // The framework tells every sink, the writer too.
    notify(id);
    return cr_ok;
  }
  // Someone else changes a compartment.
  void external_write(TkxCompartmentId id, std::uint32_t value) {
    // Goes around the bound and lost checks and the write counter, so compartment_writes counts
    // only calls to write_compartment.
    compartments[id] = value;
    notify(id);
  }

  TkxPreserveResult preserve_key(const TkxPreservedKey& key) override {
    fail_at("preserve_key");
    // taken_keys must be filled with the same sum: key 32 with modifier bits 2 is 32 * 16 + 2 =
    // 514. Different keys stay apart as long as the modifiers are below 16.
    if (taken_keys.count(key.key_code * 16 + key.modifiers)) return pr_duplicate;
    preserved.push_back(key);
    return pr_ok;
  }
  void unpreserve_key(const TkxPreservedKey& key) override {
    for (auto it = preserved.begin(); it != preserved.end(); ++it)
      if (*it == key) {
        // The erase invalidates the iterator, so the loop must end here. A key that was not
        // preserved is passed over in silence.
        preserved.erase(it);
        return;
      }
  }

  TkxKeyState key_state() override { return keys; }
  bool post(std::function<void()> task) override {
    posted.push_back(std::move(task));
    return true;
  }
  TkxTimerId start_timer(std::uint32_t period_ms, std::function<void()> tick) override {
    // Counts up before use, so the first timer gets 1 and the id of a killed timer is not handed
    // out again.
    const TkxTimerId id = ++m_next_timer;
    timers[id] = {period_ms, std::move(tick)};
    return id;
  }
  void kill_timer(TkxTimerId id) override { timers.erase(id); }
  std::uint64_t click_window() override { return 0x4242; }

  void run_posted() {
    while (!posted.empty()) {
      // Moved out and popped before the call, so a task may post another one; that one runs in
      // this same call.
      auto task = std::move(posted.front());
      posted.pop_front();
      task();
    }
  }
  // Fires every timer once (a copy: a tick may start or kill timers).
  void fire_timers() {
    auto copy = timers;
    // A timer killed by an earlier tick of this pass is skipped, because its id is gone from
    // timers. One started by a tick waits for the next call. The period is not looked at.
    for (auto& [id, timer] : copy)
      if (timers.count(id)) timer.second();
  }

  TkxTextService* sink = nullptr;  // receives compartment events
  TkxTextContextPtr focus;
  bool key_sink = false, thread_sink = false, key_trace_sink = false, compartments_bound = false;
  bool refuse_key_trace = false;
  bool lose_compartments = false;
  std::string throw_at;  // the step that raises
  std::set<const IkxTextContext*> context_sinks;
  std::map<TkxCompartmentId, std::uint32_t> compartments;
  int compartment_writes = 0;
  int writes_inside_notification = 0;
  bool service_in_notification = false;
  std::vector<TkxPreservedKey> preserved;
  std::set<std::uint32_t> taken_keys;
  TkxKeyState keys;
  std::deque<std::function<void()>> posted;
  std::map<TkxTimerId, std::pair<std::uint32_t, std::function<void()>>> timers;

  // Asked after deactivation, false means that no sink, binding or preserved key is left. Posted
  // tasks and timers are not part of the answer.
  bool any_sink() const {
    return key_sink || thread_sink || key_trace_sink || compartments_bound || !context_sinks.empty() ||
           !preserved.empty();
  }

 private:
  void fail_at(const char* name) {
    if (throw_at == name) throw std::runtime_error(std::string("injected failure at ") + name);
  }
  bool step(const char* name, bool& flag) {
    // Throws before the flag is set, so a step that failed is not recorded as done.
    fail_at(name);
    flag = true;
    return true;
  }
  void notify(TkxCompartmentId id) {
    if (!sink) return;
    // Without a sink nothing is marked or sent. The flag covers the handler's run, so
    // write_compartment can tell a write made in answer to a change.
    service_in_notification = true;
    sink->on_compartment_change(id);
    service_in_notification = false;
  }
  TkxTimerId m_next_timer = 0;
};

// ---- the scripted host ----

// A tiny engine: letters compose, Space commits the known reading (or the
// letters), Enter commits the letters, Backspace deletes, Escape clears.
class ScriptedEngine {
 public:
  std::string handle(const std::string& request) {
    // Requests are fields separated by tabs, with the command in the first. The commands that take
    // an argument here look for it in the third field, at index 2.
    const std::vector<std::u16string> f = split_text(u16(request), u'\t');
    const std::u16string& command = f[0];
    if (command == u"PING") return "OK";
    if (command == u"TEST_KEY") {
      // A request without the key field counts as key 0 and is answered as not wanted.
      const int key = f.size() > 2 ? parse_int_def(f[2], 0) : 0;
      // Space, Enter and Backspace are answered with 0 even while letters are composed, although
      // process handles them. The service must therefore claim them itself before it sends
      // PROCESS_KEY.
      return ((key >= 'A' && key <= 'Z') || key == 190 || key == 110) ? "OK\t1" : "OK\t0";
    }
    if (command == u"PROCESS_KEY" || command == u"SELECT_CANDIDATE") return u8(process(f));
    if (command == u"GET_STATE") return "OK\t" + std::to_string(english ? 1 : 0) + "\t0\t1";
    if (command == u"GET_SHORTCUTS") {
      // Until a test fills shortcuts, the host answers with an error, so the service has to manage
      // without them.
      if (!shortcuts) return "ERROR\tnot here";
      std::string reply = "OK";
      for (int i = 0; i < TkxShortcutConfig::kActionCount; ++i)
        reply += "\t" + u8(shortcut_to_text(shortcuts->action(i)));
      return reply;
    }
    if (command == u"SET_STATE") {
      // A missing or different value switches English off; only "1" switches it on.
      english = f.size() > 2 && f[2] == u"1";
      return "OK";
    }
    if (command == u"RESET" || command == u"RESET_KEEP_DOCUMENT") composition.clear();
    return "OK";
  }

  std::u16string composition;
  bool english = false;
  std::optional<TkxShortcutConfig> shortcuts;
  // Replies to a letter carry a timing note that names the query, as the
  // engine's does.
  bool timing_note_with_query = false;

 private:
  std::u16string process(const std::vector<std::u16string>& f) {
    TkxKeyRequest request;
    parse_key_request(f, request);
    TkxKeyReply reply;
    reply.input_mode = english ? im_english : im_chinese;
    reply.punctuation_full_width = true;
    const int key = request.key_code;
    // In English mode the reply goes out before any key is looked at, so the composition stays as
    // it was.
    if (english) return format_key_reply(request.command, reply);
    if (key >= 'A' && key <= 'Z') {
      composition.push_back(static_cast<char16_t>(key - 'A' + 'a'));
      reply.handled = true;
      reply.display_text = composition;
      if (timing_note_with_query) reply.lookup_perf_info = u"query=[" + composition + u"] syll=1 perf=[lk=1]";
    } else if (!composition.empty() && key == 32) {
      reply.handled = true;
      // "nihao" is the one known reading; "ni" would be committed as "ni".
      reply.commit_text = composition == u"nihao" ? u"你好" : composition;
      composition.clear();
    } else if (!composition.empty() && key == 13) {
      reply.handled = true;
      reply.commit_text = composition;
      composition.clear();
    } else if (composition.empty() && (key == 190 || key == 110)) {
      reply.handled = true;
      // The full stop depends on the character before it: a value above 0 gives the ASCII one,
      // otherwise the Chinese one is committed.
      reply.commit_text = request.punctuation_preceding_char > 0 ? u"." : u"。";
    } else if (!composition.empty() && key == 8) {
      // Removing the last letter is still handled, with an empty display text: "n" becomes "".
      composition.pop_back();
      reply.handled = true;
      reply.display_text = composition;
    }
    return format_key_reply(request.command, reply);
  }
};

// Owned jointly by the fixture, the host's handler and the clients, so it lasts as long as any of
// them. engine and lines are used on the host's side while the test reads them, hence the lock.
struct HostScript {
  std::mutex lock;
  ScriptedEngine engine;
  // Commands answered with a time-out (the client reports 1460).
  std::set<std::string> time_out;
  // A slow host: every PROCESS_KEY moves this clock on by delay_ms.
  TkxManualClock* clock = nullptr;
  // Counts only when clock is set; a null clock means a host that answers without delay.
  std::uint64_t delay_ms = 0;
  std::vector<std::string> lines;
};

// The real pipe client; a scripted time-out fails like a transaction that
// ran out of time.
class ScriptedClient final : public TkxIpcClient {
 public:
  ScriptedClient(std::shared_ptr<HostScript> script, std::uint32_t timeout_ms)
      : TkxIpcClient(false, timeout_ms), m_script(std::move(script)) {}
  bool send_request(const std::u16string& request, std::u16string& reply) override {
    // Without a tab, find gives npos and the whole request is the command.
    const std::string command = u8(request.substr(0, request.find(u'\t')));
    {
      // The guard ends with this block, before the real send. The host's handler takes the same
      // lock to answer, so holding it any longer would keep the reply from coming.
      std::lock_guard<std::mutex> guard(m_script->lock);
      if (m_script->time_out.count(command)) {
        // Logged here because a timed-out request does not reach the host, whose handler logs the
        // others. The test thus sees it in lines like any other request.
        m_script->lines.push_back(u8(request));
        m_last_error = 1460;
        return false;
      }
      // Moves the clock without sleeping, so the service measures a slow answer while the test
      // stays fast.
      if (command == "PROCESS_KEY" && m_script->clock) m_script->clock->advance(m_script->delay_ms);
    }
    return TkxIpcClient::send_request(request, reply);
  }

 private:
  std::shared_ptr<HostScript> m_script;
};

// A simulated framework, a scripted host on a private socket, and a service
// wired to both.
class ServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_runtime = std::make_unique<TkxScopedRuntimeDir>();
    script = std::make_shared<HostScript>();
    // The handler keeps its own shared pointer to the script and does not depend on the fixture's
    // member.
    host = std::make_unique<pipe_testing::FakeHost>(engine_pipe_name(), [s = script](const std::string& r) {
      std::lock_guard<std::mutex> guard(s->lock);
      s->lines.push_back(r);
      return pipe_testing::FakeResponse{pipe_testing::FakeResponse::reply, s->engine.handle(r)};
    });
    config_folder = std::make_unique<TkxTempFolder>();
    set_current_clock(&clock);
  }
  void TearDown() override {
    // The service goes first, while the host and the clock it may still use are there. The global
    // clock pointer is taken back last, before the clock member itself is destroyed.
    service.reset();
    host.reset();
    set_current_clock(nullptr);
  }

  TkxTextServiceOptions options() {
    TkxTextServiceOptions o;
    o.config_path = u16(config_folder->path()) + u"/virelune_ime.ini";
    o.client_factory = [s = script, this](bool, std::uint32_t timeout_ms) -> std::unique_ptr<TkxIpcClient> {
      // Clients with a timeout of 10000 ms wait at the gate, so a test can hold back the work that
      // asks for them. The wait gives up after 20 seconds, and it returns at once when the gate is
      // open.
      if (timeout_ms == 10000) {
        std::unique_lock<std::mutex> guard(worker_gate_lock);
        worker_gate.wait_for(guard, std::chrono::seconds(20), [this] { return worker_gate_open; });
      }
      return std::make_unique<ScriptedClient>(s, timeout_ms);
    };
    return o;
  }

  void start(bool focus = true) {
    context = std::make_shared<SimContext>();
    // Without focus the context still exists for the test, but the framework reports no focused
    // one during activation.
    if (focus) framework.focus = context;
    service = TkxTextService::create(options());
    // Set before activate, so compartment changes made during activation already reach the
    // service.
    framework.sink = service.get();
    ASSERT_EQ(service->activate(&framework, 7), ar_ok);
    // The background work of activation must be done before the lines are cleared, or its requests
    // would turn up among those of the test.
    ASSERT_TRUE(service->wait_active_state_idle(20000));
    clear_lines();
  }

  void open_worker_gate() {
    {
      // Changed under the lock and announced after it, so a client about to wait cannot miss the
      // opening.
      std::lock_guard<std::mutex> guard(worker_gate_lock);
      worker_gate_open = true;
    }
    worker_gate.notify_all();
  }

  // Presses a key the way a framework does: the test first, the key down
  // when the test wants it, then the key up.
  bool press(std::uint16_t key, const TkxTextContextPtr& in = nullptr) {
    const TkxTextContextPtr ctx = in ? in : context;
    bool eaten = service->on_test_key_down(ctx, key);
    // The result is that of the key down when there was one. The key up is sent even for a key the
    // service did not want.
    if (eaten) eaten = service->on_key_down(ctx, key);
    service->on_key_up(ctx, key);
    // Moves time on by 5 ms, so two presses in a row do not carry the same time.
    clock.advance(5);
    return eaten;
  }
  void type(const std::string& letters) {
    // Lower-case letters become their key codes, 'a' giving 65. Other characters go through as
    // they are, which suits digits and the space, whose codes equal their characters.
    for (char c : letters) press(static_cast<std::uint16_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
  }
  // An edit notification of the context, as the framework sends after a change.
  void end_edit(bool selection_only = false, const std::shared_ptr<SimContext>& in = nullptr) {
    const std::shared_ptr<SimContext> ctx = in ? in : context;
    // The edit is read-only, so attempts to change the text from within the notification fail.
    SimEdit read(ctx->doc, false);
    service->on_end_edit(ctx, read, selection_only);
  }

  // Request lines except PING, in order.
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> guard(script->lock);
    std::vector<std::string> out;
    for (const std::string& l : script->lines)
      if (l != "PING") out.push_back(l);
    return out;
  }
  // The tab after the command keeps RESET from also matching RESET_KEEP_DOCUMENT. A request that
  // has no fields after the command is therefore not found.
  std::vector<std::string> lines_of(const std::string& command) {
    std::vector<std::string> out;
    for (const std::string& l : lines())
      if (l.rfind(command + "\t", 0) == 0) out.push_back(l);
    return out;
  }
  void clear_lines() {
    std::lock_guard<std::mutex> guard(script->lock);
    script->lines.clear();
  }
  std::string sid() const { return u8(service->session_id()); }

  TkxManualClock clock{100000};
  std::unique_ptr<TkxScopedRuntimeDir> m_runtime;
  std::unique_ptr<TkxTempFolder> config_folder;
  std::shared_ptr<HostScript> script;
  std::unique_ptr<pipe_testing::FakeHost> host;
  SimFramework framework;
  std::shared_ptr<SimContext> context;
  std::shared_ptr<TkxTextService> service;
  std::mutex worker_gate_lock;
  std::condition_variable worker_gate;
  // Open by default, so start is not held up. A test that wants the waiting clients held sets this
  // to false first and calls open_worker_gate later.
  bool worker_gate_open = true;
};

}  // namespace kx::ts_testing

/*
 * Checks how pipe requests are parsed and answered, then how server threads carry them over real
 * sockets. The parser tests pass request strings straight to handle_pipe_request with a recording
 * target, and compare the reply text and the calls that reached the target. The socket tests start
 * server threads on one fixed name, connect clients from the same process and judge the outcome by
 * the replies, the target and the host log file. The log settings, the warning limits, the peer
 * credential filter and the connection cap are shared by the whole process, so the tests set them
 * up and undo them around their own work.
 */
#include "common/kx_gcc_workarounds.h"
#include "host/kx_pipe_server.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/kx_shortcut.h"
#include "common/kx_text.h"
#include "host/kx_host_log.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_message_pipe.h"
#include "platform/kx_clock.h"
#include "platform/kx_os_error.h"
#include "platform/testing/kx_clock_guard.h"
#include "platform/testing/kx_test_environment.h"
#include "platform/testing/kx_test_wait.h"

namespace kx {
namespace {

// Takes a signed value, so callers cast unsigned 64-bit epochs and windows first; one above the
// signed maximum would print as a negative number.
std::u16string n(std::int64_t v) { return u16(std::to_string(v)); }
std::u16string b(bool v) { return v ? u"1" : u"0"; }

// Records every call as one line and answers with preset values.
class RecordingTarget : public IkxPipeCommandTarget {
 public:
  // Returned by the overrides that report success. The out-parameters are filled even when this is
  // false, so a failing case also shows that the parser drops those values and answers failed.
  bool result = true;
  // Filled under m_lock. Tests that call the parser on their own thread read it directly; those
  // with server threads go through taken(), which copies it under the lock.
  std::vector<std::u16string> calls;
  std::function<void()> on_call;  // runs inside every call (slow or failing handlers)
  std::u16string key_display;     // the display text of every key reply
  std::u16string key_commit = u"你好";

  // The line is stored before on_call runs, so a handler that throws still leaves its call on
  // record. on_call runs with m_lock held: a slow one holds back other recorded calls, and it must
  // not call note or taken itself, because the mutex is not recursive.
  void note(std::u16string line) {
    std::lock_guard<std::mutex> guard(m_lock);
    calls.push_back(std::move(line));
    if (on_call) on_call();
  }
  std::vector<std::u16string> taken() {
    std::lock_guard<std::mutex> guard(m_lock);
    return calls;
  }

  void reset_session(const std::u16string& s, bool keep, std::uint64_t epoch) override {
    note(u"reset " + s + u" keep=" + b(keep) + u" epoch=" + n(static_cast<std::int64_t>(epoch)));
  }
  void update_caret(const std::u16string& s, const TkxPoint& p, bool has, std::int32_t lh, bool term, bool comless,
                    TkxCaretAnchorSource src, std::int32_t score, std::int32_t off, bool valid) override {
    // Each argument gets its own label, so a caret case fails visibly when two fields are swapped.
    // The source is printed as its number, which is what the src= values in the cases refer to.
    note(u"caret " + s + u" " + n(p.x) + u"," + n(p.y) + u" has=" + b(has) + u" lh=" + n(lh) + u" term=" + b(term) +
         u" comless=" + b(comless) + u" src=" + n(src) + u" score=" + n(score) + u" start=" + n(off) + u"/" + b(valid));
  }
  void show_mode_hint(const TkxPoint& p, std::int32_t lh, TkxModeHintReason reason) override {
    note(u"hint " + n(p.x) + u"," + n(p.y) + u" lh=" + n(lh) + u" " + mode_hint_reason_name(reason));
  }
  void hide_mode_hint() override { note(u"hide_hint"); }
  void update_surrounding(const std::u16string& s, const std::u16string& left, const std::u16string& key,
                          const std::u16string& snapshot) override {
    note(u"surrounding " + s + u" left=" + left + u" key=" + key + u" snap=" + snapshot);
  }
  bool reload_config_now() override {
    note(u"reload");
    return result;
  }
  bool import_user_words(const std::u16string& s, const std::u16string& path, std::int32_t& entries,
                         std::int32_t& imported) override {
    note(u"import " + s + u" " + path);
    // The two counts differ so that the reply, OK 5 3, also proves the order in which they are
    // sent.
    entries = 5;
    imported = 3;
    return result;
  }
  bool export_user_words(const std::u16string& s, const std::u16string& path, std::int32_t& exported) override {
    note(u"export " + s + u" " + path);
    exported = 9;
    return result;
  }
  bool forget_user_words(const std::u16string& s, const std::vector<TkxUserWordImportEntry>& entries,
                         std::int32_t& removed) override {
    std::u16string line = u"forget " + s;
    for (const auto& e : entries) line += u" [" + e.pinyin + u"|" + e.text + u"|" + n(e.count) + u"]";
    note(line);
    // Reports as many removals as entries received, so the count in the reply tells how many lines
    // survived parsing: four lines sent with two of them well formed give OK 2.
    removed = static_cast<std::int32_t>(entries.size());
    return result;
  }
  bool clear_user_dictionary(const std::u16string& s) override {
    note(u"clear " + s);
    return result;
  }
  bool list_candidate_penalties(const std::u16string& s, std::vector<TkxCandidatePenaltyEntry>& entries) override {
    note(u"list_penalties " + s);
    // One word and one path, so both kinds appear in the reply. A hex escape runs on for as long
    // as hex digits follow; the Chinese character after each separator ends it, while a digit or a
    // letter from a to f there would be swallowed into it.
    entries = {{u"nihao", u"拟好", 24, false}, {u"woxianzaiqushangban", u"我\x0003现在\x0003区", 192, true}};
    return result;
  }
  bool remove_candidate_penalties(const std::u16string& s, const std::vector<TkxCandidatePenaltyEntry>& entries,
                                  std::int32_t& removed) override {
    std::u16string line = u"remove_penalties " + s;
    for (const auto& e : entries) line += u" [" + e.pinyin + u"|" + e.text + u"|" + (e.path ? u"path" : u"word") + u"]";
    note(line);
    removed = static_cast<std::int32_t>(entries.size());
    return result;
  }
  bool get_state(const std::u16string& s, TkxInputMode& mode, bool& full, bool& punct) override {
    note(u"get_state " + s);
    // Full width is on and punctuation off, so the reply OK 1 1 0 would change if the parser
    // swapped those two flags.
    mode = im_english;
    full = true;
    punct = false;
    return result;
  }
  bool get_shortcut_config(const std::u16string& s, TkxShortcutConfig& shortcuts) override {
    note(u"get_shortcuts " + s);
    shortcuts = default_shortcut_config();
    return result;
  }
  bool get_dictionary_variant(const std::u16string& s, TkxDictionaryVariant& variant) override {
    note(u"get_variant " + s);
    variant = dv_traditional;
    return result;
  }
  bool get_active(bool& active) override {
    note(u"get_active");
    active = true;
    return result;
  }
  // Recorded like any other call, which lets the SET_ACTIVE case check that it comes before
  // set_active.
  void ensure_tray_host_running() override { note(u"ensure_tray"); }
  bool set_active(const std::u16string& s, bool active) override {
    note(u"set_active " + s + u" " + b(active));
    return result;
  }
  bool release_session(const std::u16string& s) override {
    note(u"release " + s);
    return result;
  }
  bool set_state(const std::u16string& s, TkxInputMode mode, bool full, bool punct,
                 const std::u16string& source) override {
    note(u"set_state " + s + u" mode=" + n(mode) + u" full=" + b(full) + u" punct=" + b(punct) + u" source=" + source);
    return result;
  }
  bool set_dictionary_variant(const std::u16string& s, TkxDictionaryVariant variant) override {
    note(u"set_variant " + s + u" " + n(variant));
    return result;
  }
  bool test_key(const std::u16string& s, std::uint16_t key, const TkxKeyState& st, bool& handled) override {
    // The four digits are shift, ctrl, alt and caps lock in that order: 1001 means shift and caps
    // lock are down.
    note(u"test_key " + s + u" " + n(key) + u" " + b(st.shift_down) + b(st.ctrl_down) + b(st.alt_down) +
         b(st.caps_lock));
    handled = true;
    return result;
  }
  bool process_key(const TkxKeyRequest& r, TkxKeyReply& reply) override {
    const TkxKeyState& st = r.key_state;
    // Shows the request after parsing rather than as sent. A click therefore appears here with the
    // key and modifiers the parser gave it, and ch=-1 stands for a request that carried no
    // preceding character.
    note(u"process_key " + r.session_id + u" " + n(r.key_code) + u" " + b(st.shift_down) + b(st.ctrl_down) +
         b(st.alt_down) + b(st.caps_lock) + u" epoch=" + n(static_cast<std::int64_t>(r.input_epoch)) + u" window=" +
         n(static_cast<std::int64_t>(r.selection_window)) + u" token=" + n(r.selection_token) + u" ch=" +
         n(r.punctuation_preceding_char));
    reply.handled = true;
    reply.commit_text = key_commit;
    reply.display_text = key_display;
    reply.input_mode = im_chinese;
    reply.full_width_mode = false;
    reply.punctuation_full_width = true;
    reply.lookup_perf_info = u"lookup=3ms";
    return result;
  }
  // Session turns: refused while turns_open is false; each taken and given
  // back one is a line of its own.
  bool turns_open = true;
  // Kept apart from calls, so a test can check the turn and the operation separately. A refused
  // request leaves an entry here and none in calls.
  std::vector<std::u16string> turns;
  // Returning false means no turn was taken, so the caller must not follow it with
  // end_session_turn.
  bool begin_session_turn(const std::u16string& s) override {
    turns.push_back((turns_open ? u"enter " : u"refused ") + s);
    return turns_open;
  }
  void end_session_turn(const std::u16string& s) override { turns.push_back(u"leave " + s); }

 private:
  std::mutex m_lock;
};

// One request with its exact reply and the exact list of calls it causes. An empty list is a check
// too: the request must be answered without reaching the target.
struct ParseCase {
  const char* name;
  std::u16string request;
  std::u16string reply;
  std::vector<std::u16string> calls;
};

// Each case gets a fresh target, so calls from one cannot leak into the next. The trace carries
// the case name because all cases fail at the same two source lines. Passing false for result runs
// the rows against operations that report failure.
void run_cases(const std::vector<ParseCase>& cases, bool result = true) {
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingTarget target;
    target.result = result;
    EXPECT_EQ(handle_pipe_request(target, c.request), c.reply);
    EXPECT_EQ(target.calls, c.calls);
  }
}

// The answer built from RecordingTarget's preset key reply: handled, commit text, display text,
// input mode, full width, punctuation and lookup info. The display text is empty, hence the two
// tabs in a row. Texts travel encoded, which lets one holding tabs or newlines stay a single
// field.
const std::u16string kProcessReply =
    u"OK\t1\t" + encode_ipc_text(u"你好") + u"\t\t0\t0\t1\t" + encode_ipc_text(u"lookup=3ms");

// Commands match in any letter case, fields are split at tabs and the session id comes second.
// Optional fields that are absent or unreadable take defaults, while missing required ones give an
// error without reaching the operation. Values out of range are treated by field: a mode of 7, a
// variant of -3 and an epoch of -4 all become 0, but a click token of 0 is refused.
TEST(PipeRequestParser, CommandsTheirArgumentsAndDefaults) {
  // Some rows worked out: key 65601 keeps its low 16 bits, 65601 - 65536 = 65. A click sent with
  // key 65 and all modifiers set arrives as key 32 with 0000 and keeps its token 12, whereas
  // PROCESS_KEY drops its token 5 and passes 0. The token 4294967296 is one more than 32 bits can
  // hold. SET_SURROUNDING reads a lone text as the left text, but with two texts the first is the
  // key.
  run_cases({
      {"ping any case", u"ping", u"OK", {}},
      {"ping with fields", u"PING\ts\tx\ty\t", u"OK", {}},
      {"empty request", u"", u"ERROR\tbad_request", {}},
      {"unknown command", u"FLY\ts", u"ERROR\tbad_request", {}},
      {"reset", u"RESET\ts\t12", u"OK", {u"reset s keep=0 epoch=12"}},
      {"reset keep, epoch trimmed", u"reset_keep_document\ts\t 9 ", u"OK", {u"reset s keep=1 epoch=9"}},
      {"reset negative epoch", u"RESET\ts\t-4", u"OK", {u"reset s keep=0 epoch=0"}},
      {"reset without epoch", u"RESET\ts", u"OK", {u"reset s keep=0 epoch=0"}},
      {"caret full",
       u"SET_CARET\ts\t10\t20\t1\t18\t0\t7\t1\t1\t3\t1",
       u"OK",
       {u"caret s 10,20 has=1 lh=18 term=1 comless=1 src=0 score=7 start=3/1"}},
      {"caret x without y is not read",
       u"SET_CARET\ts\t10",
       u"OK",
       {u"caret s 0,0 has=0 lh=0 term=0 comless=0 src=4 score=0 start=0/0"}},
      {"caret source out of range",
       u"SET_CARET\ts\t1\t2\t1\t0\t9",
       u"OK",
       {u"caret s 1,2 has=1 lh=0 term=0 comless=0 src=4 score=0 start=0/0"}},
      {"caret eleven fields: no input start",
       u"SET_CARET\ts\t1\t2\t1\t0\t6\t0\t0\t0\t5",
       u"OK",
       {u"caret s 1,2 has=1 lh=0 term=0 comless=0 src=6 score=0 start=0/0"}},
      {"caret negative input start",
       u"SET_CARET\ts\t1\t2\t1\t0\t2\t0\t0\t0\t-1\t1",
       u"OK",
       {u"caret s 1,2 has=1 lh=0 term=0 comless=0 src=2 score=0 start=-1/0"}},
      {"caret bad numbers take defaults",
       u"SET_CARET\ts\tx\t2\tyes\tz\tq",
       u"OK",
       {u"caret s 0,2 has=1 lh=0 term=0 comless=0 src=4 score=0 start=0/0"}},
      {"mode hint", u"MODE_HINT\t\t5\t6\t20\tToggle", u"OK", {u"hint 5,6 lh=20 toggle"}},
      {"mode hint bad reason", u"MODE_HINT\ts\t5\t6\t20\tblink", u"ERROR\tbad_args", {}},
      {"mode hint too short", u"MODE_HINT\ts\t5\t6\t20", u"ERROR\tbad_args", {}},
      {"hide hint", u"HIDE_MODE_HINT", u"OK", {u"hide_hint"}},
      {"surrounding none", u"SET_SURROUNDING\ts", u"OK", {u"surrounding s left= key= snap="}},
      {"surrounding left only",
       u"SET_SURROUNDING\ts\t" + encode_ipc_text(u"左"),
       u"OK",
       {u"surrounding s left=左 key= snap="}},
      {"surrounding key and left",
       u"SET_SURROUNDING\ts\t" + encode_ipc_text(u"k") + u"\t" + encode_ipc_text(u"左"),
       u"OK",
       {u"surrounding s left=左 key=k snap="}},
      {"surrounding all",
       u"SET_SURROUNDING\ts\t" + encode_ipc_text(u"k") + u"\t" + encode_ipc_text(u"l") + u"\t" +
           encode_ipc_text(u"全文"),
       u"OK",
       {u"surrounding s left=l key=k snap=全文"}},
      {"reload", u"RELOAD_CONFIG\ts", u"OK", {u"reload"}},
      {"import", u"IMPORT_USER_WORDS\ts\t" + encode_ipc_text(u"/tmp/w.txt"), u"OK\t5\t3", {u"import s /tmp/w.txt"}},
      {"import without path", u"IMPORT_USER_WORDS\ts", u"ERROR\tfailed", {}},
      {"import empty path", u"IMPORT_USER_WORDS\ts\t", u"ERROR\tfailed", {}},
      {"export", u"EXPORT_USER_WORDS\ts\t" + encode_ipc_text(u"/tmp/o.txt"), u"OK\t9", {u"export s /tmp/o.txt"}},
      {"export without path", u"EXPORT_USER_WORDS\ts", u"ERROR\tfailed", {}},
      {"forget keeps two-part lines",
       u"FORGET_USER_WORDS\ts\t" + encode_ipc_text(u"ni hao\t你好\nbad\na\tb\tc\nzai\t在"),
       u"OK\t2",
       {u"forget s [ni hao|你好|1] [zai|在|1]"}},
      {"forget only malformed lines", u"FORGET_USER_WORDS\ts\t" + encode_ipc_text(u"bad\nworse"), u"ERROR\tfailed", {}},
      {"clear", u"CLEAR_USER_DICTIONARY\ts", u"OK", {u"clear s"}},
      {"list penalties: count and one line each, a path keeping its separators",
       u"LIST_PENALTIES\ts",
       u"OK\t2\t" + encode_ipc_text(u"nihao\t拟好\t24\t0\nwoxianzaiqushangban\t我\x0003现在\x0003区\t192\t1"),
       {u"list_penalties s"}},
      {"remove penalties keeps lines of three parts and a known kind",
       u"REMOVE_PENALTIES\ts\t" + encode_ipc_text(u"nihao\t拟好\t0\nbad\na\tb\t2\nwo\t我\x0003在\t1"),
       u"OK\t2",
       {u"remove_penalties s [nihao|拟好|word] [wo|我\x0003在|path]"}},
      {"remove penalties, only malformed lines",
       u"REMOVE_PENALTIES\ts\t" + encode_ipc_text(u"bad"),
       u"ERROR\tfailed",
       {}},
      {"remove penalties without entries", u"REMOVE_PENALTIES\ts", u"ERROR\tfailed", {}},
      {"get state", u"GET_STATE\ts", u"OK\t1\t1\t0", {u"get_state s"}},
      {"get variant", u"GET_VARIANT\ts", u"OK\t1", {u"get_variant s"}},
      {"get active", u"GET_ACTIVE", u"OK\t1", {u"get_active"}},
      {"set active starts the tray first", u"SET_ACTIVE\ts\t1", u"OK", {u"ensure_tray", u"set_active s 1"}},
      {"set inactive", u"SET_ACTIVE\ts\tno", u"OK", {u"set_active s 0"}},
      {"set active too short", u"SET_ACTIVE\ts", u"ERROR\tbad_args", {}},
      {"release", u"RELEASE_SESSION\ts", u"OK", {u"release s"}},
      {"release without session field", u"RELEASE_SESSION", u"ERROR\tbad_args", {}},
      {"set state",
       u"SET_STATE\ts\t1\t1\t0\t" + encode_ipc_text(u"tray"),
       u"OK",
       {u"set_state s mode=1 full=1 punct=0 source=tray"}},
      {"set state mode out of range",
       u"SET_STATE\ts\t7\t0\tTRUE",
       u"OK",
       {u"set_state s mode=0 full=0 punct=1 source="}},
      {"set state too short", u"SET_STATE\ts\t1\t1", u"ERROR\tbad_args", {}},
      {"set variant", u"SET_VARIANT\ts\t1", u"OK", {u"set_variant s 1"}},
      {"set variant negative", u"SET_VARIANT\ts\t-3", u"OK", {u"set_variant s 0"}},
      {"set variant too short", u"SET_VARIANT\ts", u"ERROR\tbad_args", {}},
      {"test key", u"TEST_KEY\ts\t65\t1\t0\t0\t1", u"OK\t1", {u"test_key s 65 1001"}},
      {"test key low 16 bits", u"TEST_KEY\ts\t65601\t0\t0\t0\t0", u"OK\t1", {u"test_key s 65 0000"}},
      {"test key six fields", u"TEST_KEY\ts\t65\t0\t0\t0", u"ERROR\tbad_args", {}},
      {"process key seven fields",
       u"PROCESS_KEY\ts\t78\t0\t0\t0\t0",
       kProcessReply,
       {u"process_key s 78 0000 epoch=0 window=0 token=0 ch=-1"}},
      {"process key all fields, token ignored",
       u"PROCESS_KEY\ts\t78\t0\t1\t0\t0\t42\t99\t5\t44",
       kProcessReply,
       {u"process_key s 78 0100 epoch=42 window=99 token=0 ch=44"}},
      {"process key too short", u"PROCESS_KEY\ts\t78", u"ERROR\tbad_args", {}},
      {"click is Space without modifiers",
       u"SELECT_CANDIDATE\ts\t65\t1\t1\t1\t1\t3\t77\t12",
       kProcessReply,
       {u"process_key s 32 0000 epoch=3 window=77 token=12 ch=-1"}},
      {"click token 0", u"SELECT_CANDIDATE\ts\t32\t0\t0\t0\t0\t3\t77\t0", u"ERROR\tbad_click", {}},
      {"click token not a number", u"SELECT_CANDIDATE\ts\t32\t0\t0\t0\t0\t3\t77\tx", u"ERROR\tbad_click", {}},
      {"click token out of range", u"SELECT_CANDIDATE\ts\t32\t0\t0\t0\t0\t3\t77\t4294967296", u"ERROR\tbad_click", {}},
      {"click without token", u"SELECT_CANDIDATE\ts\t32\t0\t0\t0\t0", u"ERROR\tbad_click", {}},
  });
}

// Stands outside the table because the expected reply is built from the same defaults the target
// hands out. That pins the order of the five fields without fixing what the default shortcuts are.
TEST(PipeRequestParser, ShortcutsComeInTheirFixedOrder) {
  RecordingTarget target;
  const TkxShortcutConfig s = default_shortcut_config();
  EXPECT_EQ(handle_pipe_request(target, u"GET_SHORTCUTS\tx"),
            u"OK\t" + shortcut_to_text(s.input_mode_toggle) + u"\t" + shortcut_to_text(s.punctuation_toggle) + u"\t" +
                shortcut_to_text(s.dictionary_variant_toggle) + u"\t" + shortcut_to_text(s.full_width_toggle) + u"\t" +
                shortcut_to_text(s.open_settings));
}

// The target fills its out-parameters and still returns false, so an answer of plain failed proves
// that none of those values are sent. The call is recorded all the same, which tells these rows
// from requests refused before the operation.
TEST(PipeRequestParser, FailingOperationsAnswerFailed) {
  run_cases(
      {
          {"reload", u"RELOAD_CONFIG\ts", u"ERROR\tfailed", {u"reload"}},
          {"get state", u"GET_STATE\ts", u"ERROR\tfailed", {u"get_state s"}},
          {"get shortcuts", u"GET_SHORTCUTS\ts", u"ERROR\tfailed", {u"get_shortcuts s"}},
          {"process key",
           u"PROCESS_KEY\ts\t78\t0\t0\t0\t0",
           u"ERROR\tfailed",
           {u"process_key s 78 0000 epoch=0 window=0 token=0 ch=-1"}},
          {"import", u"IMPORT_USER_WORDS\ts\t" + encode_ipc_text(u"p"), u"ERROR\tfailed", {u"import s p"}},
          // Commands whose operation cannot fail still answer OK.
          {"reset", u"RESET\ts", u"OK", {u"reset s keep=0 epoch=0"}},
      },
      false);
}

// Moves on by one character after each hit, so overlapping matches count as well: "aa" occurs
// twice in "aaa".
std::size_t count_in(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Lines of one kind of warning a run that started at `start` may hold: one
// per warning interval begun (a loaded machine can stretch a run past one).
std::size_t warning_lines_allowed(std::chrono::steady_clock::time_point start) {
  // With an interval of 10000 ms, a run of 23000 ms allows 1 + 2 = 3 lines. Call it after the run
  // has ended, since time that passes later only raises the bound, while an early call could set
  // it too low.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return 1u + static_cast<std::size_t>(static_cast<std::uint64_t>(ms.count()) / kx_pipe_warning_interval_ms);
}

TEST(PipeRequestParser, RequestsOnABusySessionAreRefusedWithoutReachingIt) {
  // Every command that works on its session's engine, and what it calls
  // when its session has a turn free.
  const std::vector<std::pair<std::u16string, std::u16string>> engine_commands = {
      {u"RESET\ts\t1", u"reset s keep=0 epoch=1"},
      {u"RESET_KEEP_DOCUMENT\ts\t1", u"reset s keep=1 epoch=1"},
      {u"SET_SURROUNDING\ts\t" + encode_ipc_text(u"左"), u"surrounding s left=左 key= snap="},
      {u"IMPORT_USER_WORDS\ts\t" + encode_ipc_text(u"p"), u"import s p"},
      {u"EXPORT_USER_WORDS\ts\t" + encode_ipc_text(u"p"), u"export s p"},
      {u"FORGET_USER_WORDS\ts\t" + encode_ipc_text(u"ni\t你"), u"forget s [ni|你|1]"},
      {u"CLEAR_USER_DICTIONARY\ts", u"clear s"},
      {u"LIST_PENALTIES\ts", u"list_penalties s"},
      {u"REMOVE_PENALTIES\ts\t" + encode_ipc_text(u"ni\t拟\t0"), u"remove_penalties s [ni|拟|word]"},
      {u"SET_ACTIVE\ts\t0", u"set_active s 0"},
      {u"SET_STATE\ts\t0\t0\t0", u"set_state s mode=0 full=0 punct=0 source="},
      {u"SET_VARIANT\ts\t1", u"set_variant s 1"},
      {u"TEST_KEY\ts\t78\t0\t0\t0\t0", u"test_key s 78 0000"},
      {u"PROCESS_KEY\ts\t78\t0\t0\t0\t0", u"process_key s 78 0000 epoch=0 window=0 token=0 ch=-1"},
  };
  // Each command is run twice on targets of its own: once refused a turn, once granted one. The
  // second run guards against a command that would pass the first simply because its request is
  // malformed.
  for (const auto& [request, call] : engine_commands) {
    SCOPED_TRACE(u8(request));
    RecordingTarget busy;
    busy.turns_open = false;
    EXPECT_EQ(handle_pipe_request(busy, request), u"ERROR\tbusy");
    EXPECT_TRUE(busy.taken().empty());
    // The command asked for a turn once and was refused. No leave entry follows, because a turn
    // that was not granted must not be given back.
    EXPECT_EQ(busy.turns, (std::vector<std::u16string>{u"refused s"}));

    RecordingTarget free;
    EXPECT_NE(handle_pipe_request(free, request), u"ERROR\tbusy");
    // Exactly one call is expected, so the turn surrounds the operation and nothing else reaches
    // the engine.
    EXPECT_EQ(free.taken(), (std::vector<std::u16string>{call}));
    // The turn is given back once the request is answered.
    EXPECT_EQ(free.turns, (std::vector<std::u16string>{u"enter s", u"leave s"}));
  }
  // Requests that never wait on an engine are served whatever the session's
  // turns; so is a request without a session id (the operation refuses it).
  RecordingTarget busy;
  // One target serves all the requests below, so the single check that turns is empty covers them
  // all: they do not even ask for a turn, rather than asking and ignoring the refusal.
  busy.turns_open = false;
  EXPECT_EQ(handle_pipe_request(busy, u"PING\ts"), u"OK");
  EXPECT_EQ(handle_pipe_request(busy, u"GET_STATE\ts"), u"OK\t1\t1\t0");
  EXPECT_EQ(handle_pipe_request(busy, u"SET_CARET\ts\t1\t2"), u"OK");
  EXPECT_EQ(handle_pipe_request(busy, u"GET_ACTIVE\ts"), u"OK\t1");
  // With an empty session id there is no session to take a turn of. The request goes on to the
  // operation, so the answer may be anything but busy.
  EXPECT_NE(handle_pipe_request(busy, u"PROCESS_KEY\t\t78\t0\t0\t0\t0"), u"ERROR\tbusy");
  EXPECT_TRUE(busy.turns.empty());
  // An exception inside a request gives its turn back too.
  RecordingTarget throwing;
  // Thrown from inside note, after the turn was taken and the call recorded. If the turn were not
  // given back while the exception unwinds, the session would have one turn fewer from then on.
  throwing.on_call = [] { throw std::runtime_error("boom"); };
  EXPECT_EQ(handle_pipe_request(throwing, u"RESET\ts\t1"), u"ERROR\texception");
  EXPECT_EQ(throwing.turns, (std::vector<std::u16string>{u"enter s", u"leave s"}));
}

// Sends the host log to a file in a temporary folder at debug level, so tests can read what was
// written. The log settings and warning limits live outside the fixture and outlast a test. That
// is why the limits are reset for each one: a warning admitted in an earlier test could otherwise
// keep the same warning out of this test's file.
class PipeLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TkxLogConfig config;
    config.enabled = true;
    config.level = ll_debug;
    config.max_size_kb = 0;
    config.log_path = m_folder.file16("host.log");
    apply_host_log_config(config);
    reset_pipe_warning_limits();
  }
  // Runs before the members are destroyed, so the log no longer points into m_folder when that
  // folder object goes.
  void TearDown() override { apply_host_log_config(TkxLogConfig{}); }
  // A log file that cannot be read counts as empty. Checks that expect a line then fail, but
  // checks that expect none pass, so those mean more next to one that finds something.
  std::string log() { return read_file_bytes(m_folder.file("host.log")).value_or(""); }
  // Waits until the log holds the text or a generous limit passed.
  bool log_gets(const std::string& text) {
    // Reads the file afresh at each try. The wait is needed because a server thread may write its
    // line after the client already has its reply; the result is false when the text never came.
    return testing::wait_until([&] { return log().find(text) != std::string::npos; });
  }

  TkxScopedRuntimeDir m_runtime{"kx_pipe_rt"};
  TkxTempFolder m_folder{"kx_pipe_log"};
};

TEST_F(PipeLogTest, AKeyReplyNeverExceedsWhatTheClientAccepts) {
  RecordingTarget target;
  // Each of these characters takes 3 bytes in UTF-8, so the display text alone comes to 90000
  // bytes, more than the 65536 the clients in these tests accept.
  target.key_display = std::u16string(30000, u'字');
  const std::u16string reply = handle_pipe_request(target, u"PROCESS_KEY\ts\t78\t0\t0\t0\t0");
  EXPECT_LE(u8(reply).size(), kx_ipc_max_message_bytes);
  TkxKeyReply read;
  ASSERT_TRUE(parse_key_reply(reply, read));
  // Shows what gives way when a reply is too long: the commit text stays whole, the lookup info is
  // dropped and the display text is shortened.
  EXPECT_EQ(read.commit_text, u"你好");
  EXPECT_GT(read.display_text.size(), 10000u);
  // What is left of the display text must be its beginning, unchanged. Comparing the prefix also
  // catches a cut that garbles the last character.
  EXPECT_EQ(target.key_display.compare(0, read.display_text.size(), read.display_text), 0);
  EXPECT_EQ(read.lookup_perf_info, u"");
  EXPECT_NE(log().find("[WARN] key reply of "), std::string::npos) << log();

  // A commit that cannot fit fails rather than sending what the client refuses.
  target.key_display.clear();
  // 60000 characters make 180000 bytes of UTF-8. The display text is emptied first, so the commit
  // text is the sole reason for the failure.
  target.key_commit = std::u16string(60000, u'字');
  EXPECT_EQ(handle_pipe_request(target, u"PROCESS_KEY\ts\t78\t0\t0\t0\t0"), u"ERROR\tfailed");
}

TEST_F(PipeLogTest, ExceptionBecomesReplyAndLogLine) {
  RecordingTarget target;
  // The exception's text goes to the log, while the client is told no more than that there was an
  // exception.
  target.on_call = [] { throw std::runtime_error("db gone"); };
  EXPECT_EQ(handle_pipe_request(target, u"CLEAR_USER_DICTIONARY\ts"), u"ERROR\texception");
  EXPECT_NE(log().find("handle_request exception "), std::string::npos);
  EXPECT_NE(log().find(": db gone"), std::string::npos);
}

TEST_F(PipeLogTest, DebugLinesNameRequestsButNotTheChattyOnes) {
  // FLY is logged although it is unknown, and GET_STATE leaves no line. The click shows up as
  // process_key with key=32 and shift=0, although 65 and 1 were sent, so the line is written after
  // the click has been turned into a Space.
  RecordingTarget target;
  handle_pipe_request(target, u"FLY\tsess1");
  handle_pipe_request(target, u"GET_STATE\tsess2");
  handle_pipe_request(target, u"SELECT_CANDIDATE\tsess3\t65\t1\t0\t0\t0\t1\t2\t3");
  handle_pipe_request(target, u"");
  const std::string text = log();
  EXPECT_NE(text.find(" request cmd=FLY session=sess1\r\n"), std::string::npos);
  EXPECT_EQ(text.find("session=sess2"), std::string::npos);
  EXPECT_NE(text.find(" process_key session=sess3 key=32 shift=0 ctrl=0 alt=0 caps=0\r\n"), std::string::npos);
  EXPECT_NE(text.find(" process_key result session=sess3 handled=1 mode=0 full=0 punctuation=1\r\n"),
            std::string::npos);
  EXPECT_NE(text.find(" request empty\r\n"), std::string::npos);
}

// A client that sends thousands of empty or failing requests writes a line
// per interval at info level, which counts the ones left out.
TEST_F(PipeLogTest, AFloodOfBadRequestsWritesALinePerInterval) {
  // Time stands still until the test moves it, so the whole flood falls into one interval however
  // slow the machine is. The clock is declared before its guard and so outlives it.
  TkxManualClock clock(50000);
  const TkxClockGuard clock_guard(clock);
  RecordingTarget target;
  target.on_call = [] { throw std::runtime_error("db gone"); };
  // Both kinds of bad request draw on the same limit. The first empty request gets its line; the
  // other 499 and all 500 exceptions are left out, which makes the 999 reported after the
  // interval.
  for (int i = 0; i < 500; ++i) {
    EXPECT_EQ(handle_pipe_request(target, u""), u"ERROR\tbad_request");
    EXPECT_EQ(handle_pipe_request(target, u"CLEAR_USER_DICTIONARY\ts"), u"ERROR\texception");
  }
  EXPECT_EQ(count_in(log(), "request empty"), 1u);
  // Zero even though 500 exceptions occurred, because the very first empty request had already
  // used up the interval's one line.
  EXPECT_EQ(count_in(log(), "handle_request exception"), 0u);
  clock.advance(kx_pipe_warning_interval_ms);
  EXPECT_EQ(handle_pipe_request(target, u"CLEAR_USER_DICTIONARY\ts"), u"ERROR\texception");
  EXPECT_EQ(count_in(log(), "handle_request exception "), 1u);
  EXPECT_EQ(count_in(log(), ": db gone (999 more like it in the last 10 s not logged)"), 1u) << log();
  EXPECT_EQ(handle_pipe_request(target, u"PING\ts"), u"OK");
}

// The command ends at the first tab and is then cut to 32 characters, so 40 letters without any
// tab still give a short name for the log.
TEST(PipeHelpers, CommandForLogAndClientDescription) {
  EXPECT_EQ(request_command_for_log(u"PROCESS_KEY\ts\t1"), u"PROCESS_KEY");
  EXPECT_EQ(request_command_for_log(std::u16string(40, u'A')), std::u16string(32, u'A'));
  EXPECT_EQ(request_command_for_log(std::u16string(40, u'B') + u"\tx"), std::u16string(32, u'B'));
  EXPECT_EQ(request_command_for_log(u""), u"");

  TkxPeerCredentials unknown;
  EXPECT_EQ(describe_pipe_client(unknown), u"client=unknown");
  TkxPeerCredentials self;
  // The process describes itself here, so the expected name is that of the test program. Renaming
  // the test binary breaks this check and the others that look for client=kx_host_tests.
  self.pid = static_cast<std::int32_t>(::getpid());
  EXPECT_EQ(describe_pipe_client(self), u"client_pid=" + n(self.pid) + u" client=kx_host_tests");
  TkxPeerCredentials gone;
  gone.pid = 0x3FFFFFF0;  // above the kernel's pid limit
  EXPECT_EQ(describe_pipe_client(gone), u"client_pid=" + n(gone.pid) + u" client=?");
}

// ---- the transport, over real sockets ----

// Every peer from here on reads as a process of another user.
void peers_seen_as_another_user() {
  // Adding 1 to the real uid is enough to make it differ from the server's own. The filter stays
  // in force for later connections until it is set to an empty one, so a test that calls this has
  // to clear it, and should call it only once serving() has succeeded, because that sends a PING
  // as well.
  set_peer_credential_filter([](const TkxPeerCredentials& peer) {
    TkxPeerCredentials other = peer;
    other.uid = peer.uid + 1;
    return other;
  });
}

// Adds a client side to the log fixture. Tests start their own TkxPipeServerThread objects on
// m_name, wait for serving() and then use send for whole exchanges or connect_peers for
// connections they hold open. Destroying a server object ends its thread, so a test that closes
// the server's scope first can read the log without waiting for more lines.
class PipeServerTest : public PipeLogTest {
 protected:
  // One exchange on a connection of its own, which closes on return. Failures come back as text in
  // angle brackets, the transfer status or a note that no connection was made, so they cannot be
  // mistaken for a reply. Comparing against OK with EXPECT_NE thus accepts a refusal at any stage.
  std::string send(const std::string& request, std::uint32_t& error, int timeout_ms = 20000) {
    auto connection = pipe_connect(u8(m_name), error);
    if (!connection) return "<no connection>";
    std::string reply;
    const TkxPipeIoResult r = connection->transact(request, reply, 65536, timeout_ms);
    error = r.error;
    KX_GCC12_BOGUS_RESTRICT_BEGIN
    return r.status == pio_done ? reply : "<" + std::to_string(r.status) + ">";
    KX_GCC12_BOGUS_RESTRICT_END
  }
  // Waits until a server thread answers on the name: the socket file exists
  // a moment before the server listens on it.
  bool serving() {
    // Only an answered PING proves that a thread is serving. PING reaches no target method, so
    // waiting here adds nothing to the calls a test compares later.
    return testing::wait_until([&] {
      std::uint32_t error = 0;
      return pipe_wait(u8(m_name), 0) == 0 && send("PING", error, 20000) == "OK";
    });
  }

  // Opens `count` connections to the name, stopping at the first that fails.
  std::vector<std::unique_ptr<TkxPipeConnection>> connect_peers(std::size_t count) {
    // May return fewer connections than asked for, so callers check the size. The connections stay
    // open for as long as the returned vector lives, which is what keeps the peers silent rather
    // than gone.
    std::vector<std::unique_ptr<TkxPipeConnection>> peers;
    std::uint32_t error = 0;
    while (peers.size() < count) {
      auto connection = pipe_connect(u8(m_name), error);
      if (!connection) break;
      peers.push_back(std::move(connection));
    }
    return peers;
  }

  // The same for all tests of this fixture, so the servers of one test must have ended before the
  // next one starts its own.
  const std::u16string m_name = u"\\\\.\\pipe\\kx_pipe_server_test_s0";
};

TEST_F(PipeServerTest, ServesRequestsOnSeveralThreadsOfOneName) {
  RecordingTarget target;
  {
    TkxPipeServerThread first(target, m_name);
    TkxPipeServerThread second(target, m_name);
    ASSERT_TRUE(serving());
    std::uint32_t error = 0;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(send("PING", error), "OK");
    EXPECT_EQ(send("GET_STATE\tx", error), "OK\t1\t1\t0");
    EXPECT_EQ(send(u8(u"RESET\t会话\t5"), error), "OK");
    // The exact list also shows that the PINGs, including those from serving(), never reached the
    // target. The order is certain although two threads serve, because each send waits for its
    // reply.
    EXPECT_EQ(target.taken(), (std::vector<std::u16string>{u"get_state x", u"reset 会话 keep=0 epoch=5"}));
  }
  // Both threads ended and said so.
  const std::string text = log();
  // Leaving the block above destroyed both servers, so their closing lines are already written and
  // one look at the log is enough.
  std::size_t ends = 0;
  for (std::size_t at = text.find("pipe thread end name="); at != std::string::npos;
       at = text.find("pipe thread end name=", at + 1))
    ++ends;
  EXPECT_EQ(ends, 2u);
}

TEST_F(PipeServerTest, OversizedRequestIsNotServed) {
  RecordingTarget target;
  TkxPipeServerThread server(target, m_name);
  ASSERT_TRUE(serving());
  std::uint32_t error = 0;
  // "PING" and its tab take 5 bytes, so the filler brings the request to 65537 bytes, a single
  // byte over 65536. A command that would otherwise be answered with OK makes the size the only
  // reason to fail.
  const std::string request = "PING\t" + std::string(65537 - 5, 'x');
  ASSERT_EQ(request.size(), 65537u);
  EXPECT_NE(send(request, error), "OK");
  EXPECT_TRUE(log_gets("ReadFile failed err=234"));
  // The thread serves the next client as usual.
  EXPECT_EQ(send("PING", error), "OK");
}

TEST_F(PipeServerTest, PeersThatHangUpBeforeAskingWriteNoInfoLine) {
  // A client that connects and closes in a loop wrote one info line each
  // time, more than the whole log holds within seconds.
  TkxLogConfig info;
  info.enabled = true;
  info.level = ll_info;
  info.max_size_kb = 0;
  info.log_path = m_folder.file16("host.log");
  // Replaces the debug settings from SetUp, still writing to the same file, so that the counts
  // below tell what is written at info level.
  apply_host_log_config(info);
  RecordingTarget target;
  {
    TkxPipeServerThread first(target, m_name);
    TkxPipeServerThread second(target, m_name);
    ASSERT_TRUE(serving());
    std::uint32_t error = 0;
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(pipe_connect(u8(m_name), error)) << i;  // closed at once
    // Every hang-up is seen before this request is answered on its thread;
    // then both threads end.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(send("PING", error), "OK");
  }
  EXPECT_EQ(count_in(log(), "ReadFile failed"), 0u) << log();
  EXPECT_EQ(count_in(log(), "hung up"), 0u) << log();
  // At debug level they are told.
  TkxLogConfig debug = info;
  debug.level = ll_debug;
  // Changed while no server is running, so each group of connections is handled at one known log
  // level.
  apply_host_log_config(debug);
  {
    TkxPipeServerThread server(target, m_name);
    ASSERT_TRUE(serving());
    std::uint32_t error = 0;
    ASSERT_TRUE(pipe_connect(u8(m_name), error));
    EXPECT_TRUE(log_gets("pipe client hung up before its request"));
  }
}

TEST_F(PipeServerTest, AKindOfWarningHasOneLimitWhicheverThreadWritesIt) {
  const auto start = std::chrono::steady_clock::now();
  RecordingTarget target;
  {
    std::vector<std::unique_ptr<TkxPipeServerThread>> threads;
    // Four threads share 40 refused connections. A limit kept by each thread would let up to four
    // lines through in one interval, which the upper bound below would catch.
    for (int i = 0; i < 4; ++i) threads.push_back(std::make_unique<TkxPipeServerThread>(target, m_name));
    ASSERT_TRUE(serving());
    // Comes after serving(), whose PING would be refused under the filter.
    peers_seen_as_another_user();
    std::uint32_t error = 0;
    for (int i = 0; i < 40; ++i) EXPECT_NE(send("PING", error), "OK");
    set_peer_credential_filter({});
  }
  const std::size_t lines = count_in(log(), "[WARN] pipe client refused: not the same user");
  EXPECT_GE(lines, 1u);
  // The number of lines was taken before the bound is worked out, so the elapsed time covers the
  // whole run.
  EXPECT_LE(lines, warning_lines_allowed(start)) << log();
}

TEST_F(PipeServerTest, SilentClientIsReleased) {
  RecordingTarget target;
  TkxPipeServerThread server(target, m_name);
  ASSERT_TRUE(serving());
  std::uint32_t error = 0;
  // Held open without sending a byte. The server has to give up on its own deadline, since no
  // hang-up will tell it that nothing is coming.
  auto silent = pipe_connect(u8(m_name), error);
  ASSERT_TRUE(silent);
  EXPECT_TRUE(log_gets("[WARN] pipe request not received within 1000 ms from client_pid="));
  EXPECT_TRUE(log_gets("client=kx_host_tests; releasing worker"));
  EXPECT_EQ(send("PING", error), "OK");
}

TEST_F(PipeServerTest, ClientThatKeepsItsEndOpenIsReleased) {
  RecordingTarget target;
  TkxPipeServerThread server(target, m_name);
  ASSERT_TRUE(serving());
  std::uint32_t error = 0;
  auto lingering = pipe_connect(u8(m_name), error);
  ASSERT_TRUE(lingering);
  // Writes and reads by hand because send would close the connection. This client does read its
  // reply, yet the server waits until the client closes, so keeping the end open counts as not
  // having read it.
  ASSERT_EQ(lingering->write_message("GET_ACTIVE\tz", 1000).status, pio_done);
  std::string reply;
  ASSERT_EQ(lingering->read_message(reply, 65536, 2000).status, pio_done);
  EXPECT_EQ(reply, "OK\t1");
  EXPECT_TRUE(log_gets("[WARN] pipe client did not read the reply within 1000 ms cmd=GET_ACTIVE client_pid="));
}

// A connection the server still holds open: nothing to read yet, no hang-up.
bool still_open(TkxPipeConnection& connection) {
  std::string bytes;
  // With a timeout of 0 this only looks. A waiting message or a closed end gives another status,
  // and a message found this way is consumed, so read an expected reply before calling this.
  return connection.read_message(bytes, 65536, 0).status == pio_timed_out;
}

// Deadlines long enough that a loaded machine connects every peer in time.
TkxPipeServerThread::TkxDeadlines long_deadlines() { return {5000, 5000, 5000}; }

TEST_F(PipeServerTest, SilentPeersDoNotHoldBackAnotherClient) {
  RecordingTarget target;
  TkxPipeServerThread server(target, m_name, long_deadlines());
  ASSERT_TRUE(serving());
  std::uint32_t error = 0;
  // Sixteen peers at 5000 ms each would take 80 seconds if waited for in turn, far more than the
  // 20 seconds send allows, so a server that did so could not pass.
  const auto silent = connect_peers(16);
  ASSERT_EQ(silent.size(), 16u);
  // Served while every silent peer is still within its own request deadline:
  // one server thread that waited for them in turn would have released each
  // of them before it got to this request.
  EXPECT_EQ(send("GET_STATE\tx", error), "OK\t1\t1\t0");
  // Proves that the request above was answered while the peers were still being waited for, and
  // not because they had already been dropped.
  for (auto& connection : silent) EXPECT_TRUE(still_open(*connection));
  // Each silent peer is still released at its own deadline.
  EXPECT_TRUE(log_gets("[WARN] pipe request not received within 5000 ms from client_pid="));
}

TEST_F(PipeServerTest, ClientsThatNeverReadTheirReplyDoNotHoldBackAnother) {
  RecordingTarget target;
  TkxPipeServerThread server(target, m_name, long_deadlines());
  ASSERT_TRUE(serving());
  std::uint32_t error = 0;
  const auto lingering = connect_peers(4);
  ASSERT_EQ(lingering.size(), 4u);
  for (const auto& connection : lingering) {
    // Each request is answered, after which the server has four connections in its wait for the
    // client to close. The PING below has to get through during that wait.
    ASSERT_EQ(connection->write_message("GET_ACTIVE\tz", 1000).status, pio_done);
  }
  EXPECT_EQ(send("PING", error), "OK");
  for (auto& connection : lingering) {
    std::string reply;
    ASSERT_EQ(connection->read_message(reply, 65536, 2000).status, pio_done);
    EXPECT_EQ(reply, "OK\t1");
    EXPECT_TRUE(still_open(*connection));  // the server still waits for this client to close
  }
}

TEST_F(PipeServerTest, EmptyRequestIsAnsweredAsABadRequest) {
  RecordingTarget target;
  TkxPipeServerThread server(target, m_name);
  ASSERT_TRUE(serving());
  std::uint32_t error = 0;
  // A message of no bytes is still a request and gets a reply, unlike a client that hangs up
  // without sending one.
  EXPECT_EQ(send("", error), "ERROR\tbad_request");
  EXPECT_TRUE(log_gets("request empty"));
}

TEST_F(PipeServerTest, SlowRequestIsReported) {
  RecordingTarget target;
  // Set before the server starts, because the server's thread is what runs it. The client waits up
  // to 5000 ms, well over the 1200 ms sleep, so the reply still arrives and the delay shows in the
  // log alone.
  target.on_call = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1200)); };
  TkxPipeServerThread server(target, m_name);
  ASSERT_TRUE(serving());
  std::uint32_t error = 0;
  EXPECT_EQ(send("RELOAD_CONFIG\ts", error, 5000), "OK");
  EXPECT_TRUE(log_gets("[WARN] slow pipe request cmd=RELOAD_CONFIG elapsed="));
}

TEST_F(PipeServerTest, PeerOfAnotherUserIsRefused) {
  RecordingTarget target;
  {
    TkxPipeServerThread server(target, m_name);
    ASSERT_TRUE(serving());
    // The filter goes in after serving() and is cleared before the next PING, so the same server
    // is seen to refuse one peer and then serve another.
    peers_seen_as_another_user();
    std::uint32_t error = 0;
    EXPECT_NE(send("CLEAR_USER_DICTIONARY\ts", error), "OK");
    EXPECT_TRUE(log_gets("[WARN] pipe client refused: not the same user uid="));
    set_peer_credential_filter({});
    EXPECT_EQ(send("PING", error), "OK");
  }
  set_peer_credential_filter({});
  // The refused command would have recorded a call, so an empty list shows the peer was turned
  // away before its request was carried out.
  EXPECT_TRUE(target.taken().empty());
}

// Keys that wait inside the engine until the test lets them go, with the
// host's session turns: one request of a session runs, one more waits, any
// further one is refused.
class TkxHeldKeysTarget : public RecordingTarget {
 public:
  // Replaces the recording version, so keys leave nothing in calls. Each one notes its arrival and
  // then waits until release(). The wait gives up m_keys_lock, which lets further keys arrive and
  // the turn methods run meanwhile; most_inside keeps the highest number that were inside at once.
  bool process_key(const TkxKeyRequest& r, TkxKeyReply& reply) override {
    {
      std::unique_lock<std::mutex> guard(m_keys_lock);
      order.push_back(r.session_id + u" " + n(r.key_code));
      ++inside;
      most_inside = std::max(most_inside, inside);
      m_changed.notify_all();
      m_changed.wait(guard, [this] { return released; });
      --inside;
    }
    reply.handled = true;
    return true;
  }
  // Counts both the running request and the waiting one: the first two calls for a session raise
  // its count to 1 and 2, and a third is refused without changing it.
  bool begin_session_turn(const std::u16string& s) override {
    std::lock_guard<std::mutex> guard(m_keys_lock);
    std::uint32_t& taken = m_turns[s];
    if (taken >= 2) return false;
    ++taken;
    return true;
  }
  void end_session_turn(const std::u16string& s) override {
    // Needs a granted begin_session_turn before it, since the count is unsigned and would wrap
    // below zero. An entry that drops to 0 is erased, so the map holds just the sessions with a
    // turn taken.
    std::lock_guard<std::mutex> guard(m_keys_lock);
    if (--m_turns[s] == 0) m_turns.erase(s);
  }
  std::uint32_t turns_of(const std::u16string& s) {
    std::lock_guard<std::mutex> guard(m_keys_lock);
    const auto it = m_turns.find(s);
    return it == m_turns.end() ? 0 : it->second;
  }
  int inside_now() {
    std::lock_guard<std::mutex> guard(m_keys_lock);
    return inside;
  }
  // Opens the gate for good: keys that arrive later find released set and pass straight through.
  void release() {
    std::lock_guard<std::mutex> guard(m_keys_lock);
    released = true;
    m_changed.notify_all();
  }
  std::vector<std::u16string> started() {
    std::lock_guard<std::mutex> guard(m_keys_lock);
    return order;
  }

  // Changed under m_keys_lock. The test reads most_inside directly, but only after all key replies
  // are in.
  int inside = 0;
  int most_inside = 0;
  bool released = false;
  std::vector<std::u16string> order;

 private:
  std::mutex m_keys_lock;
  std::condition_variable m_changed;
  std::map<std::u16string, std::uint32_t> m_turns;
};

// Every session busy with a long key and one more waiting behind it: the
// keys run on the engine workers (half as many as the server threads) and
// wait holding no thread, so PING and a request that needs no engine are
// answered at once; every key is answered in its session's order once the
// engine lets go, none lost.
TEST_F(PipeServerTest, BusySessionsNeverTakeEveryThread) {
  // Declared before the servers so that it outlives their threads, which call into it.
  TkxHeldKeysTarget target;
  std::vector<std::unique_ptr<TkxPipeServerThread>> servers;
  for (int k = 0; k < 4; ++k) servers.push_back(std::make_unique<TkxPipeServerThread>(target, m_name));
  ASSERT_TRUE(serving());
  // A send blocks until its reply comes, and these replies are held back, so each key needs a
  // thread of its own. The 60000 ms timeout covers the time the test keeps them waiting.
  const auto send_async = [this](const std::string& text) {
    return std::async(std::launch::async, [this, text] {
      std::uint32_t error = 0;
      return send(text, error, 60000);
    });
  };
  const std::u16string sessions[] = {u"s1", u"s2", u"s3", u"s4", u"s5", u"s6"};
  std::vector<std::future<std::string>> keys;
  for (const std::u16string& session : sessions) {
    for (int code : {65, 66}) {
      keys.push_back(send_async(u8(u"PROCESS_KEY\t" + session + u"\t" + n(code) + u"\t0\t0\t0\t0")));
      // The second key comes after the first took its turn.
      ASSERT_TRUE(testing::wait_until([&] { return target.turns_of(session) == (code == 65 ? 1u : 2u); }));
    }
  }
  // Two is half of the four server threads, the number of keys that may be in the engine at once.
  // Waiting for it ensures that the requests below meet a full engine.
  ASSERT_TRUE(testing::wait_until([&] { return target.inside_now() == 2; }));
  std::uint32_t error = 0;
  EXPECT_EQ(send("PING", error), "OK");
  EXPECT_EQ(send("GET_ACTIVE\tz", error), "OK\t1");
  // s1 already has key 65 and key 66 holding its two turns, so a third key is refused at once
  // instead of queuing.
  EXPECT_EQ(send("PROCESS_KEY\ts1\t67\t0\t0\t0\t0", error), "ERROR\tbusy");
  EXPECT_EQ(target.inside_now(), 2);
  // Six sessions with two keys each make 12 requests; 2 are in the engine, which leaves 10 parked.
  // The refused key of s1 is not among them.
  EXPECT_EQ(pipe_session_lanes().parked_count(), 10u);
  target.release();
  for (std::future<std::string>& key : keys) {
    ASSERT_EQ(key.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // Checks only how the reply begins, with handled set to 1; the rest of the key reply does not
    // matter here.
    EXPECT_EQ(key.get().rfind("OK\t1", 0), 0u);
  }
  EXPECT_LE(target.most_inside, 2);
  const std::vector<std::u16string> order = target.started();
  // Twelve keys and no more: none was lost and the refused key 67 never got into the engine. With
  // that settled, the loop below needs to look only at the order within each session.
  EXPECT_EQ(order.size(), 12u);
  for (const std::u16string& session : sessions) {
    const auto first = std::find(order.begin(), order.end(), session + u" 65");
    const auto second = std::find(order.begin(), order.end(), session + u" 66");
    EXPECT_LT(first, second) << u8(session);
  }
  // Read without waiting, so a turn has to be given back before the reply goes out, not some time
  // after it.
  for (const std::u16string& session : sessions) EXPECT_EQ(target.turns_of(session), 0u);
  EXPECT_EQ(pipe_session_lanes().parked_count(), 0u);
  // A worker is done with a request a moment after its reply went out.
  EXPECT_TRUE(testing::wait_until([] { return pipe_session_lanes().running_count() == 0; }));
  servers.clear();
}

// Making room at the cap: the oldest connection with nothing to read goes,
// a replied one before one that sent nothing for a moment; one whose request
// was read, or waits to be read, never does, nor one that just connected.
TEST_F(PipeServerTest, RoomIsMadeFromIdleConnectionsNeverFromOneWithARequest) {
  // No server thread runs here. The test accepts the connections itself and sets their stages, so
  // it decides exactly which one is idle when room is needed.
  std::uint32_t error = 0;
  std::shared_ptr<TkxPipeListener> listener = TkxPipeListener::open(u8(m_name), error);
  ASSERT_TRUE(listener) << error;
  struct TkxPair {
    std::unique_ptr<TkxPipeConnection> client;
    TkxPipeOpenConnection server;
  };
  // Only the addresses matter: they are two distinct identities standing for two server threads.
  const int owner_a = 0, owner_b = 0;
  // The times are passed in as arguments, so ages are set by plain sums and nothing has to sleep.
  const std::uint64_t t0 = 1000000;
  // Connects a client and accepts it at once, one pair at a time, so the two ends in a TkxPair
  // belong together. The server end is registered under the given owner and creation time.
  const auto pair_up = [&](const void* owner, std::uint64_t made_ms) {
    TkxPair p;
    p.client = pipe_connect(u8(m_name), error);
    TkxPipeAcceptResult accepted = listener->accept(20000);
    EXPECT_EQ(accepted.status, TkxPipeAccept::pa_accepted);
    p.server = TkxPipeOpenConnection(std::move(accepted.connection), owner, made_ms);
    return p;
  };
  // Counts are compared relative to this, so connections open elsewhere in the process do not
  // disturb the checks.
  const std::size_t before = pipe_open_connections();
  TkxPair unread = pair_up(&owner_a, t0);  // oldest: its request waits to be read
  ASSERT_EQ(unread.client->write_message("PING", 1000).status, pio_done);
  ASSERT_TRUE(testing::wait_until([&] { return unread.server.get()->has_input(); }));
  TkxPair silent = pair_up(&owner_a, t0);
  TkxPair working = pair_up(&owner_a, t0);
  working.server.set_stage(pcs_working);
  TkxPair replied = pair_up(&owner_a, t0 + 50);
  replied.server.set_stage(pcs_replied);
  TkxPair other = pair_up(&owner_b, t0 + 50);  // another thread's, silent, newer
  EXPECT_EQ(pipe_open_connections(), before + 5);

  // Relies on has_input turning true once a connection is released. It says nothing about the
  // unread pair, whose PING already counts as input.
  const auto released = [](TkxPair& p) { return p.server.get()->has_input(); };
  // Exactly the grace after t0, so the silent connection is just old enough. The replied one is 50
  // ms younger and still goes first, because a reply already sent needs no grace.
  const std::uint64_t now = t0 + kx_pipe_silent_grace_ms;
  EXPECT_TRUE(release_idle_pipe_connection(&owner_a, now).released);
  EXPECT_TRUE(released(replied));  // replied: no grace
  EXPECT_FALSE(released(silent));
  EXPECT_TRUE(release_idle_pipe_connection(&owner_a, now).released);
  EXPECT_TRUE(released(silent));
  // The rest of this thread's hold requests; the other thread's silent one
  // is too young yet, and says when it may go.
  const TkxPipeRoom none = release_idle_pipe_connection(&owner_a, now);
  EXPECT_FALSE(none.released);
  // What is left of owner_a holds requests, so no moment can be named at which one becomes free;
  // the caller is told to pause for a fixed time instead.
  EXPECT_EQ(none.retry_at_ms, now + kx_pipe_no_room_pause_ms);
  const TkxPipeRoom young = release_idle_pipe_connection(nullptr, now);
  EXPECT_FALSE(young.released);
  // The other thread's connection was made at t0 + 50, so its grace ends 50 ms after now, and that
  // is the time returned.
  EXPECT_EQ(young.retry_at_ms, t0 + 50 + kx_pipe_silent_grace_ms);
  EXPECT_FALSE(released(other));
  EXPECT_TRUE(release_idle_pipe_connection(nullptr, young.retry_at_ms).released);  // any thread's
  EXPECT_TRUE(released(other));
  EXPECT_FALSE(release_idle_pipe_connection(nullptr, young.retry_at_ms).released);
  std::string request;
  // The request of the oldest connection is still there to be read after all the releases, so
  // making room did not cost it.
  ASSERT_EQ(unread.server.get()->read_message(request, 65536, 0).status, pio_done);
  EXPECT_EQ(request, "PING");
  EXPECT_FALSE(working.server.get()->has_input());
  // A released connection is still counted until its owner closes it.
  EXPECT_EQ(pipe_open_connections(), before + 5);
  // Releasing ends a connection but leaves its slot taken; closing is what brings the count from 5
  // down to 4.
  replied.server.close();
  EXPECT_EQ(pipe_open_connections(), before + 4);
}

TEST(PipeWarnings, OneLinePerIntervalThatCountsTheLinesLeftOut) {
  TkxWarningRateLimit limit(10000);
  // Starts at a value no check expects, so the first admit is seen to write 0 itself.
  std::uint64_t left_out = 99;
  EXPECT_TRUE(limit.admit(5000, left_out));
  EXPECT_EQ(left_out, 0u);
  // The calls come at 5001, 6001 and so on up to 14001, ten in all, which is the 10 reported next.
  // At 15000 exactly 10000 ms have passed since the admitted line, and that is already enough.
  for (std::uint64_t t = 5001; t < 15000; t += 1000) EXPECT_FALSE(limit.admit(t, left_out));
  EXPECT_TRUE(limit.admit(15000, left_out));
  EXPECT_EQ(left_out, 10u);
  EXPECT_TRUE(limit.admit(40000, left_out));
  EXPECT_EQ(left_out, 0u);
}

TEST_F(PipeServerTest, ManySilentPeersWriteOneWarningAndStayUnderTheHostWideCap) {
  // Checked before the cap is lowered, so this is about the value the host starts with.
  EXPECT_GE(pipe_connection_cap(), 16u);
  const auto start = std::chrono::steady_clock::now();
  set_pipe_connection_cap(8);
  RecordingTarget target;
  {
    TkxPipeServerThread server(target, m_name);
    ASSERT_TRUE(serving());
    std::uint32_t error = 0;
    // Three times the cap, so the server has to let silent connections go to take new ones, while
    // the client ends all stay open.
    const auto silent = connect_peers(24);
    ASSERT_EQ(silent.size(), 24u);
    // A client that speaks is served at once, the oldest silent ones give way.
    EXPECT_EQ(send("PING", error), "OK");
    EXPECT_LE(pipe_open_connections(), 8u);
    // The clients still hold their ends open, so the count can reach 0 only because the server
    // closes the silent ones itself.
    testing::wait_until([] { return pipe_open_connections() == 0; });
    EXPECT_EQ(pipe_open_connections(), 0u);
  }
  set_pipe_connection_cap(0);
  const std::string text = log();
  const std::size_t allowed = warning_lines_allowed(start);
  EXPECT_GE(count_in(text, "[WARN] pipe connections at their cap of 8"), 1u);
  EXPECT_LE(count_in(text, "[WARN] pipe connections at their cap of 8"), allowed);
  EXPECT_LE(count_in(text, "[WARN] pipe request not received within"), allowed);
}

TEST_F(PipeServerTest, OneThreadKeepsAtMostItsOwnCapOfSilentPeersAndSaysWhichCap) {
  const auto start = std::chrono::steady_clock::now();
  RecordingTarget target;
  {
    TkxPipeServerThread server(target, m_name);
    ASSERT_TRUE(serving());
    std::uint32_t error = 0;
    // Eight more than one thread may hold, so its own cap is reached while the cap for the whole
    // host is left as it is.
    const auto silent = connect_peers(kx_pipe_max_open_connections + 8);
    ASSERT_EQ(silent.size(), kx_pipe_max_open_connections + 8);
    EXPECT_EQ(send("PING", error), "OK");
    EXPECT_LE(pipe_open_connections(), kx_pipe_max_open_connections);
  }
  const std::string text = log();
  // Ends with the bracket after the number, so the whole number has to match: a cap of 6 would not
  // be found in a line that says 64.
  const std::string cap_line =
      "[WARN] this thread's pipe connections at their cap of " + std::to_string(kx_pipe_max_open_connections) + " (";
  EXPECT_GE(count_in(text, cap_line), 1u) << text;
  EXPECT_LE(count_in(text, cap_line), warning_lines_allowed(start)) << text;
  // The two messages differ right after the level tag, so this search does not match the line for
  // the thread's own cap.
  EXPECT_EQ(count_in(text, "[WARN] pipe connections at their cap of"), 0u);
}

TEST_F(PipeServerTest, ASocketLockHeldByAnotherProcessIsNamedInTheLog) {
  // Another open of the lock file conflicts like another process would.
  const std::string lock_path = pipe_socket_path(u8(m_name)) + ".lock";
  // Taken before the server starts, so its first attempt already finds the lock held.
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  // LOCK_NB makes this fail at once if something else holds the lock, where a plain lock would
  // leave the test hanging.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  RecordingTarget target;
  {
    TkxPipeServerThread server(target, m_name);
    EXPECT_TRUE(log_gets("is not served: its socket lock is held by another process"));
    ::close(fd);  // released: the next retry serves the name
    // Nothing tells the server that the lock is free, so this waits for the retry that succeeds.
    EXPECT_TRUE(serving());
  }
}

TEST_F(PipeServerTest, NameThatCannotBeServedIsLoggedOncePerError) {
  // A name too long for a socket address fails the same way at every retry.
  RecordingTarget target;
  // A Unix socket address holds a path of about 100 bytes, so 200 characters of name can never
  // fit.
  const std::u16string name = u"\\\\.\\pipe\\" + std::u16string(200, u'n');
  {
    TkxPipeServerThread server(target, name);
    ASSERT_TRUE(log_gets("CreateNamedPipe failed err="));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // several retries
  }
  const std::string text = log();
  const std::size_t first = text.find("CreateNamedPipe failed err=");
  // Searching on from just past the first hit finds nothing, so the later retries failed without a
  // line each.
  EXPECT_EQ(text.find("CreateNamedPipe failed err=", first + 1), std::string::npos);
  // A thread that never managed to serve its name still ends properly when its server object is
  // destroyed.
  EXPECT_NE(text.find("pipe thread end name="), std::string::npos);
}

}  // namespace
}  // namespace kx

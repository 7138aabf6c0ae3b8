// The model hosts over the real bridge library and ONNX Runtime, on small
// test models in a program folder laid out as the host's.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/kx_log.h"
#include "host/kx_char_lm_host.h"
#include "host/kx_host_session.h"
#include "host/kx_lm_repair_host.h"
#include "host/kx_lm_runtime.h"
#include "host/kx_pinyin_readings.h"
#include "host/kx_tab_settler.h"
#include "host/testing/kx_host_service_fixture.h"
#include "lm_bridge/testing/kx_lm_fixture_models.h"
#include "platform/kx_digest.h"
#include "platform/kx_text_codec.h"

namespace kx {
namespace {

using testing::TkxLmFixtureModels;
namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, which the digests depend on. A file that cannot
// be opened reads as an empty string instead of failing here.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string digest(const std::string& path) { return sha256_hex(read_all(path)); }

std::string upper(std::string s) {
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which a plain char above 127 can be.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Syllables and the repair model's symbols (private-use characters).
constexpr const char* kReadings = R"({
  "syllables": ["yi", "er", "liang", "san", "fa", "fan", "an", "nan", "xi", "xian"],
  "tokens": {"syllable_base": 57600, "sep": 57344, "draft": 57345},
  "readings": {"一": ["yi"], "二": ["er"], "两": ["liang"], "三": ["san"], "发": ["fa", "fan"],
               "南": ["an", "nan"], "西": ["xi"], "安": ["an"], "先": ["xian"]},
  "homophones": {"yi": ["一"], "er": ["二", "两"], "liang": ["两"], "san": ["三"], "an": ["安", "南"]}
})";

// A program folder: the two runtime libraries and char_lm/ with a model,
// the readings table and a manifest.
class TkxProgramFolder {
 public:
  // Lays out the folder in an order that matters: the model, vocabulary and readings must be on
  // disk before the manifest is written, because files() hashes them at that moment. Without the
  // libraries the folder is otherwise complete, so a load fails for that reason alone.
  explicit TkxProgramFolder(const std::string& model, bool with_libraries = true) {
    const std::string lm = dir() + "/char_lm";
    fs::create_directories(lm);
    fs::copy_file(model + "/char_lm.onnx", lm + "/char_lm.onnx");
    fs::copy_file(model + "/char_lm_vocab.bin", lm + "/char_lm_vocab.bin");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file. A named stream still open here could leave files() hashing a partly written table.
    std::ofstream(lm + "/pinyin_readings.json") << kReadings;
    if (with_libraries) {
      fs::create_symlink(KX_ONNXRUNTIME_LIBRARY, dir() + "/libonnxruntime.so.1");
      fs::create_symlink(KX_LM_BRIDGE_LIBRARY, dir() + "/virelune_pinyin_transformer_ort.so");
    }
    write_manifest(R"({"format": 1, "quantization": "int8_static", "correction_context_chars": 4, "files": {)" +
                   files(true, false) + "}}");
  }
  const std::string& dir() const { return m_folder.path(); }
  std::string lm(const std::string& name) const { return dir() + "/char_lm/" + name; }
  // Gives the entries inside the manifest's "files" object, without the braces, so that callers
  // can add further entries. The digests are those of the files at the time of the call; a file
  // changed later no longer matches a manifest written earlier. With upper_case the same digests
  // come out in capitals, which both checks are expected to accept.
  std::string files(bool readings, bool upper_case) const {
    const auto d = [&](const char* name) {
      const std::string h = digest(lm(name));
      return std::string("\"") + name + "\": \"" + (upper_case ? upper(h) : h) + "\"";
    };
    std::string s = d("char_lm.onnx") + ", " + d("char_lm_vocab.bin");
    if (readings) s += ", " + d("pinyin_readings.json");
    return s;
  }
  void write_manifest(const std::string& text) const { std::ofstream(lm("runtime_manifest.json")) << text; }

 private:
  TkxTempFolder m_folder{"kx_lm_program"};
};

// Collects the lines a host logs. The sink holds a pointer to this object, so the recorder has to
// outlive the host; the tests declare it first, and locals are destroyed in reverse order. The
// lock lets a host log from another thread while the test takes a copy.
struct TkxLogRecorder {
  std::mutex lock;
  std::vector<std::u16string> lines;
  std::function<void(const std::u16string&)> sink() {
    return [this](const std::u16string& line) {
      std::lock_guard<std::mutex> hold(lock);
      lines.push_back(line);
    };
  }
  std::vector<std::u16string> snapshot() {
    std::lock_guard<std::mutex> hold(lock);
    return lines;
  }
};

// Runs the checks of both hosts on the same manifest texts, as they differ in strictness. The
// character check accepts a manifest without the readings file or with an extra entry, while the
// pinyin check calls both incomplete. Text that is not JSON also gives each its own message:
// invalid for one, unsupported for the other.
TEST(TkxLmManifestTest, ChecksOfBothHosts) {
  TkxProgramFolder program(TkxLmFixtureModels::get().uniform());
  const std::string model_dir = program.dir() + "/char_lm";
  const struct {
    std::string manifest;
    const char* char_lm;  // nullptr: accepted
    const char* pinyin;
  } cases[] = {
      {R"({"format": 1, "files": {)" + program.files(true, true) + "}}", nullptr, nullptr},
      {R"({"format": 2, "files": {)" + program.files(true, false) + "}}", "Unsupported character LM manifest",
       "Unsupported pinyin LM manifest"},
      {R"({"files": {)" + program.files(true, false) + "}}", "Unsupported character LM manifest",
       "Unsupported pinyin LM manifest"},
      {"not json", "Invalid character LM manifest", "Unsupported pinyin LM manifest"},
      {R"({"format": 1, "files": {)" + program.files(false, false) + "}}", nullptr, "Incomplete pinyin LM manifest"},
      {R"({"format": 1, "files": {)" + program.files(true, false) + R"(, "extra.bin": "00"}})", nullptr,
       "Incomplete pinyin LM manifest"},
      {R"({"format": 1, "files": {"char_lm.onnx": 5, "x": "y", "z": "w"}})", "Missing character LM asset hash",
       "Missing pinyin LM asset hash"},
      {R"({"format": 1, "files": {"char_lm.onnx": "00"}})", "Incomplete character LM manifest",
       "Incomplete pinyin LM manifest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.manifest);
    program.write_manifest(c.manifest);
    try {
      check_char_lm_manifest(model_dir);
      // Reached only when the check did not throw, so a manifest accepted against expectation
      // fails here. The opposite case fails in the handler, where EXPECT_STREQ compares the
      // message with a null pointer.
      EXPECT_EQ(c.char_lm, nullptr);
    } catch (const TkxLmLoadError& e) {
      EXPECT_STREQ(e.what(), c.char_lm);
    }
    try {
      check_pinyin_lm_manifest(model_dir);
      EXPECT_EQ(c.pinyin, nullptr);
    } catch (const TkxLmLoadError& e) {
      EXPECT_STREQ(e.what(), c.pinyin);
    }
  }
  // One changed byte in the vocabulary.
  program.write_manifest(R"({"format": 1, "quantization": 8, "files": {)" + program.files(true, false) + "}}");
  // The manifest gives quantization as the number 8 here, not as a string, and the check still
  // returns it as text.
  EXPECT_EQ(check_char_lm_manifest(model_dir).quantization, "8");
  std::string vocab = read_all(program.lm("char_lm_vocab.bin"));
  // Flipping one bit of the last byte keeps the file's length, so only the digest can reveal the
  // change. The manifest must be written before this, while the digest still describes the old
  // content.
  vocab.back() ^= 1;
  std::ofstream(program.lm("char_lm_vocab.bin"), std::ios::binary) << vocab;
  // The inner handler compares the message and then rethrows, because EXPECT_THROW has to see the
  // exception itself to check its type.
  EXPECT_THROW(
      try { check_char_lm_manifest(model_dir); } catch (const TkxLmLoadError& e) {
        EXPECT_STREQ(e.what(), "Character LM asset hash mismatch");
        throw;
      },
      TkxLmLoadError);
  EXPECT_THROW(
      try { check_pinyin_lm_manifest(model_dir); } catch (const TkxLmLoadError& e) {
        EXPECT_STREQ(e.what(), "Pinyin LM asset hash mismatch");
        throw;
      },
      TkxLmLoadError);
}

TEST(TkxLmManifestTest, DefaultThreadsFollowThePhysicalCores) {
  // The expected values follow a clamp to 4..8 on the first argument, with the second used when
  // the first is 0. So 2 is raised to 4, 6 stays, 16 is cut to 8, and (0, 2) falls back to 2,
  // which is raised to 4.
  EXPECT_EQ(default_lm_threads_for(2, 4), 4);
  EXPECT_EQ(default_lm_threads_for(6, 12), 6);
  EXPECT_EQ(default_lm_threads_for(16, 32), 8);
  EXPECT_EQ(default_lm_threads_for(0, 2), 4);
  EXPECT_EQ(default_lm_threads_for(0, 7), 7);
  const std::int32_t here = default_lm_threads();
  EXPECT_GE(here, 4);
  EXPECT_LE(here, 8);
}

// Polls every 10 ms for up to 3000 rounds, at least 30 seconds, and returns as soon as the
// condition holds. done() is called once more for the result, so a condition met during the last
// sleep still counts, and the function must bear being called repeatedly.
bool wait_for(const std::function<bool()>& done) {
  // Generous: a sanitized load on a loaded machine.
  for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

TEST(TkxCharLmHostTest, LoadsOnTheFirstQuestionAndLogsTheModel) {
  TkxProgramFolder program(TkxLmFixtureModels::get().uniform());
  TkxLogRecorder log;
  // A deadline on every call, generous for a loaded machine.
  auto host = TkxCharLmHost::create(utf8_to_utf16(program.dir()), true, 2, 5000, log.sink());
  EXPECT_TRUE(log.snapshot().empty());  // nothing loads before somebody asks
  std::vector<float> logp;
  // The first question starts the load and is answered with -1 at once instead of waiting for the
  // model. Callers therefore have to treat -1 as "no scores yet" and may ask again later.
  EXPECT_EQ(host->score_texts(u"", {u"一二"}, 1, 0, logp), -1);
  EXPECT_TRUE(logp.empty());
  ASSERT_TRUE(wait_for([&] { return host->char_lm_ready(); })) << utf16_to_utf8(host->last_error());
  ASSERT_EQ(log.snapshot(), std::vector<std::u16string>{u"ready; quantization=int8_static; threads=2; deadline_ms=5000"});
  ASSERT_EQ(host->score_texts(u"三", {u"一二", u"ab"}, 2, 0, logp), 2);
  // A text's score is the sum over its characters. The uniform model gives each of the two a
  // probability of 1/14, so the score is -2 * ln 14, about -5.28.
  EXPECT_NEAR(logp[0], -2 * std::log(14.0F), 1e-4);
  std::vector<std::u16string> chars;
  EXPECT_EQ(host->continue_text(u"", u"一", 3, chars, logp), 3);
  EXPECT_EQ(chars.size(), 3U);
  // A worker's view reaches the same model.
  auto view = host->background_view();
  EXPECT_EQ(view->score_texts(u"三", {u"一二"}, 1, 0, logp), 1);
}

// Each row breaks one thing in an otherwise complete folder. The host is asked twice, by
// char_lm_ready and by score_texts, yet exactly one line is logged, so a failed load is not tried
// again on the next question.
TEST(TkxCharLmHostTest, FailedLoadsKeepTheBaselineForGood) {
  const struct {
    bool libraries;
    std::string manifest;
    const char* message;
  } cases[] = {
      {false, "", "Character LM runtime DLL unavailable"},
      {true, R"({"format": 2})", "Unsupported character LM manifest"},
  };
  for (const auto& c : cases) {
    TkxProgramFolder program(TkxLmFixtureModels::get().uniform(), c.libraries);
    if (!c.manifest.empty()) program.write_manifest(c.manifest);
    TkxLogRecorder log;
    auto host = TkxCharLmHost::create(utf8_to_utf16(program.dir()), false, 1, 100, log.sink());
    std::vector<float> logp;
    EXPECT_FALSE(host->char_lm_ready());
    EXPECT_EQ(host->score_texts(u"", {u"一"}, 1, 0, logp), -1);
    EXPECT_EQ(utf16_to_utf8(host->last_error()), c.message);
    EXPECT_EQ(log.snapshot(), std::vector<std::u16string>{u"unavailable; keeping baseline: " +
                                                          utf8_to_utf16(c.message)});
  }
}

// Gives each test a host whose model is already loaded, so a -1 in the tests is not caused by a
// load still running. A fatal failure in SetUp keeps the test body from running. m_program is
// declared before m_host so that the fixture lets go of the host before the folder is removed.
class TkxCharLmHostReadyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_host = TkxCharLmHost::create(utf8_to_utf16(m_program.dir()), false, 1, 0, [](const std::u16string&) {});
    ASSERT_TRUE(m_host->char_lm_ready()) << utf16_to_utf8(m_host->last_error());
  }
  TkxProgramFolder m_program{TkxLmFixtureModels::get().biased()};
  std::shared_ptr<TkxCharLmHost> m_host;
};

// Probes each limit of the cache from both sides. Three texts of 40 units and one of 37 make 157,
// and three separators bring the joined key to 160, which is stored; one unit more is not.
// Likewise 24 texts are stored and 25 are not. A context, or a min_count below the number of
// texts, also keeps a request out.
TEST_F(TkxCharLmHostReadyTest, OnlyPlainShortRequestsAreCached) {
  std::vector<float> logp;
  const std::u16string u40(40, u'一');
  const struct {
    std::u16string context;
    std::vector<std::u16string> texts;
    std::int32_t min_count;
    bool cached;
  } cases[] = {
      {u"", {u40, u40, u40, std::u16string(37, u'二')}, 4, true},   // joined: 160 units
      {u"", {u40, u40, u40, std::u16string(38, u'二')}, 4, false},  // 161
      {u"", std::vector<std::u16string>(25, u"二"), 25, false},
      {u"", std::vector<std::u16string>(24, u"三"), 24, true},
      {u"一", {u"两"}, 1, false},
      {u"", {u"两", u"三"}, 1, false},
  };
  for (const auto& c : cases) {
    // The size is compared with the one just before the call, so each row stands alone. A row
    // expected to be stored needs texts that no earlier row stored, or the cache would not grow.
    const std::size_t before = m_host->plain_cache_size();
    ASSERT_EQ(m_host->score_texts(c.context, c.texts, c.min_count, 0, logp), static_cast<int>(c.texts.size()));
    EXPECT_EQ(m_host->plain_cache_size(), before + (c.cached ? 1 : 0)) << c.texts.size();
  }
  // A cached request answers while a worker holds the gate; another waits
  // its 60 ms and gives up.
  std::lock_guard<std::timed_mutex> worker(m_host->gate());
  EXPECT_EQ(m_host->score_texts(u"", {u40, u40, u40, std::u16string(37, u'二')}, 4, 0, logp), 4);
  EXPECT_EQ(m_host->score_texts(u"", {u"四"}, 1, 0, logp), -1);
  EXPECT_TRUE(logp.empty());
}

TEST_F(TkxCharLmHostReadyTest, InvalidRequestsAnswerMinusOne) {
  std::vector<float> logp, next_logp, query_logp;
  std::vector<std::u16string> next_chars;
  EXPECT_EQ(m_host->score_texts(u"", {u"一", u""}, 1, 0, logp), -1);
  // The explicit length 3 is needed: built from the pointer alone, the string would end at the
  // embedded zero and become the valid text 一.
  EXPECT_EQ(m_host->score_texts(u"", {std::u16string(u"一\0二", 3)}, 1, 0, logp), -1);
  EXPECT_EQ(m_host->score_texts(u"", {u"一"}, 2, 0, logp), -1);
  // The refused forms from here on are a position list {0, 0} for a single text, 33 next
  // characters and 65 queries. They return -1 instead of being cut down to a limit, and the scores
  // are left empty.
  EXPECT_EQ(m_host->score_texts_next(u"", {u"一"}, 1, 0, {0, 0}, 1, logp, next_chars, next_logp), -1);
  EXPECT_EQ(m_host->score_texts_next(u"", {u"一"}, 1, 0, {0}, 33, logp, next_chars, next_logp), -1);
  std::vector<std::u16string> queries(65, u"一");
  EXPECT_EQ(m_host->score_texts_query(u"", {u"一"}, 1, 0, {0}, queries, 65, logp, query_logp), -1);
  EXPECT_TRUE(logp.empty());
  // The valid forms.
  ASSERT_EQ(m_host->score_texts_next(u"", {u"一"}, 1, 0, {0}, 2, logp, next_chars, next_logp), 1);
  EXPECT_EQ(next_chars, (std::vector<std::u16string>{u"两", u"三"}));
  ASSERT_EQ(m_host->score_texts_query(u"", {u"一"}, 1, 0, {0}, {u"a", u"", u"九"}, 3, logp, query_logp), 1);
  EXPECT_NEAR(query_logp[0], testing::biased_logp(2), 1e-5);
  // Each query keeps its own slot in the result, so positions match the query list. One that has
  // no probability, such as the empty string, is marked with kx_char_lm_no_logp and does not fail
  // the whole request.
  EXPECT_EQ(query_logp[1], kx_char_lm_no_logp);
  EXPECT_EQ(query_logp[2], kx_char_lm_no_logp);
  std::vector<std::u16string> chars;
  EXPECT_EQ(m_host->continue_text(u"", u"", 2, chars, logp), -1);
  EXPECT_EQ(m_host->continue_text(u"", u"一", 33, chars, logp), -1);
  // The biased model's likeliest next character is 两 whatever was just added, so two steps give it
  // twice. The two calls before this fail on an empty prefix and on a length of 33.
  EXPECT_EQ(m_host->continue_text(u"", u"一", 2, chars, logp), 2);
  EXPECT_EQ(chars, (std::vector<std::u16string>{u"两", u"两"}));
}

// Shows the two waiting rules at one gate. The background call starts only once the foreground
// call is counted as waiting. The foreground call then gives up with -1 while the gate is still
// held, and the background call gets its answer after the release. Both requests carry a context,
// which keeps them out of the cache, so neither can be answered without the gate.
TEST_F(TkxCharLmHostReadyTest, ForegroundGivesUpAfter60MsAndBackgroundWaitsItsTurn) {
  auto view = m_host->background_view();
  std::unique_lock<std::timed_mutex> worker(m_host->gate());  // a worker's long call
  // Zero is neither a refusal (-1) nor an answer (1), so a result still at 0 means that the call
  // has not returned.
  std::atomic<int> foreground_result{0}, background_result{0};
  std::thread foreground([&] {
    std::vector<float> logp;
    foreground_result = m_host->score_texts(u"一", {u"两"}, 1, 0, logp);
  });
  ASSERT_TRUE(wait_for([&] { return m_host->foreground_waiting() > 0; }));
  std::thread background([&] {
    std::vector<float> logp;
    background_result = view->score_texts(u"二", {u"三"}, 1, 0, logp);
  });
  foreground.join();
  EXPECT_EQ(foreground_result.load(), -1);
  EXPECT_EQ(background_result.load(), 0);  // still waiting for the gate
  // The gate has to be released before the join, because the background call does not give up and
  // the join would otherwise wait forever.
  worker.unlock();
  background.join();
  EXPECT_EQ(background_result.load(), 1);
}

// Aligns typed letters with a draft, one syllable per character, and accepts only a single
// possible split. For xian, the draft 西安 forces xi + an while 先 forces the whole syllable. An
// apostrophe is a fixed boundary, so xi'an cannot be 先. Case and surplus apostrophes do not
// matter, but a space, a digit or leftover letters make the alignment fail.
TEST(TkxPinyinReadingsTest, AlignmentIsUniqueOrNothing) {
  TkxTempFolder folder("kx_readings");
  std::ofstream(folder.file("r.json")) << kReadings;
  const TkxPinyinReadings table = read_pinyin_readings(folder.file("r.json"));
  EXPECT_EQ(table.sep, 57344U);
  // The index is the position in the "syllables" list: yi is 0, er is 1 and liang is 2.
  EXPECT_EQ(table.syllable_index.at(u"liang"), 2);
  const struct {
    std::u16string query, draft;
    bool ok;
    std::vector<std::u16string> syllables;
  } cases[] = {
      {u"xian", u"西安", true, {u"xi", u"an"}},
      {u"xian", u"先", true, {u"xian"}},
      {u"xi'an", u"先", false, {}},
      {u"fanan", u"发南", false, {}},  // fa+nan and fan+an
      {u"XiAn", u"西安", true, {u"xi", u"an"}},
      {u"'xi''an'", u"西安", true, {u"xi", u"an"}},
      {u"xi an", u"西安", false, {}},
      {u"xi1an", u"西安", false, {}},
      {u"xian", u"西四", false, {}},  // no readings for 四
      {u"xianan", u"西安", false, {}},
      {u"xi", u"西安", false, {}},
  };
  for (const auto& c : cases) {
    // Starting with a leftover entry proves that the output is replaced on success and emptied on
    // failure.
    std::vector<std::u16string> syllables{u"stale"};
    EXPECT_EQ(align_pinyin(table, c.query, c.draft, syllables), c.ok) << utf16_to_utf8(c.query);
    EXPECT_EQ(syllables, c.syllables) << utf16_to_utf8(c.query);
  }
  std::ofstream(folder.file("bad.json")) << R"({"syllables": [], "tokens": {"sep": 1, "draft": 2}})";
  EXPECT_THROW(read_pinyin_readings(folder.file("bad.json")), TkxLmLoadError);
  // This text is valid JSON but not an object, so the reader has to check the top-level type and
  // report it as its own load error.
  std::ofstream(folder.file("array.json")) << "[1, 2]";
  EXPECT_THROW(read_pinyin_readings(folder.file("array.json")), TkxLmLoadError);
}

TEST(TkxLmRepairHostTest, ContextKeepsTheEndOfTheLastLine) {
  // Only the last line counts, and its outer spaces are removed before the cut: "  abcdef  "
  // becomes abcdef, whose last 4 units are cdef.
  EXPECT_EQ(TkxLmRepairHost::correction_context(u"line\r\n  abcdef  ", 4), u"cdef");
  EXPECT_EQ(TkxLmRepairHost::correction_context(u"line\r\n  abcdef  ", 0), u"");
  EXPECT_EQ(TkxLmRepairHost::correction_context(u"ab", 4), u"ab");
  // The limit counts UTF-16 units. The last two units are the second half of the surrogate pair
  // and y; half a pair is not a character, so only y remains.
  EXPECT_EQ(TkxLmRepairHost::correction_context(u"x\U00020000y", 2), u"y");  // a low surrogate first is dropped
}

// A repair model: the draft characters, their homophones and the model's
// symbols, with 两 likelier than 二 whatever comes before.
std::string repair_model() {
  // Built on the first call and reused after that, since a function-local static is initialized
  // once. The files lie in the shared fixture folder, and each program folder copies them from
  // there.
  static const std::string dir = [] {
    const std::string d = TkxLmFixtureModels::get().folder().file("repair");
    fs::create_directories(d);
    std::string chars = "一二两三安南西发先";
    // U+E000 (sep), U+E001 (draft), U+E100.. (syllables 0..9).
    chars += "\xEE\x80\x80\xEE\x80\x81";
    // Writes the ten syllable symbols as three-byte UTF-8. For 0xE100 the bytes are EE 84 80. The
    // code points have to agree with kReadings, where syllable_base 57600 is 0xE100, sep 57344 is
    // 0xE000 and draft 57345 is 0xE001.
    for (int i = 0; i < 10; ++i) {
      const int cp = 0xE100 + i;
      chars += static_cast<char>(0xE0 | (cp >> 12));
      chars += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      chars += static_cast<char>(0x80 | (cp & 0x3F));
    }
    // The order of the characters matters, because the bias goes to index 4, which has to be 两.
    // With all other output at zero, 两 beats every other character by exactly 2 in log
    // probability, and the gains expected of the repair host are multiples of that.
    testing::make_char_lm("model", d, "--chars '" + chars + "' --zero-output --max-tokens 128 --bias 4=2");
    return d;
  }();
  return dir;
}

TEST(TkxLmRepairHostTest, CorrectsWithinTheTypedSyllablesHomophones) {
  TkxProgramFolder program(repair_model());
  TkxLogRecorder log;
  TkxLmRepairHost host(utf8_to_utf16(program.dir()), true, log.sink());
  ASSERT_TRUE(host.wait_until_ready(30000)) << utf16_to_utf8(host.last_error());
  EXPECT_TRUE(log.snapshot().empty());
  // The literal is split after \x0003 because a hex escape takes in every hex digit that follows,
  // and the e of "er" is one. The aligned form is the syllables joined by U+0003.
  EXPECT_EQ(host.align_long(u"yiersan", u"一二三"), u"yi\x0003" u"er\x0003san");

  std::u16string corrected, aligned;
  float gain = 9;
  // er's homophones are 二 and 两, and 两 is likelier.
  ASSERT_EQ(host.correct_short_phrase(u"yiersan", u"一二三", u"前文", corrected, aligned, gain), 1);
  EXPECT_EQ(corrected, u"一两三");
  // Replacing 二 by 两 gains exactly the model's bias of 2; the other two characters stay and add
  // nothing.
  EXPECT_NEAR(gain, 2.0F, 1e-4);
  EXPECT_EQ(aligned, u"yi\x0003" u"er\x0003san");
  // Already the likeliest: nothing to change.
  EXPECT_EQ(host.correct_short_phrase(u"yiliangsan", u"一两三", u"", corrected, aligned, gain), 0);
  EXPECT_TRUE(corrected.empty());
  // Letters that do not align, and lengths outside 3..5 and 6..40.
  EXPECT_EQ(host.correct_short_phrase(u"yiyisan", u"一二三", u"", corrected, aligned, gain), -1);
  EXPECT_EQ(host.correct_short_phrase(u"yier", u"一二", u"", corrected, aligned, gain), -1);
  EXPECT_EQ(host.correct_short_phrase(u"yiyiyiyiyiyi", u"一一一一一一", u"", corrected, aligned, gain), -1);
  // The refused calls reset the gain, so the 2 from the earlier correction cannot be taken for
  // theirs.
  EXPECT_EQ(gain, 0.0F);
  std::vector<float> gains;
  EXPECT_EQ(host.correct_long(u"yiersanyi", u"一二三一", u"", {}, 0, 0.0F, corrected, aligned, gain, gains), -1);
  std::u16string forty;
  for (int i = 0; i < 40; ++i) forty += u"一";
  std::u16string forty_letters;
  for (int i = 0; i < 40; ++i) forty_letters += u"yi";
  // Forty characters are still accepted. The result is 0 and not -1 because 一 is the only
  // homophone listed for yi, so there is nothing to change. The next call, with 41, is refused.
  EXPECT_EQ(host.correct_long(forty_letters, forty, u"", {}, 0, 0.0F, corrected, aligned, gain, gains), 0);
  EXPECT_EQ(host.correct_long(forty_letters + u"yi", forty + u"一", u"", {}, 0, 0.0F, corrected, aligned, gain,
                              gains),
            -1);
  // The last character takes two UTF-16 units and has no reading in the table, so the phrase is
  // refused even though its letters split into six syllables.
  EXPECT_EQ(host.correct_long(u"yiyiyiyiyixi", u"一一一一一\U00020000", u"", {}, 0, 0.0F, corrected, aligned, gain, gains), -1);

  // Two corrections of gain 2 each, and a candidate's gain with keep 1.
  const std::u16string draft = u"一二三一二三";
  // Both 二 become 两, which gains 2 + 2 = 4, while the first candidate changes only one of them and
  // gains 2. The second candidate does not have the draft's length; its gain is NaN, so that gains
  // still has one entry per candidate.
  ASSERT_EQ(host.correct_long(u"yiersanyiersan", draft, u"", {u"一两三一二三", u"一二"}, 1, -5.0F, corrected, aligned,
                              gain, gains),
            1);
  EXPECT_EQ(corrected, u"一两三一两三");
  EXPECT_NEAR(gain, 4.0F, 1e-4);
  ASSERT_EQ(gains.size(), 2U);
  EXPECT_NEAR(gains[0], 2.0F, 1e-4);
  // NaN compares unequal to everything, itself included, so only std::isnan can test for it.
  EXPECT_TRUE(std::isnan(gains[1]));
  // keep 0: the plain correction, every candidate gain NaN.
  ASSERT_EQ(host.correct_long(u"yiersanyiersan", draft, u"", {u"一两三一二三"}, 0, -5.0F, corrected, aligned, gain,
                              gains),
            1);
  EXPECT_TRUE(std::isnan(gains[0]));
  double ratio = 0;
  std::u16string repaired;
  EXPECT_TRUE(host.try_repair(u"yiersanyiersan", draft, u"doc", u"", repaired, aligned, ratio));
  EXPECT_EQ(repaired, u"一两三一两三");
  // A repair that is made reports a ratio of exactly 0.01. When the draft is already the
  // likeliest, the call returns false with a ratio of 1.0 and an empty text.
  EXPECT_EQ(ratio, 0.01);
  EXPECT_FALSE(host.try_repair(u"yiliangsanyiliangsan", u"一两三一两三", u"doc", u"", repaired, aligned, ratio));
  EXPECT_EQ(ratio, 1.0);
  EXPECT_TRUE(repaired.empty());
}

// A manifest that lists only the model and the vocabulary satisfies the character host but not the
// repair host, which also needs the readings. The repair host then refuses each call with its own
// failure value (-1, an empty string or false) and logs the reason once, while the character host
// loads from the same folder.
TEST(TkxLmRepairHostTest, ManifestOfTheCharacterModelOnlyLeavesRepairUnavailable) {
  TkxProgramFolder program(TkxLmFixtureModels::get().uniform());
  program.write_manifest(R"({"format": 1, "files": {)" + program.files(false, false) + "}}");
  TkxLogRecorder log;
  TkxLmRepairHost host(utf8_to_utf16(program.dir()), false, log.sink());
  EXPECT_FALSE(host.ready());
  EXPECT_EQ(utf16_to_utf8(host.last_error()), "Incomplete pinyin LM manifest");
  EXPECT_EQ(log.snapshot(), std::vector<std::u16string>{u"Incomplete pinyin LM manifest"});
  std::u16string corrected, aligned;
  float gain = 3;
  std::vector<float> gains;
  EXPECT_EQ(host.correct_long(u"yiersanyiersan", u"一二三一二三", u"", {}, 0, 0, corrected, aligned, gain, gains), -1);
  EXPECT_EQ(host.align_long(u"yi", u"一"), u"");
  double ratio = 0;
  EXPECT_FALSE(host.try_repair(u"yiersanyiersan", u"一二三一二三", u"", u"", corrected, aligned, ratio));
  // The same folder serves the character model.
  auto char_lm = TkxCharLmHost::create(utf8_to_utf16(program.dir()), false, 1, 100, [](const std::u16string&) {});
  EXPECT_TRUE(char_lm->char_lm_ready()) << utf16_to_utf8(char_lm->last_error());
}

TEST(TkxEngineHostModelsTest, HostWithAModelFolderLoadsItAndAnswersForItsSessions) {
  TkxProgramFolder program(TkxLmFixtureModels::get().uniform());
  testing::TkxHostServiceFixture fx(false);
  // The folder has to be set before start(), which is why the fixture is built with false and
  // started by hand.
  fx.model_program_dir = utf8_to_utf16(program.dir());
  fx.start();
  ASSERT_NE(fx.host->m_char_lm_host, nullptr);
  ASSERT_NE(fx.host->m_tab_settler, nullptr);
  const std::string log_path = utf16_to_utf8(default_log_path());
  // The log file may already hold lines from earlier hosts. Remembering its size before the first
  // key limits the search to what is appended afterwards, so an old "ready" line cannot satisfy
  // the test.
  const std::size_t mark = read_all(log_path).size();
  fx.type(u"s1", u"ni");
  const std::shared_ptr<IkxCharLm> model = fx.host->m_char_lm;
  ASSERT_TRUE(wait_for([&] { return model->char_lm_ready(); })) << utf16_to_utf8(fx.host->m_char_lm_host->last_error());
  std::vector<float> logp;
  EXPECT_EQ(model->score_texts(u"一", {u"二三"}, 1, 0, logp), 1);
  const std::string log = read_all(log_path).substr(mark);
  // The match stops at "threads=", so the thread count itself is left unchecked.
  EXPECT_NE(log.find("[INFO] char-lm ready; quantization=int8_static; threads="), std::string::npos) << log;
  EXPECT_NE(log.find("; deadline_ms=0"), std::string::npos) << log;
}

// An answer is matched by session id, instance and candidate generation, and the session must be
// active. Each answer here fails at least one of these. The counters still rise, as they count
// answers that arrived and not those applied; the unchanged generation and the empty completion
// text show that nothing reached the session.
TEST(TkxEngineHostModelsTest, AnswersReachOnlyTheSameLiveSessionAndGeneration) {
  testing::TkxHostServiceFixture fx;
  TkxTabSettler settler(
      fx.host->m_lock,
      [&](const std::u16string& id, std::uint64_t instance) { return fx.host->find_live_session_locked(id, instance); },
      fx.loop);
  fx.type(u"s1", u"jia");
  TkxHostSession* session = fx.session(u"s1");
  ASSERT_NE(session, nullptr);
  TkxOneKeyRerankTask task;
  task.session_id = u"s1";
  task.session_instance_id = session->m_instance_id;
  task.candidate_generation = session->candidate_generation();
  task.request.incumbent = 0;
  // Not active: no live session to answer.
  settler.on_rerank_answer(task, 1);
  EXPECT_EQ(settler.reranks_answered(), 1);
  EXPECT_EQ(fx.host->find_live_session_locked(u"s1", task.session_instance_id), nullptr);
  ASSERT_TRUE(fx.host->set_active(u"s1", true));
  EXPECT_EQ(fx.host->find_live_session_locked(u"s1", task.session_instance_id).get(), session);
  EXPECT_EQ(fx.host->find_live_session_locked(u"s1", task.session_instance_id + 1), nullptr);
  // Read again after set_active, so that a change made by the activation is not blamed on the late
  // answers below.
  const std::uint64_t generation = session->candidate_generation();
  TkxOneKeyRerankTask stale = task;
  stale.session_instance_id += 1;
  settler.on_rerank_answer(stale, 1);
  // Starting over from task restores the right instance id, so that this answer is late by its
  // generation alone.
  stale = task;
  stale.candidate_generation = generation + 1;
  settler.on_rerank_answer(stale, 1);
  TkxLocalCompletionTask neural;
  neural.session_id = u"s1";
  neural.session_instance_id = task.session_instance_id + 1;
  neural.candidate_generation = generation;
  TkxLongNeuralCompletionResult result;
  result.suffix_text = u"乙";
  settler.on_completion_answer(neural, result);
  // Three rerank answers arrived: one while the session was inactive, one for another instance and
  // one for another generation.
  EXPECT_EQ(settler.reranks_answered(), 3);
  EXPECT_EQ(settler.continuations_answered(), 1);
  EXPECT_EQ(session->candidate_generation(), generation);
  EXPECT_EQ(session->m_one_key_completion.text, u"");
}

}  // namespace
}  // namespace kx

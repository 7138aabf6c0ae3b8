/*
 * Checks three things the host relies on around its language models: that model notes obey the log
 * switch and level, that the character and pinyin manifest checks each accept or refuse a folder
 * with their own message, and that the default thread count follows the processors. The log test
 * redirects the environment before it asks for the log path, and the manifest tests rewrite one
 * fixture folder again and again. Expected messages are compared as exact text, so rewording one
 * in the loader breaks these tests.
 */
#include "host/kx_lm_runtime.h"
#include "platform/kx_cpu_state.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

#include "common/kx_log.h"
#include "common/kx_text.h"
#include "host/kx_host_log.h"
#include "host/testing/kx_lm_program_folder.h"
#include "platform/kx_file_ops.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

using namespace kx::testing;

TEST(ModelLog, TheModelsNotesFollowTheLogSwitch) {
  // A user who switched the log off gets no log file, not even of the models.
  TkxTempFolder folder("kx_model_log");
  TkxMapEnvironment env;
  env.values["LOCALAPPDATA"] = folder.path();
  TkxScopedEnvironment scoped(env);
  const std::string log = u8(default_log_path());
  TkxLogConfig off;
  apply_host_log_config(off);
  write_char_lm_log(u"ready; quantization=none");
  write_model_log_line(u"[INFO] pinyin-lm repair unavailable: no model");
  EXPECT_FALSE(file_exists(log));
  TkxLogConfig on;
  on.enabled = true;
  on.level = ll_info;
  apply_host_log_config(on);
  write_char_lm_log(u"ready; quantization=none");
  // A log that was not created reads as an empty text here, so the test fails on the search below
  // instead of on the read. The writer adds the "char-lm" prefix and the CRLF itself; the call
  // passes only the note.
  const std::string text = read_file_bytes(log).value_or("");
  EXPECT_NE(text.find(" [INFO] char-lm ready; quantization=none\r\n"), std::string::npos) << text;
  // Warnings only: an info note is left out.
  TkxLogConfig warn = on;
  warn.level = ll_warn;
  apply_host_log_config(warn);
  write_char_lm_log(u"unavailable; keeping baseline: x");
  // Comparing the whole file shows that nothing at all was appended, not just that this note is
  // missing.
  EXPECT_EQ(read_file_bytes(log).value_or(""), text);
  // The log configuration is not tied to an object and would outlive this test, so the default,
  // which is off, is put back.
  apply_host_log_config(TkxLogConfig{});
}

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
      // Reached only when the check accepts the manifest, so a row that expects a message fails
      // here. In the handler a row that expects acceptance fails too, because a null pointer never
      // equals a message.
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
  // The manifest gives the quantization as the number 8, and the check hands it back as text.
  EXPECT_EQ(check_char_lm_manifest(model_dir).quantization, "8");
  std::string vocab = read_all(program.lm("char_lm_vocab.bin"));
  // Flipping one bit keeps the file size, so only the hash can reveal the change.
  vocab.back() ^= 1;
  std::ofstream(program.lm("char_lm_vocab.bin"), std::ios::binary) << vocab;
  // The inner handler compares the message and throws again, so that EXPECT_THROW still sees the
  // exception and its type.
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

TEST(TkxLmManifestTest, DefaultThreadsFollowTheProcessorsTheProcessMayUse) {
  struct Case {
    std::int32_t physical, usable, threads;
  };
  for (const Case& c : {
           Case{2, 4, 2},  // hyper-threads give the model no second thread per core
           Case{6, 12, 6},
           Case{16, 32, 8},  // never more than the most the model is given
           Case{0, 7, 7},    // the system reports no cores: the usable processors
           Case{8, 1, 1},    // pinned to one processor, or a quota of one
           Case{8, 2, 2},
           Case{4, 0, 1},
       }) {
    // The rows amount to the smallest of cores, usable processors and 8, but at least 1: 16 cores
    // with 32 usable give 8, 8 cores with 2 usable give 2, and 4 cores with 0 usable give 1.
    EXPECT_EQ(default_lm_threads_for(c.physical, c.usable), c.threads) << c.physical << " " << c.usable;
  }
  // The real machine is unknown to the test, so only the bounds are checked.
  const std::int32_t here = default_lm_threads();
  EXPECT_GE(here, 1);
  EXPECT_LE(here, std::min<std::int32_t>(kx_max_lm_threads, usable_processor_count()));
}

}  // namespace
}  // namespace kx

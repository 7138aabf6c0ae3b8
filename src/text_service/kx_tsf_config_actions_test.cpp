/*
 * Runs the toggle against a configuration file in a temporary folder, with lambdas standing for
 * the host. The cases are a host that takes the value, a host that is down and a lock held by
 * another manager. Where the file path matters, the file is read back, so that what was stored is
 * checked beside what was returned.
 */
#include "text_service/kx_tsf_config_actions.h"

#include <gtest/gtest.h>

#include "common/kx_config.h"
#include "common/kx_text.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

class DictionaryVariantToggle : public ::testing::Test {
 protected:
  TkxScopedRuntimeDir runtime;
  TkxTempFolder folder;
  // Members are built in declaration order, so folder has to stand above path.
  std::u16string path = u16(folder.file("virelune_ime.ini"));
  TkxDictionaryVariant file_variant() {
    TkxConfigManager reader(path, clmReadOnly);
    return reader.load_engine_config().dictionary_variant;
  }
};

TEST_F(DictionaryVariantToggle, TheHostAppliesTheVariantWithoutTheFile) {
  TkxDictionaryVariantCallbacks callbacks;
  TkxDictionaryVariant sent = dv_simplified;
  callbacks.get_variant = [](TkxDictionaryVariant& v) {
    v = dv_traditional;
    return true;
  };
  callbacks.set_variant = [&](TkxDictionaryVariant v) {
    sent = v;
    return true;
  };
  // Starts at the opposite of the expected result, so a value left untouched would fail the test.
  TkxDictionaryVariant variant = dv_traditional;
  EXPECT_TRUE(toggle_dictionary_variant(path, callbacks, variant));
  EXPECT_EQ(variant, dv_simplified);
  EXPECT_EQ(sent, dv_simplified);
}

TEST_F(DictionaryVariantToggle, WithTheHostDownTheFileIsWrittenAndTheReloadDecides) {
  TkxDictionaryVariantCallbacks callbacks;
  callbacks.set_variant = [](TkxDictionaryVariant) { return false; };
  callbacks.reload = [] { return false; };
  TkxDictionaryVariant variant = dv_simplified;
  // Without get_variant the old value comes from the file, which reads as simplified, so the
  // toggle aims at traditional.
  EXPECT_FALSE(toggle_dictionary_variant(path, callbacks, variant));
  EXPECT_EQ(variant, dv_traditional);
  // The write stays although the reload failed, so the next toggle starts from traditional and
  // returns to simplified.
  EXPECT_EQ(file_variant(), dv_traditional);
  callbacks.reload = [] { return true; };
  EXPECT_TRUE(toggle_dictionary_variant(path, callbacks, variant));
  EXPECT_EQ(file_variant(), dv_simplified);
}

TEST_F(DictionaryVariantToggle, AWriteThatCannotTakeTheLockIsNotReportedAsApplied) {
  // While holder owns the lock, the writer inside the toggle cannot get it and must give up before
  // the reload.
  TkxConfigManager holder(path, clmRequired);
  ASSERT_TRUE(holder.config_mutex_owned());
  TkxDictionaryVariantCallbacks callbacks;
  bool reloaded = false;
  callbacks.reload = [&] {
    reloaded = true;
    return true;
  };
  TkxDictionaryVariant variant = dv_simplified;
  EXPECT_FALSE(toggle_dictionary_variant(path, callbacks, variant));
  EXPECT_FALSE(reloaded);
  holder.release_config_lock();
  EXPECT_EQ(file_variant(), dv_simplified);
}

}  // namespace
}  // namespace kx

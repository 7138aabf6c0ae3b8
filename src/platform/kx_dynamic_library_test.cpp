/*
 * Exercises the loader wrappers on the C math library, which must be present as libm.so.6, and on
 * names that do not exist. Each successful load is paired with one free.
 */
#include "platform/kx_dynamic_library.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(DynamicLibraryTest, FindsOnlyWhatTheLibraryExports) {
  TkxLibraryHandle math = load_dynamic_library("libm.so.6");
  ASSERT_NE(math, nullptr);
  using Tcos = double (*)(double);
  auto cos_entry = reinterpret_cast<Tcos>(find_library_symbol(math, "cos"));
  ASSERT_NE(cos_entry, nullptr);
  EXPECT_DOUBLE_EQ(cos_entry(0.0), 1.0);
  // A lookup by handle covers the library and its dependencies, so a name from an unrelated
  // library must not turn up.
  EXPECT_EQ(find_library_symbol(math, "sqlite3_open_v2"), nullptr);
  EXPECT_EQ(find_library_symbol(math, nullptr), nullptr);
  free_dynamic_library(math);
}

TEST(DynamicLibraryTest, MissingLibrariesAndNullHandles) {
  EXPECT_EQ(load_dynamic_library(""), nullptr);
  EXPECT_EQ(load_dynamic_library("/nonexistent/libnothing.so"), nullptr);
  EXPECT_EQ(load_dynamic_library("libvirelune_nothing_such.so.9"), nullptr);
  EXPECT_EQ(find_library_symbol(nullptr, "cos"), nullptr);
  // Nothing to compare: the call only has to return.
  free_dynamic_library(nullptr);
}

TEST(DynamicLibraryTest, PathOfTheFileHoldingAnAddress) {
  TkxLibraryHandle math = load_dynamic_library("libm.so.6");
  ASSERT_NE(math, nullptr);
  // The path is a copy, so it stays valid after the library is freed.
  const std::string path = library_path_of_address(find_library_symbol(math, "cos"));
  EXPECT_NE(path.find("libm"), std::string::npos) << path;
  free_dynamic_library(math);
  // A static of this test lives in the test program itself, so the check depends on that program's
  // file name.
  static const int local = 0;
  EXPECT_NE(library_path_of_address(&local).find("kx_platform_tests"), std::string::npos);
  EXPECT_EQ(library_path_of_address(nullptr), "");
}

}  // namespace
}  // namespace kx

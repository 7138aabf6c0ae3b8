/*
 * Checks how the engine host's path is found from the registered library, or beside the calling
 * module when nothing is registered. The fixture builds real folders of empty files and makes a
 * fake registry and a map-backed environment the process's current ones, so the code under test
 * meets no machine state. A test fills the registry views, calls resolve and compares the host
 * path, the error number and the detail text. The detail text shows which view ended the search,
 * which the other two results cannot tell.
 */
#include "ipc/kx_runtime_location.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "common/kx_text.h"
#include "platform/kx_environment.h"
#include "platform/testing/kx_test_environment.h"
#include "platform/kx_os_error.h"

namespace kx {
namespace {

using LocationEnvironment = TkxMapEnvironment;

class FakeRegistry : public IkxRegistry {
 public:
  std::map<std::uint32_t, TkxRegistryValue> views;
  // Views in the order they were read; it keeps growing across calls, so a test must look at it
  // before it resolves again.
  std::vector<std::uint32_t> asked;
  TkxRegistryValue read_default_value(std::u16string_view key, std::uint32_t view) override {
    EXPECT_EQ(key, kx_text_service_registration_key);
    asked.push_back(view);
    auto it = views.find(view);
    if (it != views.end()) return it->second;
    // A view without an entry answers like a missing key, which differs from an entry whose type
    // is rvt_none.
    TkxRegistryValue missing;
    missing.error = kx_error_file_not_found;
    return missing;
  }
};

TkxRegistryValue value(std::u16string data, TkxRegistryValueType type = rvt_sz) {
  TkxRegistryValue v;
  v.type = type;
  v.data = std::move(data);
  return v;
}

class RuntimeLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_install = m_dir + "/install";
    m_module = m_dir + "/module";
    std::filesystem::create_directories(m_install);
    std::filesystem::create_directories(m_module);
    touch(m_install + "/virelune_ime_svr.so");
    touch(m_install + "/virelune_ime_svr32.so");
    touch(m_install + "/virelune_ime_host");
    touch(m_module + "/virelune_ime_host");
    set_current_registry(&m_registry);
    set_current_environment(&m_env);
  }
  // The fakes are members of the fixture, so the global pointers must be reset before they are
  // destroyed.
  void TearDown() override {
    set_current_registry(nullptr);
    set_current_environment(nullptr);
  }
  static void touch(const std::string& path) { std::ofstream(path) << ""; }

  bool resolve(std::u16string& host, std::uint32_t& error, std::u16string& detail) {
    return resolve_host_path(u16(m_module), host, error, detail);
  }

  TkxTempFolder m_folder{"kx_location_test"};
  // Initialised from m_folder, which therefore has to be declared first.
  const std::string m_dir = m_folder.path();
  std::string m_install, m_module;
  FakeRegistry m_registry;
  LocationEnvironment m_env;
};

TEST(RuntimePaths, AbsolutePathsBeginAtTheRoot) {
  EXPECT_TRUE(is_absolute_path(u"/opt/virelune"));
  EXPECT_TRUE(is_absolute_path(u"/"));
  EXPECT_FALSE(is_absolute_path(u"opt/virelune"));
  EXPECT_FALSE(is_absolute_path(u"./x"));
  EXPECT_FALSE(is_absolute_path(u""));
  // A leading blank is not trimmed by this check, yet a registered value with blanks around its
  // quotes is accepted further down.
  EXPECT_FALSE(is_absolute_path(u" /x"));
}

TEST_F(RuntimeLocationTest, NothingRegisteredLooksBesideTheModule) {
  std::u16string host, detail;
  std::uint32_t error = 0;
  ASSERT_TRUE(resolve(host, error, detail));
  EXPECT_EQ(host, u16(m_module + "/virelune_ime_host"));
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(m_registry.asked, (std::vector<std::uint32_t>{kx_registry_view_64, kx_registry_view_32}));
  // The detail describes the last view read: 0x200 is the 32-bit one, asked after the 64-bit view
  // had answered error 2.
  EXPECT_EQ(detail, u"registry=HKCR view=0x200 registered_dll=[] read_error=2 unregistered_adjacent_runtime");

  std::filesystem::remove(m_module + "/virelune_ime_host");
  EXPECT_FALSE(resolve(host, error, detail));
  EXPECT_EQ(error, kx_error_file_not_found);
  EXPECT_TRUE(host.empty());
}

TEST_F(RuntimeLocationTest, RegisteredLibraryNamesTheHostFolder) {
  const std::u16string lib = u16(m_install + "/virelune_ime_svr.so");
  struct Case {
    const char* name;
    TkxRegistryValue v64;
    bool ok;
    std::uint32_t error;
  };
  // The error tells which check refused a value. The upper-case name gets as far as looking for
  // the file, which a case-sensitive file system does not find, while virelune_ime_host exists but
  // is refused as invalid data for its name.
  const Case cases[] = {
      {"plain", value(lib), true, 0},
      {"quoted with blanks", value(u"  \"" + lib + u"\" "), true, 0},
      {"with a NUL and junk after it", value(lib + std::u16string(1, u'\0') + u"junk"), true, 0},
      {"x86 name in upper case", value(u16(m_install + "/VIRELUNE_IME_SVR32.SO")), false, kx_error_file_not_found},
      {"dotted segments", value(u16(m_install + "/../install/virelune_ime_svr32.so")), true, 0},
      {"other file name", value(u16(m_install + "/virelune_ime_host")), false, kx_error_invalid_data},
      {"relative", value(u"install/virelune_ime_svr.so"), false, kx_error_invalid_data},
      {"no default value", value(u"", rvt_none), false, kx_error_invalid_data},
      {"empty string value", value(u""), false, kx_error_invalid_data},
      {"not a string", value(lib, rvt_other), false, kx_error_invalid_data},
      {"too long", value(std::u16string(32769, u'a')), false, kx_error_invalid_data},
  };
  for (const Case& c : cases) {
    // Replaces the whole map, so the 32-bit view is missing in each case. The host beside the
    // module exists throughout, so a failing case also shows that a bad entry does not fall back
    // to it.
    m_registry.views = {{kx_registry_view_64, c.v64}};
    std::u16string host, detail;
    // Starts at 99 so that a success has to write 0 itself.
    std::uint32_t error = 99;
    EXPECT_EQ(resolve(host, error, detail), c.ok) << c.name << " " << u8(detail);
    EXPECT_EQ(error, c.error) << c.name;
    if (c.ok) {
      EXPECT_EQ(host, u16(m_install + "/virelune_ime_host")) << c.name;
    }
  }
}

TEST_F(RuntimeLocationTest, DeletedLibraryIsRefusedEvenWithAHostBesideIt) {
  std::filesystem::remove(m_install + "/virelune_ime_svr.so");
  m_registry.views = {{kx_registry_view_64, value(u16(m_install + "/virelune_ime_svr.so"))}};
  std::u16string host, detail;
  std::uint32_t error = 0;
  EXPECT_FALSE(resolve(host, error, detail));
  EXPECT_EQ(error, kx_error_file_not_found);
  // The fallback marks its detail with "unregistered"; its absence shows that a registered but
  // deleted library never reached that step.
  EXPECT_EQ(detail.find(u"unregistered"), std::u16string::npos);
}

TEST_F(RuntimeLocationTest, ThirtyTwoBitViewAndExpandedValues) {
  m_env.values["KX_INSTALL"] = m_install;
  // The 64-bit view has no entry, so the search goes on to this one. The variable is resolved
  // through m_env, and the detail reports the expanded path.
  m_registry.views = {{kx_registry_view_32, value(u"%KX_INSTALL%/virelune_ime_svr32.so", rvt_expand_sz)}};
  std::u16string host, detail;
  std::uint32_t error = 0;
  ASSERT_TRUE(resolve(host, error, detail)) << u8(detail);
  EXPECT_EQ(host, u16(m_install + "/virelune_ime_host"));
  EXPECT_EQ(detail,
            u"registry=HKCR view=0x200 registered_dll=[" + u16(m_install) + u"/virelune_ime_svr32.so] read_error=0");
}

TEST_F(RuntimeLocationTest, ReadErrorOtherThanNotFoundEndsTheSearch) {
  TkxRegistryValue denied;
  denied.error = kx_error_access_denied;
  m_registry.views = {{kx_registry_view_64, denied}};
  std::u16string host, detail;
  std::uint32_t error = 0;
  EXPECT_FALSE(resolve(host, error, detail));
  EXPECT_EQ(error, kx_error_access_denied);
  // One read means that the 32-bit view was not tried after the denial; only a not-found answer
  // lets the search go on.
  EXPECT_EQ(m_registry.asked.size(), 1u);
  EXPECT_EQ(detail, u"registry=HKCR view=0x100 registered_dll=[] read_error=5");
}

}  // namespace
}  // namespace kx

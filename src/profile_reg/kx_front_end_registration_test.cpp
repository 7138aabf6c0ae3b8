/*
 * Tests registration through the console commands and by calling the search functions directly.
 * The fixture puts a tiny ELF file in a temporary folder and keeps the descriptions in a fake
 * store with two roots, user first, so shadowing and failed writes can be set up without touching
 * real settings. Tests plant or damage descriptions in the store, run a command, and then compare
 * console lines, the result and the stored text. Two further tests compare the texts with the
 * build's own files and run the real store under a substituted environment.
 */
#include "profile_reg/kx_front_end_registration.h"

#include <gtest/gtest.h>

#include "platform/kx_environment.h"
#include "platform/kx_file_ops.h"
#include "platform/testing/kx_test_environment.h"
#include "profile_reg/kx_runtime_process_policy.h"
#include "profile_reg/testing/kx_profile_reg_fakes.h"

namespace kx {
namespace {

// The first bytes of an ELF shared object of the machine.
void write_elf(const std::string& path, std::uint16_t machine) {
  // The literal is split because a hex escape takes in as many hex digits as follow, and the 'E'
  // of "ELF" is one.
  std::string bytes =
      "\x7f"
      "ELF";
  bytes += '\x02';  // 64-bit
  bytes += '\x01';  // little-endian
  bytes += '\x01';
  // Pads the identification part to 16 bytes. The two type bytes that follow bring the length to
  // 18, the offset where read_elf_machine expects the machine.
  bytes.resize(16, '\0');
  bytes += '\x03';  // a shared object
  bytes += '\0';
  // Low byte first, to agree with the little-endian mark above: 62 is written as 3E 00 and read
  // back as 62.
  bytes += static_cast<char>(machine & 0xFF);
  bytes += static_cast<char>(machine >> 8);
  bytes.resize(64, '\0');
  // ASSERT_TRUE returns from this helper alone, which is why it is void; the calling test carries
  // on after a failure.
  ASSERT_TRUE(atomic_write_file(path, bytes));
}

// Members are initialised in the order they are declared, so folder and files must stay above the
// paths computed from them.
struct TkxRegistrationFixture : ::testing::Test {
  TkxTempFolder folder{"kx_reg"};
  TkxFakeFrontEndFiles files;
  std::string library = folder.file(std::string(kx_front_end_library_name));
  std::string user_addon = addon_file_path(files.root_list[0]);
  std::string system_addon = addon_file_path(files.root_list[1]);
  std::string user_profile = input_method_file_path(files.root_list[0]);

  // Uses the machine of this build, so the library passes the architecture check wherever the
  // tests run.
  void SetUp() override { write_elf(library, native_elf_machine()); }
  // The program path lies in the same folder as the library, so commands without dll_path find
  // that library by default. The consoles of one test share files, so a later command sees what an
  // earlier one wrote.
  std::unique_ptr<TkxTestConsole> console(std::vector<std::string> args) {
    return std::make_unique<TkxTestConsole>(std::move(args), nullptr, &files, folder.file("virelune_ime_profile_reg"));
  }
};

// Goes through the full cycle of register, verify, unregister and verify again on one store.
TEST_F(TkxRegistrationFixture, RegisterWritesBothDescriptionsAndVerifies) {
  auto c = console({"register_tsf"});
  EXPECT_TRUE(dispatch_command(c->context));
  EXPECT_TRUE(c->has_line("Register targets (1):"));
  EXPECT_TRUE(c->has_line("  " + library));
  EXPECT_TRUE(c->has_line("fcitx5 addon registered: " + library));
  EXPECT_TRUE(c->has_line("Input method icon: <none> (the system's)"));
  EXPECT_TRUE(c->has_line("Add input method: ok"));
  EXPECT_TRUE(c->has_line("Input method enabled: ok"));
  // The framework appends ".so" to the library it is given.
  const std::string addon = files.read(user_addon).value_or("");
  // The three characters cut off are ".so"; the line below it shows that reading the description
  // puts them back.
  EXPECT_NE(addon.find("Library=" + library.substr(0, library.size() - 3) + "\n"), std::string::npos);
  EXPECT_EQ(described_library_path(addon), library);
  EXPECT_EQ(description_value(addon, "Addon", "Category"), "InputMethod");
  const std::string profile = files.read(user_profile).value_or("");
  EXPECT_EQ(description_value(profile, "InputMethod", "Addon"), std::string(kx_front_end_addon_name));
  EXPECT_EQ(description_value(profile, "InputMethod", "LangCode"), "zh_CN");
  EXPECT_EQ(description_value(profile, "InputMethod", "Name"), "Virelune IME");
  EXPECT_EQ(description_value(profile, "InputMethod", "Name[zh_CN]"), "雾笺输入法");
  EXPECT_EQ(description_value(addon, "Addon", "Version"), "0.1");
  // No leftovers of another platform's registration in what the console says.
  for (const std::string& line : c->lines()) {
    EXPECT_EQ(line.find("COM "), std::string::npos) << line;
    EXPECT_EQ(line.find("0x"), std::string::npos) << line;
  }

  auto v = console({"verify"});
  EXPECT_TRUE(dispatch_command(v->context));
  EXPECT_TRUE(v->has_line("fcitx5 addon registered: " + library));

  // Here the profile step removes both descriptions and the library step then removes the addon
  // one again, so this also needs removal of an absent file to succeed.
  auto u = console({"unregister_tsf"});
  EXPECT_TRUE(dispatch_command(u->context));
  EXPECT_TRUE(u->has_line("Remove input method: ok"));
  EXPECT_TRUE(u->has_line("fcitx5 addon unregistered: " + library));
  // Nothing may remain in the store, neither the addon nor the input-method description.
  EXPECT_TRUE(files.files.empty());
  auto v2 = console({"verify"});
  EXPECT_FALSE(dispatch_command(v2->context));
}

TEST(FrontEndDescriptions, RegisterTsfWritesWhatTheBuildInstalls) {
  // Both routes to fcitx5 describe the input method with one text: the
  // build's files, with the library's full path, and register_tsf's.
  const auto dir = system_environment().get("VIRELUNE_TEST_BIN_DIR");
  // The comparison needs files produced by a build, so without them the test is skipped instead of
  // failing.
  if (!dir) GTEST_SKIP() << "no build folder";
  const std::optional<std::string> addon = read_file_bytes(*dir + "/share/fcitx5/addon/virelune_ime_fcitx5.conf");
  const std::optional<std::string> profile = read_file_bytes(*dir + "/share/fcitx5/inputmethod/virelune_ime.conf");
  if (!addon || !profile) GTEST_SKIP() << "the build wrote no fcitx5 description files";
  // The whole texts are compared, so a change to either template or to the placeholder replacement
  // shows up here.
  EXPECT_EQ(addon_file_text(*dir + "/bin/libvirelune_ime_fcitx5.so"), *addon);
  EXPECT_EQ(input_method_file_text(""), *profile);
  // An icon found beside the program replaces the themed one, nothing else.
  const std::string with_icon = input_method_file_text("/opt/v/virelune_ime.png");
  EXPECT_EQ(description_value(with_icon, "InputMethod", "Icon"), "/opt/v/virelune_ime.png");
  EXPECT_EQ(description_value(with_icon, "InputMethod", "Name[zh_CN]"),
            description_value(*profile, "InputMethod", "Name[zh_CN]"));
}

TEST_F(TkxRegistrationFixture, AnOlderInstallElsewhereDoesNotCountAsRegistered) {
  // A system-wide registration of a library with the same file name in another folder.
  files.files[system_addon] = addon_file_text("/usr/lib/old/" + std::string(kx_front_end_library_name));
  // With the write refused, the user's root stays empty and the search moves on to the system
  // description, whose path differs.
  files.write_fails = true;
  auto c = console({"register_tsf", "-skip_profile"});
  EXPECT_FALSE(dispatch_command(c->context));
  EXPECT_TRUE(c->has_line("fcitx5 addon not registered after writing its description: " + library));
  EXPECT_FALSE(verify_front_end_registration(files, library, false));
  // The unregistration test still sees it by its name.
  EXPECT_TRUE(verify_front_end_registration(files, library, true));
  files.write_fails = false;
  // Removing the absent user description succeeds, but the system one still has the same file
  // name, so the command reports the addon as still registered.
  auto u = console({"unregister_tsf", "-skip_profile"});
  EXPECT_FALSE(dispatch_command(u->context));
  EXPECT_TRUE(u->has_line("fcitx5 addon still registered after removing its description: " + library));
}

TEST_F(TkxRegistrationFixture, TheDescriptionDecidesNotTheWrite) {
  // A write that fails while the user's description already names this very
  // library still counts as registered.
  files.files[user_addon] = addon_file_text(library);
  // The store refuses the write, which gives error 5, while the description planted above already
  // satisfies the search.
  files.write_fails = true;
  auto c = console({"register_tsf", "-skip_profile"});
  EXPECT_TRUE(dispatch_command(c->context));
  EXPECT_TRUE(c->has_line("Writing the addon description failed with error 5"));
  EXPECT_TRUE(c->has_line("fcitx5 addon registered: " + library));
  // The same path written differently is the same library.
  files.files[user_addon] = addon_file_text(folder.path() + "/sub/../" + std::string(kx_front_end_library_name));
  EXPECT_TRUE(verify_front_end_registration(files, library, false));
}

TEST_F(TkxRegistrationFixture, TheUsersDescriptionShadowsTheSystemOne) {
  files.files[system_addon] = addon_file_text(library);
  // With no user description the search falls through to the system one, which names the library.
  EXPECT_TRUE(verify_front_end_registration(files, library, false));
  files.files[user_addon] = addon_file_text("/home/user/dev/" + std::string(kx_front_end_library_name));
  // The user's root is now found first and names another path, so the strict search stops there
  // and does not reach the matching system description.
  EXPECT_FALSE(verify_front_end_registration(files, library, false));
  EXPECT_TRUE(verify_front_end_registration(files, library, true));
}

TEST_F(TkxRegistrationFixture, ARegistrationThatDoesNotReadBackFails) {
  // Error 13 is given when a write reports success but its text differs on reading back, so this
  // takes another path than write_fails, which gives error 5.
  files.corrupt_writes = true;
  auto c = console({"register_tsf"});
  EXPECT_FALSE(dispatch_command(c->context));
  EXPECT_TRUE(c->has_line("Writing the addon description failed with error 13"));
  EXPECT_FALSE(c->has_line("fcitx5 addon registered: " + library));
}

TEST_F(TkxRegistrationFixture, LibraryChecks) {
  // The switch is given in three forms in this test: with a separate value, with a slash and
  // capitals, and with an equals sign.
  auto missing = console({"register_tsf", "-dll_path", folder.file("none.so")});
  EXPECT_FALSE(dispatch_command(missing->context));
  // Comparing the complete output shows that the command stops before it prints its targets.
  EXPECT_EQ(missing->lines(), std::vector<std::string>{"Addon library not found: " + folder.file("none.so")});

  const std::string foreign = folder.file("foreign/" + std::string(kx_front_end_library_name));
  ASSERT_TRUE(force_directories(folder.file("foreign")));
  // Picks a machine that differs from the host: 183 normally, or 62 when the host itself is 183.
  write_elf(foreign, native_elf_machine() == 183 ? 62 : 183);
  auto mismatch = console({"register_tsf", "/DLL_PATH=" + foreign});
  EXPECT_FALSE(dispatch_command(mismatch->context));
  const std::string expected = native_elf_machine() == 183 ? " (x86-64)" : " (AArch64)";
  EXPECT_TRUE(mismatch->has_line("Architecture mismatch for file name: " + foreign + expected));
  // The image is checked before the store is used, so a rejected library must not cause a single
  // write.
  EXPECT_EQ(files.writes, 0);

  const std::string text = folder.file("text.so");
  // The name ends in ".so", so the content has to be what fails: 13 bytes are fewer than the 20 an
  // ELF header check needs.
  ASSERT_TRUE(atomic_write_file(text, "not a library"));
  auto invalid = console({"register_tsf", "-dll_path=" + text});
  EXPECT_FALSE(dispatch_command(invalid->context));
  EXPECT_TRUE(invalid->has_line("Invalid library file: " + text));
}

// The register command still adds the profile without its library, but the result is false because
// both halves are required.
TEST_F(TkxRegistrationFixture, RegisterAloneContinuesPastAMissingLibrary) {
  ASSERT_TRUE(delete_file(library));
  auto c = console({"register"});
  EXPECT_FALSE(dispatch_command(c->context));
  // The exact list also fixes the order: the addon lines come first, then the icon, then the
  // profile.
  EXPECT_EQ(c->lines(), (std::vector<std::string>{
                            "Register fcitx5 addon failed: file not found (error 2)",
                            "Register fcitx5 addon failed, continuing with the input method.",
                            "Input method icon: <none> (the system's)",
                            "Add input method: ok",
                            "Input method enabled: ok",
                        }));
  // With the library and an icon beside the program the profile names the icon.
  write_elf(library, native_elf_machine());
  // The content is not a real image; the test depends on the file's name and place alone.
  ASSERT_TRUE(atomic_write_file(folder.file("virelune_ime.png"), "png"));
  auto again = console({"register"});
  EXPECT_TRUE(dispatch_command(again->context));
  EXPECT_TRUE(again->has_line("Input method icon: " + folder.file("virelune_ime.png")));
  EXPECT_EQ(description_value(files.read(user_profile).value_or(""), "InputMethod", "Icon"),
            folder.file("virelune_ime.png"));
}

TEST_F(TkxRegistrationFixture, TheFirstProfileFoundDecides) {
  // The user's own description shadows the system's.
  files.files[input_method_file_path(files.root_list[1])] = input_method_file_text("");
  EXPECT_TRUE(is_language_profile_enabled(files));
  // The language fits but the addon does not, and the valid system profile below must not make up
  // for it.
  files.files[user_profile] = "[InputMethod]\nName=x\nAddon=other\nLangCode=zh_CN\n";
  EXPECT_FALSE(is_language_profile_enabled(files));
  // The comment line and the spaces around "Addon" are accepted, so the language zh_TW is the sole
  // reason for the refusal.
  files.files[user_profile] = "# comment\n[InputMethod]\n Addon = virelune_ime_fcitx5 \nLangCode=zh_TW\n";
  EXPECT_FALSE(is_language_profile_enabled(files));
}

// Runs the real store on a temporary folder, with the variables supplied by a map instead of the
// process.
TEST(UserFrontEndFiles, RootsAndAtomicFiles) {
  TkxTempFolder folder("kx_fe");
  TkxMapEnvironment env;
  env.values["XDG_DATA_HOME"] = folder.file("data");
  // The relative entry in the middle must vanish from the roots without disturbing the order of
  // the other two.
  env.values["XDG_DATA_DIRS"] = "/usr/local/share:relative:/usr/share";
  TkxScopedEnvironment scoped(env);
  IkxFrontEndFiles& files = user_front_end_files();
  EXPECT_EQ(files.roots(),
            (std::vector<std::string>{folder.file("data/fcitx5"), "/usr/local/share/fcitx5", "/usr/share/fcitx5"}));
  const std::string path = addon_file_path(files.roots()[0]);
  EXPECT_EQ(path, folder.file("data/fcitx5/addon/virelune_ime_fcitx5.conf"));
  EXPECT_EQ(input_method_file_path(files.roots()[0]), folder.file("data/fcitx5/inputmethod/virelune_ime.conf"));
  // The folders data/fcitx5/addon do not exist yet, so this also covers their creation by
  // write_atomic.
  EXPECT_TRUE(files.write_atomic(path, "one"));
  EXPECT_EQ(files.read(path), "one");
  EXPECT_TRUE(files.remove(path));
  // The second removal finds no file and must still succeed.
  EXPECT_TRUE(files.remove(path));
  EXPECT_FALSE(files.read(path));
  // Changes the map after the store was first used: roots() has to read the variables again and
  // fall back to HOME.
  env.values.erase("XDG_DATA_HOME");
  env.values["HOME"] = folder.path();
  EXPECT_EQ(files.roots()[0], folder.file(".local/share/fcitx5"));
}

}  // namespace
}  // namespace kx

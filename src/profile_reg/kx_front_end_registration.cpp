/*
 * Implements the console commands that register, unregister and verify an fcitx5 addon and the
 * input-method description that refers to it. A command settles on a library path, changes the
 * description files under the first root of context.front_end, and then judges the outcome by
 * searching the roots in order, as the description found first decides. Error codes from the file
 * steps become console lines, while the bool result reports the final state. No state is kept
 * between commands apart from those files, and context.front_end must be set before a command
 * runs.
 */
#include "profile_reg/kx_front_end_registration.h"

#include <cstdio>
#include <sstream>

#include "common/kx_text.h"
#include "platform/kx_environment.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_file_path.h"
#include "platform/kx_known_folders.h"
#include "platform/kx_os_error.h"
#include "profile_reg/kx_console_context.h"
#include "profile_reg/kx_front_end_descriptions.h"
#include "profile_reg/kx_profile_icon.h"
#include "profile_reg/kx_runtime_process_policy.h"

namespace kx {

namespace {

// Stripped when a description is written and added back when one is read, so both directions must
// use the same suffix.
constexpr std::string_view kx_library_suffix = ".so";
constexpr const char* kx_profile_language = "zh_CN";

// Works on the real file system and holds no fields: the environment is read again on each roots()
// call, so one shared object follows later changes to the variables.
class TkxUserFrontEndFiles final : public IkxFrontEndFiles {
 public:
  std::vector<std::string> roots() const override {
    std::vector<std::string> out;
    // A relative XDG_DATA_HOME is treated like an unset one and falls back to HOME, because a
    // relative root would depend on the folder the program was started from.
    const std::string data_home = get_env("XDG_DATA_HOME").value_or("");
    if (!data_home.empty() && data_home[0] == '/') {
      out.push_back(join_path(data_home, "fcitx5"));
    } else {
      const std::string home = get_env("HOME").value_or("");
      if (!home.empty()) out.push_back(join_path(join_path(home, ".local/share"), "fcitx5"));
    }
    std::string dirs = get_env("XDG_DATA_DIRS").value_or("");
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // Splits at colons and drops empty or relative entries. "/usr/local/share:relative:/usr/share"
    // has colons at 16 and 25: the first piece is kept, "relative" is dropped, and the rest from
    // 26 is kept before the break. The <= lets a trailing colon give one last empty piece, for
    // which substr at the very end is still valid.
    while (start <= dirs.size()) {
      const std::size_t colon = dirs.find(':', start);
      const std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (!dir.empty() && dir[0] == '/') out.push_back(join_path(dir, "fcitx5"));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    return out;
  }
  std::optional<std::string> read(const std::string& path) const override { return read_file_bytes(path); }
  bool write_atomic(const std::string& path, const std::string& bytes) override {
    // The addon or inputmethod folder may not exist yet under the root, so the parent is made
    // before the file is written into it.
    const std::string folder = path_folder(path);
    // The text framework's own description files: readable as its others are.
    if (!folder.empty() && !force_directories(folder, kx_shared_folder_mode)) return false;
    return atomic_write_file(path, bytes, kx_shared_file_mode);
  }
  // A file that is already gone counts as removed. unregister_tsf_dlls relies on this, as it can
  // remove the addon description twice: once with the profile and once with the library.
  bool remove(const std::string& path) override { return delete_file(path) || !file_exists(path); }
};

// " (x86-64)": the library's machine as ELF names it.
std::string machine_text(std::uint16_t machine) {
  switch (machine) {
    case 3: return " (i386)";
    case 40: return " (ARM)";
    case 62: return " (x86-64)";
    case 183: return " (AArch64)";
    case 243: return " (RISC-V)";
    default: return " (ELF machine " + std::to_string(machine) + ")";
  }
}

// What a step's error code means to someone at the console.
std::string step_error_text(std::uint32_t code) {
  switch (code) {
    case kx_error_file_not_found: return "file not found";
    case kx_error_path_not_found: return "no folder for the file";
    case kx_error_access_denied: return "access denied";
    case kx_error_invalid_data: return "the file does not read back as written";
    default: return "error " + std::to_string(code);
  }
}

// The first root is the one written to, since it is also the first one searched. An empty result
// means there is no root, and callers turn that into a path-not-found error.
std::string user_root(const IkxFrontEndFiles& files) {
  const std::vector<std::string> roots = files.roots();
  return roots.empty() ? std::string() : roots.front();
}

// Writes a description under the user's root (its path there and its text
// from path_under and text) and reads it back: 0 when it reads back as
// written, else an error code.
std::uint32_t write_user_description(IkxFrontEndFiles& files, std::string (*path_under)(const std::string& root),
                                     const std::string& text) {
  const std::string root = user_root(files);
  if (root.empty()) return kx_error_path_not_found;
  const std::string path = path_under(root);
  // The store reports failure as a plain bool, so a failed write is given the access-denied code
  // whatever its cause.
  if (!files.write_atomic(path, text)) return kx_error_access_denied;
  const std::optional<std::string> back = files.read(path);
  // A write that claims success is not enough: an unreadable file or one with different bytes
  // gives kx_error_invalid_data.
  return back && *back == text ? kx_error_success : kx_error_invalid_data;
}

// The addon description, which names the library.
std::uint32_t write_addon_description(IkxFrontEndFiles& files, const std::string& library_path) {
  return write_user_description(files, addon_file_path, addon_file_text(library_path));
}

std::uint32_t write_profile_description(IkxFrontEndFiles& files, const std::string& icon) {
  return write_user_description(files, input_method_file_path, input_method_file_text(icon));
}

std::uint32_t remove_user_file(IkxFrontEndFiles& files, const std::string& path) {
  // addon_file_path and input_method_file_path return an empty path for an empty root, which ends
  // up here instead of at the store.
  if (path.empty()) return kx_error_path_not_found;
  return files.remove(path) ? kx_error_success : kx_error_access_denied;
}

std::string library_path_switch(const TkxConsoleContext& context) {
  std::string value;
  if (context.args.switch_text("dll_path", value)) return expand_file_name(value);
  return default_tsf_dll_path(context);
}

// The library's description as the framework needs it: an ELF image of this
// machine whose name ends in ".so". False with the console line of the fault.
bool check_library_image(const TkxConsoleContext& context, const std::string& library_path, std::uint16_t& machine) {
  machine = 0;
  // The suffix matters as much as the content: described_library_path adds ".so" to the stored
  // name, so a library with another ending would be looked up under a name it does not have.
  if (!read_elf_machine(library_path, machine) || !library_path.ends_with(kx_library_suffix)) {
    context.line("Invalid library file: " + library_path);
    return false;
  }
  if (machine != native_elf_machine()) {
    context.line("Architecture mismatch for file name: " + library_path + machine_text(machine));
    return false;
  }
  return true;
}

// Checks the image before anything is written, so a rejected library leaves an existing
// description untouched. After that the search decides the result, not the write.
bool register_front_end_library(TkxConsoleContext& context, const std::string& library_path) {
  std::uint16_t machine = 0;
  if (!check_library_image(context, library_path, machine)) return false;
  IkxFrontEndFiles& files = *context.front_end;
  const std::string addon_path = addon_file_path(user_root(files));
  context.line("Addon description: " + addon_path + machine_text(machine));
  const std::uint32_t code = write_addon_description(files, library_path);
  // A failed write is reported but does not end the step. If the description in place already
  // names this library, the check below still succeeds.
  if (code != 0) context.line("Writing the addon description failed with error " + std::to_string(code));
  if (verify_front_end_registration(files, library_path, false)) {
    context.line("fcitx5 addon registered: " + library_path);
    return true;
  }
  context.line("fcitx5 addon not registered after writing its description: " + library_path);
  return false;
}

bool unregister_front_end_library(TkxConsoleContext& context, const std::string& library_path) {
  std::uint16_t machine = 0;
  if (!check_library_image(context, library_path, machine)) return false;
  IkxFrontEndFiles& files = *context.front_end;
  const std::string addon_path = addon_file_path(user_root(files));
  context.line("Addon description: " + addon_path + machine_text(machine));
  const std::uint32_t code = remove_user_file(files, addon_path);
  if (code != 0) context.line("Removing the addon description failed with error " + std::to_string(code));
  // Matches by file name too, so a copy of the library described in another folder also counts as
  // still registered. Here success means that the search finds nothing.
  if (!verify_front_end_registration(files, library_path, true)) {
    context.line("fcitx5 addon unregistered: " + library_path);
    return true;
  }
  context.line("fcitx5 addon still registered after removing its description: " + library_path);
  return false;
}

void write_targets(const TkxConsoleContext& context, const char* title, const std::string& library_path) {
  context.line(std::string(title) + " targets (1):");
  context.line("  " + library_path);
}

}  // namespace

IkxFrontEndFiles& user_front_end_files() {
  // Built on first use, which the language makes safe between threads, and shared by all callers
  // for the rest of the run.
  static TkxUserFrontEndFiles files;
  return files;
}

std::string addon_file_path(const std::string& root) {
  // Joining an empty root would give a relative path, so the empty string is passed on for callers
  // to detect.
  if (root.empty()) return {};
  return join_path(join_path(root, "addon"), std::string(kx_front_end_addon_name) + ".conf");
}

std::string input_method_file_path(const std::string& root) {
  if (root.empty()) return {};
  return join_path(join_path(root, "inputmethod"), std::string(kx_front_end_input_method_name) + ".conf");
}

std::string addon_file_text(const std::string& library_path) {
  std::string library = library_path;
  // The framework appends the suffix to the name it is given.
  if (library.ends_with(kx_library_suffix)) library.resize(library.size() - kx_library_suffix.size());
  std::string text = kx_addon_description_template;
  const std::string placeholder = "@KX_FCITX5_LIBRARY@";
  // The search resumes after the inserted path, not inside it, so a path that itself contains the
  // placeholder text cannot make the loop run forever.
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + library.size()))
    text.replace(at, placeholder.size(), library);
  return text;
}

std::string input_method_file_text(const std::string& icon_path) {
  std::string text = kx_input_method_description;
  if (icon_path.empty()) return text;
  // An icon beside the program takes the place of the themed one.
  const std::size_t at = text.find("\nIcon=");
  if (at != std::string::npos) {
    // Skips six characters, the newline and "Icon=", so just the value up to the end of the line
    // is replaced and the lines around it stay as they are.
    const std::size_t start = at + 6;
    const std::size_t end = text.find('\n', start);
    text.replace(start, end == std::string::npos ? std::string::npos : end - start, icon_path);
  } else {
    // The new key goes directly after the first line, so that line has to be the section header
    // for the key to belong to the section. Text without a newline gets it appended.
    const std::size_t header_end = text.find('\n');
    text.insert(header_end == std::string::npos ? text.size() : header_end + 1, "Icon=" + icon_path + "\n");
  }
  return text;
}

// Walks the lines while remembering the current section and returns the first match, so a repeated
// key keeps its earlier value. Section and key are compared exactly, which lets a key such as
// "Name[zh_CN]" be asked for as it is written.
std::optional<std::string> description_value(const std::string& text, const std::string& section,
                                             const std::string& key) {
  std::istringstream lines(text);
  std::string line;
  std::string current;
  while (std::getline(lines, line)) {
    const std::string t = trim8(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    // A lone "[" fails the back() test, so a line that gets here has at least two characters and
    // size() - 2 cannot wrap around.
    if (t.front() == '[' && t.back() == ']') {
      current = t.substr(1, t.size() - 2);
      continue;
    }
    // Splits at the first '=', so a value may contain more of them. " Addon = x " gives the key
    // "Addon" and the value "x" after trimming.
    const auto equals = t.find('=');
    if (equals == std::string::npos || current != section) continue;
    if (trim8(t.substr(0, equals)) == key) return trim8(t.substr(equals + 1));
  }
  return std::nullopt;
}

std::optional<std::string> described_library_path(const std::string& addon_text) {
  std::optional<std::string> library = description_value(addon_text, "Addon", "Library");
  // An empty value is refused, as it would otherwise turn into a library named just ".so".
  if (!library || library->empty()) return std::nullopt;
  return *library + std::string(kx_library_suffix);
}

// Uses the same ELF machine numbers as machine_text and read_elf_machine, so the three have to be
// extended together when an architecture is added.
std::uint16_t native_elf_machine() {
#if defined(__x86_64__)
  return 62;
#elif defined(__aarch64__)
  return 183;
#elif defined(__i386__)
  return 3;
#else
  return 0;
#endif
}

bool read_elf_machine(const std::string& path, std::uint16_t& machine) {
  machine = 0;
  const std::optional<std::string> bytes = read_file_bytes(path);
  // The machine field takes up bytes 18 and 19, so 20 bytes are the least that can be indexed
  // below.
  if (!bytes || bytes->size() < 20) return false;
  const std::string& b = *bytes;
  if (b[0] != '\x7f' || b[1] != 'E' || b[2] != 'L' || b[3] != 'F') return false;
  // e_ident[EI_DATA]: 1 little-endian, 2 big-endian; e_machine at offset 18.
  const auto lo = static_cast<unsigned char>(b[18]);
  const auto hi = static_cast<unsigned char>(b[19]);
  if (b[5] == 1)
    machine = static_cast<std::uint16_t>(lo | (hi << 8));
  else if (b[5] == 2)
    machine = static_cast<std::uint16_t>(hi | (lo << 8));
  else
    return false;
  return true;
}

bool verify_front_end_registration(const IkxFrontEndFiles& files, const std::string& library_path, bool match_name) {
  // Both sides are normalised before the comparison, so "/a/sub/../x.so" and "/a/x.so" name the
  // same library.
  const std::string expected = normalize_runtime_path(library_path);
  const std::string expected_name = path_file_name(expected);
  for (const std::string& root : files.roots()) {
    const std::optional<std::string> text = files.read(addon_file_path(root));
    // A root with no addon file, or with one that names no library, does not end the search; the
    // next root is tried.
    if (!text) continue;
    const std::optional<std::string> library = described_library_path(*text);
    if (!library) continue;
    const std::string value = normalize_runtime_path(*library);
    if (value.empty()) continue;
    if (value == expected) return true;
    if (match_name && !expected_name.empty() && path_file_name(value) == expected_name) return true;
    // The framework loads the first description it finds: one naming another
    // library shadows ours in the folders after it.
    if (!match_name) return false;
  }
  return false;
}

bool is_language_profile_enabled(const IkxFrontEndFiles& files) {
  for (const std::string& root : files.roots()) {
    const std::optional<std::string> text = files.read(input_method_file_path(root));
    if (!text) continue;
    // The framework reads the first description it finds.
    return description_value(*text, "InputMethod", "Addon") == std::string(kx_front_end_addon_name) &&
           description_value(*text, "InputMethod", "LangCode") == std::string(kx_profile_language);
  }
  return false;
}

std::string default_tsf_dll_path(const TkxConsoleContext& context) {
  return join_path(context.program_dir(), std::string(kx_front_end_library_name));
}

std::string format_step_result(const std::string& step, std::uint32_t code) {
  if (code == 0) return step + ": ok";
  return step + " failed: " + step_error_text(code) + " (error " + std::to_string(code) + ")";
}

// Takes the library beside the program and does not look at the dll_path switch, unlike the
// commands that use library_path_switch.
bool register_language_profile(TkxConsoleContext& context) {
  return register_language_profile_for(context, default_tsf_dll_path(context));
}

bool register_language_profile_for(TkxConsoleContext& context, const std::string& library_path) {
  IkxFrontEndFiles& files = *context.front_end;
  std::uint32_t code =
      file_exists(library_path) ? write_addon_description(files, library_path) : kx_error_file_not_found;
  // The description was written correctly, yet the search may still settle on another library, so
  // the search has the last word. Unlike in register_front_end_library, a failed write is final
  // here.
  if (code == 0 && !verify_front_end_registration(files, library_path, false)) code = kx_error_invalid_data;
  context.line(format_step_result("Register fcitx5 addon", code));
  const bool library_registered = code == 0;
  if (!library_registered) context.line("Register fcitx5 addon failed, continuing with the input method.");

  const std::string icon = find_profile_icon_file(context.program_path);
  context.line(icon.empty() ? std::string("Input method icon: <none> (the system's)") : "Input method icon: " + icon);
  code = write_profile_description(files, icon);
  context.line(format_step_result("Add input method", code));
  if (code != 0) context.line("Add input method failed.");

  // Asks what the roots now say and leaves the write's code out of the result, so a suitable
  // profile that was already there still counts.
  const bool enabled = is_language_profile_enabled(files);
  context.line(format_step_result("Input method enabled", enabled ? 0 : kx_error_file_not_found));
  if (!enabled) context.line("Input method is not enabled after registration.");
  // Without its library the profile would name an addon that cannot load.
  return enabled && library_registered;
}

bool unregister_language_profile(TkxConsoleContext& context) {
  IkxFrontEndFiles& files = *context.front_end;
  const std::string root = user_root(files);
  // A profile that was never added cannot be removed.
  const std::string profile_path = input_method_file_path(root);
  // When there is no profile the step fails and the function returns before touching the addon
  // description. Otherwise the profile goes first, so a failure there does not leave it naming a
  // removed addon.
  std::uint32_t code = files.read(profile_path) ? remove_user_file(files, profile_path) : kx_error_file_not_found;
  context.line(format_step_result("Remove input method", code));
  if (code != 0) return false;
  code = remove_user_file(files, addon_file_path(root));
  context.line(format_step_result("Unregister fcitx5 addon", code));
  return code == 0;
}

bool register_tsf_dlls(TkxConsoleContext& context) {
  const std::string library_path = library_path_switch(context);
  if (!file_exists(library_path)) {
    context.line("Addon library not found: " + library_path);
    return false;
  }
  write_targets(context, "Register", library_path);
  // A library that cannot be registered stops the command here, so no profile is written for it.
  if (!register_front_end_library(context, library_path)) return false;
  if (context.args.has_switch("skip_profile")) return true;
  // Writes the addon description a second time with the same text, then adds the profile.
  return register_language_profile_for(context, library_path);
}

bool unregister_tsf_dlls(TkxConsoleContext& context) {
  const std::string library_path = library_path_switch(context);
  if (!file_exists(library_path)) {
    context.line("Addon library not found: " + library_path);
    return false;
  }
  write_targets(context, "Unregister", library_path);
  bool ok = true;
  // A failed profile removal is remembered but does not stop the library step, so the addon
  // description is removed even when there was no profile.
  if (!context.args.has_switch("skip_profile") && !unregister_language_profile(context)) ok = false;
  if (!unregister_front_end_library(context, library_path)) ok = false;
  return ok;
}

// Changes nothing on disk. Both checks run and print their lines even if the first one fails, so
// the console shows which half is at fault.
bool verify_front_end(TkxConsoleContext& context) {
  const std::string library_path = library_path_switch(context);
  const IkxFrontEndFiles& files = *context.front_end;
  const bool registered = verify_front_end_registration(files, library_path, false);
  context.line((registered ? "fcitx5 addon registered: " : "fcitx5 addon not registered: ") + library_path);
  const bool enabled = is_language_profile_enabled(files);
  // Any reason for not being enabled is shown with the file-not-found code, including a profile
  // that exists but names another addon or language.
  context.line(format_step_result("Input method enabled", enabled ? 0 : kx_error_file_not_found));
  if (!enabled) context.line("Input method is not enabled.");
  return registered && enabled;
}

}  // namespace kx

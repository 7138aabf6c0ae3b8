#pragma once
// Registration of the text service's front end with the input framework for
// the current user: an addon description that names the library and an
// input-method description (the language profile) that names the addon, in
// the folders the framework reads them from. Written atomically, checked by
// reading them back, removed by unregistration.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx {

struct TkxConsoleContext;

// The framework's description folders, the user's own first: registration
// writes there, verification reads every one in order.
class IkxFrontEndFiles {
 public:
  virtual ~IkxFrontEndFiles() = default;
  virtual std::vector<std::string> roots() const = 0;
  virtual std::optional<std::string> read(const std::string& path) const = 0;
  // Readers see the old or the new content, never a part; false on failure.
  virtual bool write_atomic(const std::string& path, const std::string& bytes) = 0;
  // True when the file is absent afterwards.
  virtual bool remove(const std::string& path) = 0;
};

// $XDG_DATA_HOME/fcitx5 (else $HOME/.local/share/fcitx5), then each folder of
// $XDG_DATA_DIRS (else /usr/local/share:/usr/share) joined with fcitx5.
IkxFrontEndFiles& user_front_end_files();

// The description files under one root.
std::string addon_file_path(const std::string& root);
std::string input_method_file_path(const std::string& root);

// The addon description naming the library (an absolute path ending in
// ".so"), and the input-method description (icon: empty for none).
std::string addon_file_text(const std::string& library_path);
std::string input_method_file_text(const std::string& icon_path);

// The value of key in [section] of a description; nullopt when absent.
std::optional<std::string> description_value(const std::string& text, const std::string& section,
                                             const std::string& key);
// The library an addon description names, as the framework resolves it.
std::optional<std::string> described_library_path(const std::string& addon_text);

// ELF machine codes the front end may have: the one of this build.
std::uint16_t native_elf_machine();
// Whether the file is an ELF image, and its machine.
bool read_elf_machine(const std::string& path, std::uint16_t& machine);

// The addon description the framework would read (the first root's that
// names a library) names this library by equal normalised paths; with
// match_name, some root's description names it by path or by file name alone.
bool verify_front_end_registration(const IkxFrontEndFiles& files, const std::string& library_path, bool match_name);
// The first input-method description found names our addon for Chinese.
bool is_language_profile_enabled(const IkxFrontEndFiles& files);

// The library beside this program.
std::string default_tsf_dll_path(const TkxConsoleContext& context);

// "<step>: ok", or "<step> failed: access denied (error 5)".
std::string format_step_result(const std::string& step, std::uint32_t code);

// The commands.
bool register_language_profile(TkxConsoleContext& context);
bool register_language_profile_for(TkxConsoleContext& context, const std::string& library_path);
bool unregister_language_profile(TkxConsoleContext& context);
bool register_tsf_dlls(TkxConsoleContext& context);
bool unregister_tsf_dlls(TkxConsoleContext& context);
bool verify_front_end(TkxConsoleContext& context);

}  // namespace kx

/*
 * Works out the full path of the host program. resolve_host_path reads the registration through
 * the current registry, trying a second view if the first has no such key, and hands the outcome
 * to host_path_from_runtime, which picks the folder and checks that the program exists there. The
 * installed registry is a shared atomic pointer; with none set, an empty store answers "not
 * found", which leads to the module's own folder.
 */
#include "ipc/kx_runtime_location.h"

#include <atomic>
#include <cstdio>

#include "common/kx_text.h"
#include "platform/kx_environment.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_file_path.h"
#include "platform/kx_os_error.h"

namespace kx {

namespace {

constexpr std::size_t kMaxValueBytes = 65536;
constexpr std::size_t kMaxExpandedChars = 32768;

class TkxEmptyRegistry final : public IkxRegistry {
 public:
  TkxRegistryValue read_default_value(std::u16string_view, std::uint32_t) override {
    TkxRegistryValue value;
    value.error = kx_error_file_not_found;
    return value;
  }
};

// Not owned: an installed registry must outlive its use, because readers go on with a plain
// reference after the load.
std::atomic<IkxRegistry*> g_registry{nullptr};

// "%NAME%" references replaced by the variable's value; unknown names and a
// lone "%" stay as they are.
std::u16string expand_environment(std::u16string_view text) {
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == u'%') {
      const std::size_t close = text.find(u'%', i + 1);
      // An empty name is no reference: in "%%A%" the first "%" is copied and the second opens
      // "%A%". An inserted value is not scanned again, since i jumps past the closing "%".
      if (close != std::u16string_view::npos && close > i + 1) {
        const auto value = get_env(u8(text.substr(i + 1, close - i - 1)));
        if (value) {
          out += u16(*value);
          i = close + 1;
          continue;
        }
      }
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

std::u16string parent_of(std::u16string_view path) {
  const auto slash = path.rfind(u'/');
  if (slash == std::u16string_view::npos) return {};
  // For "/name" the parent is "/" and not an empty string, which would fail the later check for an
  // absolute folder.
  return slash == 0 ? std::u16string(u"/") : std::u16string(path.substr(0, slash));
}

std::u16string name_of(std::u16string_view path) {
  const auto slash = path.rfind(u'/');
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::u16string join(std::u16string_view folder, std::u16string_view name) {
  std::u16string out(folder);
  if (out.empty() || out.back() != u'/') out.push_back(u'/');
  out += name;
  return out;
}

}  // namespace

IkxRegistry& current_registry() {
  static TkxEmptyRegistry empty;
  IkxRegistry* r = g_registry.load(std::memory_order_acquire);
  return r ? *r : empty;
}

void set_current_registry(IkxRegistry* registry) { g_registry.store(registry, std::memory_order_release); }

bool is_absolute_path(std::u16string_view path) { return !path.empty() && path.front() == u'/'; }

bool read_registry_default_value(std::u16string_view key, std::uint32_t view, std::u16string& value,
                                 std::uint32_t& error) {
  value.clear();
  const TkxRegistryValue raw = current_registry().read_default_value(key, view);
  if (raw.error != 0) {
    error = raw.error;
    return false;
  }
  // Preset for the rejections below; only the successful end sets it back to 0.
  error = kx_error_invalid_data;
  const std::size_t bytes = raw.data.size() * sizeof(char16_t);
  if (raw.type != rvt_sz && raw.type != rvt_expand_sz) return false;
  if (bytes < 2 || bytes > kMaxValueBytes) return false;
  std::u16string text = raw.data;
  if (const auto nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
  if (raw.type == rvt_expand_sz) {
    text = expand_environment(text);
    // The expansion with its terminating NUL must fit the largest buffer.
    if (text.size() + 1 > kMaxExpandedChars) return false;
  }
  value = std::move(text);
  error = 0;
  return true;
}

bool host_path_from_runtime(std::u16string_view module_dir, std::u16string_view registered_value, bool registered,
                            std::u16string& host_path, std::uint32_t& error) {
  error = kx_error_invalid_data;
  host_path.clear();
  std::u16string folder;
  if (!registered) {
    folder = std::u16string(module_dir);
  } else {
    std::u16string path = trim(registered_value);
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (path.size() > 1 && path.front() == u'"' && path.back() == u'"') path = path.substr(1, path.size() - 2);
    if (!is_absolute_path(path)) return false;
    // The canonical spelling ("." and ".." folded), as the system would give it.
    const std::string canonical = expand_file_name(u8(path));
    if (!canonical.empty()) path = u16(canonical);
    const std::u16string name = name_of(path);
    if (!same_text_ascii_ci(name, kx_text_service_library_name) &&
        !same_text_ascii_ci(name, kx_text_service_library32_name))
      return false;
    if (!file_exists(u8(path))) {
      error = kx_error_file_not_found;
      return false;
    }
    folder = parent_of(path);
  }
  // The first check that module_dir gets when nothing is registered.
  if (!is_absolute_path(folder)) return false;
  host_path = join(folder, kx_engine_host_program_name);
  if (file_exists(u8(host_path))) {
    error = 0;
    return true;
  }
  host_path.clear();
  error = kx_error_file_not_found;
  return false;
}

bool resolve_host_path(std::u16string_view module_dir, std::u16string& host_path, std::uint32_t& error,
                       std::u16string& detail) {
  host_path.clear();
  std::u16string value;
  std::uint32_t view = kx_registry_view_64;
  std::uint32_t read_error = 0;
  bool read = read_registry_default_value(kx_text_service_registration_key, view, value, read_error);
  // Only a missing key leads to the other view. An unusable value or another error in the first
  // view stays the result, so a bad registration is not hidden by the second one.
  if (!read && (read_error == kx_error_file_not_found || read_error == kx_error_path_not_found)) {
    view = kx_registry_view_32;
    read = read_registry_default_value(kx_text_service_registration_key, view, value, read_error);
  }
  char head[64];
  std::snprintf(head, sizeof head, "registry=HKCR view=0x%x registered_dll=[", view);
  // Built before the returns below, so the caller has it on failure too; after a failed read the
  // value is empty and the brackets enclose nothing.
  detail = u16(head) + value + u"] read_error=" + int_to_text(read_error);
  // Falling back to the module's folder is reserved for a missing registration; one that is
  // present but cannot be used ends here with its own error.
  if (!read && read_error != kx_error_file_not_found && read_error != kx_error_path_not_found) {
    error = read_error;
    return false;
  }
  const bool ok = host_path_from_runtime(module_dir, value, read, host_path, error);
  if (!read) detail += u" unregistered_adjacent_runtime";
  return ok;
}

}  // namespace kx

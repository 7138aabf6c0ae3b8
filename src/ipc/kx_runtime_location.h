#pragma once
// Finding the engine host program that a client may start: beside the text
// service library that the system has registered for the input method, or,
// when nothing is registered, beside the running module. Paths are UTF-16.
#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// The registration store: the default value of a key in one of two views.
// The store of this platform has no registrations yet; tests and the
// registration program supply their own through set_current_registry.
inline constexpr std::uint32_t kx_registry_view_64 = 0x100;
inline constexpr std::uint32_t kx_registry_view_32 = 0x200;

enum TkxRegistryValueType : std::uint8_t { rvt_none, rvt_sz, rvt_expand_sz, rvt_other };

struct TkxRegistryValue {
  std::uint32_t error = 0;               // 2 when the key does not exist
  TkxRegistryValueType type = rvt_none;  // rvt_none: the key has no default value
  std::u16string data;                   // as stored, possibly with a terminating NUL
};

class IkxRegistry {
 public:
  virtual ~IkxRegistry() = default;
  virtual TkxRegistryValue read_default_value(std::u16string_view key, std::uint32_t view) = 0;
};

IkxRegistry& current_registry();
void set_current_registry(IkxRegistry* registry);  // nullptr restores the empty store

// The key whose default value names the registered text service library.
inline constexpr std::u16string_view kx_text_service_registration_key =
    u"CLSID\\{38D40A05-DCDB-49FB-81A4-C8745882DC21}\\InprocServer32";
// The two library names accepted there, and the host program's file name.
inline constexpr std::u16string_view kx_text_service_library_name = u"virelune_ime_svr.so";
inline constexpr std::u16string_view kx_text_service_library32_name = u"virelune_ime_svr32.so";
inline constexpr std::u16string_view kx_engine_host_program_name = u"virelune_ime_host";

// A path is absolute when it begins with "/".
bool is_absolute_path(std::u16string_view path);

// Reads and checks the key's default value: a string (or one with
// environment references "%NAME%", which are expanded) of 1 to 32767
// characters; text after a NUL is dropped. Error 13 for a missing or unusable
// value, else the store's error.
bool read_registry_default_value(std::u16string_view key, std::uint32_t view, std::u16string& value,
                                 std::uint32_t& error);

bool host_path_from_runtime(std::u16string_view module_dir, std::u16string_view registered_value, bool registered,
                            std::u16string& host_path, std::uint32_t& error);

// detail: "registry=HKCR view=0x%x registered_dll=[%s] read_error=%d", and
// " unregistered_adjacent_runtime" when nothing was registered.
bool resolve_host_path(std::u16string_view module_dir, std::u16string& host_path, std::uint32_t& error,
                       std::u16string& detail);

}  // namespace kx

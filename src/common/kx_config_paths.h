#pragma once
// Well-known paths of the configuration, the dictionaries and the program.
#include <string>
#include <string_view>

namespace kx {

// Well-known paths. Folders are separated by '/'; "created" folders are made
// with their parents when missing.
std::u16string module_dir();           // folder of the running program; empty when unknown
std::u16string app_local_data_dir();   // <local app data>/VireluneIme, created
std::u16string user_data_dir();        // app_local_data_dir()/data, created
std::u16string default_config_path();  // app_local_data_dir()/virelune_ime.ini
std::u16string user_dict_path();       // user_data_dir()/user_dict.db
// <exe_dir>/base_dict/<name> when exe_dir is set and that file exists, else <data_dir>/<name>.
std::u16string base_dictionary_path(std::u16string_view exe_dir, std::u16string_view data_dir,
                                    std::u16string_view name);
std::u16string base_dictionary_path_simplified();
std::u16string base_dictionary_path_traditional();
std::u16string wubi_table_path();
std::u16string legacy_dict_sc_path();
std::u16string legacy_dict_tc_path();
std::u16string legacy_user_dict_path();

// Takes the group's and others' rights away from the user's profile folder
// and the folder of the default logs, and from everything this user owns in
// them: a profile made before they were created private becomes private.
void make_profile_private();

// Trims, turns backslashes into '/', and collapses runs of separators; a
// leading pair of separators (a network path) and a drive prefix ("C:/") are
// kept, and an extended-length path ("\\?\" or "//?/") is returned as it stands.
std::u16string normalize_path_separators(std::u16string_view path);
// normalize_path_separators, then a full path: rooted paths have "." and ".."
// resolved, relative ones are taken from module_dir().
std::u16string resolve_config_path(std::u16string_view path);

}  // namespace kx

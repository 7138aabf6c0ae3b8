// Well-known paths of the configuration and data files.
#include "common/kx_config_paths.h"

#include <vector>

#include "common/kx_text.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_known_folders.h"

namespace kx {

namespace {

// Puts exactly one slash between the parts when b starts with at most one: "/a/" and "/b" give
// "/a/b". An empty part adds no separator.
std::u16string join16(std::u16string_view a, std::u16string_view b) {
  if (a.empty()) return std::u16string(b);
  if (b.empty()) return std::u16string(a);
  std::u16string r(a);
  if (r.back() != u'/') r += u'/';
  r += b.front() == u'/' ? b.substr(1) : b;
  return r;
}

// Passes the path through after making the folder, so merely asking for such a path touches the
// disk.
std::u16string created(std::u16string dir) {
  force_directories(u8(dir));
  return dir;
}

bool is_extended_length(std::u16string_view p) { return starts_with(p, u"\\\\?\\") || starts_with(p, u"//?/"); }

// Resolves "." and ".." of a rooted path without touching the file system, as
// a full-path expansion does.
std::u16string lexically_normal(std::u16string_view path) {
  // Expects a path that starts with a slash, because the prefix is cut off by length. A network
  // path keeps its double slash.
  std::u16string prefix = starts_with(path, u"//") ? u"//" : u"/";
  std::vector<std::u16string> parts;
  for (auto& part : split_text(path.substr(prefix.size()), u'/')) {
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      // A ".." with nothing left to remove is dropped, so "/.." stays at the root. "/a/b/../c"
      // first holds a and b, loses b, and ends as "/a/c".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  return prefix + join_text(parts, u"/");
}

}  // namespace

std::u16string module_dir() {
  const std::string dir = program_dir();
  // A program folder given only as "." counts as unknown, so that no path gets built relative to
  // the current folder by way of it.
  if (dir.empty() || dir == ".") return {};
  return u16(dir);
}

std::u16string app_local_data_dir() { return created(join16(u16(local_app_data_dir()), u"VireluneIme")); }

std::u16string user_data_dir() { return created(join16(app_local_data_dir(), u"data")); }

std::u16string default_config_path() { return join16(app_local_data_dir(), u"virelune_ime.ini"); }

std::u16string user_dict_path() { return join16(user_data_dir(), u"user_dict.db"); }

std::u16string base_dictionary_path(std::u16string_view exe_dir, std::u16string_view data_dir,
                                    std::u16string_view name) {
  if (!exe_dir.empty()) {
    std::u16string beside = join16(join16(exe_dir, u"base_dict"), name);
    // Looks at the disk on each call, so a dictionary put beside the program takes effect at the
    // next request. The fallback path is returned without checking that it exists.
    if (file_exists(u8(beside))) return beside;
  }
  return join16(data_dir, name);
}

std::u16string base_dictionary_path_simplified() {
  return base_dictionary_path(module_dir(), user_data_dir(), u"dict_sc.db");
}

std::u16string base_dictionary_path_traditional() {
  return base_dictionary_path(module_dir(), user_data_dir(), u"dict_tc.db");
}

std::u16string wubi_table_path() { return base_dictionary_path(module_dir(), user_data_dir(), u"wubi86_table.txt"); }

std::u16string legacy_dict_sc_path() { return join16(module_dir(), u"data/dict_sc.db"); }
std::u16string legacy_dict_tc_path() { return join16(module_dir(), u"data/dict_tc.db"); }
std::u16string legacy_user_dict_path() { return join16(module_dir(), u"data/user_dict.db"); }

void make_profile_private() {
  narrow_to_owner_only(join_path(local_app_data_dir(), "VireluneIme"));
  narrow_to_owner_only(join_path(local_state_dir(), "VireluneIme"));
}

std::u16string normalize_path_separators(std::u16string_view path) {
  std::u16string t = trim(path);
  // Tested after trimming but before any replacement, since the backslashes of such a path must
  // survive.
  if (is_extended_length(t)) return t;
  for (auto& c : t)
    if (c == u'\\') c = u'/';
  // The prefix is copied as it stands, outside the collapsing loop: 2 characters for "//server", 3
  // for "C:/", otherwise none.
  std::size_t prefix = 0;
  if (starts_with(t, u"//")) {
    prefix = 2;
  } else if (t.size() >= 3 && is_ascii_letter(t[0]) && t[1] == u':' && t[2] == u'/') {
    prefix = 3;
  }
  std::u16string r = t.substr(0, prefix);
  // A run of separators becomes one; one right after the prefix merges into it.
  bool after_separator = prefix > 0;
  for (std::size_t i = prefix; i < t.size(); ++i) {
    const bool separator = t[i] == u'/';
    // Skips a slash that follows another slash or the prefix: "//server///share" becomes
    // "//server/share", and "///a" becomes "//a".
    if (separator && after_separator) continue;
    after_separator = separator;
    r += t[i];
  }
  return r;
}

std::u16string resolve_config_path(std::u16string_view path) {
  std::u16string p = normalize_path_separators(path);
  // Empty stays empty instead of turning into the program folder; extended-length paths are not
  // resolved.
  if (p.empty() || is_extended_length(p)) return p;
  if (p.front() == u'/') return normalize_path_separators(lexically_normal(p));
  const std::u16string base = module_dir();
  // Without a known program folder a relative path stays relative, and its dots stay unresolved.
  if (base.empty()) return p;
  return normalize_path_separators(lexically_normal(join16(base, p)));
}

}  // namespace kx

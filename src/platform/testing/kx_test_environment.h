#pragma once
// Test support: a replaceable environment and a private run-time folder, so
// tests neither read the developer's variables nor meet each other's sockets,
// lock files and events.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/kx_environment.h"
#include "platform/kx_text_codec.h"

namespace kx {

// An environment made of the variables a test sets, and nothing else.
class TkxMapEnvironment : public IkxEnvironment {
 public:
  std::map<std::string, std::string> values;
  std::optional<std::string> get(const std::string& name) const override {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  // Sets the variable, or unsets it when value is empty.
  void set(const std::string& name, std::optional<std::string> value) {
    if (value)
      values[name] = std::move(*value);
    else
      values.erase(name);
  }
};

// Installs an environment for the lifetime of the object.
class TkxScopedEnvironment {
 public:
  explicit TkxScopedEnvironment(IkxEnvironment& env) { set_current_environment(&env); }
  ~TkxScopedEnvironment() { set_current_environment(nullptr); }
  TkxScopedEnvironment(const TkxScopedEnvironment&) = delete;
  TkxScopedEnvironment& operator=(const TkxScopedEnvironment&) = delete;
};

// A fresh folder under /tmp, removed with everything in it at the end.
class TkxTempFolder {
 public:
  explicit TkxTempFolder(const std::string& prefix = "kx_test") {
    std::string pattern = "/tmp/" + prefix + "_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
  }
  ~TkxTempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TkxTempFolder(const TkxTempFolder&) = delete;
  TkxTempFolder& operator=(const TkxTempFolder&) = delete;
  const std::string& path() const { return m_path; }
  std::string file(const std::string& name) const { return m_path + "/" + name; }
  std::u16string file16(const std::string& name) const { return utf8_to_utf16(file(name)); }
  // Writes the bytes as the folder's file `name` and answers its path.
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::string path = file(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

 private:
  std::string m_path;
};

// A map environment whose XDG_RUNTIME_DIR is a fresh private folder,
// installed for the lifetime of the object.
class TkxScopedRuntimeDir {
 public:
  explicit TkxScopedRuntimeDir(const std::string& prefix = "kx_runtime") : m_folder(prefix) {
    env.values["XDG_RUNTIME_DIR"] = m_folder.path();
    set_current_environment(&env);
  }
  ~TkxScopedRuntimeDir() { set_current_environment(nullptr); }
  TkxScopedRuntimeDir(const TkxScopedRuntimeDir&) = delete;
  TkxScopedRuntimeDir& operator=(const TkxScopedRuntimeDir&) = delete;
  const std::string& path() const { return m_folder.path(); }

  TkxMapEnvironment env;

 private:
  TkxTempFolder m_folder;
};

}  // namespace kx

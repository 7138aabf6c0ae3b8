#pragma once
// A long local repair that repairs nothing and records the document contexts
// the engine gives it.
#include <string>
#include <utility>
#include <vector>

#include "engine/core/kx_engine_intf.h"

namespace kx::testing {

class TkxRecordingRepair : public IkxLongLocalRepair {
 public:
  void set_document_context(const std::u16string& key, const std::u16string& text) override {
    contexts.emplace_back(key, text);
  }
  bool try_repair(const std::u16string&, const std::u16string&, const std::u16string&, const std::u16string&,
                  std::u16string&, std::u16string&, double&) override {
    return false;
  }
  std::vector<std::pair<std::u16string, std::u16string>> contexts;
};

}  // namespace kx::testing

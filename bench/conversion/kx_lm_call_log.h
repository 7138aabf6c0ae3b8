#pragma once
// The conversion benchmark's log of the character model's calls: a model
// that stands between the engine and the host's model and writes one line
// per call (clause, key, kind, microseconds, the caller's return addresses,
// min_count, max_nodes, the result, the number of texts, the call's other
// arguments, the context and the texts), so a run shows how many calls a key
// makes, what each scores and how much of it was asked before, and a
// benchmark can make the same calls again (kx_lm_call_replay_bench).
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/kx_engine_intf.h"
#include "engine/models/kx_char_lm.h"

namespace kx {

class TkxLmCallLog {
 public:
  bool open(const std::string& path, std::string& error);
  void set_key(std::int32_t clause, std::int32_t key);
  void write(const char* kind, double us, void* const* frames, int frame_count, std::int32_t min_count,
             std::int32_t max_nodes, std::int32_t result, const std::string& args, const std::u16string& context,
             const std::vector<std::u16string>& texts);

 private:
  std::mutex m_lock;
  std::ofstream m_out;
  std::int32_t m_clause = -1;
  std::int32_t m_key = 0;
};

// The host's model with every call written to log.
std::shared_ptr<IkxCharLm> logged_char_lm(std::shared_ptr<IkxCharLm> model, std::shared_ptr<TkxLmCallLog> log);
// The repair model with every correction written to log.
std::shared_ptr<IkxLongLocalRepair> logged_repair(std::shared_ptr<IkxLongLocalRepair> model,
                                                  std::shared_ptr<TkxLmCallLog> log);

}  // namespace kx

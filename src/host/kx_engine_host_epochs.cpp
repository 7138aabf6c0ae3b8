// The host's use of the input-epoch table: late requests are logged when
// they are dropped, and the table is kept small once many clients came and
// went.
#include "host/kx_engine_host_epochs.h"

#include <mutex>
#include <string>

#include "common/kx_log.h"
#include "common/kx_text.h"
#include "host/kx_engine_host.h"
#include "host/kx_host_log.h"
#include "host/kx_input_epoch.h"

namespace kx {

namespace {

constexpr std::size_t kInputEpochCapacity = 1024;

std::u16string decimal(std::uint64_t value) { return u16(std::to_string(value)); }

}  // namespace

void TkxEngineHost::trim_input_epochs_locked() {
  if (!m_input_epochs) return;
  // The callback runs inside the epoch lock; reading the table is safe because
  // the caller holds m_lock.
  m_input_epochs->trim(kInputEpochCapacity,
                       [this](const std::u16string& id) { return m_sessions.find(id) != m_sessions.end(); });
}

TkxInputEpochDecision TkxEngineHost::report_input_epoch_drop(const std::u16string& session_id, std::uint64_t epoch,
                                                             const char* label) {
  if (!m_input_epochs) return ied_current;
  const TkxInputEpochDecision decision = m_input_epochs->admit(session_id, epoch);
  if (decision == ied_stale) {
    write_engine_host_log(ll_warn, u"[WARN] dropped late " + u16(label ? label : "") + u" session=" +
                                       escape_log_text(session_id) + u" epoch=" + decimal(epoch) + u" floor=" +
                                       decimal(m_input_epochs->floor(session_id)));
  } else if (decision == ied_advanced) {
    std::lock_guard lock(m_lock);
    trim_input_epochs_locked();
  }
  return decision;
}

bool TkxEngineHost::admit_reset_epoch(const std::u16string& session_id, std::uint64_t epoch) {
  if (!m_input_epochs) return true;
  bool stale = false;
  const bool admitted = m_input_epochs->admit_reset(session_id, epoch, stale);
  if (stale) {
    write_engine_host_log(ll_warn, u"[WARN] dropped late RESET session=" + escape_log_text(session_id) + u" epoch=" +
                                       decimal(epoch) + u" floor=" + decimal(m_input_epochs->floor(session_id)));
  } else if (admitted && epoch != 0) {
    std::lock_guard lock(m_lock);
    trim_input_epochs_locked();
  }
  return admitted;
}

}  // namespace kx

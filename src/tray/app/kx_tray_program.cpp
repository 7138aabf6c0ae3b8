/*
 * Holds the building blocks for starting the tray program and linking it to other processes. A
 * mutex tells the first instance from later ones, and a later one can send its request over a
 * pipe, where the listener answers and calls its handler. The activity watcher runs a thread of
 * its own that turns two named events into calls with true or false.
 */
#include "tray/app/kx_tray_program.h"

#include "common/kx_config.h"
#include "common/kx_ipc_common.h"
#include "common/kx_log.h"
#include "common/kx_text.h"
#include "platform/kx_message_pipe.h"
#include "platform/kx_named_event.h"
#include "platform/kx_named_mutex.h"
#include "common/kx_logger.h"

namespace kx {

// The length of 9 is one prefix character and the 8 letters, so --settings, with 10, is refused.
bool has_settings_switch(const std::vector<std::string>& arguments) {
  for (const std::string& a : arguments)
    if (a.size() == 9 && (a[0] == '-' || a[0] == '/') && ascii_lower8(a.substr(1)) == "settings") return true;
  return false;
}

void write_tray_start_note(const std::u16string& line) {
  TkxLogConfig log = default_log_config();
  try {
    log = TkxConfigManager({}, clmReadOnly).load_log_config();
  } catch (...) {
  }
  if (!log.enabled) return;
  TkxLogger logger(log.log_path.empty() ? default_log_path() : log.log_path, log.max_size_kb);
  logger.set_level(log.level);
  logger.info(u"Tray program " + line);
}

TkxTrayInstance::TkxTrayInstance() : m_mutex(std::make_unique<TkxNamedMutex>(u8(tray_host_mutex_name()))) {
  m_first = m_mutex->try_acquire();
}

// Defined here because the header only declares TkxNamedMutex, and unique_ptr needs the full type
// to delete it.
TkxTrayInstance::~TkxTrayInstance() = default;

bool send_tray_request(const std::string& message, std::uint32_t& error) {
  error = 0;
  std::unique_ptr<TkxPipeConnection> connection = pipe_connect(u8(tray_request_pipe_name()), error);
  if (!connection) return false;
  std::string reply;
  const TkxPipeIoResult result = connection->transact(message, reply, 64, 5000);
  if (result.status != pio_done) {
    error = result.error;
    return false;
  }
  // A refusal also returns false, but no error is set for it here.
  return reply == "OK";
}

TkxTrayRequestListener::TkxTrayRequestListener(TkxHandler handler)
    : m_server(u8(tray_request_pipe_name()), 256, 2000,
               [handler = std::move(handler)](TkxPipeConnection& connection, const std::string& message) {
                 const bool known =
                     message == kx_open_settings_message_name || message == kx_show_tray_menu_message_name;
                 // Answered before the handler runs, so the sender does not wait for the work it
                 // asked for.
                 connection.write_message(known ? "OK" : "ERROR\tunknown", 2000);
                 if (known && handler) handler(message);
               }) {}

TkxActivityEventWatcher::TkxActivityEventWatcher(TkxHandler handler)
    : m_handler(std::move(handler)),
      m_active(std::make_unique<TkxNamedEvent>(u8(engine_active_event_name()))),
      m_inactive(std::make_unique<TkxNamedEvent>(u8(engine_inactive_event_name()))) {
  if (!m_active->valid() || !m_inactive->valid()) return;
  m_thread = std::thread([this] {
    TkxNamedEvent* const events[2] = {m_active.get(), m_inactive.get()};
    for (;;) {
      std::size_t index = 0;
      const TkxEventWait r = TkxNamedEvent::wait_any(events, 2, -1, index);
      // Tested before the result, so the two sets made by the destructor are not reported as
      // activity.
      if (m_shutdown) return;
      if (r != TkxEventWait::ew_signaled || index > 1) continue;
      if (m_handler) m_handler(index == 0);
    }
  });
}

TkxActivityEventWatcher::~TkxActivityEventWatcher() {
  // The flag first, then both events, so the wait wakes and sees it.
  m_shutdown = true;
  m_active->set();
  m_inactive->set();
  // The thread holds plain pointers to both events, so it must end before the members are
  // destroyed.
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace kx

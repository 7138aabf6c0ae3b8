#include "platform/qt/kx_qt_task_loop.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <memory>
#include <mutex>

#include "platform/kx_task_loop.h"

namespace kx {

namespace {

// What a wake-up needs. The loop and the timer are touched on the main
// thread only (the posted calls run there) and are null once the run ended;
// the state itself may die on any thread.
struct TkxQtWakeState {
  std::mutex lock;
  bool posted = false;
  TkxTaskLoop* loop = nullptr;
  QTimer* timer = nullptr;
};

// Runs the loop's work; true when it asked to quit.
bool drain(TkxQtWakeState& state) {
  {
    std::lock_guard<std::mutex> guard(state.lock);
    state.posted = false;
  }
  if (!state.loop) return false;
  state.loop->process_pending();
  if (state.loop->take_quit_request()) return true;
  // Timers: wake up when the next is due, and at least once a second.
  state.timer->start(static_cast<int>(state.loop->next_timer_wait_ms(1000)));
  return false;
}

}  // namespace

void run_task_loop_with_qt(TkxTaskLoop& loop) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    loop.run();
    return;
  }
  QTimer timer;
  timer.setSingleShot(true);
  auto state = std::make_shared<TkxQtWakeState>();
  state->loop = &loop;
  state->timer = &timer;
  QObject::connect(&timer, &QTimer::timeout, app, [state] {
    if (drain(*state)) QCoreApplication::exit(0);
  });
  loop.set_wake_hook([state, app] {
    {
      std::lock_guard<std::mutex> guard(state->lock);
      if (state->posted) return;
      state->posted = true;
    }
    QMetaObject::invokeMethod(
        app,
        [state] {
          if (drain(*state)) QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
  });
  if (!drain(*state)) QCoreApplication::exec();
  loop.set_wake_hook({});
  timer.stop();
  QObject::disconnect(&timer, nullptr, app, nullptr);
  state->loop = nullptr;
  state->timer = nullptr;
}

}  // namespace kx

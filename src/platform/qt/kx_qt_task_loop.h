#pragma once
// Runs a task loop inside Qt's event loop: on a desktop the main thread
// runs Qt's loop (window events, input, paints), and the program's
// main-thread tasks and timers are posted into it. Names no Qt type.
namespace kx {

class TkxTaskLoop;

// Loop thread only, after make_qt_drawing_backend made the application:
// runs until loop.quit(), like loop.run().
void run_task_loop_with_qt(TkxTaskLoop& loop);

}  // namespace kx

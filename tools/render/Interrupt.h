// Interruption by SIGINT, SIGTERM or SIGHUP: temporary files go, then the process ends by the signal.
#pragma once

#include <mutex>

namespace DravelinRender
{
  /// Takes SIGINT, SIGTERM and SIGHUP away from every thread (call it before any other thread
  /// starts) and hands them to one watching thread: it removes every registered temporary file,
  /// says so on stderr and ends the process by the same signal, so a shell reports 128 + its number
  /// (130 for SIGINT, 143 for SIGTERM) and a calling shell loop stops too.
  void remove_temporaries_on_signal();

  /// Registers a file the watcher removes; returns its slot, or -1 when the table is full.
  int register_temporary(const char* path);
  /// The watcher no longer removes the file of `slot`.
  void forget_temporary(int slot);

  /// Held while temporary files are created, registered or renamed onto their targets: a signal
  /// arriving meanwhile is acted on once it is released, so outputs appear all together or not at all.
  std::recursive_mutex& temporaries_mutex();
  /// Marks that outputs have started taking their names (for the watcher's message).
  void outputs_committed();
}

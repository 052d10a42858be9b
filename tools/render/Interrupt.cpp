/*
 * Keeps a mutex-guarded table of temporary file paths and a detached thread that waits for the
 * termination signals. When one arrives, the thread deletes the files still registered, reports
 * whether outputs had begun to appear, and ends the process by that signal. Signals must be
 * blocked before other threads start, since threads inherit the mask of their creator.
 */
#include "tools/render/Interrupt.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace DravelinRender
{
  namespace
  {
    constexpr int slots = 16;
    // Guarded by temporaries_mutex().
    char temporaries[slots][PATH_MAX];
    bool used[slots];
    bool committed = false;

    // Takes the set by value because the thread outlives the call that started it.
    void watch(sigset_t set)
    {
      int signal = 0;
      if(sigwait(&set, &signal) != 0)
      {
        return;
      }
      // Held until the process ends, so no other thread can register or rename a file after the
      // clean-up.
      std::lock_guard<std::recursive_mutex> lock(temporaries_mutex());
      for(int slot = 0; slot < slots; ++slot)
      {
        if(used[slot])
        {
          unlink(temporaries[slot]);
        }
      }
      const std::string message = std::string("\ndravelin-render: error: interrupted by SIG") + sigabbrev_np(signal) +
                                  (committed ? "\n" : "; no output written\n");
      [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
      // The signal is still blocked here and would only stay pending, so its default action is
      // restored and it is unblocked in this thread before being raised.
      std::signal(signal, SIG_DFL);
      sigset_t own;
      sigemptyset(&own);
      sigaddset(&own, signal);
      pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
      raise(signal);
      _exit(128 + signal); // only if the default action did not end the process
    }
  }

  void remove_temporaries_on_signal()
  {
    sigset_t set;
    sigemptyset(&set);
    for(int signal : {SIGINT, SIGTERM, SIGHUP})
    {
      struct sigaction previous{};
      // A signal ignored by whoever started us (nohup, a background job) stays ignored.
      if(sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
      {
        sigaddset(&set, signal);
      }
    }
    // Threads started from now on inherit the blocked set, so only the watcher sees these signals.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(watch, set).detach();
  }

  std::recursive_mutex& temporaries_mutex()
  {
    static std::recursive_mutex mutex;
    return mutex;
  }

  int register_temporary(const char* path)
  {
    // A path of exactly PATH_MAX characters would leave no room for the terminating zero.
    if(std::strlen(path) >= PATH_MAX)
    {
      return -1;
    }
    std::lock_guard<std::recursive_mutex> lock(temporaries_mutex());
    for(int slot = 0; slot < slots; ++slot)
    {
      if(!used[slot])
      {
        std::strcpy(temporaries[slot], path);
        used[slot] = true;
        return slot;
      }
    }
    return -1;
  }

  void forget_temporary(int slot)
  {
    if(slot >= 0 && slot < slots)
    {
      std::lock_guard<std::recursive_mutex> lock(temporaries_mutex());
      used[slot] = false;
    }
  }

  void outputs_committed()
  {
    std::lock_guard<std::recursive_mutex> lock(temporaries_mutex());
    committed = true;
  }
}

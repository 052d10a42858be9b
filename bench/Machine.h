// What the benchmarks read of the machine: CPU time of the process and of the calling thread (the
// difference is what the refill workers took), the cores a run is pinned to (the first for the audio
// thread, the others for the workers), and the process's memory and thread count (Linux, from /proc).
#pragma once

#include <cstdio>
#include <cstring>

#include <sched.h>
#include <time.h>

namespace BenchMachine
{
  inline double seconds_of(clockid_t clock)
  {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
  }
  inline double process_cpu() { return seconds_of(CLOCK_PROCESS_CPUTIME_ID); }
  inline double thread_cpu() { return seconds_of(CLOCK_THREAD_CPUTIME_ID); }
  inline double wall() { return seconds_of(CLOCK_MONOTONIC); }

  /// Sleeps until wall() reaches `when`: the pace of a host's blocks.
  inline void sleep_until(double when)
  {
    const double now = wall();
    if(when > now)
    {
      timespec pause{};
      const double left = when - now;
      pause.tv_sec = static_cast<time_t>(left);
      pause.tv_nsec = static_cast<long>((left - static_cast<double>(pause.tv_sec)) * 1e9);
      nanosleep(&pause, nullptr);
    }
  }

  inline cpu_set_t only(int cpu)
  {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return one;
  }

  /// The first two cores the process may run on: the audio thread's and the workers'; and every core
  /// it may run on but the audio thread's, for workers spread over several.
  struct TwoCores
  {
    int audio = 0, workers = 0;
    cpu_set_t all_workers;
    int worker_cores = 1;
    TwoCores()
    {
      cpu_set_t allowed;
      CPU_ZERO(&allowed);
      sched_getaffinity(0, sizeof(allowed), &allowed);
      int found = 0;
      for(int cpu = 0; cpu < CPU_SETSIZE && found < 2; ++cpu)
      {
        if(CPU_ISSET(cpu, &allowed))
          (found++ == 0 ? audio : workers) = cpu;
      }
      if(found < 2)
        workers = audio;
      all_workers = allowed;
      if(found == 2)
        CPU_CLR(audio, &all_workers);
      worker_cores = CPU_COUNT(&all_workers);
    }
  };

  /// Pins the calling thread to some cores while it lives; threads it starts meanwhile inherit them.
  class OnCore
  {
  public:
    explicit OnCore(int cpu) : OnCore(only(cpu)) {}
    explicit OnCore(const cpu_set_t& cores)
    {
      sched_getaffinity(0, sizeof(saved), &saved);
      sched_setaffinity(0, sizeof(cores), &cores);
    }
    ~OnCore() { sched_setaffinity(0, sizeof(saved), &saved); }
    OnCore(const OnCore&) = delete;
    OnCore& operator=(const OnCore&) = delete;

  private:
    cpu_set_t saved;
  };

  /// A field of /proc/self/status in its unit (kB for memory), or -1.
  inline double status_field(const char* name)
  {
    FILE* file = std::fopen("/proc/self/status", "r");
    if(file == nullptr)
      return -1;
    char line[256];
    double value = -1;
    const size_t length = std::strlen(name);
    while(std::fgets(line, sizeof(line), file) != nullptr)
    {
      if(std::strncmp(line, name, length) == 0 && line[length] == ':')
      {
        std::sscanf(line + length + 1, "%lf", &value);
        break;
      }
    }
    std::fclose(file);
    return value;
  }
  inline double resident_mb() { return status_field("VmRSS") / 1024; }
  inline double virtual_mb() { return status_field("VmSize") / 1024; }
  inline double threads() { return status_field("Threads"); }
}

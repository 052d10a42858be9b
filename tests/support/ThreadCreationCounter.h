// Counts the threads a test program creates: linking this in interposes pthread_create for the program
// and for any module it loads. Not available under the sanitizers, which interpose it themselves, nor on Windows.
#pragma once

namespace ThreadCreationCounter
{
  /// False when the sanitizers own pthread_create; count() then stays 0.
  bool available();
  /// Counts from zero the threads created by any thread until stop().
  void start();
  void stop();
  long count();
}

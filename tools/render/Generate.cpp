// dravelin-generate: writes the demo's input and side-chain, synthesized from nothing.

#include "tools/render/AudioFile.h"
#include "tools/render/Errors.h"
#include "tools/render/OutputFile.h"
#include "tools/HelperLine.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>

using namespace DravelinRender;

namespace
{
  constexpr int sample_rate = 48000;
  constexpr double seconds = 8.0;
  constexpr double two_pi = 6.283185307179586;

  /// Passages of plucked chords: quiet ones well below the demo's thresholds, loud ones above.
  struct Passage
  {
    double start;
    double peak_db;
  };
  constexpr Passage passages[] = {{0.0, -32.0}, {2.0, -2.0}, {4.0, -32.0}, {5.0, -2.0}, {6.5, -32.0}};

  double passage_peak_db(double t)
  {
    double peak = passages[0].peak_db;
    for(const Passage& passage : passages)
    {
      if(t >= passage.start)
        peak = passage.peak_db;
    }
    return peak;
  }

  /// Stereo silence in the demo's format: 24-bit WAV at the demo's rate.
  Audio silent_stereo(size_t frames)
  {
    Audio audio;
    audio.sample_rate = sample_rate;
    audio.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    audio.channels.assign(2, std::vector<double>(frames));
    return audio;
  }

  /// An A minor chord with a few harmonics, plucked every quarter second, slightly wider on the right.
  Audio main_signal()
  {
    const auto frames = static_cast<size_t>(seconds * sample_rate);
    Audio audio = silent_stereo(frames);
    const double notes[] = {220.0, 261.63, 329.63, 440.0};
    const double pluck_period = 0.25;
    for(size_t i = 0; i < frames; ++i)
    {
      const double t = static_cast<double>(i) / sample_rate;
      const double since_pluck = std::fmod(t, pluck_period);
      const double pluck_start = t - since_pluck;
      // 3 ms rise, then a decay of about 14 dB before the next pluck.
      const double envelope = std::min(1.0, since_pluck / 0.003) * std::exp(-since_pluck / 0.11);
      const double peak = std::pow(10.0, passage_peak_db(pluck_start) / 20.0);
      for(size_t c = 0; c < 2; ++c)
      {
        const double detune = c == 0 ? 1.0 : 1.003;
        double sum = 0.0;
        for(double note : notes)
        {
          const double phase = two_pi * note * detune * t;
          sum += std::sin(phase) + 0.35 * std::sin(2.0 * phase) + 0.15 * std::sin(3.0 * phase);
        }
        audio.channels[c][i] = peak * envelope * sum / 6.0;
      }
    }
    return audio;
  }

  /// A kick drum on every beat at 120 BPM: a falling sine with a short decay, silence in between.
  Audio sidechain_signal()
  {
    const auto frames = static_cast<size_t>(seconds * sample_rate);
    Audio audio = silent_stereo(frames);
    const double beat = 0.5;
    const double peak = std::pow(10.0, -3.0 / 20.0);
    for(size_t i = 0; i < frames; ++i)
    {
      const double t = static_cast<double>(i) / sample_rate;
      const double since = std::fmod(t, beat);
      // Pitch falls from 150 Hz to 50 Hz; the phase is the integral of that frequency.
      const double drop = 0.03;
      const double phase = two_pi * (50.0 * since + 100.0 * drop * (1.0 - std::exp(-since / drop)));
      const double envelope = std::min(1.0, since / 0.001) * std::exp(-since / 0.07);
      const double sample = peak * envelope * std::sin(phase);
      audio.channels[0][i] = sample;
      audio.channels[1][i] = sample;
    }
    return audio;
  }

  void write(const std::string& path, const Audio& audio)
  {
    PendingFile file(path);
    write_audio(file.take_descriptor(), path, audio);
    file.commit();
  }
}

int main(int argc, char** argv)
{
  const DravelinTools::HelperProgram program{
      "dravelin-generate", "MAIN.wav SIDECHAIN.wav",
      "Writes 8 s of plucked chords in quiet and loud passages (MAIN), and a kick drum at 120 BPM\n"
      "(SIDECHAIN), as 48 kHz stereo WAV files: the demo's input and side-chain.\n"};
  const DravelinTools::HelperLine line = DravelinTools::parse_helper_line(argc, argv, program);
  DravelinTools::expect_files(program, line, 2);
  for(const std::string& path : line.files)
    DravelinTools::expect_extension(program, path, "wav", "WAV files");
  try
  {
    write(line.files[0], main_signal());
    write(line.files[1], sidechain_signal());
  }
  catch(const std::exception& error)
  {
    std::fprintf(stderr, "dravelin-generate: error: %s\n", error.what());
    return 1;
  }
  return 0;
}

// Reading and writing audio files through libsndfile, as planar double channels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DravelinRender
{
  /// Planar audio with the file format it came from (a libsndfile SF_FORMAT_* code).
  struct Audio
  {
    int sample_rate = 0;
    int format = 0;
    std::vector<std::vector<double>> channels;

    int64_t frames() const { return channels.empty() ? 0 : static_cast<int64_t>(channels.front().size()); }
    double seconds() const { return sample_rate > 0 ? static_cast<double>(frames()) / sample_rate : 0.0; }
  };

  /// Reads a whole file; throws RenderError naming the file when it cannot.
  Audio read_audio(const std::string& path);

  /// Writes `audio` to an already opened, empty file descriptor in `audio.format`, clipping integer
  /// formats at full scale. Takes ownership of the descriptor. Throws RenderError on failure.
  void write_audio(int fd, const std::string& path_for_messages, const Audio& audio);

  /// Whether samples are stored as floating point (no clipping at full scale).
  bool is_float_format(int format);

  /// A short description of a file format ("WAV, 16-bit PCM").
  std::string describe_format(int format);
}

// Reading and writing audio files through libsndfile: streamed in chunks, or whole as planar channels.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sf_private_tag;
struct SF_INFO;
struct mpg123_handle_struct;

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

  /// An audio file opened for reading, read in chunks of interleaved frames.
  class AudioReader
  {
  public:
    /// Opens `path`; throws RenderError naming the file when it cannot.
    explicit AudioReader(const std::string& path);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    int channels() const { return channel_count; }
    int sample_rate() const { return rate; }
    int format() const { return file_format; }
    /// The frames there are: counted where the header's length is only an estimate (MP3), and fewer
    /// than the header says once a file has turned out to end early.
    int64_t frames() const { return frame_count; }
    double seconds() const { return static_cast<double>(frame_count) / rate; }
    /// The frames the header says there are, where the file ends before them (else `frames()`).
    int64_t declared_frames() const { return declared_count; }
    bool ends_early() const { return declared_count != frame_count; }

    /// Reads up to `count` frames into `interleaved` (count × channels values); returns the frames
    /// read, fewer only at the end of the data (which may come before the header's length).
    int64_t read(double* interleaved, int64_t count);

  private:
    /// Opens the file again from its start.
    void reopen(SF_INFO& info);
    /// Opens an MPEG file through the decoder itself, which can count its frames exactly.
    void open_mpeg();
    int64_t read_mpeg(double* interleaved, int64_t count);
    void close_file();

    std::string path;
    sf_private_tag* file = nullptr;
    mpg123_handle_struct* mpeg = nullptr;
    int mpeg_fd = -1;
    std::vector<float> mpeg_samples;
    int channel_count = 0;
    int rate = 0;
    int file_format = 0;
    int64_t frame_count = 0;
    int64_t declared_count = 0;
    int64_t position = 0;
  };

  /// An audio file written in chunks of interleaved frames to an open descriptor. Integer formats
  /// clip at full scale; no chunk carries a time stamp, so equal samples give equal bytes.
  class AudioWriter
  {
  public:
    /// Takes ownership of `fd` (an empty file); throws RenderError when the format does not fit.
    AudioWriter(int fd, std::string path_for_messages, int format, int channels, int sample_rate);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    void write(const double* interleaved, int64_t count);
    /// Finishes the file (headers, FLAC's last frames); throws RenderError.
    void close();

  private:
    std::string path;
    sf_private_tag* file = nullptr;
    int format;
    bool written = false;
  };

  /// Reads a whole file; throws RenderError naming the file when it cannot.
  Audio read_audio(const std::string& path);

  /// Writes `audio` to an already opened, empty file descriptor in `audio.format`. Takes ownership of
  /// the descriptor. Throws RenderError on failure.
  void write_audio(int fd, const std::string& path_for_messages, const Audio& audio);

  /// Whether samples are stored as floating point (no clipping at full scale).
  bool is_float_format(int format);

  /// A short description of a file format ("WAV (Microsoft), Signed 16 bit PCM").
  std::string describe_format(int format);

  /// The output types, by name as given to --type or as a file extension: "wav", "flac", ...
  struct OutputType
  {
    const char* name;
    int major; // SF_FORMAT_WAV, ...
    const char* description;
  };
  const std::vector<OutputType>& output_types();

  /// The type named `name` (case-insensitive), if it is one.
  std::optional<OutputType> find_output_type(const std::string& name);

  /// The lower-case extension of `path` without its dot ("" when it has none).
  std::string extension(const std::string& path);

  /// The sample encodings --encoding names: "pcm16", "pcm24", "pcm32", "float", "double".
  struct Encoding
  {
    const char* name;
    int subtype; // SF_FORMAT_PCM_16, ...
  };
  const std::vector<Encoding>& encodings();
  std::optional<Encoding> find_encoding(const std::string& name);

  /// Whether `format` can hold `channels` channels at `sample_rate`.
  bool format_fits(int format, int channels, int sample_rate);

  /// The format to write `channels` channels at `sample_rate` in the container `major`: the input's
  /// sample encoding where the container stores it, else the nearest one it does.
  int output_format(int major, int input_format, int channels, int sample_rate);
}

/*
 * Decodes audio files to interleaved doubles and encodes them back, throwing RenderError with the
 * path when something fails. AudioReader settles channels, rate and length in its constructor and
 * then hands out frames from one of two decoders: libsndfile, or mpg123 once the format turns out
 * to be MPEG. AudioWriter takes over a descriptor, and its close() must be called for errors at
 * the end to be seen. read_audio and write_audio wrap these two and convert between interleaved
 * chunks and one vector per channel. The remaining functions look up containers and encodings and
 * pick a format that libsndfile accepts.
 */
#include "tools/render/AudioFile.h"

#include "tools/render/Errors.h"

#include <fcntl.h>
#include <mpg123.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace DravelinRender
{
  namespace
  {
    std::string cannot_read(const std::string& path, const std::string& reason)
    {
      return "cannot read \"" + path + "\": " + reason;
    }

    // Library messages may end in a full stop, while the messages built here do not; one stop at
    // most is removed, and empty text passes through.
    std::string without_full_stop(std::string text)
    {
      if(!text.empty() && text.back() == '.')
      {
        text.pop_back();
      }
      return text;
    }
  }

  // The code must hold container and encoding together, since libsndfile judges the combination
  // along with channels and rate.
  bool format_fits(int format, int channels, int sample_rate)
  {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sample_rate;
    return sf_format_check(&info) != 0;
  }

  AudioReader::AudioReader(const std::string& path)
    : path(path)
  {
    // libsndfile's own words for a missing file are clumsy; the system's are plain.
    const int probe = open(path.c_str(), O_RDONLY);
    if(probe < 0)
    {
      throw RenderError(cannot_read(path, std::strerror(errno)));
    }
    // The probe serves just to get errno from the system; the real handles are opened by path
    // afterwards.
    close(probe);
    // Opening a folder read-only succeeds on POSIX systems, so the probe above does not catch this
    // case.
    if(std::filesystem::is_directory(path))
    {
      throw RenderError(cannot_read(path, "it is a folder"));
    }
    SF_INFO info{};
    reopen(info);
    if(info.channels <= 0 || info.samplerate <= 0)
    {
      // The destructor does not run for an object whose constructor throws, so the handle has to
      // be released here.
      close_file();
      throw RenderError(cannot_read(path, "no audio in it"));
    }
    channel_count = info.channels;
    rate = info.samplerate;
    file_format = info.format;
    frame_count = info.frames;
    // An MP3's header length is an estimate from its first frames, and libsndfile reads no further
    // than it: the decoder scans every frame for the real length and decodes to it.
    if((file_format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
    {
      // From here on `file` is null and `mpeg` is set; read() chooses its decoder by that. The
      // format code stays the one libsndfile reported, while channels, rate and length are
      // replaced by mpg123's.
      close_file();
      open_mpeg();
    }
    // An MPEG file does not enter this branch: open_mpeg() leaves a length of zero or more, and
    // the loop below needs `file`, which is null by then.
    if(frame_count < 0 || frame_count == SF_COUNT_MAX)
    {
      // Some files do not say their length (an empty FLAC stream says "unknown"): count it.
      std::vector<double> chunk(8192 * static_cast<size_t>(channel_count));
      frame_count = 0;
      for(sf_count_t got = 0; (got = sf_readf_double(file, chunk.data(), 8192)) > 0;)
      {
        frame_count += got;
      }
      // Opened again rather than sought: such streams may not seek.
      reopen(info);
    }
    // Later changes move just one of the two counts: the log below can raise this one, and read()
    // can lower frame_count. Either makes ends_early() true.
    declared_count = frame_count;
    // libsndfile cuts a length past the file's end to the data there, and logs the header's
    // ("data : 960000 (should be 384000)"): the length the header declared, in frames.
    char log[4096] = {};
    // With mpg123 in use there is no libsndfile handle; the zeroed log is then an empty string and
    // the searches below find nothing.
    if(file != nullptr)
    {
      sf_command(file, SFC_GET_LOG_INFO, log, sizeof(log));
    }
    // The leading newline ties the match to the start of a log line, so the same word inside
    // another line is not taken for the chunk.
    for(const char* chunk : {"\ndata : ", "\nSSND : "})
    {
      long long declared_bytes = 0;
      long long real_bytes = 0;
      const char* line = std::strstr(log, chunk);
      // Both numbers must be present: a chunk whose length agrees with the file has no "should be"
      // part, and sscanf then returns 1.
      if(line != nullptr && std::sscanf(line + std::strlen(chunk), "%lld (should be %lld)", &declared_bytes, &real_bytes) == 2 &&
         real_bytes > 0 && declared_bytes > real_bytes)
      {
        // Scaling by the ratio of bytes avoids needing the size of a frame. With the lengths
        // quoted above and 96000 frames present, 96000 * 960000 / 384000 gives 240000 declared
        // frames.
        declared_count = static_cast<int64_t>(std::llround(static_cast<double>(frame_count) *
                                                           static_cast<double>(declared_bytes) / static_cast<double>(real_bytes)));
      }
    }
  }

  // Replaces whichever decoder is open with a fresh libsndfile handle and puts `position` back to
  // 0 to match it. `info` is cleared first because libsndfile expects a zero format when it opens
  // a file for reading.
  void AudioReader::reopen(SF_INFO& info)
  {
    close_file();
    info = SF_INFO{};
    file = sf_open(path.c_str(), SFM_READ, &info);
    if(file == nullptr)
    {
      // There is no handle to ask after a failed open; passing null fetches the error of the last
      // open.
      throw RenderError(cannot_read(path, without_full_stop(sf_strerror(nullptr))));
    }
    position = 0;
  }

  // Expects the libsndfile handle to be closed already. On failure it releases what it opened
  // before throwing, since it runs inside the constructor.
  void AudioReader::open_mpeg()
  {
    int error = MPG123_OK;
    mpeg = mpg123_new(nullptr, &error);
    if(mpeg == nullptr)
    {
      throw RenderError(cannot_read(path, mpg123_plain_strerror(error)));
    }
    // As libsndfile decodes: no resampling, float samples, the encoder's delay and padding cut.
    mpg123_param(mpeg, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0);
    mpg123_param(mpeg, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_GAPLESS | MPG123_NO_FRANKENSTEIN, 0.0);
    mpeg_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    long mpeg_rate = 0;
    int channels = 0, encoding = 0;
    // The order matters: the scan makes the length exact, and the seek returns to the first sample
    // after it. Asking for the format also clears mpg123's notice of a new format, which
    // read_mpeg() would treat as an error. The encoding must be 32-bit float because read_mpeg()
    // reads the bytes as floats.
    if(mpeg_fd < 0 || mpg123_open_fd(mpeg, mpeg_fd) != MPG123_OK || mpg123_scan(mpeg) != MPG123_OK ||
       mpg123_getformat(mpeg, &mpeg_rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32 ||
       mpg123_seek(mpeg, 0, SEEK_SET) < 0)
    {
      // Copied into a string before close_file(), which deletes the handle that holds the message
      // and may change errno.
      const std::string reason = mpeg_fd < 0 ? std::strerror(errno) : mpg123_strerror(mpeg);
      close_file();
      throw RenderError(cannot_read(path, reason));
    }
    channel_count = channels;
    rate = static_cast<int>(mpeg_rate);
    // mpg123 reports an unknown length as a negative number; that becomes an empty file here.
    frame_count = std::max<off_t>(0, mpg123_length(mpeg));
    position = 0;
  }

  // Each handle is reset after release, so calling this again, as the destructor may, does
  // nothing. The descriptor is closed separately because mpg123_close() leaves one passed to
  // mpg123_open_fd() open.
  void AudioReader::close_file()
  {
    if(file != nullptr)
    {
      sf_close(file);
      file = nullptr;
    }
    if(mpeg != nullptr)
    {
      mpg123_close(mpeg);
      mpg123_delete(mpeg);
      mpeg = nullptr;
    }
    if(mpeg_fd >= 0)
    {
      ::close(mpeg_fd);
      mpeg_fd = -1;
    }
  }

  AudioReader::~AudioReader() { close_file(); }

  int64_t AudioReader::read(double* interleaved, int64_t count)
  {
    // Limits the request to what is left: with 10000 frames and position 8192, a request for 8192
    // becomes 1808. At the end it becomes 0, and neither decoder is called.
    count = std::min(count, frame_count - position);
    if(count <= 0)
    {
      return 0;
    }
    const int64_t got = mpeg != nullptr ? read_mpeg(interleaved, count)
                                        : std::max<sf_count_t>(0, sf_readf_double(file, interleaved, count));
    position += got;
    // Lowering frame_count makes the next call return 0 and lets frames() tell the real length.
    // Callers that sized a buffer from frames() earlier must look again, as read_audio() does.
    if(got < count)
    {
      // The data end before the header's length (a truncated FLAC): what is there is the file.
      frame_count = position;
    }
    return got;
  }

  // Called by read() with a positive count. The float buffer is a member so that its memory is
  // reused from chunk to chunk.
  int64_t AudioReader::read_mpeg(double* interleaved, int64_t count)
  {
    mpeg_samples.resize(static_cast<size_t>(count * channel_count));
    size_t bytes = 0;
    const int status = mpg123_read(mpeg, mpeg_samples.data(), mpeg_samples.size() * sizeof(float), &bytes);
    // MPG123_DONE can arrive together with the last samples, so it is not an error and `bytes`
    // still counts.
    if(status != MPG123_OK && status != MPG123_DONE)
    {
      throw RenderError(cannot_read(path, mpg123_strerror(mpeg)));
    }
    const size_t values = bytes / sizeof(float);
    std::copy_n(mpeg_samples.begin(), values, interleaved);
    return static_cast<int64_t>(values) / channel_count;
  }

  AudioWriter::AudioWriter(int fd, std::string path_for_messages, int format, int channels, int sample_rate)
    : path(std::move(path_for_messages)), format(format)
  {
    SF_INFO info{};
    info.samplerate = sample_rate;
    info.channels = channels;
    info.format = format;
    // The descriptor belongs to this object from the call on, even when the constructor throws, so
    // it is closed before the error leaves. Plain close would name the member function, hence the
    // `::`.
    if(!sf_format_check(&info))
    {
      ::close(fd);
      throw RenderError("cannot write \"" + path + "\": " + describe_format(format) + " does not take " +
                        std::to_string(channels) + " channels at " + std::to_string(sample_rate) + " Hz");
    }
    file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if(file == nullptr)
    {
      ::close(fd);
      throw RenderError("cannot write \"" + path + "\": " + sf_strerror(nullptr));
    }
    // Integer formats saturate at full scale instead of wrapping around.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The PEAK chunk of float files carries the time of writing.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  }

  // Covers the case where close() was not reached, for example after a failed write. A destructor
  // should not throw, so the result of sf_close is dropped.
  AudioWriter::~AudioWriter()
  {
    if(file != nullptr)
    {
      sf_close(file);
    }
  }

  void AudioWriter::write(const double* interleaved, int64_t count)
  {
    if(count > 0 && sf_writef_double(file, interleaved, count) != count)
    {
      throw RenderError("cannot write \"" + path + "\": " + sf_strerror(file));
    }
    // An empty write does not count, so close() still knows that no samples went out.
    written = written || count > 0;
  }

  void AudioWriter::close()
  {
    // FLAC writes its header with the first samples; an empty file needs it too (elsewhere the
    // early header can be wrong: an empty float AIFF would read back as 4 frames).
    if(!written && (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
    {
      sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    }
    // `file` is cleared before the result is checked; otherwise the destructor would close the
    // same handle again after the throw.
    SNDFILE* closing = file;
    file = nullptr;
    if(sf_close(closing) != 0)
    {
      throw RenderError("cannot write \"" + path + "\": closing the file failed");
    }
  }

  Audio read_audio(const std::string& path)
  {
    AudioReader reader(path);
    const auto channel_count = static_cast<size_t>(reader.channels());
    Audio audio;
    audio.sample_rate = reader.sample_rate();
    audio.format = reader.format();
    audio.channels.assign(channel_count, std::vector<double>(static_cast<size_t>(reader.frames())));
    constexpr int64_t chunk = 8192;
    std::vector<double> interleaved(static_cast<size_t>(chunk) * channel_count);
    for(size_t start = 0;;)
    {
      const auto count = static_cast<size_t>(reader.read(interleaved.data(), chunk));
      if(count == 0)
      {
        break;
      }
      for(size_t i = 0; i < count; ++i)
      {
        for(size_t c = 0; c < channel_count; ++c)
        {
          audio.channels[c][start + i] = interleaved[i * channel_count + c];
        }
      }
      start += count;
    }
    // A file that ended early has lowered frames() during the loop; this cuts off the zeros that
    // were reserved for frames which did not come.
    for(std::vector<double>& channel : audio.channels)
    {
      channel.resize(static_cast<size_t>(reader.frames()));
    }
    return audio;
  }

  // The length is that of the first channel, so the others must be at least as long. For 20000
  // frames the chunks are 8192, 8192 and 3616; for none, the loop is skipped and close() finishes
  // the empty file.
  void write_audio(int fd, const std::string& path_for_messages, const Audio& audio)
  {
    const size_t channel_count = audio.channels.size();
    AudioWriter writer(fd, path_for_messages, audio.format, static_cast<int>(channel_count), audio.sample_rate);
    const auto frames = static_cast<size_t>(audio.frames());
    constexpr size_t chunk = 8192;
    std::vector<double> interleaved(chunk * channel_count);
    for(size_t start = 0; start < frames; start += chunk)
    {
      const size_t count = std::min(chunk, frames - start);
      for(size_t i = 0; i < count; ++i)
      {
        for(size_t c = 0; c < channel_count; ++c)
        {
          interleaved[i * channel_count + c] = audio.channels[c][start + i];
        }
      }
      writer.write(interleaved.data(), static_cast<int64_t>(count));
    }
    // Called explicitly because the destructor would hide a failure to finish the file.
    writer.close();
  }

  bool is_float_format(int format)
  {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
  }

  // Container and encoding are looked up separately, without an open file. An unknown container
  // reads "unknown", and an unknown encoding is left out.
  std::string describe_format(int format)
  {
    SF_FORMAT_INFO major{};
    major.format = format & SF_FORMAT_TYPEMASK;
    SF_FORMAT_INFO sub{};
    sub.format = format & SF_FORMAT_SUBMASK;
    std::string text = sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof(major)) == 0 ? major.name : "unknown";
    if(sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof(sub)) == 0)
    {
      text += std::string(", ") + sub.name;
    }
    return text;
  }

  const std::vector<OutputType>& output_types()
  {
    // Containers whose files carry no time stamp or random serial number, so renders repeat byte
    // for byte (Ogg streams get a random serial and are left out).
    static const std::vector<OutputType> types = {
        {"wav", SF_FORMAT_WAV, "WAV"},
        {"wave", SF_FORMAT_WAV, "WAV"},
        {"w64", SF_FORMAT_W64, "Sony Wave64"},
        {"flac", SF_FORMAT_FLAC, "FLAC"},
        {"aiff", SF_FORMAT_AIFF, "AIFF"},
        {"aif", SF_FORMAT_AIFF, "AIFF"},
        {"caf", SF_FORMAT_CAF, "Core Audio Format"},
        {"au", SF_FORMAT_AU, "Sun/NeXT audio"},
        {"snd", SF_FORMAT_AU, "Sun/NeXT audio"},
    };
    return types;
  }

  std::optional<OutputType> find_output_type(const std::string& name)
  {
    std::string lower = name;
    // The parameter is unsigned char because tolower is undefined for negative values, which plain
    // char can give for non-ASCII bytes.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for(const OutputType& type : output_types())
    {
      if(lower == type.name)
      {
        return type;
      }
    }
    return std::nullopt;
  }

  const std::vector<Encoding>& encodings()
  {
    static const std::vector<Encoding> list = {{"pcm16", SF_FORMAT_PCM_16},
                                               {"pcm24", SF_FORMAT_PCM_24},
                                               {"pcm32", SF_FORMAT_PCM_32},
                                               {"float", SF_FORMAT_FLOAT},
                                               {"double", SF_FORMAT_DOUBLE}};
    return list;
  }

  // Matches exactly, unlike find_output_type(): "pcm16" is found, "PCM16" is not.
  std::optional<Encoding> find_encoding(const std::string& name)
  {
    for(const Encoding& encoding : encodings())
    {
      if(name == encoding.name)
      {
        return encoding;
      }
    }
    return std::nullopt;
  }

  std::string extension(const std::string& path)
  {
    // The library's extension includes the dot, so "Take.WAV" gives ".WAV" and then "wav". A name
    // such as ".wav" counts as having no extension.
    std::string text = std::filesystem::path(path).extension().string();
    if(!text.empty())
    {
      text.erase(0, 1);
    }
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  }

  int output_format(int major, int input_format, int channels, int sample_rate)
  {
    const int input_subtype = input_format & SF_FORMAT_SUBMASK;
    const bool plain_pcm = input_subtype == SF_FORMAT_PCM_S8 || input_subtype == SF_FORMAT_PCM_U8 ||
                           input_subtype == SF_FORMAT_PCM_16 || input_subtype == SF_FORMAT_PCM_24 ||
                           input_subtype == SF_FORMAT_PCM_32;
    // A compressed or float input loses least as float; integers keep their bits as far as possible.
    // Lossy codecs are never written (libsndfile passes WAV with MP3 data as a format, then fails).
    const bool lossy = input_subtype == SF_FORMAT_MPEG_LAYER_I || input_subtype == SF_FORMAT_MPEG_LAYER_II ||
                       input_subtype == SF_FORMAT_MPEG_LAYER_III || input_subtype == SF_FORMAT_VORBIS ||
                       input_subtype == SF_FORMAT_OPUS;
    // Tried in order, with 0 marking a slot to skip. An MP3 going to WAV skips its own codec and
    // becomes float. Float going to FLAC, which has no float encoding, falls to 24 bits, and so
    // does 32-bit PCM.
    const int candidates[] = {lossy ? 0 : input_subtype, plain_pcm ? 0 : SF_FORMAT_FLOAT, SF_FORMAT_PCM_24,
                              SF_FORMAT_PCM_16};
    for(int subtype : candidates)
    {
      if(subtype != 0 && format_fits(major | subtype, channels, sample_rate))
      {
        return major | subtype;
      }
    }
    // Reached when no candidate fits, for instance with too many channels. The result is unchecked
    // here; AudioWriter checks it and reports the problem.
    return major | SF_FORMAT_PCM_16;
  }
}

#include "tools/render/AudioFile.h"

#include "tools/render/Errors.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <memory>

namespace DravelinRender
{
  namespace
  {
    struct SndFileCloser
    {
      void operator()(SNDFILE* file) const { sf_close(file); }
    };
  }

  Audio read_audio(const std::string& path)
  {
    // libsndfile's own words for a missing file are clumsy; the system's are plain.
    const int probe = open(path.c_str(), O_RDONLY);
    if(probe < 0)
    {
      throw RenderError("cannot read \"" + path + "\": " + std::strerror(errno));
    }
    close(probe);
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if(file == nullptr)
    {
      std::string reason = sf_strerror(nullptr);
      if(!reason.empty() && reason.back() == '.')
      {
        reason.pop_back();
      }
      throw RenderError("cannot read \"" + path + "\": " + reason);
    }
    std::unique_ptr<SNDFILE, SndFileCloser> guard(file);
    if(info.channels <= 0 || info.samplerate <= 0)
    {
      throw RenderError("cannot read \"" + path + "\": no audio in it");
    }

    const auto channel_count = static_cast<size_t>(info.channels);
    std::vector<double> interleaved(static_cast<size_t>(info.frames) * channel_count);
    const sf_count_t read = sf_readf_double(file, interleaved.data(), info.frames);
    if(read != info.frames)
    {
      throw RenderError("cannot read \"" + path + "\": the file ends early (" + sf_strerror(file) + ")");
    }

    Audio audio;
    audio.sample_rate = info.samplerate;
    audio.format = info.format;
    audio.channels.assign(channel_count, std::vector<double>(static_cast<size_t>(info.frames)));
    for(size_t i = 0; i < static_cast<size_t>(info.frames); ++i)
    {
      for(size_t c = 0; c < channel_count; ++c)
      {
        audio.channels[c][i] = interleaved[i * channel_count + c];
      }
    }
    return audio;
  }

  void write_audio(int fd, const std::string& path_for_messages, const Audio& audio)
  {
    SF_INFO info{};
    info.samplerate = audio.sample_rate;
    info.channels = static_cast<int>(audio.channels.size());
    info.format = audio.format;
    if(!sf_format_check(&info))
    {
      close(fd);
      throw RenderError("cannot write \"" + path_for_messages + "\": " + describe_format(audio.format) +
                        " does not take " + std::to_string(info.channels) + " channels at " +
                        std::to_string(info.samplerate) + " Hz");
    }
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if(file == nullptr)
    {
      close(fd);
      throw RenderError("cannot write \"" + path_for_messages + "\": " + sf_strerror(nullptr));
    }
    std::unique_ptr<SNDFILE, SndFileCloser> guard(file);
    // Integer formats saturate at full scale instead of wrapping around.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    const size_t channel_count = audio.channels.size();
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
      if(sf_writef_double(file, interleaved.data(), static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count))
      {
        throw RenderError("cannot write \"" + path_for_messages + "\": " + sf_strerror(file));
      }
    }
    if(sf_close(guard.release()) != 0)
    {
      throw RenderError("cannot write \"" + path_for_messages + "\": closing the file failed");
    }
  }

  bool is_float_format(int format)
  {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
  }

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
}

/*
 * Builds each output under a hidden temporary name in the target's own folder and renames it onto
 * the target at the end. Bytes arrive through write_all, or through another writer that was given
 * the descriptor, and commit comes last. The temporary's name also sits in a table shared with the
 * interrupt handling, so creating, renaming and removing it happen under temporaries_mutex.
 */
#include "tools/render/OutputFile.h"

#include "tools/render/Errors.h"
#include "tools/render/Interrupt.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DravelinRender
{
  namespace
  {
    std::string failure(const std::string& path, int error)
    {
      return "cannot write \"" + path + "\": " + std::strerror(error);
    }

    mode_t default_file_mode()
    {
      // The mask can only be read by setting it, hence the second call that puts it back. A mask
      // of 022 gives 0666 & ~022 = 0644.
      const mode_t mask = umask(0);
      umask(mask);
      return 0666 & ~mask;
    }
  }

  PendingFile::PendingFile(std::string target)
    : target_path(std::move(target))
  {
    const std::filesystem::path path(target_path);
    if(path.filename().empty())
    {
      throw RenderError("cannot write \"" + target_path + "\": not a file name");
    }
    const std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    std::string hidden_name(".");
    hidden_name += path.filename().string();
    hidden_name += ".XXXXXX";
    std::string pattern = (folder / hidden_name).string();
    // Held from creation to registration, so no other holder of the mutex finds a temporary file
    // that is missing from the table.
    std::lock_guard<std::recursive_mutex> lock(temporaries_mutex());
    descriptor = mkstemp(pattern.data());
    if(descriptor < 0)
    {
      throw RenderError(failure(target_path, errno));
    }
    temporary_path = pattern;
    slot = register_temporary(temporary_path.c_str());
    // mkstemp creates the file private to its owner; give it the mode a plain create would.
    fchmod(descriptor, default_file_mode());
  }

  PendingFile::~PendingFile()
  {
    if(descriptor >= 0)
    {
      close(descriptor);
    }
    if(!committed && !temporary_path.empty())
    {
      std::lock_guard<std::recursive_mutex> lock(temporaries_mutex());
      unlink(temporary_path.c_str());
      forget_temporary(slot);
    }
  }

  int PendingFile::take_descriptor()
  {
    const int handed = descriptor;
    descriptor = -1;
    return handed;
  }

  void PendingFile::write_all(const std::vector<unsigned char>& bytes)
  {
    size_t written = 0;
    while(written < bytes.size())
    {
      // A write may take fewer bytes than asked, so the loop resumes at the count reached so far.
      const ssize_t count = write(descriptor, bytes.data() + written, bytes.size() - written);
      if(count < 0)
      {
        if(errno == EINTR)
        {
          continue;
        }
        throw RenderError(failure(target_path, errno));
      }
      written += static_cast<size_t>(count);
    }
    // The descriptor is given up before the result is checked, so the destructor cannot close it
    // again. Closing can still report a delayed write error.
    const int closing = close(take_descriptor());
    if(closing != 0)
    {
      throw RenderError(failure(target_path, errno));
    }
  }

  void PendingFile::commit()
  {
    if(descriptor >= 0)
    {
      close(take_descriptor());
    }
    std::lock_guard<std::recursive_mutex> lock(temporaries_mutex());
    // After a failed rename committed stays false, and the destructor removes the temporary file.
    if(std::rename(temporary_path.c_str(), target_path.c_str()) != 0)
    {
      throw RenderError(failure(target_path, errno));
    }
    committed = true;
    forget_temporary(slot);
  }

  bool same_file(const std::string& first, const std::string& second)
  {
    struct stat a{};
    struct stat b{};
    if(stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0)
    {
      // Inode numbers are unique only within one device.
      return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }
    std::error_code ignored;
    return std::filesystem::weakly_canonical(first, ignored) == std::filesystem::weakly_canonical(second, ignored);
  }
}

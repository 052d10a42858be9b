/*
 * Makes an output appear under its target name only once it is complete. The constructor follows
 * links, checks the target and creates a registered temporary file beside it; the bytes then go
 * through write_all or through a descriptor handed to another writer, and commit renames the
 * result into place. Without a successful commit the destructor deletes the temporary file.
 * Creating, renaming and deleting it happen under one shared mutex.
 */
#include "tools/render/OutputFile.h"

#include "tools/render/Errors.h"
#include "tools/render/Interrupt.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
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

    // Temporary files are named ".TARGET.dravelin-render-unfinished.PID.XXXXXX".
    constexpr const char* unfinished_marker = ".dravelin-render-unfinished.";

    /// Removes what killed runs (SIGKILL, a crash) left of files named `prefix`: those whose process
    /// is gone.
    void remove_leftovers(const std::filesystem::path& folder, const std::string& prefix)
    {
      std::error_code ignored;
      for(const auto& entry : std::filesystem::directory_iterator(folder, ignored))
      {
        const std::string name = entry.path().filename().string();
        if(name.rfind(prefix, 0) != 0)
        {
          continue;
        }
        // strtol stops at the dot after the process number, so "4711.Ab12Cd" gives 4711. Signal 0
        // delivers nothing and only tests for the process; EPERM means it lives under another
        // user, so only ESRCH permits removal. Numbers of 0 or less would address process groups.
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if(pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        {
          std::filesystem::remove(entry.path(), ignored);
        }
      }
    }

    mode_t default_file_mode()
    {
      // The mask can be read only by setting it, so it is 0 for a moment and then restored. A mask
      // of 022 gives 0666 & ~022 = 0644.
      const mode_t mask = umask(0);
      umask(mask);
      return 0666 & ~mask;
    }
  }

  PendingFile::PendingFile(std::string target)
    : target_path(std::move(target))
  {
    if(std::filesystem::path(target_path).filename().empty())
    {
      throw RenderError("cannot write \"" + target_path + "\": not a file name");
    }
    // A symbolic link is written through: the file it names is replaced, the link stays.
    std::filesystem::path path(target_path);
    // A relative link is resolved from its own folder: "out/a.wav" naming "b.wav" leads to
    // "out/b.wav". The limit of 40 ends the loop on links that form a circle.
    for(int links = 0; links < 40 && std::filesystem::is_symlink(path); ++links)
    {
      const std::filesystem::path named = std::filesystem::read_symlink(path);
      path = named.is_absolute() ? named : path.parent_path() / named;
    }
    written_path = path.string();
    // An existing file keeps its mode; one without write permission is refused, as sox does (root
    // may write anywhere, so the mode decides).
    struct stat existing{};
    const bool exists = stat(written_path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    if(exists && (access(written_path.c_str(), W_OK) != 0 || (existing.st_mode & 0222) == 0))
    {
      throw RenderError(failure(target_path, EACCES));
    }

    // The temporary file shares the target's folder because rename does not cross file systems. A
    // bare "out.wav" has no parent path, hence ".".
    const std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    std::string prefix(".");
    prefix += path.filename().string();
    prefix += unfinished_marker;
    remove_leftovers(folder, prefix);
    std::string pattern = (folder / (prefix + std::to_string(getpid()) + ".XXXXXX")).string();
    std::lock_guard<std::recursive_mutex> lock(temporaries_mutex());
    descriptor = mkstemp(pattern.data());
    if(descriptor < 0)
    {
      throw RenderError(failure(target_path, errno));
    }
    temporary_path = pattern;
    slot = register_temporary(temporary_path.c_str());
    // mkstemp creates the file private to its owner; give it the mode a plain create would, or the
    // replaced file's.
    fchmod(descriptor, exists ? existing.st_mode & 07777 : default_file_mode());
    if(exists)
    {
      [[maybe_unused]] const int ignored = fchown(descriptor, existing.st_uid, existing.st_gid);
    }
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
    // With -1 here the destructor does not close a descriptor that now belongs to the caller.
    descriptor = -1;
    return handed;
  }

  void PendingFile::write_all(const std::vector<unsigned char>& bytes)
  {
    size_t written = 0;
    while(written < bytes.size())
    {
      // write may take fewer bytes than asked, so the loop advances by what was accepted; an
      // interrupted call is repeated from the same place.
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
    // Some file systems report a failed write only at close, so its result counts too.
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
    if(std::rename(temporary_path.c_str(), written_path.c_str()) != 0)
    {
      throw RenderError(failure(target_path, errno));
    }
    // Set only after the rename succeeded: a failed one throws with the flag still false, and the
    // destructor removes the temporary file.
    committed = true;
    forget_temporary(slot);
  }

  bool same_file(const std::string& first, const std::string& second)
  {
    struct stat a{};
    struct stat b{};
    if(stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0)
    {
      // Comparing device and inode also matches hard links and symbolic links to one file.
      return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }
    std::error_code ignored;
    return std::filesystem::weakly_canonical(first, ignored) == std::filesystem::weakly_canonical(second, ignored);
  }
}

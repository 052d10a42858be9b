// Output files that appear only when everything went well.
#pragma once

#include <string>
#include <vector>

namespace DravelinRender
{
  /// A file written under a temporary name in its target's folder and renamed onto the target by
  /// `commit`; dropped without commit, it removes the temporary file, so a failed run leaves nothing.
  /// The temporary file is also removed when a signal interrupts the run (Interrupt.h), and by the
  /// next run to the same target where a killed one left it. A target that is a symbolic link is
  /// written through; an existing target keeps its mode, and one that is read-only is refused.
  class PendingFile
  {
  public:
    /// Creates the temporary file; throws RenderError when the folder does not take it.
    explicit PendingFile(std::string target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& target() const { return target_path; }
    /// Hands the open descriptor to a writer that closes it; callable once.
    int take_descriptor();
    /// Writes `bytes` and closes the descriptor.
    void write_all(const std::vector<unsigned char>& bytes);
    /// Renames the temporary file onto the target.
    void commit();

  private:
    std::string target_path;
    std::string written_path; // the target, or the file its symbolic link names
    std::string temporary_path;
    int descriptor = -1;
    int slot = -1; // in the table of files removed on a signal
    bool committed = false;
  };

  /// Whether two paths name the same file (same inode, or the same canonical path if either is missing).
  bool same_file(const std::string& first, const std::string& second);
}

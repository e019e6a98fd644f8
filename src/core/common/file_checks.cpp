/*
 * Examines a path with stat, which follows symbolic links, and puts its file type or stat's errno
 * into plain words for user messages, without opening it. kindOf names a mode's type and
 * unreachableReason words an error; the public functions combine them and return an empty string,
 * or return quietly, when there is nothing to report.
 */
#include "file_checks.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "error_trap.h"

namespace orvanta {

namespace {

std::string kindOf(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a file";
}

// Why a path cannot be reached, in words, for the errno that stat gave.
std::string unreachableReason(int error) {
  switch (error) {
    case EACCES:
      return "a folder on its path cannot be read (" + std::string(std::strerror(error)) + ")";
    case ENOTDIR:
      return "a part of its path is not a folder";
    case ELOOP:
      return "its path has too many symbolic links, or a link that leads back to itself";
    case ENAMETOOLONG:
      return "its name is too long";
    default:
      return std::strerror(error);
  }
}

}  // namespace

std::string DescribeFileKind(const std::string& path) {
  struct stat st {};
  // A path stat cannot examine, whatever the reason, gives an empty string rather than a kind.
  if (::stat(path.c_str(), &st) != 0) return {};
  return kindOf(st.st_mode);
}

void RequireRegularFile(const std::string& path) {
  struct stat st {};
  // A path stat cannot examine passes here too; only an existing non-regular path throws, e.g. a
  // folder gives "This is a folder, not a presentation file; ...".
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return;
  throw Failure(FailureKind::NotAPresentation,
                "This is " + kindOf(st.st_mode) + ", not a presentation file; only files can be split");
}

std::string DescribeUnreachableFile(const std::string& path) {
  struct stat st {};
  // A missing file (ENOENT) is not reported here.
  if (::stat(path.c_str(), &st) == 0 || errno == ENOENT) return {};
  return "The file " + path + " cannot be reached: " + unreachableReason(errno);
}

std::string DescribeFolderProblem(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return "is " + kindOf(st.st_mode) + ", not a folder";
  }
  // A missing folder gets its own wording, apart from one whose path cannot be reached.
  if (errno == ENOENT) return "does not exist";
  return "cannot be reached: " + unreachableReason(errno);
}

}  // namespace orvanta

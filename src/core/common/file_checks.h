#pragma once
// Plain-words descriptions of what is wrong with a path the user gave: a
// source that is not a regular file, a source or output folder that cannot
// be reached. Messages say what the path is, not just that an operation
// failed.

#include <string>

namespace orvanta {

// "a folder", "a named pipe", "a socket", ... for what `path` is (following
// symbolic links); empty when it cannot be examined.
std::string DescribeFileKind(const std::string& path);

// Throws Failure when `path` exists but is not a regular file. Nothing is
// opened: opening a named pipe for reading waits for a writer forever, and
// opening a device can have effects of its own.
void RequireRegularFile(const std::string& path);

// Empty when `path` exists or simply does not exist; else why it cannot be
// reached, which waiting will not change: "The file X cannot be reached: a
// folder on its path cannot be read (Permission denied)", "... a part of its
// path is not a folder", ...
std::string DescribeUnreachableFile(const std::string& path);

// Empty when `folder` is a folder; else what is wrong with it, to follow its
// name: "does not exist", "is a regular file, not a folder", "cannot be
// reached: ...".
std::string DescribeFolderProblem(const std::string& folder);

}  // namespace orvanta

// What the platform's tests need of a host beyond what the programs use: a
// file created for writing, to stand at one end of a copy. Linked into the
// tests only; each host has its created_file_<host>.cpp.
#pragma once

#include <string>

#include "platform/host/file.h"

namespace platform {

// Creates a file for writing, or truncates an existing one to empty; a new
// file is readable and writable. Fails with notFound (a missing directory in
// the path), accessDenied, isDirectory or openFailed, leaving the disk as it
// was.
Result<File> createForWriting(const std::string& path);

}  // namespace platform

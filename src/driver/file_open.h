#pragma once
// Opening the program's own files so that no open waits on another process:
// a FIFO without a writer or reader, or a device, never stalls the run.
#include <cstdio>

// The ROM file: a regular file opened for binary reading, or nullptr.
std::FILE* open_regular_file(const char* name);

// A response file: anything that can be read, opened for text reading, or
// nullptr. Reading a FIFO waits for its writer's lines; opening it does not
// wait for a writer, and one without a writer reads as empty.
std::FILE* open_readable_file(const char* name);

// The dump file, created or truncated for binary writing, or nullptr. A FIFO
// without a reader is refused instead of waited for.
std::FILE* create_output_file(const char* name);

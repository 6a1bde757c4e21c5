// The host's own text files (its configuration, the base files, the entry
// profile), named by the host's relative paths such as ".\Orbiter.cfg".
#pragma once

#include <cstdio>

// Opens a host file for reading by its host path, or gives null. A relative
// path is taken inside the host's working folder; backslashes separate folders.
// On Windows the module opens it itself (host/host_files.cpp); elsewhere the
// host program's backend seam does.
std::FILE* hostOpenTextFile(const char* hostPath);

// Reads one line as C's fgets does into a buffer of `size` characters
// (terminator included): at most size - 1 characters, the newline kept, a
// longer line left for the next call. A CR LF pair counts as one newline, as
// the host platform reads text files. Gives null at the end of the file.
char* hostReadLine(char* buffer, int size, std::FILE* file);

#pragma once
// romkit's codec commands. argv[0] is the command's own name ("pack"),
// the rest its arguments; the result is the process's exit code:
// 0 done, 1 the input could not be read, decoded or written, 2 bad usage.

// pack IN -o OUT [--name N] [--stamp HEX] [--method lh5|lh0]:
// one level-1 module followed by the archive's end byte.
int romkit_cmd_pack(int argc, char** argv);

// unpack IN -o OUT: the first member of an LZH archive.
int romkit_cmd_unpack(int argc, char** argv);

// extract ROM OFFSET -o OUT: the module at OFFSET of an image, read the way
// the flash utility reads it. OFFSET is decimal, 0x-prefixed or h-suffixed hex.
int romkit_cmd_extract(int argc, char** argv);

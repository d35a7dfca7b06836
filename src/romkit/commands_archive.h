#pragma once
// romkit's LZH archive commands, in the manner of the codec commands: argv[0]
// is the command's name; the result is the exit code (0 done, 1 failed, 2 bad usage).

// list FILE: the members of an LZH archive, or the modules of an image.
int romkit_cmd_list(int argc, char** argv);

// test ARCHIVE: decodes every member and checks its CRC-16.
int romkit_cmd_test(int argc, char** argv);

// x ARCHIVE [-C DIR] [-f] [MEMBER...]: extracts into DIR, never outside it.
int romkit_cmd_x(int argc, char** argv);

#pragma once
// romkit's image commands, in the manner of the codec commands: argv[0] is
// the command's name; the result is the exit code (0 done, 1 failed, 2 bad usage).

// build DESC.ini -o ROM (ROM "-": standard output)
int romkit_cmd_build(int argc, char** argv);

// info ROM
int romkit_cmd_info(int argc, char** argv);

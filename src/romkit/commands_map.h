#pragma once
// romkit map IMAGE [--svg FILE]: what lies where in an image, as a picture.
// argv[0] is the command's name; the result is the exit code (0 done, 1 failed, 2 bad usage).
int romkit_cmd_map(int argc, char** argv);

#pragma once
// The fixed texts the command line shows before it ends the process.

void show_usage();
void show_device_list();
// "pyreload" and the version of this build, for --version.
void show_version();

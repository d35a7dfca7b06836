#pragma once
// The two fixed texts the command line shows before it ends the process.

void show_usage();
void show_device_list();

// The installer.
#pragma once

// Runs the installer with the program's arguments; the exit code.
int ExecutaInstalador(int argc, char** argv);

// The converter's dialog program (melotab started without arguments).
#pragma once

// Runs the dialog until it is closed; returns the process exit status.
int RunDialog(int& argc, char** argv);

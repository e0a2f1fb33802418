#pragma once

// `lumetra uploader add FILE | remove NAME | list`: changes the list of imported uploaders directly, whether
// a copy runs or not (a running copy reads the list at every upload). Returns the process's exit status: 0
// done, 1 refused or failed (the reason on standard error), 3 a bad argument.
int runUploaderCommand(int argc, char** argv);

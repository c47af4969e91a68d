// Keeps the password, the derived keys and the notes out of core files: the
// program and quillbox-cli both call this first thing in main().
#pragma once

// Sets the core size limit to 0, which the kernel obeys for core files and
// systemd-coredump obeys for the cores piped to it. The
// process is not marked undumpable (PR_SET_DUMPABLE): that hides
// /proc/<pid>/exe from the user's other processes, and QLockFile, behind the
// single-instance lock, would then take a running program's lock for stale.
// False when the limit could not be set; the program runs on.
bool DisableCoreDumps();

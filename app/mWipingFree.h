// The wiping free() of mWipingFree.cpp, switched on or off while a program
// runs. quillbox-cli has it switched off for its single commands (each ends
// at once, and wiping costs a pass over every block it frees) and on for a
// session, which holds notes for as long as the user types. Weak: a build
// without the wiping free (the sanitizers') has no such function, and the
// call is then left out.
#pragma once

extern "C" void qbx_wipe_freed_memory(int fOn) __attribute__((weak));

inline void WipeFreedMemory(bool fOn)
{
    if (qbx_wipe_freed_memory)
        qbx_wipe_freed_memory(fOn ? 1 : 0);
}

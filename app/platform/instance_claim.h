#pragma once
// What a start finds of other instances of the program in the same user session. Free of Qt:
// the Windows host (a named mutex, host/win/instance_mutex) and the Linux side (a lock file and
// a local socket, platform/single_instance) answer with it.

enum class InstanceClaim {
    Owner,       // this process holds the lock
    Unlocked,    // TOLVI_DATA_DIR is set: no lock is taken or tested
    AnotherRuns, // another instance holds it and was asked to show its window: exit with 0
};

// The per-user lock that marks a running Quillbox. The program holds it for its
// whole run; the command-line tool takes it while it writes, so neither can
// overwrite a change the other made.
#pragma once

#include <QString>

// The lock file: in the user's runtime folder, named after the application
// title and "_MUTEX".
QString InstanceLockPath();

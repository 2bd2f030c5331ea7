// Folders the run makes for itself, each from its parent's descriptor.
#pragma once
#include <sys/types.h>

#include <string>

// Opens a folder (a Linux path) from "/" one component at a time, making the
// components that are missing with mkdirat from their parent's descriptor,
// with `mode` as given (0755 or 0700: the umask can only take bits away), and
// opening each without following a link: a link on the existing part is
// followed only as EnllacSeguible says, so a name another user swaps in
// between cannot lead the run elsewhere. A folder found already there where
// it was to be made (someone made it meanwhile) serves only when it is the
// run's user's or root's and no other user can write it (EscrivibleAltri).
// The last folder's descriptor, held by the caller; -1 with errno (ELOOP a
// link not followed, EACCES a folder found that is not the run's own).
int FesCarpetesDesDeLaBase(const std::string& cami, mode_t mode);

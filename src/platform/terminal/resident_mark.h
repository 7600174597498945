// The mark of a resident copy: a socket the copy listens on while it
// intercepts the keys, in a directory only this user can enter:
// $XDG_RUNTIME_DIR when it is such a directory, else qdk-<user id> in $TMPDIR
// or /tmp, made for it, or, where another user took that name first, a
// directory of a new name made with mkdtemp. The shell is told the mark's
// path. A mark counts only when its holder, as the kernel reports it, is a
// process of this user with the process id the mark is named by: nobody else
// can connect to it, fill its queue or hold it in the copy's place.
#pragma once
#include <sys/types.h>

#include <string>

namespace terminal {

// Where the copy of process id keeps its mark; "" when there is no private
// directory for it.
std::string resident_mark_path(pid_t process);

// Takes the mark of this process: a listening socket, or -1 when it cannot be had.
int hold_resident_mark();
// Answers (and drops) the connections of those who looked at the mark, so
// that its queue never fills. Never waits.
void answer_resident_mark(int mark);
// Lets the mark go: the socket closed, its name removed.
void release_resident_mark(int mark);

// Whether a process of this user with that id holds the mark at mark_path
// (an absolute path; the kernel says who listens there).
bool resident_mark_held(pid_t process, const std::string& mark_path);

}  // namespace terminal

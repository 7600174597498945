// Where the program's own files lie on the host: its help file qd.qdh beside
// the executable (as the build leaves it), or in the share directory of an
// installation (PREFIX/bin/qdk with PREFIX/share/quilldeskkit/qd.qdh). The
// DOS view shows that directory as the program's own, with the program in
// it as QDK.EXE, so the program finds its help file where it looks on DOS.
#pragma once
#include <string>

namespace terminal {

// The directory of the program's own files, for the executable at this host
// path; the executable's directory when neither holds the help file.
std::string program_home(const std::string& executable);
// The program's help file in that directory, "" when there is none.
std::string program_help_file(const std::string& home);

}  // namespace terminal

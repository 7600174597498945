#include "platform/terminal/program_home.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

// The share directory seen from the directory of the installed executable,
// as the build's install rules lay them out.
#ifndef QDK_SHARE_FROM_BIN
#define QDK_SHARE_FROM_BIN "../share/quilldeskkit"
#endif

namespace terminal {

std::string program_help_file(const std::string& home) {
    // The DOS view finds names without regard to case; the two spellings a
    // copy of the file is likely to have.
    for (const char* name : {"qd.qdh", "QD.QDH"}) {
        std::string path = home + "/" + name;
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return path;
    }
    return "";
}

std::string program_home(const std::string& executable) {
    char resolved[PATH_MAX];
    std::string file = realpath(executable.c_str(), resolved) ? resolved : executable;
    size_t slash = file.rfind('/');
    std::string directory = slash == 0 || slash == std::string::npos ? std::string("/")
                                                                    : file.substr(0, slash);
    if (!program_help_file(directory).empty()) return directory;
    std::string share = directory + "/" + QDK_SHARE_FROM_BIN;
    if (!program_help_file(share).empty() && realpath(share.c_str(), resolved)) return resolved;
    return directory;
}

}  // namespace terminal

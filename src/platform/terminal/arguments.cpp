#include "platform/terminal/arguments.h"

#include <strings.h>

#include "platform/vpc/dos_names.h"
#include "platform/vpc/vpc.h"

namespace terminal {

namespace {

constexpr char EXTENSION[] = ".qdc";
constexpr size_t EXTENSION_LENGTH = sizeof EXTENSION - 1;
// The longest configure name the program takes: its file name, extension
// appended, fills the name field.
constexpr size_t LONGEST_NAME = vpc::DOS_NAME_FIELD - EXTENSION_LENGTH;

bool ends_in_extension(const std::string& name) {
    return name.size() > EXTENSION_LENGTH &&
           strcasecmp(name.c_str() + name.size() - EXTENSION_LENGTH, EXTENSION) == 0;
}

// Whether an argument is a host path that C: cannot name: "/R" and "/r" are
// the program's own (a name at the root of C:, and the resident switch).
bool outside_c(const std::string& argument) {
    if (argument.rfind("../", 0) == 0 || argument.find("/../") != std::string::npos) return true;
    return argument.size() > 1 && argument[0] == '/' && argument.find('/', 1) != std::string::npos;
}

// The DOS short alias, without its extension, of the configure file that
// a name stands for in a host directory; "" when there is no such file.
std::string short_alias(const std::string& directory, const std::string& name) {
    for (const vpc::DirectoryEntry& entry : vpc::list_directory(directory)) {
        if (entry.directory || strcasecmp(entry.host_name.c_str(), (name + EXTENSION).c_str()) != 0)
            continue;
        size_t dot = entry.dos_name.rfind('.');
        return entry.dos_name.substr(0, dot);
    }
    return "";
}

}  // namespace

std::string configure_argument(const std::string& argument) {
    if (argument == "/r") return argument;
    std::string name = argument;
    if (ends_in_extension(name) && vpc::is_regular_file(name))
        name.resize(name.size() - EXTENSION_LENGTH);
    if (!outside_c(name) && name.size() <= LONGEST_NAME) return name;
    std::string dos_path;
    if (!vpc::dos_path_of_host(name, dos_path, LONGEST_NAME)) return name;
    if (dos_path.size() > LONGEST_NAME) {
        size_t slash = name.rfind('/');
        std::string directory = slash == std::string::npos ? std::string(".")
                                : slash == 0               ? std::string("/")
                                                           : name.substr(0, slash);
        std::string alias = short_alias(directory, name.substr(slash + 1));
        if (!alias.empty()) dos_path = dos_path.substr(0, dos_path.rfind('\\') + 1) + alias;
    }
    return dos_path;
}

}  // namespace terminal

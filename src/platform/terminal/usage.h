// The options a Linux user tries first: --help (or -h) prints a short usage,
// --version the version. Only these exact words are options; every other
// argument is the program's own (a configure name or /r).
#pragma once
#include <string>
#include <vector>

namespace terminal {

// Answers --help, -h or --version among the arguments on standard output,
// with exit code 0 in code; false when there is none of them.
bool answer_option(const std::vector<std::string>& arguments, const std::string& help_file,
                   int& code);

}  // namespace terminal

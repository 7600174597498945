// The command line as a shell hands it over, turned into the one the program
// reads. The program takes a configure name and appends ".qdc" to it; here:
// - a host file ending in ".qdc" (any case) that exists is that configure
//   file, as a shell completes its name: samples/demo.qdc reads
//   samples/demo.qdc, not samples/demo.qdc.qdc;
// - a name the DOS view cannot reach from C: (an absolute path outside it, or
//   one that climbs with ".."), or whose DOS path would not fit the
//   program's name fields, is handed over as the DOS path of that file, its
//   directory mounted as a drive of its own when no drive holds it within
//   the field: /home/me/menus/work reads D:\work.qdc;
// - a file name itself too long for the field is handed over as its DOS
//   short alias (D:\VERYLO~1).
// Every other argument ("/r" among them) is left as it is.
#pragma once
#include <string>

namespace terminal {

std::string configure_argument(const std::string& argument);

}  // namespace terminal

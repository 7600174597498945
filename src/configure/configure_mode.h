// Configure mode: the entry dialog and the step by step screens that walk
// from the option names to the choice names of one option and on to the
// settings of one choice.
#pragma once

// The box "Switch to configure mode"; also ends configure mode when it is on.
void enter_configure_mode();
// {CONFIGURE #1}: renames the options and sets their select keys.
void option_names_screen();
// {CONFIGURE #2}: renames the choices of the current option, moves to others.
void choice_names_screen();

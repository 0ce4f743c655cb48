// The few arguments a user may give: --help and --version answer and end
// the program; anything else is refused. With no argument nothing here runs.
#pragma once

// Answers the arguments in argv[1..argc-1] on standard output or standard
// error and gives the exit status: 0 for a lone --help/-h or --version/-V,
// 2 for anything else. Nothing else of the program is started.
int AnswerCommandLine(int argc, char** argv);

// The shell's shared record.
#include "shell_state.h"

ShellStateRecord ShellState;

// Running an operator tool as a person does in a terminal window: its
// standard error goes to a new pseudo-terminal.
#pragma once

#include "run.h"

namespace corvath::testing {

// As run() does, but `err` is what the terminal showed, each line break as
// "\r\n" the way a terminal receives it.
Ran run_on_terminal(Command command);

}  // namespace corvath::testing

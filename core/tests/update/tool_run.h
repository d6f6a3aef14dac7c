// Running an operator tool as a person would: its exit status, its standard
// output and what it wrote on standard error, which goes to a file or, for
// the progress line, to a pseudo-terminal.
#pragma once

#include <string>
#include <vector>

namespace corvath::testing {

struct ToolRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Standard error goes to a file, so it is no terminal.
ToolRun run_tool(const std::string& program, const std::vector<std::string>& args);

// Standard error goes to a new pseudo-terminal; `err` is what it showed,
// each line break as "\r\n" the way a terminal receives it.
ToolRun run_tool_on_terminal(const std::string& program, const std::vector<std::string>& args);

}  // namespace corvath::testing

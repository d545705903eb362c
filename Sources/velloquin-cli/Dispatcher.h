// The frame of the tool: one run performs one command. It creates the process-wide values, reads
// OPEN_MARGIN, picks the command by args[0] (whole, case-sensitive), checks its arguments, runs it
// and reports a thrown error as one line "error: <description>" on the context's `err`. An
// argument that is not UTF-8 text is refused ("argument N is not UTF-8 text", N counting from
// the command) before any command runs. A command whose check
// fails counts as unknown, and an unknown command prints the usage text.
//
// Exit statuses: 0 after a command that ran to its end and after the usage text; 1 after an
// error; 2 after app-rule with a policy argument that names no policy (nothing is opened then);
// 3 when type stops because another application came to the front.
#pragma once

#include "velloquin-cli/Context.h"

#include <string>
#include <vector>

namespace cli {

// `args` are the command-line arguments without the program path.
int run(const std::vector<std::string>& args, Context& context);

} // namespace cli

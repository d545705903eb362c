// velloquin-cli: builds, inspects and evaluates the data that the application uses.
#include "Platform/Clock.h"
#include "Platform/Environment.h"
#include "velloquin-cli/Dispatcher.h"
#include "velloquin-cli/StandardOutput.h"

#include <unistd.h>

#include <cstring>
#include <iostream>
#include <ostream>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  cli::DescriptorOutput output(STDOUT_FILENO);
  std::ostream out(&output);
  cli::Context context{out, platform::ProcessEnvironment::shared(), platform::SystemClock::shared()};
  int status = cli::run(args, context);
  out.flush();
  // Output that did not reach its file is a failure of the run, whatever the command did.
  if (output.error() != 0) {
    std::cerr << "error: cannot write the output: " << std::strerror(output.error()) << '\n';
    status = 1;
  }
  return status;
}

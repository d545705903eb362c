// velloquin-cli: builds, inspects and evaluates the data that the application uses.
#include "Platform/Clock.h"
#include "Platform/Environment.h"
#include "velloquin-cli/Dispatcher.h"

#include <iostream>

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  cli::Context context{std::cout, platform::ProcessEnvironment::shared(), platform::SystemClock::shared()};
  int status = cli::run(args, context);
  std::cout.flush();
  return status;
}

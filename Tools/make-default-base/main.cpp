// make-default-base <output file>
//
// Writes the base dictionary that the build leaves in the resources folder: the language pair, the
// default timings and the names of common terminals and browsers, without n-gram features or
// autocorrect rules. The setup imports the learned base (learn-base) in its place once the word
// lists it learns from are in the data folder.
#include "DefaultBase.h"
#include "Import/BaseWriter.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') {
    std::fprintf(stderr, "usage: make-default-base <output file>\n");
    return 2;
  }
  try {
    tools::writeReplacing(argv[1], zarn::BaseWriter::write(tools::defaultBase("velloquin-default-1")));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make-default-base: %s\n", error.what());
    return 1;
  }
  return 0;
}

// Commands whose operations are not part of this build yet; each refuses with one error line.
#include "velloquin-cli/CommandFailure.h"
#include "velloquin-cli/Commands.h"

namespace cli {

void evalCasesCommand(Context&, const EvalCasesOptions&) {
  throw CommandFailure("eval-cases is not available yet");
}
void trainCommand(Context&, const TrainOptions&) { throw CommandFailure("train is not available yet"); }
void buildOpenCommand(Context&, const BuildOpenOptions&) {
  throw CommandFailure("build-open is not available yet");
}
void buildModelCommand(Context&, const BuildModelOptions&) {
  throw CommandFailure("build-model is not available yet");
}

} // namespace cli

// The open model built from the project's corpus (Data/corpus: ru_50k.txt, en_50k.txt) as the
// tool builds it by default (words counted at least 20 times make the frequency tables), built
// once per test process.
#pragma once

#include "Model/OpenModel.h"

#include <memory>

namespace testing_support {

std::shared_ptr<const zarn::OpenModel> corpusOpenModel();

} // namespace testing_support

// Case evaluation and journal export (eval-cases), shared with train and build-open. The case
// folder is a path text used as written (relative to the working folder); its files are
// "<dir>/cases.tsv" (required) and "<dir>/personal.tsv" (optional, written only by the export).
#pragma once

#include "Model/EvalCase.h"
#include "Model/EvalCases.h"
#include "Model/VelloquinClassifier.h"
#include "velloquin-cli/Context.h"

#include <ostream>
#include <string>
#include <vector>

namespace cli {

std::string casesPath(const std::string& dir);
std::string personalPath(const std::string& dir);

struct CaseFiles {
  std::vector<zarn::EvalCase> cases;
  bool personalExists = false; // a file "<dir>/personal.tsv" is there
  bool personalRead = false;   // … and its cases were read
};

// The cases of cases.tsv followed by those of personal.tsv. A failure to read cases.tsv (missing,
// not UTF-8) is thrown unchanged; a personal file that is there but cannot be read is left out,
// with one line "warning: cannot read <path>" on `warnings`.
CaseFiles readCaseFiles(const std::string& dir, std::ostream& warnings);

// The decision callback of a case run: whether the classifier switches the typed word.
zarn::EvalCases::Decide deciding(zarn::VelloquinClassifier classifier);

// Appends the journal's cases that personal.tsv lacks (by their word, the last field) and
// rewrites it atomically; a missing file starts from a one-line header. Prints
// "added <n> cases to <path>". An existing file that cannot be read as UTF-8 text is never
// replaced: the read error is thrown. Throws store and write errors.
void exportFeedback(Context& context, const std::string& dir);

// Runs every decision layer over the cases and prints the table, the summary lines and, with
// `showErrors`, each layer's false switches and misses. Throws store and case-file errors.
void evalCases(Context& context, const std::string& dir, bool showErrors);

} // namespace cli

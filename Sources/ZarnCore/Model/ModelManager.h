// Start-up loading of the model: the lexicon from "model.zrm" in the support folder (the folder of
// the database file), else from the database, else none (the spell checker alone); then the first
// "open.zro" that loads, from the support folder and then from the application's resources. It
// reports the source that won, a line for people, the time taken and every file it rejected (through
// the log callback). `load` never throws. Stateless.
#pragma once

#include "Model/Lexicon.h"
#include "Model/OpenModel.h"
#include "Platform/Clock.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zarn {

class ModelManager {
public:
  ModelManager() = delete;

  struct Loaded {
    std::shared_ptr<const Lexicon> lexicon; // never null; Lexicon::empty() when no source had one
    std::string source;                     // "zrm", "database", "open" or "empty"
    std::string detail;
    double loadTime = 0; // seconds, from the start of the load to the end of the open-model search
    std::shared_ptr<const OpenModel> open; // null when no file loaded
  };

  // Where a load looks.
  struct Locations {
    std::filesystem::path database; // the database file; its folder is the support folder
    std::optional<std::filesystem::path> resourceFolder; // the application's resources, when it has any
  };

  using Log = std::function<void(const std::string& line)>;

  // ZarnDatabase::defaultURL() and the resource folder beside this executable.
  static Locations defaultLocations();
  static std::filesystem::path supportDirectory();
  static std::filesystem::path zrmURL();
  // The open model files tried, in order.
  static std::vector<std::filesystem::path> openModelCandidates(const Locations& locations);

  static Loaded load(const Log& log, const Locations& locations = defaultLocations(),
                     const platform::Clock& clock = platform::SystemClock::shared());
};

} // namespace zarn

#include "Model/ModelManager.h"

#include "Model/OpenModelFile.h"

#include "Database/ZarnDatabase.h"
#include "Model/ZrmModel.h"
#include "Platform/Bundle.h"
#include "Platform/DataLocation.h"

#include <exception>
#include <memory>
#include <system_error>

namespace zarn {

namespace {

bool fileExists(const std::filesystem::path& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::exists(path, error);
}

std::filesystem::path inSupportFolder(const ModelManager::Locations& locations, const char* name) {
  std::filesystem::path folder = platform::supportFolder(locations.database);
  return folder.empty() ? folder : folder / name;
}

} // namespace

ModelManager::Locations ModelManager::defaultLocations() {
  return {ZarnDatabase::defaultURL(), platform::resourceDirectory()};
}

std::filesystem::path ModelManager::supportDirectory() {
  return platform::supportFolder(ZarnDatabase::defaultURL());
}

std::filesystem::path ModelManager::zrmURL() { return supportDirectory() / "model.zrm"; }

std::vector<std::filesystem::path> ModelManager::openModelCandidates(const Locations& locations) {
  std::vector<std::filesystem::path> candidates;
  if (std::filesystem::path own = inSupportFolder(locations, "open.zro"); !own.empty())
    candidates.push_back(std::move(own));
  if (locations.resourceFolder) candidates.push_back(*locations.resourceFolder / "open.zro");
  return candidates;
}

ModelManager::Loaded ModelManager::load(const Log& log, const Locations& locations,
                                        const platform::Clock& clock) {
  const double start = clock.uptime();
  Loaded loaded;

  const std::filesystem::path zrm = inSupportFolder(locations, "model.zrm");
  if (fileExists(zrm)) {
    try {
      ZrmModel::Contents contents = ZrmModel::read(zrm);
      loaded.lexicon = std::make_shared<const Lexicon>(std::move(contents.lexicon));
      loaded.source = "zrm";
      loaded.detail = "model.zrm " + contents.header.modelVersion + " (" + contents.header.mode + ")";
    } catch (const std::exception& error) {
      log(std::string("model.zrm rejected: ") + error.what() + "; falling back to the database");
    }
  }

  if (!loaded.lexicon) {
    try {
      // Opened with create: a first start leaves the folder and an empty database behind. Where
      // it cannot be written, the base is read as it stands.
      std::unique_ptr<ZarnDatabase> database;
      try {
        database =
            std::make_unique<ZarnDatabase>(locations.database, true, ZarnDatabase::applicationBusyTimeout);
      } catch (const std::exception&) {
        database = std::make_unique<ZarnDatabase>(
            locations.database, false, ZarnDatabase::applicationBusyTimeout, ZarnDatabase::Access::readOnly);
      }
      Lexicon lexicon = database->loadLexicon(true);
      if (!lexicon.ngrams.empty()) {
        loaded.detail = "velloquin.sqlite " + lexicon.version;
        loaded.lexicon = std::make_shared<const Lexicon>(std::move(lexicon));
        loaded.source = "database";
      }
    } catch (const std::exception&) {
      // No database is the spell-checker-only start, not an error to report.
    }
  }

  for (const std::filesystem::path& candidate : openModelCandidates(locations)) {
    if (!fileExists(candidate)) continue;
    try {
      loaded.open = std::make_shared<const OpenModel>(OpenModelFile::read(candidate));
      break;
    } catch (const std::exception& error) {
      log(candidate.string() + " rejected: " + error.what());
    }
  }

  if (!loaded.lexicon) {
    loaded.lexicon = std::make_shared<const Lexicon>(Lexicon::empty());
    loaded.source = loaded.open ? "open" : "empty";
    loaded.detail = loaded.open ? "open model" : "no model: spell-checker only";
  }
  loaded.loadTime = clock.uptime() - start;
  return loaded;
}

} // namespace zarn

// The status menu: the application's item in the desktop's status area and its menu, as a model
// over the StatusItem seam. The title shows the current language ("EN", "RU"), "·" when
// automatic switching is off or the application in front is not handled normally, and " ⚠︎"
// while secure input is on; the tooltip says whether automatic switching is on. The menu is
// built anew from the state of the moment and published whole: at once before the host shows
// it, and in the next main-loop turn after every change the engine reports, a layout change, a
// change of the secure-input owner and each action (the engine reports from inside the key
// path, which must not wait for the store's journal count). Every row the user can choose has
// an id (the Row… constants), and activate() carries out its action, which is what the item's
// activation calls.
//
// Main loop's thread only. Nothing throws: store errors are swallowed (counts read 0).
#pragma once

#include "Model/ModelManager.h"
#include "Platform/Desktop/Alerts.h"
#include "Platform/Desktop/Desktop.h"
#include "Platform/Desktop/LoginItem.h"
#include "Platform/Desktop/StatusItem.h"
#include "Platform/Environment.h"
#include "Rules/AppPolicy.h"
#include "VelloquinApp/RulesWindowController.h"
#include "VelloquinApp/Settings.h"
#include "VelloquinApp/SystemDescription.h"
#include "VelloquinApp/Updater.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace velloquin {

class Engine;

class StatusMenu {
public:
  // What the menu needs besides the engine; everything outlives the menu.
  struct Services {
    platform::desktop::Desktop& desktop;
    platform::desktop::StatusItem& item;
    platform::desktop::LoginItem& loginItem;
    platform::desktop::Alerts& alerts;
    std::ostream& out;                        // standard output: the diagnostics copy goes there too
    const platform::Environment& environment; // where desktop files are looked for
    SystemDescription system;
    // Makes the rules window's view on first use; none (or a null view): the item does nothing.
    RulesWindowController::ViewFactory makeRulesView;
  };

  static constexpr double kSecureInputInterval = 2.0;

  // Row ids.
  static constexpr const char* kRowKeyboard = "keyboard";
  static constexpr const char* kRowTogglePrefix = "toggle."; // + the setting's key
  static constexpr const char* kRowPolicyPrefix = "policy."; // + the policy's raw value
  static constexpr const char* kRowPolicyBase = "policy.base";
  static constexpr const char* kRowLastWord = "lastWord";
  static constexpr const char* kRowRules = "rules";
  static constexpr const char* kRowClearJournal = "clearJournal";
  static constexpr const char* kRowLogin = "login";
  static constexpr const char* kRowDiagnostics = "diagnostics";
  static constexpr const char* kRowUpdates = "updates";
  static constexpr const char* kRowQuit = "quit";

  StatusMenu(Engine& engine, const zarn::ModelManager::Loaded& model, Updater& updater, Services services);
  ~StatusMenu();
  StatusMenu(const StatusMenu&) = delete;
  StatusMenu& operator=(const StatusMenu&) = delete;

  // Recomputes the title, tooltip and icon text and publishes the menu as it stands now.
  void refreshTitle();
  // The rows of the menu as they stand now.
  std::vector<platform::desktop::MenuRow> rows() const;
  // Carries out the action of the row with this id (as the user chose it from the menu as last
  // published); unknown ids do nothing.
  void activate(const std::string& rowID);
  // The 2.0 s check: polls secure input, follows its owner and whether password fields can be
  // seen at all, and refreshes when either changed.
  void checkSecureInput();

  const std::optional<std::string>& secureInputOwner() const { return secureInputOwner_; }
  RulesWindowController& rulesWindow();

  // --- The texts, for the menu and its tests ---
  static std::string policyTitle(zarn::AppPolicy policy);
  static std::string title(const std::optional<std::string>& language, bool autoswitch,
                           zarn::AppPolicy policy, bool secureInput);
  static std::string toolTip(bool autoswitch);
  // The warning row when password fields cannot be recognised; `application` is the one in front.
  static std::optional<std::string> accessibilityWarning(platform::desktop::SecureInput::Gap gap,
                                                         const std::string& application);
  // "Исправлено: A авто, M вручную, ё: Y · сэкономлено ≈ T", about 0.4 s per corrected character.
  static std::string statsLine(std::int64_t autoswitch, std::int64_t manual, std::int64_t yo,
                               std::int64_t chars);

private:
  platform::desktop::MenuRow toggle(const std::string& title, Settings::Key key) const;
  platform::desktop::MenuRow appMenu() const;
  platform::desktop::MenuRow learningMenu() const;
  std::int64_t journalCount() const;
  void publish();
  // Publishes in the next main-loop turn; several changes give one publication.
  void schedulePublish();
  void toggleSetting(std::string_view rawKey);
  void setAppPolicy(std::optional<zarn::AppPolicy> policy);
  void clearFeedback();
  void lastWord(bool wasChecked);
  void toggleLogin();
  void copyDiagnostics();
  const platform::desktop::MenuRow* publishedRow(std::string_view id) const;

  Engine& engine_;
  zarn::ModelManager::Loaded model_;
  Updater& updater_;
  Services services_;
  std::optional<std::string> secureInputOwner_;
  platform::desktop::SecureInput::Gap gap_ = platform::desktop::SecureInput::Gap::none;
  std::unique_ptr<RulesWindowController> rulesWindow_;
  std::vector<platform::desktop::MenuRow> published_;
  platform::desktop::MainLoop::TimerID secureInputTimer_ = 0;
  platform::desktop::Subscription aboutToShow_, activation_, layoutChanges_;
  bool publishScheduled_ = false;
  std::shared_ptr<StatusMenu*> self_ = std::make_shared<StatusMenu*>(this); // held weakly by posted tasks
};

} // namespace velloquin

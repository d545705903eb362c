#include "App/AppHarness.h"
#include "Model/Features.h"
#include "Support/ChildProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::AppHarness;

constexpr const char* kUpdatesOff = "updates: off (updates come with the system's packages)";

// Each read of the uptime moves on by a fixed step: a load measured from one read to the next.
class SteppingClock final : public platform::Clock {
public:
  explicit SteppingClock(double step) : step_(step) {}
  double now() const override { return 0; }
  double uptime() const override { return step_ * static_cast<double>(reads_++); }
  void sleep(double) const override {}

private:
  double step_;
  mutable int reads_ = 0;
};

TEST(StartUp, LinesWithoutADatabase) {
  AppHarness app;
  // The store's folder cannot be made: a file stands where it should be.
  std::filesystem::create_directories(app.scratch.path() / "data");
  std::ofstream(app.scratch.path() / "data" / "Velloquin") << "not a folder";
  app.launch();
  EXPECT_THAT(app.lines(), ElementsAre(kUpdatesOff, "velloquin: 0 user rules, learned weights: none",
                                       "velloquin: model empty — no model: spell-checker only (0.00 s)",
                                       "velloquin running"));
  ASSERT_NE(app.app->engine(), nullptr);
  ASSERT_NE(app.app->menu(), nullptr);
  EXPECT_FALSE(app.app->waitingForKeyboard());
  EXPECT_EQ(app.item.title(), "EN");
}

TEST(StartUp, LinesWithRulesWeightsAndALoadTime) {
  AppHarness app;
  {
    zarn::ZarnDatabase store = app.store();
    for (int i = 0; i < 12; ++i) store.setUserRule("word" + std::to_string(i), i % 2 ? "keep" : "switch");
    zarn::LearnedWeights weights;
    weights.names = zarn::Features::names();
    weights.weights.assign(weights.names.size(), 0.25);
    weights.samples = 3400;
    store.setLearnedWeights(weights);
  }
  SteppingClock clock(0.0371);
  app.modelClock = &clock;
  app.launch();
  EXPECT_THAT(app.lines(), ElementsAre(kUpdatesOff, "velloquin: 12 user rules, learned weights: 3400 samples",
                                       "velloquin: model empty — no model: spell-checker only (0.04 s)",
                                       "velloquin running"));
}

TEST(StartUp, RejectedModelFilesAreNamed) {
  AppHarness app;
  app.store();
  std::ofstream(app.database.parent_path() / "model.zrm") << "not a model";
  app.launch();
  const std::vector<std::string> lines = app.lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_THAT(lines[1], testing::StartsWith("model: model.zrm rejected: "));
  EXPECT_THAT(lines[1], testing::EndsWith("; falling back to the database"));
  EXPECT_EQ(lines[2], "velloquin: 0 user rules, learned weights: none");
}

TEST(StartUp, UndecodableWeightsCountAsNone) {
  AppHarness app;
  app.store().setMeta("learned_weights", "{not json");
  app.launch();
  EXPECT_EQ(app.lines().at(1), "velloquin: 0 user rules, learned weights: none");
}

TEST(StartUp, TheKeyboardIsTriedEverySecondUntilTheTapStarts) {
  AppHarness app({.trusted = false});
  app.launch();
  const std::string waiting =
      "velloquin: waiting for the keyboard: this session does not let Velloquin watch the keyboard";
  EXPECT_EQ(app.lines().back(), waiting);
  EXPECT_EQ(app.desktop.trustRequests(), 1);
  EXPECT_TRUE(app.app->waitingForKeyboard());
  EXPECT_THAT(app.openMenu(), HasSubstr("⚠︎ Клавиатура не читается: X-серверу нужно расширение "
                                        "XInput "
                                        "2.2 "
                                        "— войдите в сеанс Xorg…\n"));

  app.item.click("keyboard"); // the menu's row tells the user again how to allow it
  EXPECT_EQ(app.desktop.trustRequests(), 2);

  for (int attempt = 1; attempt <= 3; ++attempt) {
    app.desktop.advance(1.0);
    EXPECT_EQ(app.lines().back(), waiting) << "attempt " << attempt;
  }
  app.desktop.setTrusted(true);
  app.desktop.advance(0.5);
  EXPECT_EQ(app.lines().back(), waiting) << "not before the next second";
  app.desktop.advance(0.5);
  EXPECT_EQ(app.lines().back(), "velloquin running");
  app.desktop.advance(5.0);
  const std::vector<std::string> lines = app.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), waiting), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "velloquin running"), 1);
  EXPECT_EQ(app.desktop.trustRequests(), 2) << "start-up tells the user once";
  EXPECT_FALSE(app.app->waitingForKeyboard());
  EXPECT_THAT(app.openMenu(), testing::Not(HasSubstr("Клавиатура не читается")));
}

TEST(StartUp, NoStatusAreaIsSaidOnceAndTheKeyboardIsServed) {
  AppHarness app;
  app.item.setHost(false);
  app.launch();
  EXPECT_EQ(app.lines().back(), "velloquin: no status area to show the menu: " + app.item.noHostReason());
  EXPECT_EQ(app.lines().at(app.lines().size() - 2), "velloquin running");
}

TEST(StartUp, AWordTypedInTheWrongLayoutIsCorrected) {
  for (bool canSwallow : {true, false}) { // the X11 tap only observes
    AppHarness app({.canSwallow = canSwallow});
    app.store().setUserRule("ghbdtn", "switch");
    app.launch();
    app.desktop.type("ghbdtn ");
    app.desktop.advance(2.0);
    EXPECT_EQ(app.desktop.field().text(), "привет ") << "swallowing tap: " << canSwallow;
    EXPECT_EQ(app.item.title(), "RU");
    EXPECT_THAT(app.openMenu(), HasSubstr("Не переключать «ghbdtn» (стало «привет»)"));
    EXPECT_THAT(app.openMenu(), HasSubstr("Исправлено: 1 авто, 0 вручную, ё: 0 · сэкономлено ≈ 2 с"));
  }
}

// The program's own windows (the rules window, where a user types the word a rule is for) take
// words as typed; the same word in another application is corrected.
TEST(StartUp, TheProgramsOwnWindowsAreNeverCorrected) {
  AppHarness app;
  app.store().setUserRule("ghbdtn", "switch");
  platform::desktop::SimulatedApplication own;
  own.identity = {"velloquin", std::filesystem::read_symlink("/proc/self/exe").string(), "Velloquin"};
  app.desktop.addApplication(own);
  platform::desktop::SimulatedApplication other;
  other.identity = {"org.example.Notes", "/usr/bin/notes", "Notes"};
  app.desktop.addApplication(other);
  app.launch();
  app.desktop.focus("velloquin");
  app.desktop.advance(0.1);
  EXPECT_EQ(app.engine().policy(), zarn::AppPolicy::off);
  app.desktop.type("ghbdtn ");
  app.desktop.advance(2.0);
  EXPECT_EQ(app.desktop.field().text(), "ghbdtn ");
  app.desktop.focus("org.example.Notes");
  app.desktop.field().setText("");
  app.desktop.type("ghbdtn ");
  app.desktop.advance(2.0);
  EXPECT_EQ(app.desktop.field().text(), "привет ");
}

#ifdef VELLOQUIN_APP_EXECUTABLE
// The program itself on the simulated desktop: its lines, and a word typed on its keyboard.
TEST(StartUp, TheProgramOnTheSimulatedDesktop) {
  testing_support::TempDir scratch;
  const std::filesystem::path database = scratch / "velloquin.sqlite";
  zarn::ZarnDatabase(database, true, zarn::ZarnDatabase::toolBusyTimeout).setUserRule("ghbdtn", "switch");
  std::ofstream(scratch / "typed") << "ghbdtn\n";
  const std::map<std::string, std::string> environment{{"VELLOQUIN_DESKTOP", "simulated"},
                                                       {"VELLOQUIN_DB", database.string()},
                                                       {"HOME", scratch.path().string()},
                                                       {"XDG_CONFIG_HOME", (scratch / "config").string()}};
  const testing_support::ChildResult run =
      testing_support::runChild(VELLOQUIN_APP_EXECUTABLE, {}, environment, {}, {}, scratch / "typed");
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_THAT(lines, ElementsAre(kUpdatesOff, "velloquin: 1 user rules, learned weights: none",
                                 testing::MatchesRegex("velloquin: model .* \\([0-9]+\\.[0-9][0-9] s\\)"),
                                 "velloquin running", "velloquin: simulated field: привет", ""))
      << run.err;
}

// Without a display the program says why it waits, and a SIGTERM ends it cleanly.
TEST(StartUp, TheProgramWaitsForADisplayUntilItIsEnded) {
  testing_support::TempDir scratch;
  testing_support::ExecArguments exec(VELLOQUIN_APP_EXECUTABLE, {},
                                      {{"VELLOQUIN_DB", (scratch / "velloquin.sqlite").string()},
                                       {"HOME", scratch.path().string()},
                                       {"XDG_CONFIG_HOME", (scratch / "config").string()}});
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, VELLOQUIN_APP_EXECUTABLE, &actions, nullptr, exec.argv(), exec.envp()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);

  // Generous: the line comes at once, but a loaded machine may be slow.
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{out[0], POLLIN, 0};
    if (::poll(&ready, 1, 1000) <= 0) continue;
    char buffer[256];
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(out[0]);
  EXPECT_EQ(text, "velloquin: waiting for the keyboard: no X display: DISPLAY is not set\n");
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal instead of leaving its loop";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

} // namespace

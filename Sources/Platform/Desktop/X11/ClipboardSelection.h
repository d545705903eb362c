// The CLIPBOARD selection, as owner and as reader. Items are (target name, bytes) pairs such as
// ("UTF8_STRING", text) or ("x-kde-passwordManagerHint", "secret"); the owner serves exactly the
// targets it holds plus TARGETS and TIMESTAMP, in 8-bit form, large ones by INCR. The reader
// asks the owner (our own items are answered without a round trip) and waits at most `step` for
// each answer and `total` for a whole transfer, and takes at most `maxBytes` of one target (or of
// a whole snapshot): a silent or endless owner gives none, never a hang. The change count
// counts owner changes (XFixes), ours at once and others' as soon as it is read.
// Throws X11Error when the server lacks XFixes.
#pragma once

#include "Platform/Desktop/MainLoop.h"
#include "Platform/Desktop/X11/Connection.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::x11 {

class ClipboardSelection {
public:
  using Bytes = std::vector<unsigned char>;
  using Items = std::vector<std::pair<std::string, Bytes>>;

  struct Limits {
    std::chrono::milliseconds step{1000};
    std::chrono::milliseconds total{3000};
    std::size_t maxBytes = 64u << 20;
  };

  explicit ClipboardSelection(Connection& connection) : ClipboardSelection(connection, Limits{}) {}
  ClipboardSelection(Connection& connection, Limits limits);
  ~ClipboardSelection();
  ClipboardSelection(const ClipboardSelection&) = delete;
  ClipboardSelection& operator=(const ClipboardSelection&) = delete;

  std::uint64_t changeCount();

  // Takes the selection with these items (the first of a target name wins); false when the
  // server gave it to someone else.
  bool own(Items items);
  // Leaves the clipboard without an owner.
  void clear();
  bool owns() {
    catchUp();
    return owned_;
  }

  // The owner's targets; empty without an owner or an answer.
  std::vector<std::string> targets();
  std::optional<Bytes> read(const std::string& target);
  // UTF8_STRING, else text/plain;charset=utf-8, else STRING (Latin-1, converted).
  std::optional<std::string> text();
  // Every target that has 8-bit data, except the selection protocol's own (TARGETS, TIMESTAMP…).
  Items snapshot();
  // The same; none when an owner did not answer a request in time.
  std::optional<Items> snapshotIfAnswered();
  // snapshotIfAnswered() without waiting: the requests go out now, the answers come in with the
  // connection's events, each awaited at most `step` (a timer on `loop`), and `done` runs on the
  // loop's thread, at once when we own the clipboard or nobody does. One at a time: while one is
  // under way another gets none at once. Destroying the selection drops a pending `done`.
  using SnapshotDone = std::function<void(std::optional<Items>)>;
  void snapshotLater(desktop::MainLoop& loop, SnapshotDone done);

  // While we own the clipboard, hands its content to the session's clipboard manager (the owner
  // of CLIPBOARD_MANAGER, asked for SAVE_TARGETS), serving its requests for at most `limit`, so
  // that what the user had copied outlives this process. Whether the manager took it; false at
  // once without a manager or without ownership.
  bool handToManager(std::chrono::milliseconds limit);

  // Size of the pieces of an INCR transfer we send; data larger than this goes by INCR.
  std::size_t chunkSize() const { return chunk_; }
  void setChunkSize(std::size_t bytes) { chunk_ = bytes; }

private:
  struct Outgoing {
    Window requestor;
    Atom property;
    Atom type;
    Bytes data;
    std::size_t offset = 0;
    bool finished = false; // the empty closing piece has been written
    std::chrono::steady_clock::time_point deadline;
  };
  struct Reply {
    Atom type = None;
    int format = 0;
    Bytes bytes;
  };

  // A snapshot under way (snapshotLater): the targets to read, what was read so far.
  struct Pending {
    desktop::MainLoop* loop = nullptr;
    SnapshotDone done;
    bool listing = true; // waiting for TARGETS
    std::vector<std::string> targets;
    std::size_t next = 0;
    Atom target = None;
    bool incremental = false;
    Reply incoming;
    Items items;
    std::size_t total = 0;
    desktop::MainLoop::TimerID timer = 0;
    std::chrono::steady_clock::time_point end;
  };

  void handle(const XEvent& event);
  void askLater(const std::string& target);
  void armTimer();
  void answered(const XSelectionEvent& notify);
  void pieceArrived();
  void gotValue(Reply reply);
  void askNextTarget();
  void finish(std::optional<Items> items);
  // Handles the ownership notices already sent, ahead of the other queued events.
  void catchUp();
  bool isOwnerChange(const XEvent& event) const;
  bool isClear(const XEvent& event) const;
  void lose(const XSelectionClearEvent& clear);
  void noteOwnerChange(const XEvent& event);
  void serve(const XSelectionRequestEvent& request);
  void continueTransfer(const XPropertyEvent& event);
  Time serverTime();
  std::optional<Reply> request(Atom target, std::size_t maxBytes);
  std::optional<Reply> readWhole(Window window, Atom property, bool remove, std::size_t maxBytes);
  const Bytes* item(const std::string& target) const;

  Connection& connection_;
  Limits limits_;
  Window window_ = 0;
  Atom clipboard_ = 0;
  int xfixesEvent_ = 0;
  int listener_ = 0;
  std::uint64_t changes_ = 0;
  bool owned_ = false;
  Items items_;
  Time ownTime_ = 0;
  Window expectedOwner_ = 0; // the owner and time of our last change, not counted twice
  Time expectedTime_ = 0;
  std::size_t chunk_ = 0;
  std::vector<Outgoing> outgoing_;
  bool silent_ = false; // the last request went unanswered
  Window reader_ = 0;   // where the answers to snapshotLater() go
  Atom readerProperty_ = 0;
  std::unique_ptr<Pending> pending_;
};

} // namespace platform::x11

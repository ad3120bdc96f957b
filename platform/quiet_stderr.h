// Keeps what libraries print while they probe for devices (the sound system's "cannot find card"
// lines) off the user's terminal: while a QuietStderr lives, the process's stderr goes nowhere.
// The process's own messages are written after it has gone, so nothing of ours is lost.
#pragma once

namespace platform {

class QuietStderr {
  public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr &) = delete;
    QuietStderr &operator=(const QuietStderr &) = delete;

  private:
    int saved_ = -1;
};

} // namespace platform

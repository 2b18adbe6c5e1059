#pragma once
// The program's one clock. In real time it follows the system clock; in virtual time
// (tests) it stands still until a wait moves it, so nothing ever sleeps for real. Timers,
// the timed wait and the simulated devices all schedule on it.

#include <QDateTime>
#include <QObject>
#include <functional>
#include <map>

class QTimer;

namespace vb {

class Clock : public QObject {
    Q_OBJECT
  public:
    static Clock& Instance();

    // Milliseconds since the clock started (monotonic).
    double NowMs() const;
    // Local and universal date and time now.
    QDateTime Now() const;
    QDateTime UtcNow() const;

    // Virtual time starting at the given local date and time; real time again.
    void UseVirtualTime(const QDateTime& start);
    void UseRealTime();
    bool IsVirtual() const { return virtual_; }

    // Calls fn once when the clock reaches atMs (served by the event loop or a wait).
    // Returns an id for Cancel.
    int CallAt(double atMs, std::function<void()> fn);
    int CallAfter(double delayMs, std::function<void()> fn) {
        return CallAt(NowMs() + delayMs, fn);
    }
    void Cancel(int id);
    bool IsPending(int id) const;
    // When the next callback falls due, or a negative number when none is pending.
    double NextDueMs() const { return due_.empty() ? -1 : due_.begin()->first.first; }

    // Virtual time only: moves the clock forward by ms, running the callbacks that fall due
    // in time order and serving pending events between them.
    void Advance(double ms);

    // Drops every pending callback (test reset).
    void CancelAll();

    // Real time only: the wait the event loop's timer is armed with, or -1 when it is idle.
    int RealTimerIntervalMs() const;

  private:
    Clock();
    void ArmRealTimer();
    void RunDue();

    struct Entry {
        double atMs;
        int id;
        std::function<void()> fn;
    };
    bool virtual_ = false;
    double virtualNowMs_ = 0;
    QDateTime virtualStart_;
    qint64 realStartMs_ = 0;
    int nextId_ = 1;
    // Ordered by (time, id) so equal times run in scheduling order.
    std::map<std::pair<double, int>, std::function<void()>> due_;
    std::map<int, double> byId_;
    QTimer* realTimer_ = nullptr;
};

}  // namespace vb

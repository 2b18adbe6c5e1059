#include "platform/vb/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace vb {

namespace {
constexpr double kMaxRealTimerWaitMs = 24.0 * 3600 * 1000;  // a day
}  // namespace
namespace {
QElapsedTimer& Monotonic() {
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}
}  // namespace

Clock& Clock::Instance() {
    static Clock* clock = new Clock();  // lives for the process, like the message loop
    return *clock;
}

Clock::Clock() {
    realTimer_ = new QTimer(this);
    realTimer_->setSingleShot(true);
    connect(realTimer_, &QTimer::timeout, this, [this] { RunDue(); });
    realStartMs_ = Monotonic().elapsed();
}

double Clock::NowMs() const {
    if (virtual_) return virtualNowMs_;
    return static_cast<double>(Monotonic().elapsed() - realStartMs_);
}

QDateTime Clock::Now() const {
    if (virtual_) return virtualStart_.addMSecs(static_cast<qint64>(std::floor(virtualNowMs_)));
    return QDateTime::currentDateTime();
}

QDateTime Clock::UtcNow() const {
    return Now().toUTC();
}

void Clock::UseVirtualTime(const QDateTime& start) {
    const double now = NowMs();
    virtual_ = true;
    virtualStart_ = start.addMSecs(-static_cast<qint64>(now));
    virtualNowMs_ = now;
    realTimer_->stop();
}

void Clock::UseRealTime() {
    const double now = NowMs();
    virtual_ = false;
    realStartMs_ = Monotonic().elapsed() - static_cast<qint64>(now);
    ArmRealTimer();
}

int Clock::CallAt(double atMs, std::function<void()> fn) {
    const int id = nextId_++;
    due_.emplace(std::make_pair(atMs, id), std::move(fn));
    byId_[id] = atMs;
    ArmRealTimer();
    return id;
}

void Clock::Cancel(int id) {
    auto it = byId_.find(id);
    if (it == byId_.end()) return;
    due_.erase(std::make_pair(it->second, id));
    byId_.erase(it);
    ArmRealTimer();
}

bool Clock::IsPending(int id) const {
    return byId_.count(id) != 0;
}

void Clock::CancelAll() {
    due_.clear();
    byId_.clear();
    realTimer_->stop();
}

void Clock::ArmRealTimer() {
    if (virtual_) return;
    if (due_.empty()) {
        realTimer_->stop();
        return;
    }
    // A timer holds at most about 24.8 days in milliseconds; a callback further ahead is
    // looked at again after a day and the timer armed anew.
    const double wait = std::min(due_.begin()->first.first - NowMs(), kMaxRealTimerWaitMs);
    realTimer_->start(wait <= 0 ? 0 : static_cast<int>(std::ceil(wait)));
}

int Clock::RealTimerIntervalMs() const {
    return realTimer_->isActive() ? realTimer_->interval() : -1;
}

void Clock::RunDue() {
    // Run every callback that is due; each may schedule or cancel others, or wait.
    for (;;) {
        if (due_.empty() || due_.begin()->first.first > NowMs()) break;
        auto it = due_.begin();
        const int id = it->first.second;
        auto fn = std::move(it->second);
        due_.erase(it);
        byId_.erase(id);
        ArmRealTimer();  // a callback that waits must not hold up the others
        fn();
    }
    ArmRealTimer();
}

void Clock::Advance(double ms) {
    if (!virtual_) return;
    const double target = virtualNowMs_ + (std::isfinite(ms) && ms > 0 ? ms : 0);
    QCoreApplication::processEvents();
    for (;;) {
        if (!due_.empty() && due_.begin()->first.first <= target) {
            virtualNowMs_ = std::max(virtualNowMs_, due_.begin()->first.first);
            RunDue();
            QCoreApplication::processEvents();
            continue;
        }
        // A nested wait inside a callback may already have gone past the target.
        virtualNowMs_ = std::max(virtualNowMs_, target);
        break;
    }
    QCoreApplication::processEvents();
}

}  // namespace vb

// A 10 ms timer on the UI thread and the longest it was ever late: how long the event
// loop stalled while it was being measured.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace morvane::measure {

class StallMeter final {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kPeriodMs);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { worst_ms_ = std::max(worst_ms_, clock_.restart() - kPeriodMs); });
        clock_.start();
        timer_.start();
    }
    qint64 WorstLatenessMs() const { return std::max(worst_ms_, clock_.elapsed() - kPeriodMs); }

private:
    static constexpr qint64 kPeriodMs = 10;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 worst_ms_ = 0;
};

}  // namespace morvane::measure

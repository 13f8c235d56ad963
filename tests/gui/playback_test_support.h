#pragma once

// Helpers of the tests that play on the test sound server.

#include <QByteArray>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace playbacktest {

inline QString fixture(const char* name) {
    return QString::fromLocal8Bit(qgetenv("QUENBY_FIXTURES")) + "/" + name;
}

// Runs a real event loop for a while, as the program's own loop would.
inline void runLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Root mean square of signed 16-bit PCM.
inline double rms(const QByteArray& pcm) {
    const qsizetype n = pcm.size() / 2;
    if (n == 0)
        return 0;
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        std::int16_t s;
        std::memcpy(&s, pcm.constData() + 2 * i, 2);
        sum += double(s) * s;
    }
    return std::sqrt(sum / n);
}

} // namespace playbacktest

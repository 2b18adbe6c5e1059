// What large calls cost the automation server and the clients beside them: the server of this
// process on a private session bus, large calls sent by other processes (this program again,
// with --send), and meanwhile an introspection of the factory every 20 ms from a client of
// this process.
//
//   large_call_bench [--mb M] [--calls N] [--senders S]
//
// S senders each send N calls of M million characters to the factory's Create at once and wait
// for their answers. Prints the server's processor time per large call (every thread of this
// process: libdbus reading and checking the message, QtDBus converting it, the server
// refusing it), the longest wait of the small calls, the peak memory and, as its last line,
// one JSON object.

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "automation/AutomationServer.h"
#include "tests/support/PrivateBus.h"

namespace {

struct Options {
    int mb = 100;
    int calls = 1;
    int senders = 1;
};

bool ReadCount(const char* text, int maximum, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || end == text || v < 1 || v > maximum) return false;
    value = static_cast<int>(v);
    return true;
}

double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// A sender: N calls of M million characters on one connection, all sent before the first
// answer is awaited. Exits 0 when each was answered (any answer).
int Send(const QString& address, int mb, int calls) {
    QDBusConnection c = QDBusConnection::connectToBus(address, "sender");
    if (!c.isConnected()) return 1;
    const QString text(qsizetype(mb) * 1000000, QChar('k'));
    QList<QDBusPendingCall> pending;
    for (int i = 0; i < calls; ++i)
        pending << c.asyncCall(kvtest::ServerCall(automation::kFactoryPath,
                                                  automation::kFactoryInterface, "Create", {text}),
                               std::numeric_limits<int>::max());
    for (const QDBusPendingCall& call : pending)
        if (kvtest::Await(call, std::numeric_limits<int>::max()).errorName() ==
            "org.freedesktop.DBus.Error.NoReply")
            return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 5 && std::string(argv[1]) == "--send")
        return Send(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    Options o;
    bool ok = argc % 2 == 1;
    for (int i = 1; ok && i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--mb")
            ok = ReadCount(argv[i + 1], 128, o.mb);
        else if (flag == "--calls")
            ok = ReadCount(argv[i + 1], 100, o.calls);
        else if (flag == "--senders")
            ok = ReadCount(argv[i + 1], 16, o.senders);
        else
            ok = false;
    }
    if (!ok) {
        std::fprintf(stderr, "usage: large_call_bench [--mb M] [--calls N] [--senders S]\n");
        return 2;
    }
    kvtest::PrivateBus bus;
    if (!bus.IsRunning()) return 1;
    auto server = std::make_unique<automation::AutomationServer>(bus.Connect("server"));
    if (!server->Start().isEmpty() || !server->RequestName().isEmpty()) return 1;
    QDBusConnection prober = bus.Connect("prober");
    auto probe = [&] {
        QElapsedTimer t;
        t.start();
        kvtest::Await(prober.asyncCall(kvtest::ServerCall(
            automation::kFactoryPath, "org.freedesktop.DBus.Introspectable", "Introspect")));
        return t.nsecsElapsed() / 1e6;
    };
    const double quietMs = probe();

    const double cpuBefore = ProcessorSeconds();
    QElapsedTimer wall;
    wall.start();
    QList<QProcess*> senders;
    for (int i = 0; i < o.senders; ++i) {
        auto* sender = new QProcess(&app);
        sender->setProcessChannelMode(QProcess::ForwardedChannels);
        sender->start(QCoreApplication::applicationFilePath(),
                      {"--send", bus.Address(), QString::number(o.mb), QString::number(o.calls)});
        senders << sender;
    }
    double longestMs = 0;
    int probes = 0;
    auto sending = [&] {
        return std::any_of(senders.begin(), senders.end(),
                           [](QProcess* p) { return p->state() != QProcess::NotRunning; });
    };
    while (sending()) {
        longestMs = std::max(longestMs, probe());
        ++probes;
        QElapsedTimer pause;
        pause.start();
        kvtest::WaitUntil([&] { return pause.elapsed() >= 20; }, 1000);
    }
    const double seconds = wall.elapsed() / 1e3;
    const double cpuPerCall = (ProcessorSeconds() - cpuBefore) / (o.senders * o.calls);
    int failed = 0;
    for (QProcess* sender : senders)
        failed += sender->exitStatus() != QProcess::NormalExit || sender->exitCode() != 0;
    std::printf(
        "%d x %d calls of %d MB: %.2f s processor time per call, %.1f s in all, "
        "longest wait of %d small calls %.0f ms (%.1f ms with no large call), "
        "peak memory %ld MB, %d senders failed\n",
        o.senders, o.calls, o.mb, cpuPerCall, seconds, probes, longestMs, quietMs, PeakMegabytes(),
        failed);
    std::printf(
        "{\"mb\":%d,\"calls\":%d,\"senders\":%d,\"cpu_s_per_call\":%.3f,\"wall_s\":%.2f,"
        "\"longest_wait_ms\":%.0f,\"peak_mb\":%ld,\"failed\":%d}\n",
        o.mb, o.calls, o.senders, cpuPerCall, seconds, longestMs, PeakMegabytes(), failed);
    // The name goes with the server's connection, before the bus ends the name's owner.
    server.reset();
    bus.Disconnect("server");
    return failed ? 1 : 0;
}

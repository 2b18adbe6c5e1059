// Call and poll latency of the automation server: the program activated on a private session
// bus of the benchmark's own, in a temporary home of a user of the Simulator System (the
// tests' support), so that nothing of the user's session or files is touched. Without a
// display (DISPLAY unset) the program runs offscreen.
//
//   automation_bench [--calls N] [--runs R] [--poll-ms P] [--program PATH]
//
// N round trips of get_FocusAsyncStatus with nothing running; then R focus runs started by
// FocusAsync, each polled every P ms until its status leaves -1. Prints a table and, as its
// last line, one JSON object.

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/PrivateBus.h"
#include "tests/support/SimulatorUser.h"
#include "tests/support/TestEnvironment.h"

namespace {

constexpr const char* kFocusControl = "org.kestrava.Kestrava.FocusControl";
constexpr const char* kFactory = "org.kestrava.Kestrava.Factory";
constexpr const char* kFactoryPath = "/org/kestrava/Kestrava";
// A run that has not ended after this long counts as not completed.
constexpr qint64 kRunBoundMs = 600000;
// The Simulator System's own focus exposure, seconds.
constexpr double kExposureSeconds = 0.11;

struct Options {
    int calls = 1000;
    int runs = 3;
    int pollMs = 100;
    QString program = kvtest::KestravaExecutable();
};

bool ReadCount(const char* text, int minimum, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || end == text || v < minimum || v > 1000000) return false;
    value = static_cast<int>(v);
    return true;
}

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (flag == "--calls") {
            if (!ReadCount(value, 1, o.calls)) return false;
        } else if (flag == "--runs") {
            if (!ReadCount(value, 0, o.runs)) return false;
        } else if (flag == "--poll-ms") {
            if (!ReadCount(value, 1, o.pollMs)) return false;
        } else if (flag == "--program") {
            o.program = QString::fromLocal8Bit(value);
        } else {
            return false;
        }
    }
    return true;
}

// The nearest-rank percentile of a list (0 for none).
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t rank = static_cast<size_t>(std::max(0.0, std::ceil(p * v.size()) - 1));
    return v[std::min(rank, v.size() - 1)];
}
double Max(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

void Pause(int ms) {
    QElapsedTimer t;
    t.start();
    kvtest::WaitUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
}

struct Results {
    std::vector<double> callUs, pollMs, runS;
    int runsCompleted = 0;
};

// Returns "" or what went wrong.
QString Measure(const Options& o, const QString& serviceFolder, Results& r) {
    kvtest::PrivateBus bus(serviceFolder);
    if (!bus.IsRunning()) return "no private bus";
    if (!kvtest::SeedSimulatorUser(bus, kExposureSeconds)) return "the program did not start";
    QDBusConnection c = bus.Connect("bench");
    const QDBusMessage created =
        kvtest::CallLong(c, kvtest::ServerCall(kFactoryPath, kFactory, "Create", {"FocusControl"}));
    if (created.type() != QDBusMessage::ReplyMessage) return created.errorMessage();
    const QString path = created.arguments().value(0).value<QDBusObjectPath>().path();
    auto status = [&](bool& ok) {
        const QDBusMessage reply =
            kvtest::CallLong(c, kvtest::ServerCall(path, kFocusControl, "get_FocusAsyncStatus"));
        ok = reply.type() == QDBusMessage::ReplyMessage;
        return ok ? reply.arguments().value(0).toInt() : 0;
    };
    bool ok = true;
    for (int i = 0; i < o.calls && ok; ++i) {
        QElapsedTimer t;
        t.start();
        status(ok);
        r.callUs.push_back(t.nsecsElapsed() / 1e3);
    }
    if (!ok) return "a status call failed";
    for (int run = 0; run < o.runs; ++run) {
        QElapsedTimer runTime;
        runTime.start();
        const QDBusMessage started =
            kvtest::CallLong(c, kvtest::ServerCall(path, kFocusControl, "FocusAsync"));
        if (started.type() != QDBusMessage::ReplyMessage) return started.errorMessage();
        int answer = -1;
        while (answer == -1 && runTime.elapsed() < kRunBoundMs) {
            Pause(o.pollMs);
            QElapsedTimer t;
            t.start();
            answer = status(ok);
            r.pollMs.push_back(t.nsecsElapsed() / 1e6);
            if (!ok) return "a status poll failed";
        }
        r.runS.push_back(runTime.elapsed() / 1e3);
        if (answer == 1) ++r.runsCompleted;
    }
    kvtest::CallLong(c, kvtest::ServerCall(kFactoryPath, kFactory, "Release",
                                           {QVariant::fromValue(QDBusObjectPath(path))}));
    bus.EndPrograms();
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: automation_bench [--calls N] [--runs R] [--poll-ms P] "
                     "[--program PATH]\n");
        return 2;
    }
    const std::string home = kvtest::IsolateUserFolders();
    // With no display the program measured draws its windows offscreen (the bus it is started
    // on passes this environment on); a platform named by the caller is kept.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    // The activation file of the program measured (the argument makes its start one for
    // automation).
    QTemporaryDir services;
    QFile service(services.filePath("org.kestrava.Kestrava.service"));
    if (!services.isValid() || !service.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "automation_bench: cannot write the activation file\n");
        return 1;
    }
    service.write(
        ("[D-BUS Service]\nName=org.kestrava.Kestrava\nExec=" + o.program + " --automation\n")
            .toUtf8());
    service.close();

    Results r;
    const QString failure = Measure(o, services.path(), r);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "automation_bench: %s\n", qPrintable(failure));
        return 1;
    }
    std::printf("%-32s %10s %10s %10s\n", "measure", "p50", "p95", "max");
    std::printf("%-32s %10.0f %10.0f %10.0f\n", "status call, idle (us)", Percentile(r.callUs, 0.5),
                Percentile(r.callUs, 0.95), Max(r.callUs));
    std::printf("%-32s %10.1f %10.1f %10.1f\n", "status poll during a run (ms)",
                Percentile(r.pollMs, 0.5), Percentile(r.pollMs, 0.95), Max(r.pollMs));
    std::printf("%-32s %10.1f %10s %10.1f\n", "focus run (s)", Percentile(r.runS, 0.5), "",
                Max(r.runS));
    std::printf("calls %zu, runs %d (completed %d), polls %zu\n", r.callUs.size(), o.runs,
                r.runsCompleted, r.pollMs.size());
    std::printf(
        "{\"calls\":%zu,\"call_p50_us\":%.1f,\"call_p95_us\":%.1f,\"call_max_us\":%.1f,"
        "\"runs\":%d,\"runs_completed\":%d,\"polls\":%zu,\"poll_p50_ms\":%.2f,"
        "\"poll_p95_ms\":%.2f,\"poll_max_ms\":%.2f,\"run_p50_s\":%.2f}\n",
        r.callUs.size(), Percentile(r.callUs, 0.5), Percentile(r.callUs, 0.95), Max(r.callUs),
        o.runs, r.runsCompleted, r.pollMs.size(), Percentile(r.pollMs, 0.5),
        Percentile(r.pollMs, 0.95), Max(r.pollMs), Percentile(r.runS, 0.5));
    kvtest::RemoveUserFolders(home);
    return 0;
}

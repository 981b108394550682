// How many compilers the build scripts run side by side: one per core, but never more than the
// memory available holds, so that a machine with many cores and little memory finishes its
// sanitizer build instead of having its compilers killed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

constexpr qint64 kGiB = 1024 * 1024;  // in kB, as /proc/meminfo counts

struct Case {
    const char* name;
    int cores;
    qint64 available_kib;       // MemAvailable; < 0: no such file
    const char* cgroup_max;     // a container's memory.max; nullptr: no cgroup files
    qint64 cgroup_current_kib;  // its memory.current
    const char* varudo_jobs;    // VARUDO_JOBS; nullptr: unset
    int gib_per_job;
    int expected;
};

void write(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text);
}

// The count the scripts' own function gives on a machine described by the case.
int jobs_for(const Case& c) {
    QTemporaryDir dir;
    const QString meminfo = dir.filePath(QStringLiteral("meminfo"));
    const QString cgroup = dir.filePath(QStringLiteral("cgroup"));
    if (c.available_kib >= 0) {
        write(meminfo, "MemTotal:       " + QByteArray::number(c.available_kib * 2) + " kB\nMemFree:        1000 kB\n" +
                           "MemAvailable:   " + QByteArray::number(c.available_kib) + " kB\nBuffers:        10 kB\n");
    }
    if (c.cgroup_max) {
        QDir().mkpath(cgroup);
        write(cgroup + QStringLiteral("/memory.max"), QByteArray(c.cgroup_max) + "\n");
        write(cgroup + QStringLiteral("/memory.current"), QByteArray::number(c.cgroup_current_kib * 1024) + "\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_NUM_THREADS"), QString::number(c.cores));  // what nproc reports
    env.remove(QStringLiteral("OMP_THREAD_LIMIT"));
    env.insert(QStringLiteral("varudo_meminfo"), meminfo);
    env.insert(QStringLiteral("varudo_cgroup"), cgroup);
    if (c.varudo_jobs) {
        env.insert(QStringLiteral("VARUDO_JOBS"), QString::fromUtf8(c.varudo_jobs));
    } else {
        env.remove(QStringLiteral("VARUDO_JOBS"));
    }
    QProcess bash;
    bash.setProcessEnvironment(env);
    bash.start(QStringLiteral("bash"),
               {QStringLiteral("-c"), QStringLiteral("source \"$0\" && varudo_jobs %1").arg(c.gib_per_job),
                QStringLiteral(VARUDO_SOURCE_DIR "/scripts/jobs")});
    if (!bash.waitForFinished(10000) || bash.exitCode() != 0) {
        ADD_FAILURE() << bash.readAllStandardError().toStdString();
        return -1;
    }
    bool ok = false;
    const int jobs = bash.readAllStandardOutput().trimmed().toInt(&ok);
    EXPECT_TRUE(ok);
    return jobs;
}

TEST(BuildJobs, OneCompilerPerCoreAsFarAsTheMemoryHoldsThem) {
    const Case cases[] = {
        {"many cores, little memory, sanitizer build", 64, 6 * kGiB, nullptr, 0, nullptr, 2, 3},
        {"many cores, little memory, plain build", 64, 6 * kGiB, nullptr, 0, nullptr, 1, 6},
        {"memory for every core", 8, 64 * kGiB, nullptr, 0, nullptr, 2, 8},
        {"less than one compiler's memory still builds", 16, kGiB / 2, nullptr, 0, nullptr, 2, 1},
        {"a container's limit tighter than the machine's", 32, 64 * kGiB, "8589934592", 2 * kGiB, nullptr, 2, 3},
        {"a container without a limit", 32, 64 * kGiB, "max", 2 * kGiB, nullptr, 2, 32},
        {"a container at its limit", 32, 64 * kGiB, "8589934592", 9 * kGiB, nullptr, 1, 1},
        {"no memory figures: one per core", 12, -1, nullptr, 0, nullptr, 2, 12},
        {"VARUDO_JOBS lowers the count", 32, 64 * kGiB, nullptr, 0, "4", 1, 4},
        {"VARUDO_JOBS does not raise it above the cores", 8, 64 * kGiB, nullptr, 0, "20", 1, 8},
        {"VARUDO_JOBS does not raise it above the memory", 32, 4 * kGiB, nullptr, 0, "16", 2, 2},
        {"VARUDO_JOBS that is no count is ignored", 6, 64 * kGiB, nullptr, 0, "lots", 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jobs_for(c), c.expected);
    }
}

}  // namespace

// Where the program keeps its own files: its folder where that takes files, else the user's
// data folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/own_files.h"

namespace varudo {
namespace {

// The environment of the test's own process, put back afterwards.
struct Environment {
    QByteArray home = qgetenv("HOME"), data = qgetenv("XDG_DATA_HOME");
    bool had_data = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    ~Environment() {
        qputenv("HOME", home);
        if (had_data) {
            qputenv("XDG_DATA_HOME", data);
        } else {
            qunsetenv("XDG_DATA_HOME");
        }
    }
};

TEST(OwnFiles, AFolderThatCannotBeWrittenGivesWayToTheUsersDataFolder) {
    Environment keep;
    QTemporaryDir program, home, data;
    qputenv("HOME", QFile::encodeName(home.path()));
    struct Case {
        const char* name;
        bool takes_files;
        const char* data_home;  // null: not set
        QString expected;
    };
    const Case cases[] = {
        {"a folder that takes files stays", true, "set", program.path()},
        {"the data folder named by the environment", false, "set", data.path() + QStringLiteral("/varudo")},
        {"no data folder named: the one in the home folder", false, nullptr,
         home.path() + QStringLiteral("/.local/share/varudo")},
        {"a relative data folder counts as none", false, "relative/share",
         home.path() + QStringLiteral("/.local/share/varudo")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.data_home) {
            qunsetenv("XDG_DATA_HOME");
        } else if (QByteArray(c.data_home) == "set") {
            qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        } else {
            qputenv("XDG_DATA_HOME", c.data_home);
        }
        QString asked;
        const QString chosen = own_files_folder(program.path(), [&](const QString& folder) {
            asked = folder;
            return c.takes_files;
        });
        EXPECT_EQ(asked, program.path());
        EXPECT_EQ(chosen, c.expected);
        // The data folder is made when it is chosen, and only then.
        EXPECT_EQ(QFileInfo(c.expected).isDir(), true);
        if (c.takes_files) EXPECT_FALSE(QFileInfo::exists(data.path() + QStringLiteral("/varudo")));
        QDir(c.expected).removeRecursively();
        QDir().mkpath(program.path());
    }
}

TEST(OwnFiles, WhereNoDataFolderCanBeMadeTheProgramFolderServesAsBefore) {
    Environment keep;
    QTemporaryDir program;
    qputenv("XDG_DATA_HOME", "/proc/no-data");
    EXPECT_EQ(own_files_folder(program.path(), [](const QString&) { return false; }), program.path());
}

TEST(OwnFiles, OnlyAFolderWhereAFileCanReallyBeMadeTakesFiles) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("a file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Case {
        const char* name;
        QString folder;
        bool takes_files;
    };
    // /proc grants writing to root by its permissions, yet takes no new file from anyone.
    const Case cases[] = {
        {"a writable folder", dir.path(), true},
        {"/proc", QStringLiteral("/proc"), false},
        {"a folder of /proc", QStringLiteral("/proc/self"), false},
        {"a missing folder", dir.filePath(QStringLiteral("none")), false},
        {"a file", file.fileName(), false},
        {"no folder at all", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folder_takes_files(c.folder), c.takes_files);
    }
    // The probe leaves nothing behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("a file")});
}

}  // namespace
}  // namespace varudo

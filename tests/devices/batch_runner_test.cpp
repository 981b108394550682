// The batch file carried out without a shell.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFileInfo>

#include "device_fixture.h"
#include "devices/batch_runner.h"

namespace varudo::test {
namespace {

using Kind = BatchCommand::Kind;

// For a skip row only the kind is compared, so its empty words, text and output are there just to
// fill the row.
TEST(BatchRunner, LinesOfBothForms) {
    struct Case {
        QByteArray line;
        Kind kind;
        std::vector<QByteArray> words;
        QByteArray text;
        QByteArray output;
    };
    // A program line is cut at blanks and tabs, and blanks around the output name are dropped, so
    // the second row yields tool, a, b and out.txt. Only "echo." with the dot, in either case,
    // counts as an echo; "echo hello" is run like a program. A line needs both something before
    // ">>" and a name after it, or it is skipped.
    const Case cases[] = {
        {"devcon.exe findall =printer >>kelmordev.dat",
         Kind::program,
         {"devcon.exe", "findall", "=printer"},
         "",
         "kelmordev.dat"},
        {"  tool   a\tb>>  out.txt  ", Kind::program, {"tool", "a", "b"}, "", "out.txt"},
        // The echo text runs up to the redirection, blanks included.
        {"echo.*=* >>kelmordev.dat", Kind::echo, {}, "*=* ", "kelmordev.dat"},
        {"ECHO.>>f", Kind::echo, {}, "", "f"},
        {to_gbk(QStringLiteral("echo.设备 >>输出.txt")),
         Kind::echo,
         {},
         to_gbk(QStringLiteral("设备 ")),
         to_gbk(QStringLiteral("输出.txt"))},
        // Anything else is passed over.
        {"devcon.exe findall =printer", Kind::skip, {}, "", ""},
        {"echo hello >>f", Kind::program, {"echo", "hello"}, "", "f"},
        {"tool >>", Kind::skip, {}, "", ""},
        {">>f", Kind::skip, {}, "", ""},
        {"", Kind::skip, {}, "", ""},
    };
    for (const Case& c : cases) {
        const BatchCommand cmd = parse_batch_line(c.line);
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(cmd.kind, c.kind);
        if (cmd.kind == Kind::skip) continue;
        EXPECT_EQ(cmd.words, c.words);
        EXPECT_EQ(cmd.text, c.text);
        EXPECT_EQ(cmd.output, c.output);
    }
}

TEST(BatchRunner, TheCheckBatchIsItsFiveLines) {
    const QByteArray batch = device_check_batch();
    // The sum for single blanks: 43 + 24 + 41 + 24 + 43 = 175 bytes of text, plus four CRLFs
    // between the five lines, makes 183. A fifth line end would make it 185.
    EXPECT_EQ(batch.size(), 183);
    EXPECT_FALSE(batch.endsWith("\r\n"));
    const std::vector<BatchCommand> commands = parse_batch(batch);
    // Must stop the test on failure, because the loop indexes five commands.
    ASSERT_EQ(commands.size(), 5u);
    const char* classes[] = {"=printer", "=image", "=unknown"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(commands[i].output, QByteArray("kelmordev.dat"));
        if (i % 2 == 1) {
            EXPECT_EQ(commands[i].kind, Kind::echo);
            EXPECT_EQ(commands[i].text, QByteArray("*=* "));
        } else {
            // The extra parentheses keep the commas inside the braces from splitting the macro's
            // arguments.
            EXPECT_EQ(commands[i].words, (std::vector<QByteArray>{"devcon.exe", "findall", classes[i / 2]}));
        }
    }
}

// Replaces whatever the file held. The bytes are on disk once it returns, since f closes when it
// goes out of scope. A failed ASSERT leaves only this helper; the calling test goes on.
void write_batch(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The four files left at the end are the tool, b.bat, out.txt and the one with the Chinese name.
TEST(BatchRunner, RunsInItsFolderAndAppends) {
    // Made before the batch runs, because the tool learns of the fake machine through environment
    // variables it inherits.
    FakeMachine machine;
    QTemporaryDir dir;
    write_tool(dir.path());
    write_batch(dir.filePath(QStringLiteral("out.txt")), "before\r\n");
    // A program that is not there is passed over and the batch goes on.
    write_batch(dir.filePath(QStringLiteral("b.bat")),
                "echo.first >>out.txt\r\n"
                "missing.exe x >>out.txt\r\n"
                "devcon.exe findall =unknown >>out.txt\r\n"
                "echo.last>>" +
                    to_gbk(QStringLiteral("另一个.txt")) + "\n");
    ASSERT_TRUE(run_batch(dir.path(), QStringLiteral("b.bat")));
    // "first " keeps the blank that stood before ">>", and missing.exe leaves no line at all.
    EXPECT_EQ(read_all(dir.filePath(QStringLiteral("out.txt"))),
              gbk("before\r\nfirst \r\n"
                  "USB\\VID_07B3&PID_0C3B&MI_00\\1-3 : Plustek OpticSlim 2680H\r\n"
                  "USB\\VID_17EF&PID_5678&MI_00\\3-1 : 联想 M7400 打印机\r\n"
                  "共找到 2 个设备。\r\n"));
    // The file name is GBK inside the batch but must come out as the proper name on disk. The
    // batch line ended in a bare LF, yet the echoed line ends in CRLF.
    EXPECT_EQ(read_all(dir.filePath(QStringLiteral("另一个.txt"))), QByteArray("last\r\n"));
    // The runner's passing files are gone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

TEST(BatchRunner, MissingBatch) {
    QTemporaryDir dir;
    EXPECT_FALSE(run_batch(dir.path(), QStringLiteral("none.bat")));
}

TEST(BatchRunner, OutputReadyOnlyWhenNoOneHoldsIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    EXPECT_FALSE(batch_output_ready(path));
    write_batch(path, "x");
    EXPECT_TRUE(batch_output_ready(path));
    // An flock belongs to the open file description, not to the process, so a lock taken here
    // counts against another open of the file in this same test.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_FALSE(batch_output_ready(path));
    ::close(fd);
    EXPECT_TRUE(batch_output_ready(path));
}

// Started on its own, the batch runs on after the call, and its output shows as ready only
// when its last line has run. Its first program waits on a pipe that the test opens.
TEST(BatchRunner, DetachedRunnerHoldsItsOutputUntilTheEnd) {
    QTemporaryDir dir;
    const QString tool = write_tool(dir.path());
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
    // The last line has no line end and must still run. "pipe" is a relative name, so cat finds it
    // only when started in the batch's folder.
    write_batch(dir.filePath(QStringLiteral("b.bat")), "/bin/cat pipe >>out.txt\r\necho.done>>out.txt");
    const QString out = dir.filePath(QStringLiteral("out.txt"));

    ASSERT_TRUE(start_batch(tool, dir.path(), QStringLiteral("b.bat")));
    ASSERT_TRUE(eventually([&] { return QFileInfo::exists(out); }));
    EXPECT_FALSE(batch_output_ready(out));  // cat still waits for the pipe
    {
        // Opening a FIFO for writing blocks until a reader has it open, and leaving this block
        // closes it, which gives cat its end of file. Without that close cat would never finish
        // and the echo line would never run.
        QFile pipe(dir.filePath(QStringLiteral("pipe")));
        ASSERT_TRUE(pipe.open(QIODevice::WriteOnly));
        pipe.write("from the pipe\r\n");
    }
    ASSERT_TRUE(eventually([&] { return batch_output_ready(out); }));
    EXPECT_EQ(read_all(out), QByteArray("from the pipe\r\ndone\r\n"));
}

TEST(BatchRunner, StartFailsWithoutRunner) {
    QTemporaryDir dir;
    // Nothing was written at that path, so the failed start must be reported to the caller at
    // once.
    EXPECT_FALSE(start_batch(dir.filePath(QStringLiteral("devcon.exe")), dir.path(), QStringLiteral("b.bat")));
}

}  // namespace
}  // namespace varudo::test

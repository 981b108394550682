/*
 * Carries out a small batch file without a shell and lets another process see when its output is
 * complete. run_batch parses the lines into commands, takes an exclusive flock on each output
 * path, then runs the commands one at a time, waiting for each program to end. The locked
 * descriptors sit in one map until run_batch returns, and closing them there is what marks the
 * files as finished. start_batch launches the runner as a separate process, and batch_output_ready
 * probes the same locks from outside.
 */
#include "devices/batch_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/gbk.h"

extern char** environ;

namespace varudo {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::vector<QByteArray> split_words(const QByteArray& text) {
    std::vector<QByteArray> words;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) ++i;
        const qsizetype start = i;
        while (i < text.size() && !is_blank(text[i])) ++i;
        if (i > start) words.push_back(text.mid(start, i - start));
    }
    return words;
}

// A name of the batch (GBK) as a path on this machine, taken in `folder` when relative.
std::string local_path(const QString& folder, const QByteArray& name) {
    const QString text = from_gbk(name);
    const QString path = QFileInfo(text).isAbsolute() ? text : folder + QLatin1Char('/') + text;
    return QFile::encodeName(path).toStdString();
}

// Owns one descriptor. Closing a locked file also gives up its flock, so the lock lasts as long as
// this object; -1 means no file and is not closed.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The source is left at -1, so a temporary moved into the lock map does not close the
    // descriptor, and drop the lock, when it dies.
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens (creating when missing) the file the batch appends to and takes the runner's lock on
// it. A missing file is made under a passing name, locked and only then renamed into place,
// so the file never shows up unlocked while the batch runs.
Fd lock_output(const std::string& path) {
    // A flock belongs to the open file, and an inherited copy would share it. O_CLOEXEC keeps
    // spawned programs from holding the lock after the batch has ended.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        const size_t slash = path.rfind('/');
        // The passing name lies in the target's own folder because rename cannot cross file
        // systems: "/a/list.dat" gives "/a/.runner-XXXXXX". Without a slash, npos + 1 wraps to 0
        // and the prefix is empty.
        std::string temp = path.substr(0, slash + 1) + ".runner-XXXXXX";
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return Fd();
        if (::flock(fd, LOCK_EX) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
            ::unlink(temp.c_str());
            ::close(fd);
            return Fd();
        }
        // The lock is tied to the open file and not to its name, so it outlives the rename.
        return Fd(fd);
    }
    if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        return Fd();
    }
    return Fd(fd);
}

void append_text(const std::string& path, const QByteArray& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const QByteArray line = text + "\r\n";
    qsizetype done = 0;
    while (done < line.size()) {
        // write may take only part of the line, so the loop goes on from the bytes already done
        // and retries after a signal.
        const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    ::close(fd);
}

void run_program(const QString& folder, const std::vector<QByteArray>& words, const std::string& output) {
    std::vector<std::string> args;
    args.push_back(local_path(folder, words[0]));
    for (size_t i = 1; i < words.size(); ++i) args.push_back(QFile::encodeName(from_gbk(words[i])).toStdString());
    std::vector<char*> argv;
    // The pointers are taken only once args is complete, since a growing vector could move its
    // strings and leave them dangling.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string dir = QFile::encodeName(folder).toStdString();
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Append mode puts the program's output after what earlier commands wrote to the same file.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    pid_t pid = 0;
    // posix_spawn uses the path as given, with no PATH search, and returns the error number
    // itself.
    const int started = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A program that cannot be started is passed over, as the batch goes on with its next line.
    if (started != 0) return;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

}  // namespace

// The first ">>" divides the line. "devcon.exe findall =image >>out.dat" gives three words and the
// output "out.dat"; a line with no ">>", no target or nothing before it keeps the default kind,
// skip.
BatchCommand parse_batch_line(const QByteArray& line) {
    BatchCommand cmd;
    const qsizetype redirect = line.indexOf(">>");
    if (redirect < 0) return cmd;
    const QByteArray head = line.left(redirect);
    const QByteArray target = line.mid(redirect + 2).trimmed();
    if (target.isEmpty()) return cmd;

    qsizetype lead = 0;
    while (lead < head.size() && is_blank(head[lead])) ++lead;
    // Tested before the words are split, because the text must keep its blanks: "echo.*=* >>f"
    // yields "*=* " with the trailing blank.
    if (head.mid(lead, 5).toLower() == "echo.") {
        cmd.kind = BatchCommand::Kind::echo;
        cmd.text = head.mid(lead + 5);  // blanks before ">>" belong to the text
        cmd.output = target;
        return cmd;
    }
    std::vector<QByteArray> words = split_words(head);
    if (words.empty()) return cmd;
    cmd.kind = BatchCommand::Kind::program;
    cmd.words = std::move(words);
    cmd.output = target;
    return cmd;
}

std::vector<BatchCommand> parse_batch(const QByteArray& bytes) {
    std::vector<BatchCommand> commands;
    // A final line end leaves one empty last piece, which parses to a skip command.
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        commands.push_back(parse_batch_line(line));
    }
    return commands;
}

bool run_batch(const QString& where, const QString& batch_name) {
    // Programs change into the folder before they start, so every path is made whole first.
    const QString folder = QFileInfo(where).absoluteFilePath();
    QFile file(QFileInfo(batch_name).isAbsolute() ? batch_name : folder + QLatin1Char('/') + batch_name);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const std::vector<BatchCommand> commands = parse_batch(file.readAll());
    file.close();

    // Every file the batch appends to stays locked until its last command has ended.
    std::map<std::string, Fd> locks;
    // All locks are taken before the first command runs; otherwise a file left from an earlier run
    // would look finished until its turn came.
    for (const BatchCommand& cmd : commands) {
        if (cmd.kind == BatchCommand::Kind::skip) continue;
        const std::string path = local_path(folder, cmd.output);
        // A path is locked once only. A second open would be a separate lock holder, and its flock
        // would wait forever on the one this process already has.
        if (locks.count(path) == 0) locks.emplace(path, lock_output(path));
    }
    for (const BatchCommand& cmd : commands) {
        if (cmd.kind == BatchCommand::Kind::skip) continue;
        const std::string path = local_path(folder, cmd.output);
        if (cmd.kind == BatchCommand::Kind::echo) {
            append_text(path, cmd.text);
        } else {
            run_program(folder, cmd.words, path);
        }
    }
    // True says that the batch was read and gone through, not that its programs succeeded.
    return true;
}

bool start_batch(const QString& runner, const QString& folder, const QString& batch_name) {
    QProcess process;
    process.setProgram(runner);
    process.setArguments({QString::fromLatin1(kRunBatchArgument), batch_name});
    process.setWorkingDirectory(folder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

bool batch_output_ready(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The shared, non-blocking request fails at once while a runner holds its exclusive lock. When
    // it succeeds, the close below gives it back.
    const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

}  // namespace varudo

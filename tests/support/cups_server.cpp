// The private print server of the tests.
#include "cups_server.h"

#include <cups/cups.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <chrono>

namespace varudo::test {

namespace {

constexpr int wait_ms = 30000;  // the longest wait for the server or a job

// The search path comes first; the fixed folders are for programs such as cupsd and lpadmin, which
// live in sbin folders that an ordinary user's path often omits. Empty when neither search finds
// the program.
QString find_program(const QString& name) {
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty()) found = QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/local/sbin", "/usr/bin"});
    return found;
}

// A short write counts as a failure. The permissions are set explicitly at the end, so they do not
// depend on the umask.
bool write_file(const QString& path, const QByteArray& text, QFile::Permissions permissions) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    if (file.write(text) != text.size()) return false;
    file.close();
    return QFile::setPermissions(path, permissions);
}

// Runs a short program and gives its standard output; empty on failure.
QByteArray output_of(const QString& program, const QStringList& arguments, bool* ok) {
    QProcess process;
    // A program that was not found gives an empty name here, which never starts; waitForFinished()
    // then returns false and so *ok becomes false.
    process.start(find_program(program), arguments);
    *ok = process.waitForFinished(wait_ms) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAllStandardOutput();
}

}  // namespace

PrivateCups::PrivateCups() : dir_(QDir::tempPath() + "/varudo-cups-XXXXXX") {}

PrivateCups::~PrivateCups() { stop(); }

QString PrivateCups::path(const QString& name) const { return dir_.path() + '/' + name; }

QString PrivateCups::jobs_folder() const { return path("jobs"); }

QString PrivateCups::server() const { return path("cups.sock"); }

// Lays out the folder tree, the backend script and both configuration files. It must run before
// cupsd starts, because the command line in start() names files written here. The first step that
// fails sets error_ and ends the setup.
bool PrivateCups::write_setup() {
    if (!dir_.isValid()) {
        error_ = "no temporary folder for the print server";
        return false;
    }
    QDir root(dir_.path());
    for (const char* sub :
         {"conf", "client", "spool", "spool/tmp", "cache", "state", "log", "ssl", "bin", "bin/backend", "jobs"}) {
        if (!root.mkpath(sub)) {
            error_ = QString("cannot make %1").arg(path(sub));
            return false;
        }
    }
    // The backend folder is ours; every other program folder is the installed one.
    for (const char* sub : {"filter", "cgi-bin", "daemon", "driver", "monitor", "notifier"}) {
        // For example, bin/filter becomes a link to /usr/lib/cups/filter. A folder that this
        // installation lacks is skipped; only a link that cannot be made is an error.
        const QString installed = QString("/usr/lib/cups/") + sub;
        if (QFileInfo::exists(installed) && !QFile::link(installed, path(QString("bin/") + sub))) {
            error_ = QString("cannot link %1").arg(installed);
            return false;
        }
    }

    // The capturing backend: without arguments it names its device; with a job it
    // copies the document (the file argument, or its standard input) into the jobs
    // folder, under a name that appears only once the copy is complete.
    const QByteArray backend =
        "#!/bin/sh\n"
        "if [ $# -eq 0 ]; then\n"
        "  echo 'direct varudo-capture \"Unknown\" \"Varudo capture\"'\n"
        "  exit 0\n"
        "fi\n"
        "out='" +
        jobs_folder().toUtf8() +
        "'/job-$(printf '%06d' \"$1\")-$$\n"
        "if [ $# -ge 6 ]; then cat \"$6\" > \"$out.part\" || exit 1\n"
        "else cat > \"$out.part\" || exit 1\n"
        "fi\n"
        "mv \"$out.part\" \"$out\" || exit 1\n"
        "exit 0\n";
    // Owned by the user and closed to others: as root, cupsd runs it as root, which
    // lets it write into the test's folder.
    if (!write_file(path("bin/backend/varudo-capture"), backend,
                    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        error_ = "cannot write the backend";
        return false;
    }

    // The server listens on nothing but the socket file in the temporary folder, so it takes no
    // network port and cannot collide with the machine's own server. The default policy asks for
    // no authentication, which lets run_client() add a printer without a password prompt.
    const QByteArray conf = "Listen " + server().toUtf8() +
                            "\n"
                            "Browsing No\n"
                            "BrowseLocalProtocols none\n"
                            "DefaultAuthType None\n"
                            "DefaultEncryption Never\n"
                            "WebInterface No\n"
                            "LogLevel info\n"
                            "<Location />\n  Order allow,deny\n  Allow localhost\n</Location>\n"
                            "<Location /admin>\n  Order allow,deny\n  Allow localhost\n</Location>\n"
                            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    // Spool, cache, state, keys and logs all point into the temporary folder, while the read-only
    // data comes from the installed CUPS. ServerBin names the folder of links, which is how cupsd
    // finds the capturing backend beside the installed programs.
    QByteArray files = "ServerRoot " + path("conf").toUtf8() +
                       "\n"
                       "RequestRoot " +
                       path("spool").toUtf8() +
                       "\n"
                       "TempDir " +
                       path("spool/tmp").toUtf8() +
                       "\n"
                       "CacheDir " +
                       path("cache").toUtf8() +
                       "\n"
                       "StateDir " +
                       path("state").toUtf8() +
                       "\n"
                       "ServerBin " +
                       path("bin").toUtf8() +
                       "\n"
                       "ServerKeychain " +
                       path("ssl").toUtf8() +
                       "\n"
                       "DataDir /usr/share/cups\n"
                       "DocumentRoot /usr/share/cups/doc-root\n"
                       "AccessLog " +
                       path("log/access_log").toUtf8() +
                       "\n"
                       "ErrorLog " +
                       path("log/error_log").toUtf8() +
                       "\n"
                       "PageLog " +
                       path("log/page_log").toUtf8() +
                       "\n"
                       "Printcap " +
                       path("state/printcap").toUtf8() +
                       "\n"
                       "FileDevice No\n";
    if (geteuid() != 0) {
        // An ordinary user's server runs everything as that user.
        const passwd* user = getpwuid(geteuid());
        // The user's own group also becomes the SystemGroup. A user or group without a database
        // entry gives a null pointer, and its lines are then left out.
        const group* grp = getgrgid(getegid());
        if (user) files += "User " + QByteArray(user->pw_name) + "\n";
        if (grp) files += "Group " + QByteArray(grp->gr_name) + "\nSystemGroup " + grp->gr_name + "\n";
    } else {
        // As root, the User and Group lines are left out and cupsd uses its built-in choice.
        files += "SystemGroup root\n";
    }
    const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (!write_file(path("cupsd.conf"), conf, readable) || !write_file(path("cups-files.conf"), files, readable)) {
        error_ = "cannot write the server's configuration";
        return false;
    }
    return true;
}

// Runs a CUPS command against the private server and waits for it to end. On failure error_ holds
// the command, its merged output and the end of the server's log, since the reason may be in
// either.
bool PrivateCups::run_client(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString found = find_program(program);
    if (found.isEmpty()) {
        error_ = program + " is not installed";
        return false;
    }
    // The server is named explicitly because start() runs these commands before it points the
    // environment at the private socket.
    process.start(found, QStringList{"-h", server()} + arguments);
    if (!process.waitForFinished(wait_ms) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error_ = QString("%1 %2 failed: %3\n%4")
                     .arg(program, arguments.join(' '), QString::fromLocal8Bit(process.readAll()), log_tail());
        return false;
    }
    return true;
}

// Polls every 50 ms until the server replies, its process ends or the time is up.
bool PrivateCups::wait_until_answering() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (std::chrono::steady_clock::now() < until) {
        // Checked first in each round, so that a server that rejects its configuration is reported
        // at once with its output instead of after the full wait.
        if (cupsd_->state() == QProcess::NotRunning) {
            error_ = "cupsd stopped at once: " + QString::fromLocal8Bit(cupsd_->readAll()) + log_tail();
            return false;
        }
        // The socket file alone does not prove that requests are served, so lpstat asks as well;
        // looking for the file first avoids running lpstat when it could not connect.
        if (QFileInfo::exists(server())) {
            bool ok = false;
            const QByteArray said = output_of("lpstat", {"-h", server(), "-r"}, &ok);
            // The words matter: "scheduler is running" matches, "scheduler is not running" does
            // not.
            if (ok && said.contains("is running")) return true;
        }
        QThread::msleep(50);
    }
    error_ = "cupsd did not answer: " + log_tail();
    return false;
}

// The order is setup, process, answer, printer, environment. The environment changes last, so a
// failed start leaves this process's print settings as they were.
bool PrivateCups::start(bool with_printer) {
    // While a server is held, a further call changes nothing, whatever with_printer says.
    if (cupsd_) return true;
    error_.clear();
    if (!write_setup()) return false;
    const QString cupsd = find_program("cupsd");
    if (cupsd.isEmpty()) {
        error_ = "cupsd is not installed";
        return false;
    }
    cupsd_ = std::make_unique<QProcess>();
    cupsd_->setProcessChannelMode(QProcess::MergedChannels);
    // The -f option keeps cupsd in the foreground. Without it the process would fork away, and
    // both the state checks and the process id would refer to the wrong process.
    cupsd_->start(cupsd, {"-f", "-c", path("cupsd.conf"), "-s", path("cups-files.conf")});
    if (!cupsd_->waitForStarted(wait_ms)) {
        error_ = "cupsd did not start: " + cupsd_->errorString();
        cupsd_.reset();
        return false;
    }
    // Stored before the wait, because stop() needs it to end a server that never answered.
    pid_ = cupsd_->processId();
    if (!wait_until_answering()) {
        stop();
        return false;
    }
    // The scheme of the varudo-capture:/ address selects the backend script of the same name, and
    // the raw model passes documents on unconverted. The -E must come after -p, where it enables
    // the printer and lets it accept jobs; ahead of it, it would ask for encryption. The second
    // command makes this printer the default.
    if (with_printer && (!run_client("lpadmin", {"-p", printer_name, "-E", "-v", "varudo-capture:/", "-m", "raw"}) ||
                         !run_client("lpadmin", {"-d", printer_name}))) {
        stop();
        return false;
    }

    // This process prints to the private server only: its own client folder has no
    // client.conf or lpoptions, and no destination is forced by the environment.
    qputenv("CUPS_SERVER", server().toUtf8());
    qputenv("CUPS_SERVERROOT", path("client").toUtf8());
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    // The environment serves child programs and settings not yet read; this call also covers a
    // libcups that has already read its server name in this thread.
    cupsSetServer(server().toUtf8().constData());
    return true;
}

// Does nothing when no server is held, so the destructor may follow an explicit stop() or a failed
// start().
void PrivateCups::stop() {
    if (!cupsd_) return;
    if (pid_ > 0 && cupsd_->state() != QProcess::NotRunning) {
        ::kill(pid_t(pid_), SIGTERM);
        // SIGTERM lets cupsd shut down in order. Only after 30 s without an exit does SIGKILL
        // follow, with a second wait so that the process is reaped before its object goes.
        if (!cupsd_->waitForFinished(wait_ms)) {
            ::kill(pid_t(pid_), SIGKILL);
            cupsd_->waitForFinished(wait_ms);
        }
    }
    cupsd_.reset();
    pid_ = 0;
}

QString PrivateCups::log_tail() const {
    QFile log(path("log/error_log"));
    if (!log.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = log.readAll();
    // The last 4000 bytes, or the whole log when it is shorter; the first line may be cut.
    return QString::fromLocal8Bit(all.right(4000));
}

// The names sort by job number because the backend pads it to six digits: job-000009 comes before
// job-000012, where unpadded 12 would come before 9. Names ending in .part are copies still being
// written and are left out.
QStringList PrivateCups::jobs() const {
    QStringList found;
    const QDir folder(jobs_folder());
    for (const QString& name : folder.entryList({"job-*"}, QDir::Files, QDir::Name))
        if (!name.endsWith(".part")) found << folder.filePath(name);
    return found;
}

// On a timeout this returns the shorter list without an error, so callers must check its size. It
// can also return more than count, and with enough documents present it returns without sleeping.
QStringList PrivateCups::wait_for_jobs(int count) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    QStringList found = jobs();
    while (found.size() < count && std::chrono::steady_clock::now() < until) {
        QThread::msleep(50);
        found = jobs();
    }
    return found;
}

PdfInfo pdf_info(const QString& file) {
    PdfInfo info;
    bool ok = false;
    const QString said = QString::fromUtf8(output_of("pdfinfo", {file}, &ok));
    if (!ok) return info;
    // The multiline option lets ^ match at each line of the output. "Pages: 3" gives 3, and "Page
    // size: 595 x 842 pts" gives a width of 595 and a height of 842.
    const auto pages = QRegularExpression(R"(^Pages:\s+(\d+))", QRegularExpression::MultilineOption).match(said);
    const auto size =
        QRegularExpression(R"(^Page size:\s+([\d.]+) x ([\d.]+) pts)", QRegularExpression::MultilineOption).match(said);
    const auto rotation = QRegularExpression(R"(^Page rot:\s+(\d+))", QRegularExpression::MultilineOption).match(said);
    // Page count and size are both required, and without them ok stays false; a missing rotation
    // just counts as 0.
    if (!pages.hasMatch() || !size.hasMatch()) return info;
    info.ok = true;
    info.pages = pages.captured(1).toInt();
    info.width = size.captured(1).toDouble();
    info.height = size.captured(2).toDouble();
    info.rotation = rotation.hasMatch() ? rotation.captured(1).toInt() : 0;
    return info;
}

QImage pdf_page_image(const QString& file, int dpi) {
    QTemporaryDir out;
    if (!out.isValid()) return {};
    bool ok = false;
    // With -singlefile pdftoppm adds no page number to the name, so the result is always page.png.
    output_of("pdftoppm", {"-png", "-singlefile", "-r", QString::number(dpi), file, out.filePath("page")}, &ok);
    if (!ok) return {};
    // The image is read into memory here, before the temporary folder is deleted on return.
    return QImage(out.filePath("page.png"));
}

}  // namespace varudo::test

#pragma once
// A print server of the test's own: a private cupsd on a socket in a temporary folder,
// whose default printer keeps every job's document as a file in the jobs folder.
// The machine's own print setup is neither used nor changed.
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace varudo::test {

class PrivateCups {
public:
    PrivateCups();
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // Starts the server, points this process's print system at it and, with a printer,
    // adds the capturing printer as its default. False, with error(), when it failed.
    bool start(bool with_printer = true);
    // Stops the server by its process id. The process stays pointed at the closed socket.
    void stop();

    QString jobs_folder() const;
    QString server() const;  // the server's socket, as CUPS_SERVER names it
    QString error() const { return error_; }

    // The documents that have arrived so far, oldest job first.
    QStringList jobs() const;
    // Waits up to 30 s for at least `count` documents to arrive and returns them all.
    QStringList wait_for_jobs(int count) const;

    static constexpr const char* printer_name = "varudo-test";

private:
    bool write_setup();
    bool run_client(const QString& program, const QStringList& arguments);
    bool wait_until_answering();
    QString path(const QString& name) const;
    QString log_tail() const;

    QTemporaryDir dir_;
    std::unique_ptr<QProcess> cupsd_;
    qint64 pid_ = 0;
    QString error_;
};

// What pdfinfo says about a document: its page count and its first page's size in points.
struct PdfInfo {
    bool ok = false;
    int pages = 0;
    double width = 0, height = 0;
    int rotation = 0;
};
PdfInfo pdf_info(const QString& file);
// The document's first page drawn at `dpi` dots per inch (pdftoppm); null when it fails.
QImage pdf_page_image(const QString& file, int dpi);

}  // namespace varudo::test

#pragma once
// The device check's batch file, carried out without a shell: its lines are read and the two
// forms it uses are run in its folder, one after the other, each appending to its file:
//   program arg ... >>file      the program (a name in the folder, or a full path) with its output
//   echo.text >>file            the text and a CR LF line end
// Any other line is passed over. While the batch runs, its runner holds a lock on every file
// the batch appends to, so the check can tell a finished listing from one still growing.
#include <QByteArray>
#include <QString>
#include <vector>

namespace varudo {

struct BatchCommand {
    enum class Kind { skip, program, echo };
    Kind kind = Kind::skip;
    std::vector<QByteArray> words;  // program form: the program and its arguments
    QByteArray text;                // echo form: everything after "echo." up to ">>"
    QByteArray output;              // the file appended to
};

// The argument by which the device tool runs a batch instead of listing devices.
inline constexpr char kRunBatchArgument[] = "--run-batch";

// One line (GBK bytes, no line end).
BatchCommand parse_batch_line(const QByteArray& line);
// All lines of a batch file (CR LF or LF line ends).
std::vector<BatchCommand> parse_batch(const QByteArray& bytes);

// Carries out the batch `batch_name` of `folder` in this process and returns when its last
// command has ended. Relative names are taken in `folder`, which is also the programs'
// current folder. False when the batch cannot be read.
bool run_batch(const QString& folder, const QString& batch_name);

// Starts `runner` (a program that answers kRunBatchArgument) in a process of its own that
// carries out the batch with `folder` as its current folder; does not wait for it.
bool start_batch(const QString& runner, const QString& folder, const QString& batch_name);

// Whether `path` exists, can be opened, and no runner is appending to it any more.
bool batch_output_ready(const QString& path);

}  // namespace varudo

#pragma once
// Everything the program needs of the machine, in one place; tests fill it with scripted parts.
#include <QString>

namespace varudo {

class Dialogs;
class Shell;
class Clock;
class Printer;
class ScannerDevice;
class FormatConverter;
class WindowRunner;

struct Platform {
    // The folder of the program's own files, without a trailing separator: the running
    // program's folder, or the user's data folder where that cannot be written (own_files.h).
    QString program_folder;
    QString program_file;  // the running program's full path
    Dialogs* dialogs = nullptr;
    Shell* shell = nullptr;
    Clock* clock = nullptr;
    Printer* printer = nullptr;
    ScannerDevice* scanner = nullptr;
    FormatConverter* converter = nullptr;
    WindowRunner* windows = nullptr;

    // A file of the program's own in its folder ("boot.ini", "photo.tem", ...).
    QString path_of(const QString& name) const { return program_folder + QLatin1Char('/') + name; }
};

}  // namespace varudo

#pragma once
// Where the program keeps its own files ("boot.ini", "photo.tem", "ts.log", the picture
// object's temporary files, the default save folder): in its own folder, as it always has,
// unless that folder cannot be written, as where it is installed with the system's programs;
// then in the user's data folder.
#include <QString>
#include <functional>

namespace varudo {

// Whether new files can be made in `folder`. Writing is granted (access()), and a probe file
// of our own is really made there and removed: for root, access() grants every folder but one
// on a read-only file system, while the probe also finds a read-only mount, a folder made
// immutable and one of a file system that takes no files, such as /proc.
bool folder_takes_files(const QString& folder);

// $XDG_DATA_HOME/varudo when that variable holds an absolute path, else
// ~/.local/share/varudo.
QString user_data_folder();

// The program folder when it takes files; otherwise the user's data folder, made (with the
// folders above it) when it is missing. When that cannot be made either, the program folder
// after all: the program then works as it always did there, each save failing with its code.
QString own_files_folder(const QString& program_folder,
                         const std::function<bool(const QString&)>& takes_files = folder_takes_files);

}  // namespace varudo

#pragma once
// The desktop of the tests.
#include <QString>
#include <vector>

#include "platform/shell.h"

namespace varudo {

// Records what would have been opened.
class ScriptedShell : public Shell {
public:
    std::vector<QString> folders, files, urls;
    QString desktop;  // ends with a separator
    bool fail_shortcut = false;
    std::vector<QString> shortcuts;

    void open_folder(const QString& path) override { folders.push_back(path); }
    void open_file(const QString& path) override { files.push_back(path); }
    void open_url(const QString& url) override { urls.push_back(url); }
    QString desktop_folder() const override { return desktop; }
    bool create_shortcut(const QString& link_path, const QString& target, const QString& description) override;
};

}  // namespace varudo

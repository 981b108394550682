#pragma once
// Folders, files and web pages opened for the user, the desktop and its shortcuts.
#include <QString>
#include <vector>

namespace varudo {

class Shell {
public:
    virtual ~Shell() = default;
    // Each path or address is passed on as one argument, never through a command line.
    virtual void open_folder(const QString& path) = 0;
    virtual void open_file(const QString& path) = 0;
    virtual void open_url(const QString& url) = 0;
    // The user's desktop folder, ending with a separator.
    virtual QString desktop_folder() const = 0;
    // Creates the desktop entry for `target` at `link_path`; true when it was written.
    virtual bool create_shortcut(const QString& link_path, const QString& target, const QString& description) = 0;
};

class QtShell : public Shell {
public:
    void open_folder(const QString& path) override;
    void open_file(const QString& path) override;
    void open_url(const QString& url) override;
    QString desktop_folder() const override;
    bool create_shortcut(const QString& link_path, const QString& target, const QString& description) override;
};

}  // namespace varudo

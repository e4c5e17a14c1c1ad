#pragma once
// Extended attributes of files. The names are the program's own ("com.apple.metadata:…"); on Linux they
// live in the user namespace as "user." + name. File systems that refuse user attributes (tmpfs without
// user_xattr, some network mounts) make the calls fail with a reason; callers go on without them.
#include <QByteArray>
#include <QString>

#include <optional>

class Xattr {
public:
    static QString linuxName(const QString& name) { return QStringLiteral("user.") + name; }
    static bool set(const QString& path, const QString& name, const QByteArray& value,
                    QString* error = nullptr);
    static std::optional<QByteArray> get(const QString& path, const QString& name, QString* error = nullptr);
    static bool remove(const QString& path, const QString& name, QString* error = nullptr);
};

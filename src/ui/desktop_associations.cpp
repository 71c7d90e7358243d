/*
 * Answers the desktop's file associations from the freedesktop files on disk: a file name
 * extension is mapped to a type through Qt's MIME database, and a type to the command of an
 * application that opens it. For a command, openCommand tries the type and then each of its parent
 * types. For each, applicationsFor gathers candidate desktop entries from every mimeapps.list and
 * mimeinfo.cache, and execOf reads each entry's Exec line until one is found. Every lookup reads
 * the files again, so edits to them show on the next call.
 */
#include "ui/desktop_associations.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTextStream>

#include "ui/command_line.h"

namespace quillmoor::ui {

namespace {

// The values of one key in one section of a desktop-style INI file, split at ";".
QStringList listValue(const QString& file, const QString& section, const QString& key) {
    // A file that is missing or unreadable gives an empty list, so absent lists simply add no
    // candidates.
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    QTextStream in(&input);
    bool inSection = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // A section header switches matching on or off, so a key counts only under the header that
        // equals "[" + section + "]".
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line == QLatin1Char('[') + section + QLatin1Char(']');
        } else if (inSection && line.startsWith(key + QLatin1Char('='))) {
            // The first matching line wins, and empty pieces are dropped:
            // "text/plain=a.desktop;b.desktop;" yields {"a.desktop", "b.desktop"}.
            return line.mid(key.size() + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        }
    }
    return {};
}

QStringList configDirectories() {
    return QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
}

QStringList applicationDirectories() {
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

// The desktop entries that open the type, the preferred first.
QStringList applicationsFor(const QString& type) {
    // Each list file is named in both the config and the applications directories, config ones
    // first.
    QStringList lists;
    for (const QString& dir : configDirectories()) {
        lists << dir + QStringLiteral("/mimeapps.list");
    }
    for (const QString& dir : applicationDirectories()) {
        lists << dir + QStringLiteral("/mimeapps.list");
    }
    // Candidates are ordered by kind: every Default Applications entry comes before any Added
    // Associations entry, and the mimeinfo.cache entries come last. Duplicates are kept; the
    // caller only retries them.
    QStringList candidates;
    for (const QString& list : lists) {
        candidates << listValue(list, QStringLiteral("Default Applications"), type);
    }
    for (const QString& list : lists) {
        candidates << listValue(list, QStringLiteral("Added Associations"), type);
    }
    for (const QString& dir : applicationDirectories()) {
        candidates << listValue(dir + QStringLiteral("/mimeinfo.cache"),
                                QStringLiteral("MIME Cache"), type);
    }
    return candidates;
}

// Returns the Exec value of the first applications directory holding this entry. If that copy is
// unreadable or has no Exec line, the next directory is tried.
QString execOf(const QString& desktopFile) {
    for (const QString& dir : applicationDirectories()) {
        const QString path = dir + QLatin1Char('/') + desktopFile;
        if (QFile::exists(path)) {
            QFile input(path);
            if (!input.open(QIODevice::ReadOnly | QIODevice::Text)) {
                continue;
            }
            // Exec holds ";" rarely but legitimately: read the raw line, not a list.
            QTextStream in(&input);
            bool inEntry = false;
            while (!in.atEnd()) {
                const QString line = in.readLine().trimmed();
                if (line.startsWith(QLatin1Char('['))) {
                    inEntry = line == QLatin1String("[Desktop Entry]");
                } else if (inEntry && line.startsWith(QLatin1String("Exec="))) {
                    // "Exec=" is five characters, so mid(5) keeps the rest of the line unchanged.
                    return line.mid(5);
                }
            }
        }
    }
    return {};
}

class XdgAssociations final : public Associations {
public:
    std::string typeFor(const std::string& extension) const override {
        const QString key = QString::fromStdString(extension);
        // A bare extension gets a dummy stem so that extension matching applies: ".txt" becomes
        // "x.txt". A dotless whole name such as "Makefile" is matched as it stands.
        const QString name = key.startsWith(QLatin1Char('.')) ? QStringLiteral("x") + key : key;
        const QMimeType type = database_.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        // The default type, the one Qt falls back to when nothing matches, counts as unknown and
        // gives an empty string.
        return type.isValid() && !type.isDefault() ? type.name().toStdString() : std::string();
    }

    std::string openCommand(const std::string& type) const override {
        QStringList types{QString::fromStdString(type)};
        // The type is tried first, then its direct parents, so a subtype with no handler of its
        // own falls back to its parent's handler.
        types << database_.mimeTypeForName(types.front()).parentMimeTypes();
        for (const QString& candidate : types) {
            for (const QString& entry : applicationsFor(candidate)) {
                const QString exec = execOf(entry);
                if (!exec.isEmpty()) {
                    // The first entry with a non-empty Exec line ends the search. Its line is
                    // converted by fromDesktopExec.
                    return fromDesktopExec(exec.toStdString());
                }
            }
        }
        return {};
    }

private:
    QMimeDatabase database_;
};

}  // namespace

// Each call makes an independent object with its own MIME database.
std::unique_ptr<Associations> desktopAssociations() {
    return std::make_unique<XdgAssociations>();
}

}  // namespace quillmoor::ui

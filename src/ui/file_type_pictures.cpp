#include "ui/file_type_pictures.h"

#include <QMimeDatabase>

#include "ui/pictures.h"

namespace quillmoor::ui {

FileTypePictures::FileTypePictures(Resolver resolver) : resolver_(std::move(resolver)) {
    for (int i = 0; i < FixedPictureCount; ++i) {
        pictures_.emplace_back(treePicture(static_cast<TreePicture>(i)));
    }
}

QString FileTypePictures::extensionKey(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? fileName : fileName.mid(dot)).toLower();
}

int FileTypePictures::pictureFor(const QString& fileName) {
    const QString key = extensionKey(fileName);
    for (const auto& [extension, index] : cache_) {
        if (extension == key) {
            return index;
        }
    }
    // A type without a picture is remembered too: the lookup is costly, its answer fixed.
    const int found = lookUp(key);
    const int index = found < 0 ? static_cast<int>(UnknownFilePicture) : found;
    if (cache_.size() < kCacheSize) {
        cache_.emplace_back(key, index);
    }
    return index;
}

void FileTypePictures::loadTypeDatabase() {
    QMimeDatabase().mimeTypeForFile(QStringLiteral("x.txt"), QMimeDatabase::MatchExtension);
}

FileTypePictures::Resolver FileTypePictures::themeResolver() {
    return [](const QString& key) {
        static const QMimeDatabase database;
        const QString name = key.startsWith(QLatin1Char('.')) ? QStringLiteral("x") + key : key;
        const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        if (!type.isValid() || type.isDefault()) {
            return QIcon();
        }
        QIcon icon = QIcon::fromTheme(type.iconName());
        return icon.isNull() ? QIcon::fromTheme(type.genericIconName()) : icon;
    };
}

// -1 when the type has no picture. Types sharing a picture share its entry in the list, so
// past the cache's size, where a type is looked up each time, the list still stays bounded.
int FileTypePictures::lookUp(const QString& key) {
    const QIcon icon = resolver_(key);
    if (icon.isNull()) {
        return -1;
    }
    const QString identity = icon.name().isEmpty() ? QString::number(icon.cacheKey()) : icon.name();
    const auto known = byIdentity_.constFind(identity);
    if (known != byIdentity_.constEnd()) {
        return *known;
    }
    pictures_.push_back(icon);
    const int index = static_cast<int>(pictures_.size()) - 1;
    byIdentity_.insert(identity, index);
    return index;
}

}  // namespace quillmoor::ui

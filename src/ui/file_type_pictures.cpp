#include "ui/file_type_pictures.h"

#include <QMimeDatabase>

#include "ui/pictures.h"

namespace quillmoor::ui {

FileTypePictures::FileTypePictures() {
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
    const int index = lookUp(key);
    if (index < 0) {
        return UnknownFilePicture;
    }
    if (cache_.size() < kCacheSize) {
        cache_.emplace_back(key, index);
    }
    return index;
}

// -1 when the type has no picture. Past the cache's size a type is looked up each time, but
// its picture is shared with any earlier type that has the same one.
int FileTypePictures::lookUp(const QString& key) {
    static const QMimeDatabase database;
    const QString name = key.startsWith(QLatin1Char('.')) ? QStringLiteral("x") + key : key;
    const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) {
        return -1;
    }
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) {
        icon = QIcon::fromTheme(type.genericIconName());
    }
    if (icon.isNull()) {
        return -1;
    }
    for (const auto& [extension, index] : cache_) {
        if (pictures_[static_cast<std::size_t>(index)].name() == icon.name() &&
            !icon.name().isEmpty()) {
            return index;
        }
    }
    pictures_.push_back(icon);
    return static_cast<int>(pictures_.size()) - 1;
}

}  // namespace quillmoor::ui

#pragma once

#include <QHash>
#include <QIcon>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace quillmoor::ui {

// The tree's image list: the fixed pictures, then one picture per file type met so far,
// found through the shared MIME database and the icon theme.
class FileTypePictures {
public:
    static constexpr int kCacheSize = 255;

    // Finds the picture of a lookup key; a null icon when its type has none.
    using Resolver = std::function<QIcon(const QString& key)>;

    explicit FileTypePictures(Resolver resolver = themeResolver());

    // The picture index for a file name; the unknown-document picture when its type has none.
    int pictureFor(const QString& fileName);
    const QIcon& picture(int index) const { return pictures_[static_cast<std::size_t>(index)]; }
    int pictureCount() const { return static_cast<int>(pictures_.size()); }
    int cachedTypes() const { return static_cast<int>(cache_.size()); }

    // The lookup key: the text from the last "." on, or the whole name, lower-cased.
    static QString extensionKey(const QString& fileName);
    // The shared MIME database's type for the key, and its picture in the icon theme.
    static Resolver themeResolver();
    // Loads the shared MIME database, which takes long enough to stall a window; safe on any
    // thread.
    static void loadTypeDatabase();

private:
    int lookUp(const QString& key);

    Resolver resolver_;
    std::vector<QIcon> pictures_;
    std::vector<std::pair<QString, int>> cache_;
    QHash<QString, int> byIdentity_;
};

}  // namespace quillmoor::ui

/*
 * Tests FileTypePictures, which turns a file name into a picture index. A key is taken from the
 * name, and a resolver callback is asked for that key's icon. A found icon is appended after the
 * fixed pictures, and a key without one maps to UnknownFilePicture. FakeTypes supplies the
 * resolver and counts the calls for each key, so the tests can tell which lookups the cache
 * answered.
 */
#include <gtest/gtest.h>

#include <QPixmap>
#include <map>

#include "ui/file_type_pictures.h"
#include "ui/pictures.h"

namespace quillmoor::ui {
namespace {

// A resolver that knows the keys it was given, each with a picture of its own colour, and
// counts how often it is asked.
struct FakeTypes {
    // Only keys added here resolve; any other key gets an empty QIcon.
    std::map<QString, QIcon> icons;
    std::map<QString, int> asked;

    void add(const QString& key, Qt::GlobalColor colour) {
        QPixmap pixmap(16, 16);
        pixmap.fill(colour);
        icons[key] = QIcon(pixmap);
    }
    FileTypePictures::Resolver resolver() {
        // Captures this, so the FakeTypes must outlive the FileTypePictures; in each test it is
        // declared first and destroyed last.
        return [this](const QString& key) {
            ++asked[key];
            const auto found = icons.find(key);
            return found == icons.end() ? QIcon() : found->second;
        };
    }
};

TEST(FileTypePictures, KeysAreTheLastExtensionOrTheWholeNameLowerCased) {
    // The key runs from the last dot and is lower-cased; with no dot it is the whole lower-cased
    // name. A leading dot or a trailing dot also counts as an extension.
    const std::vector<std::pair<QString, QString>> cases = {
        {"holiday.JPG", ".jpg"},   {"archive.tar.GZ", ".gz"}, {"README", "readme"},
        {".hidden", ".hidden"},    {"trailing.", "."},        {"Mixed.Case.Txt", ".txt"},
    };
    for (const auto& [name, key] : cases) {
        EXPECT_EQ(FileTypePictures::extensionKey(name), key) << name.toStdString();
    }
}

TEST(FileTypePictures, ExtensionsDifferingInCaseShareOneEntry) {
    FakeTypes types;
    types.add(QStringLiteral(".jpg"), Qt::red);
    types.add(QStringLiteral("readme"), Qt::blue);
    FileTypePictures pictures(types.resolver());

    const int jpg = pictures.pictureFor(QStringLiteral("a.JPG"));
    // "b.jpg" has the same key ".jpg", so it gets the same index, and the resolver was asked only
    // once.
    EXPECT_EQ(jpg, FixedPictureCount);  // appended behind the fixed pictures
    EXPECT_EQ(pictures.pictureFor(QStringLiteral("b.jpg")), jpg);
    EXPECT_EQ(types.asked[QStringLiteral(".jpg")], 1);
    // The next new type takes the next index, FixedPictureCount + 1.
    EXPECT_EQ(pictures.pictureFor(QStringLiteral("README")), jpg + 1);
    EXPECT_EQ(pictures.cachedTypes(), 2);
    EXPECT_EQ(pictures.pictureCount(), FixedPictureCount + 2);
}

TEST(FileTypePictures, ATypeWithoutAPictureGetsTheUnknownDocument) {
    FakeTypes types;
    FileTypePictures pictures(types.resolver());
    EXPECT_EQ(pictures.pictureFor(QStringLiteral("x.unknown")), UnknownFilePicture);
    EXPECT_EQ(pictures.pictureFor(QStringLiteral("y.UNKNOWN")), UnknownFilePicture);
    // A miss is remembered as well, and no picture is appended for it.
    EXPECT_EQ(types.asked[QStringLiteral(".unknown")], 1);  // asked once, remembered
    EXPECT_EQ(pictures.pictureCount(), FixedPictureCount);
}

TEST(FileTypePictures, PastTheCachesSizeTypesAreLookedUpEachTimeAndTheListStaysBounded) {
    FakeTypes types;
    const QIcon shared = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::green);
        return QIcon(pixmap);
    }();
    // All 300 keys share one icon, so each gets the same appended index.
    for (int i = 0; i < 300; ++i) {
        types.icons[QStringLiteral(".e%1").arg(i)] = shared;
    }
    FileTypePictures pictures(types.resolver());
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 300; ++i) {
            EXPECT_EQ(pictures.pictureFor(QStringLiteral("f.e%1").arg(i)), FixedPictureCount);
        }
    }
    EXPECT_EQ(pictures.cachedTypes(), FileTypePictures::kCacheSize);
    // Types seen while the cache had room are asked once across both rounds; ".e299" arrived after
    // it was full and is asked every time.
    EXPECT_EQ(types.asked[QStringLiteral(".e0")], 1);
    EXPECT_EQ(types.asked[QStringLiteral(".e299")], 2);
    // Equal icons share one entry, so the list grows by only one picture.
    EXPECT_EQ(pictures.pictureCount(), FixedPictureCount + 1);
}

}  // namespace
}  // namespace quillmoor::ui

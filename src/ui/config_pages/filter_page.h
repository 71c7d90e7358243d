#pragma once

#include <QByteArray>

#include "ui/config_pages/config_page.h"

class QCheckBox;
class QListWidget;
class QListWidgetItem;

namespace quillmoor::ui {

// "Filtering": chooses the filter file, switches filtering, and edits the file's strings. The
// list is written back on OK; a change of file asks first when the list has unsaved edits.
class CFilterPage : public CConfigPage {
    Q_OBJECT

public:
    explicit CFilterPage(core::Settings& copy, QWidget* parent = nullptr);

    void leaving() override;
    void apply() override;

    // The file name typed into "Filter File:" is taken; runs when the field loses the focus.
    void checkTypedFileName();

    QString loadedFileName() const { return loadedName_; }
    bool modified() const { return modified_; }
    QStringList entries() const;

    QLineEdit* fileName() const { return fileName_; }
    QPushButton* fileBrowse() const { return fileBrowse_; }
    QListWidget* list() const { return list_; }
    QLineEdit* currentEntry() const { return entry_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* replaceButton() const { return replace_; }
    QPushButton* deleteButton() const { return delete_; }
    QCheckBox* enableFiltering() const { return enable_; }

protected:
    void load() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadFile(const QString& name);
    bool writeList(const QString& name);
    void resetEditor();
    // Asks whether to save the edited list before another file is taken; true to go on.
    bool saveBeforeChange();
    void browse();
    void selectionChanged();
    void addEntry();
    void replaceEntry();
    void deleteEntries();
    QListWidgetItem* appendEntry(const QByteArray& bytes);

    QLineEdit* fileName_;
    QPushButton* fileBrowse_;
    QListWidget* list_;
    QLineEdit* entry_;
    QPushButton* add_;
    QPushButton* replace_;
    QPushButton* delete_;
    QCheckBox* enable_;

    QString loadedName_;
    bool modified_ = false;
};

}  // namespace quillmoor::ui

/*
 * Edits the strings of a filter file in a list, picks which file the page works on, and writes the
 * list back to that file in apply. Picking another file, by browsing or by typing a name that is
 * taken on focus loss or from leaving, first goes through saveBeforeChange. Then loadFile runs,
 * loadedName_ is set and resetEditor runs. modified_ is set by add, replace and delete, and
 * cleared by loadFile and by a write that succeeds. Each item keeps the file's raw bytes under
 * kBytesRole, and duplicate checks and writes use those bytes rather than the shown text.
 */
#include "ui/config_pages/filter_page.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <fstream>
#include <iterator>

#include "engine/article_filter.h"
#include "ui/caption_label.h"
#include "ui/file_choosers.h"
#include "ui/prompts.h"

namespace quillmoor::ui {

namespace {

// Entries keep the file's bytes, so that strings in another encoding than the display's are
// written back exactly as they were read.
constexpr int kBytesRole = Qt::UserRole;

// Gives an empty array for an item without stored bytes; every item made by appendEntry has them.
QByteArray bytesOf(const QListWidgetItem* item) {
    return item->data(kBytesRole).toByteArray();
}

}  // namespace

CFilterPage::CFilterPage(core::Settings& copy, QWidget* parent)
    : CConfigPage(copy, QStringLiteral("Filtering"), parent),
      fileName_(textField()),
      fileBrowse_(browseButton(QStringLiteral("Browse for Filter Definition File Name"))),
      list_(new QListWidget(this)),
      entry_(new QLineEdit(this)),
      add_(new QPushButton(QStringLiteral("&Add"), this)),
      replace_(new QPushButton(QStringLiteral("&Replace"), this)),
      delete_(new QPushButton(QStringLiteral("&Delete"), this)),
      enable_(new QCheckBox(this)) {
    // Several rows can be selected for one delete. Sorting stays off so that the rows keep the
    // file's order, which is the order writeList writes them back in.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSortingEnabled(false);
    add_->setToolTip(QStringLiteral("Add the Current String to the Filter List"));
    delete_->setToolTip(QStringLiteral("Delete the Currently Selected Filter String"));
    replace_->setToolTip(QStringLiteral("Replace the Currently Selected Filter String"));
    enable_->setToolTip(QStringLiteral("Enable Filtering of Articles"));
    // With auto-default off, none of these buttons becomes the default button when it has the
    // focus, so Enter in the entry field does not press them.
    for (QPushButton* button : {add_, replace_, delete_}) {
        button->setAutoDefault(false);
    }

    auto* grid = new QGridLayout(this);
    grid->addWidget(caption(QStringLiteral("Filter File:")), 0, 0);
    grid->addWidget(fileName_, 0, 1);
    grid->addWidget(fileBrowse_, 0, 2);
    grid->addWidget(caption(QStringLiteral("Filter Specifiers:")), 1, 0, Qt::AlignTop);
    grid->addWidget(list_, 1, 1, 2, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(add_);
    buttons->addWidget(replace_);
    buttons->addWidget(delete_);
    buttons->addStretch(1);
    grid->addLayout(buttons, 1, 2, 2, 1);
    grid->addWidget(caption(QStringLiteral("Current Entry:")), 3, 0);
    grid->addWidget(entry_, 3, 1);
    grid->addWidget(caption(QStringLiteral("Enable Filtering:")), 4, 0);
    grid->addWidget(enable_, 4, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);

    // Focus loss on the name field is caught in eventFilter, where a typed file name is taken.
    fileName_->installEventFilter(this);
    connect(fileBrowse_, &QPushButton::clicked, this, &CFilterPage::browse);
    connect(list_, &QListWidget::itemSelectionChanged, this, &CFilterPage::selectionChanged);
    // Typing enables Add even when nothing is selected; addEntry beeps if the text is then empty.
    connect(entry_, &QLineEdit::textEdited, this, [this] { add_->setEnabled(true); });
    connect(add_, &QPushButton::clicked, this, &CFilterPage::addEntry);
    connect(replace_, &QPushButton::clicked, this, &CFilterPage::replaceEntry);
    connect(delete_, &QPushButton::clicked, this, &CFilterPage::deleteEntries);
    // A click updates copy_ at once; apply writes the same flag again from the box.
    connect(enable_, &QCheckBox::clicked, this,
            [this](bool checked) { copy_.FilteringEnabled = checked ? 1 : 0; });
}

// Gives the shown texts, which are decoded from the stored bytes, not the bytes themselves.
QStringList CFilterPage::entries() const {
    QStringList texts;
    for (int row = 0; row < list_->count(); ++row) {
        texts.append(list_->item(row)->text());
    }
    return texts;
}

void CFilterPage::load() {
    const QString name = QString::fromStdString(copy_.FilterFile);
    fileName_->setText(name);
    loadFile(name);
    // Set after loadFile, so that later name checks compare against the file whose strings are now
    // listed.
    loadedName_ = name;
    resetEditor();
    enable_->setChecked(copy_.FilteringEnabled != 0);
}

QListWidgetItem* CFilterPage::appendEntry(const QByteArray& bytes) {
    // The shown text is the bytes decoded as UTF-8. The exact bytes are stored beside it, so text
    // that does not decode cleanly is still written back unchanged.
    auto* item = new QListWidgetItem(QString::fromUtf8(bytes), list_);
    item->setData(kBytesRole, bytes);
    return item;
}

void CFilterPage::loadFile(const QString& name) {
    // Cleared before any check, so an empty name or an unreadable file leaves an empty list with
    // no unsaved edits.
    list_->clear();
    modified_ = false;
    // An empty name disables the list and the entry field. A name that cannot be opened keeps them
    // enabled with an empty list, which a later write then creates.
    const bool named = !name.isEmpty();
    list_->setEnabled(named);
    entry_->setEnabled(named);
    if (!named) {
        return;
    }
    std::ifstream file(name.toStdString(), std::ios::binary);
    if (!file) {
        return;
    }
    std::string text(std::istreambuf_iterator<char>(file), {});
    // Read as the harvest reads it, but with the last line even without its line feed: the
    // list is written back on OK, and a string not shown here would be lost from the file.
    if (!text.empty() && text.back() != '\n') {
        text += '\n';
    }
    engine::FilterList strings;
    // Each string this yields becomes one item, in the order it yields them.
    engine::AppendFilterStrings(text, strings);
    for (const std::string& text : strings) {
        appendEntry(QByteArray::fromStdString(text));
    }
}

// An empty name counts as success and writes nothing. Otherwise each item's bytes go out followed
// by a line feed, so items "a" and "b" give "a\nb\n", and the file is truncated first.
bool CFilterPage::writeList(const QString& name) {
    if (name.isEmpty()) {
        return true;
    }
    std::string text;
    for (int row = 0; row < list_->count(); ++row) {
        text += bytesOf(list_->item(row)).toStdString();
        text += '\n';
    }
    std::ofstream file(name.toStdString(), std::ios::binary | std::ios::trunc);
    // After a failed open nothing is written, and the stream's state then reports both kinds of
    // failure at the check below.
    if (file) {
        file << text;
        file.close();
    }
    // A write that fails part way (a full disk) is a failure too, not only an open.
    if (!file) {
        prompts().warning(this, QStringLiteral("Writing Filter File"),
                          QStringLiteral("Could not write file %1.").arg(name));
        return false;
    }
    // Cleared only on success, so a list whose write failed still counts as unsaved.
    modified_ = false;
    return true;
}

void CFilterPage::resetEditor() {
    list_->clearSelection();
    // Switched off here as well, since clearSelection sends no selection signal when nothing was
    // selected.
    add_->setEnabled(false);
    replace_->setEnabled(false);
    delete_->setEnabled(false);
    entry_->clear();
}

bool CFilterPage::saveBeforeChange() {
    // An unedited list lets the change go on without a question.
    if (!modified_) {
        return true;
    }
    // When ask returns false the change is called off and nothing is written; otherwise the old
    // list is written to loadedName_ before the new file is read.
    if (!ask(this, QStringLiteral("Changing Filter File"),
             QStringLiteral("Save Changes to %1?").arg(loadedName_), QuestionLook::YesNoCancel)) {
        return false;
    }
    // A failed write has shown its message; the change goes on all the same.
    writeList(loadedName_);
    return true;
}

void CFilterPage::browse() {
    // The chooser starts from the field's text. Choosing the file that is already loaded does
    // nothing, so its unsaved edits stay as they are.
    const std::optional<QString> chosen =
        fileChoosers().openFile(this, fileName_->text(), QStringLiteral("flt"),
                                QStringLiteral("Filter Files (*.flt);;All Files (*)"));
    if (!chosen || *chosen == loadedName_ || !saveBeforeChange()) {
        return;
    }
    fileName_->setText(*chosen);
    loadFile(*chosen);
    loadedName_ = *chosen;
    resetEditor();
}

void CFilterPage::checkTypedFileName() {
    const QString typed = fileName_->text();
    // An unchanged name returns at once, so the repeated calls from focus loss and from leaving do
    // no harm.
    if (typed == loadedName_) {
        return;
    }
    if (!saveBeforeChange()) {
        // When the change is refused, the field is set back so that it names the file whose
        // strings are listed.
        fileName_->setText(loadedName_);
        return;
    }
    // An empty typed name is taken as well; loadFile then disables the list.
    loadFile(typed);
    loadedName_ = typed;
    resetEditor();
}

bool CFilterPage::eventFilter(QObject* watched, QEvent* event) {
    // Focus lost to a popup, such as the field's own context menu, is not counted as leaving the
    // field.
    if (watched == fileName_ && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        // Asked once the focus has settled: a question box in the middle of a click would
        // swallow the click's release.
        QTimer::singleShot(0, this, &CFilterPage::checkTypedFileName);
    }
    // The event always goes on to the base page, so this filter never consumes it.
    return CConfigPage::eventFilter(watched, event);
}

void CFilterPage::leaving() {
    // OK pressed with Enter leaves the focus in the field: its name is taken first.
    checkTypedFileName();
}

void CFilterPage::selectionChanged() {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    // Exactly one selected row goes into the entry field and enables every button. Several rows
    // enable only Delete. With none, the entry field is enabled only while the list is, that is,
    // while a file is named.
    if (selected.size() == 1) {
        entry_->setEnabled(true);
        entry_->setText(selected.constFirst()->text());
        add_->setEnabled(true);
        replace_->setEnabled(true);
        delete_->setEnabled(true);
        return;
    }
    entry_->clear();
    entry_->setEnabled(selected.isEmpty() && list_->isEnabled());
    add_->setEnabled(false);
    replace_->setEnabled(false);
    delete_->setEnabled(selected.size() >= 2);
}

void CFilterPage::addEntry() {
    const QString text = entry_->text();
    if (text.isEmpty()) {
        // An empty entry only beeps.
        prompts().tone(200, 200);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    // Duplicates are found by comparing the entry's UTF-8 bytes with each item's stored bytes.
    for (int row = 0; row < list_->count(); ++row) {
        if (bytesOf(list_->item(row)) == bytes) {
            prompts().warning(this, QStringLiteral("Adding Filter String"),
                              QStringLiteral("The string %1 already exists in the filter list.")
                                  .arg(list_->item(row)->text()));
            return;
        }
    }
    QListWidgetItem* item = appendEntry(bytes);
    // Selecting the new item makes selectionChanged fill the entry field, which is then emptied
    // below.
    list_->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    modified_ = true;
    entry_->clear();
}

void CFilterPage::replaceEntry() {
    const QString text = entry_->text();
    QListWidgetItem* caret = list_->currentItem();
    const QByteArray bytes = text.toUtf8();
    // Beeps without asking when the text is empty, when there is no current item, or when the text
    // equals the item's bytes.
    if (text.isEmpty() || !caret || bytesOf(caret) == bytes) {
        prompts().tone(200, 200);
        return;
    }
    if (!ask(this, QStringLiteral("Replacing Filter String"),
             QStringLiteral("Are you sure you want to replace %1 with %2 in the filter list.")
                 .arg(caret->text(), text),
             QuestionLook::WarningYesNo)) {
        return;
    }
    caret->setText(text);
    // Text and bytes are both replaced, so the item is written back as the newly typed UTF-8.
    caret->setData(kBytesRole, bytes);
    list_->setCurrentItem(caret, QItemSelectionModel::ClearAndSelect);
    entry_->clear();
    modified_ = true;
}

void CFilterPage::deleteEntries() {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    // With fewer than two rows selected, the current item, if there is one, is deleted without a
    // question.
    if (selected.size() < 2) {
        if (QListWidgetItem* caret = list_->currentItem()) {
            delete caret;
            modified_ = true;
        }
        entry_->clear();
        return;
    }
    if (!ask(this, QStringLiteral("Deleting"),
             QStringLiteral("Are you sure you want to delete the selected items?"),
             QuestionLook::WarningYesNo)) {
        return;
    }
    for (QListWidgetItem* item : selected) {
        // Deleting a list item also removes it from the list.
        delete item;
    }
    list_->clearSelection();
    modified_ = true;
    entry_->clear();
    entry_->setEnabled(true);
}

void CFilterPage::apply() {
    // The field's text is stored even if it was never taken by checkTypedFileName.
    copy_.FilterFile = fileName_->text().toStdString();
    copy_.FilteringEnabled = enable_->isChecked() ? 1 : 0;
    // Written also when unchanged, as the sheet always has.
    writeList(fileName_->text());
}

}  // namespace quillmoor::ui

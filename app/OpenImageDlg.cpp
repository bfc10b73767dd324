/*
 * Implements a modal file chooser that works on file names as raw bytes, so files whose names are
 * not valid in the system code page can still be listed and opened. The constructor turns a filter
 * string into combo entries with their pattern lists and picks a starting folder. Refill lists the
 * folder with readdir, filtering files by fnmatch against the selected type, and keeps each
 * entry's bytes beside its display text. Activating an entry or pressing OK leaves a full byte
 * path in chosen_, and Choose stores that file's folder in QSettings for the next call.
 */
#include "app/OpenImageDlg.h"

#include <dirent.h>
#include <fnmatch.h>
#include <limits.h>
#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QStyle>
#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/FormatText.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"
#include "platform/TextTable.h"
#include "platform/Texts.h"
#include "platform/qt/QtText.h"

namespace {
constexpr const char* kFolderKey = "OpenImage/folder";

// "Description|*.a;*.b;||" as descriptions and their patterns.
void ParseFilter(const std::string& filter, QStringList& names,
                 std::vector<std::vector<std::string>>& patterns) {
    const QStringList parts = QString::fromUtf8(filter.c_str()).split('|');
    // Parts are read two at a time, and an empty description ends the list. Example:
    // "Images|*.tif;*.img||" gives the type Images with the patterns *.tif and *.img.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        std::vector<std::string> list;
        for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts))
            list.push_back(p.toStdString());
        names << parts[i];
        patterns.push_back(std::move(list));
    }
    // A final "*" type with no patterns is always added, and Matches treats an empty pattern list
    // as matching every name.
    names << QStringLiteral("*");
    patterns.emplace_back();
}

std::string ParentOf(const std::string& folder) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == kPathSeparator) f.pop_back();
    const size_t cut = f.find_last_of(kPathSeparator);
    if (cut == std::string::npos) return std::string();
    return cut == 0 ? std::string(1, kPathSeparator) : f.substr(0, cut);
}
}  // namespace

QString ShownFileName(const std::string& name) {
    std::string text;
    // The bytes are tried first as text of the system code page and then as
    // kChineseWindowsCharset. If both fail, they are read as UTF-8, where invalid sequences become
    // replacement characters.
    if (IsValidInCharset(name, SystemCodePage()) && ConvertCharset(name, SystemCodePage(), "UTF-8", text))
        return QString::fromUtf8(text);
    if (ConvertCharset(name, kChineseWindowsCharset, "UTF-8", text)) return QString::fromUtf8(text);
    return QString::fromUtf8(name);
}

COpenImageDlg::COpenImageDlg(const std::string& filter, const std::string& folder,
                             QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(Tr(txt::kOpenDlgTitle)));
    setObjectName("openImageDlg");
    QStringList typeNames;
    // patterns_ gets one list per combo entry in the same order, so currentIndex indexes it
    // directly.
    ParseFilter(filter, typeNames, patterns_);

    where_ = new QLineEdit(this);
    where_->setReadOnly(true);
    up_ = new QPushButton(QString::fromUtf8(Tr(txt::kOpenDlgUp)), this);
    up_->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    list_ = new QListWidget(this);
    name_ = new QLineEdit(this);
    types_ = new QComboBox(this);
    types_->addItems(typeNames);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QString::fromUtf8(Tr(txt::kOpenDlgLookIn)), this), 0, 0);
    auto* top = new QHBoxLayout;
    top->addWidget(where_, 1);
    top->addWidget(up_);
    grid->addLayout(top, 0, 1);
    grid->addWidget(list_, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QString::fromUtf8(Tr(txt::kOpenDlgFileName)), this), 2, 0);
    grid->addWidget(name_, 2, 1);
    grid->addWidget(new QLabel(QString::fromUtf8(Tr(txt::kOpenDlgFileType)), this), 3, 0);
    grid->addWidget(types_, 3, 1);
    grid->addWidget(buttons, 4, 0, 1, 2);
    resize(560, 400);

    connect(up_, &QPushButton::clicked, this, [this] { GoUp(); });
    connect(list_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { Activate(list_->row(item)); });
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Selecting a file copies its display name into the name field; selecting a folder leaves
        // the field alone.
        if (row >= 0 && row < static_cast<int>(entries_.size()) && !entries_[row].folder)
            name_->setText(entries_[row].shown);
    });
    connect(types_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { Refill(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &COpenImageDlg::OnOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The starting folder is the given one if it opens, else the home folder, else the root.
    if (folder.empty() || !SetFolder(folder)) SetFolder(AnsiFromQt(QDir::homePath()));
    if (folder_.empty()) SetFolder(std::string(1, kPathSeparator));
    name_->setFocus();
}

bool COpenImageDlg::SetFolder(const std::string& folder) {
    // The opendir probe turns down folders that exist but cannot be read, before folder_ changes.
    if (!PathIsDirectory(folder)) return false;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    ::closedir(dir);
    folder_ = folder;
    Refill();
    return true;
}

bool COpenImageDlg::Matches(const std::string& name) const {
    // currentIndex is -1 when nothing is selected, which is treated as the first type.
    const int type = std::max(0, types_->currentIndex());
    if (type >= static_cast<int>(patterns_.size()) || patterns_[type].empty()) return true;
    for (const std::string& p : patterns_[type])
        if (::fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
    return false;
}

void COpenImageDlg::Refill() {
    entries_.clear();
    if (DIR* dir = ::opendir(folder_.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            // Skips ".", ".." and hidden entries alike.
            if (name.empty() || name[0] == '.') continue;
            Entry entry;
            entry.name = name;
            entry.folder = PathIsDirectory(JoinPath(folder_, name));
            // Folders are listed whatever the type filter, so the user can always move between
            // them.
            if (!entry.folder && !Matches(name)) continue;
            entry.shown = ShownFileName(name);
            entries_.push_back(std::move(entry));
        }
        ::closedir(dir);
    }
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        // Folders sort before files. Within each group entries sort by locale-aware display text,
        // and the byte names break ties between names that display alike.
        if (a.folder != b.folder) return a.folder;
        const int c = QString::localeAwareCompare(a.shown, b.shown);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    where_->setText(ShownFileName(folder_));
    up_->setEnabled(!ParentOf(folder_).empty());
    list_->clear();
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const Entry& e : entries_) list_->addItem(new QListWidgetItem(e.folder ? folderIcon : fileIcon, e.shown));
}

void COpenImageDlg::GoUp() {
    const std::string parent = ParentOf(folder_);
    if (!parent.empty()) SetFolder(parent);
}

void COpenImageDlg::Activate(int row) {
    if (row < 0 || row >= static_cast<int>(entries_.size())) return;
    // A copy, because SetFolder below clears entries_ through Refill.
    const Entry e = entries_[row];
    const std::string path = JoinPath(folder_, e.name);
    if (e.folder) {
        SetFolder(path);
        name_->clear();
        return;
    }
    chosen_ = path;
    accept();
}

void COpenImageDlg::OnOk() {
    const QString typed = name_->text().trimmed();
    if (typed.isEmpty()) {
        Activate(list_->currentRow());
        return;
    }
    // A listed name (as shown) stands for its entry's bytes.
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].shown == typed) {
            Activate(static_cast<int>(i));
            return;
        }
    std::string bytes = AnsiFromQt(typed);
    // When the conversion gives nothing, the UTF-8 bytes of the text are used instead.
    if (bytes.empty()) bytes = typed.toStdString();
    // Names that start with the separator are used as typed; all others are joined to the current
    // folder.
    const std::string path = bytes[0] == kPathSeparator ? bytes : JoinPath(folder_, bytes);
    if (PathIsDirectory(path)) {
        char real[PATH_MAX];
        // realpath resolves ".." and links, so the folder shown and ParentOf work on a canonical
        // path; if realpath fails, the joined path is used.
        SetFolder(::realpath(path.c_str(), real) != nullptr ? std::string(real) : path);
        name_->clear();
        return;
    }
    if (PathExists(path)) {
        chosen_ = path;
        accept();
        return;
    }
    ShowMessageBox(FormatText(Tr(txt::kOpenDlgNotFound), typed.toUtf8().constData()),
                   Tr(txt::kWarning), MbIcon::Exclamation, MbButtons::Ok, this);
}

std::string COpenImageDlg::Choose(QWidget* parent, const std::string& filter) {
    QSettings settings;
    // The folder is stored as bytes rather than text, so a name that is valid in no charset comes
    // back unchanged.
    const QByteArray last = settings.value(kFolderKey).toByteArray();
    COpenImageDlg dlg(filter, last.toStdString(), parent);
    // Cancelling, or an empty choice, returns an empty string and leaves the stored folder as it
    // was.
    if (dlg.exec() != QDialog::Accepted || dlg.ChosenPath().empty()) return std::string();
    const std::string folder = FolderOf(dlg.ChosenPath());
    settings.setValue(kFolderKey, QByteArray::fromStdString(folder));
    return dlg.ChosenPath();
}

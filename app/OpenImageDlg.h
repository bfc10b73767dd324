#pragma once
// The File > Open dialog. Qt's own file dialog knows names only as text: a folder or file
// whose name is not text of the system code page (a GBK name copied from a Chinese Windows
// disk onto a UTF-8 system) shows empty or cannot be found. This dialog lists each folder's
// real entries and keeps their bytes, so that what it returns is the path the file system
// and GDAL open, as the command line does.

#include <QDialog>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// How a name of bytes is shown: as text of the system code page when it is that, else as
// GB18030 (a superset of GBK) when it is that, else with its stray bytes replaced.
QString ShownFileName(const std::string& name);

class COpenImageDlg : public QDialog {
    Q_OBJECT
public:
    struct Entry {
        std::string name;  // the bytes the file system holds
        QString shown;
        bool folder = false;
    };

    // filter: "Description|*.a;*.b;||" pairs; folder: the folder to show first (bytes),
    // the last one used or the home folder when empty.
    COpenImageDlg(const std::string& filter, const std::string& folder = std::string(),
                  QWidget* parent = nullptr);

    // Shows folder (bytes); false, with nothing changed, when it is not a readable folder.
    bool SetFolder(const std::string& folder);
    const std::string& Folder() const { return folder_; }
    // The entries listed: folders first, then the files that the chosen type matches.
    const std::vector<Entry>& Entries() const { return entries_; }
    // Opens entry `row`: a folder is entered, a file is chosen and the dialog accepted.
    void Activate(int row);
    // The file-name field, and OK: a listed name or a path typed there.
    QLineEdit* NameField() const { return name_; }
    void OnOk();
    // The file chosen (bytes); empty until the dialog is accepted with one.
    const std::string& ChosenPath() const { return chosen_; }

    // Asks for an image file; the empty text when cancelled. Remembers the folder.
    static std::string Choose(QWidget* parent, const std::string& filter);

private:
    void Refill();
    void GoUp();
    bool Matches(const std::string& name) const;

    std::string folder_;
    std::string chosen_;
    std::vector<Entry> entries_;
    std::vector<std::vector<std::string>> patterns_;  // per file type; empty: every file
    QLineEdit* where_ = nullptr;
    QPushButton* up_ = nullptr;
    QListWidget* list_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* types_ = nullptr;
};

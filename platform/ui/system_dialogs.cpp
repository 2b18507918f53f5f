/*
 * Shows Qt's modal message box, file picker and folder picker for plain request structs, and turns
 * the outcome back into an answer id or UTF-8 path strings. Each dialog takes
 * InnermostEnabledWindow() as its parent. The message box goes through two tables: one leads from
 * the button bits to Qt buttons, the other from the clicked Qt button to the id returned.
 */
#include "platform/ui/system_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "platform/ui/cancel_mode.h"
#include "platform/ui/window_record.h"

namespace {

struct ButtonSet {
  unsigned type;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton escape;
};

constexpr ButtonSet kButtonSets[] = {
    {MB_OK, QMessageBox::Ok, QMessageBox::Ok},
    {MB_OKCANCEL, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel},
    {MB_YESNOCANCEL, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel},
    {MB_YESNO, QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
    {MB_RETRYCANCEL, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Cancel},
};

struct Answer {
  QMessageBox::StandardButton button;
  int id;
};

constexpr Answer kAnswers[] = {{QMessageBox::Ok, IDOK},   {QMessageBox::Cancel, IDCANCEL},
                               {QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO},
                               {QMessageBox::Retry, IDRETRY}};

QMessageBox::Icon IconOf(unsigned type) {
  // The icon is one value held in bits 4 to 7, not a set of flags, so it is masked out and
  // compared whole.
  switch (type & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

int ShowMessageBoxDialog(const MessageBoxRequest& request) {
  CancelModeOfFocus();
  // The first row doubles as the default: button bits that match no row give a box with OK alone.
  const ButtonSet* set = &kButtonSets[0];
  for (const ButtonSet& s : kButtonSets) {
    if (s.type == (request.type & MB_BUTTONMASK)) set = &s;
  }
  QMessageBox box(IconOf(request.type), QString::fromStdString(request.caption),
                  QString::fromStdString(request.text), set->buttons, InnermostEnabledWindow());
  // Escape or closing the box counts as this button, so a Yes/No box closed that way returns IDNO
  // although it has no Cancel.
  box.setEscapeButton(set->escape);
  const auto chosen = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const Answer& a : kAnswers) {
    if (a.button == chosen) return a.id;
  }
  return NegativeAnswer(request.type);
}

// Patterns *.wmv and *.asf turn "WMV files" into "WMV files (*.wmv *.asf)". A description is cut
// at its first parenthesis, and the parsed patterns are put in its place.
std::string QtNameFilter(const std::string& filter) {
  QStringList filters;
  for (const FileFilter& f : ParseFileFilter(filter)) {
    QStringList patterns;
    for (const std::string& p : f.patterns) patterns << QString::fromStdString(p);
    QString description = QString::fromStdString(f.description);
    // Qt reads the patterns from the parentheses; keep a description that has
    // its own and add them when it has none.
    if (!description.contains('(')) description += " (" + patterns.join(' ') + ")";
    else description = description.left(description.indexOf('(')).trimmed() + " (" + patterns.join(' ') + ")";
    filters << description;
  }
  return filters.join(";;").toStdString();
}

// Paths are appended and the result tells whether the vector is non-empty, so the caller passes an
// empty one for false to mean cancelled.
bool ShowFilePickerDialog(const FilePickerRequest& request, std::vector<std::string>& paths) {
  QWidget* parent = InnermostEnabledWindow();
  const QString title = QString::fromStdString(request.title);
  const QString filter = QString::fromStdString(QtNameFilter(request.filter));
  const QString initial = QString::fromStdString(request.initialName);
  QStringList chosen;
  if (!request.open) {
    chosen << QFileDialog::getSaveFileName(parent, title, initial, filter);
  } else if (request.multipleSelection) {
    chosen = QFileDialog::getOpenFileNames(parent, title, initial, filter);
  } else {
    chosen << QFileDialog::getOpenFileName(parent, title, initial, filter);
  }
  for (const QString& path : chosen) {
    // Qt's single-file calls return an empty string on cancel, which must not count as a path.
    if (!path.isEmpty()) paths.push_back(path.toStdString());
  }
  return !paths.empty();
}

// On cancel the folder is overwritten with an empty string.
bool ShowFolderPickerDialog(const FolderPickerRequest& request, std::string& folder) {
  folder = QFileDialog::getExistingDirectory(InnermostEnabledWindow(), QString::fromStdString(request.title),
                                             QString::fromStdString(request.initialFolder),
                                             QFileDialog::ShowDirsOnly)
               .toStdString();
  return !folder.empty();
}

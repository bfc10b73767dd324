#pragma once
// Pieces shared by the two entry dialogs: their edit fields, the reading of the fields on OK
// and the warning that keeps a dialog open.

#include <initializer_list>
#include <string>

class QDialog;
class QLineEdit;
class QString;
class QRect;
class QWidget;

// A single-line edit field named "edit<id>" after its control id.
QLineEdit* MakeEditField(QWidget* parent, int id, const QRect& rect);

// The buttons "确定" (the default, accepting) and "取消" (rejecting) at the given places.
void MakeOkCancelButtons(QDialog* dialog, const QRect& ok, const QRect& cancel);

// The texts of the fields in order, without leading and trailing white space, into texts
// (room for one per field). False when any of them is empty.
bool TakeTrimmedTexts(std::initializer_list<const QLineEdit*> fields, std::string* texts);

// A coordinate as the dialogs and the control-point table show it: three decimals.
QString Fixed3Text(double value);

// The warning box of an entry dialog: "Warning", an exclamation icon and OK.
void WarnFromDialog(QWidget* dialog, const char* text);

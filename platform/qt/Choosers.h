#pragma once
// The file-open dialog and the folder chooser. Both return a path in the system code page,
// or the empty text when the user cancels.

#include <QString>
#include <string>

class QWidget;

// "Description|*.a;*.b;||" (pairs of description and patterns) as Qt's name filters
// "Description (*.a *.A *.b *.B)"; patterns are matched in either case.
QString QtFilterFromPairs(const std::string& filter);

std::string ChooseOpenFile(QWidget* parent, const std::string& filter);
std::string ChooseFolder(QWidget* parent, const std::string& title);

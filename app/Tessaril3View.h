#pragma once
// The map view: the main window's client area. It takes the map commands, the mouse, the
// cursor and the size changes and hands them to the map manager and its mouse tool listener;
// it draws through the map drawing.

#include <QCursor>
#include <cstdint>
#include <functional>
#include <string>

#include "mapview/Viewport.h"
#include "mapview/ui/MapDrawing.h"
#include "mapview/ui/MapWindow.h"

class CMainFrame;
class CMapManage;

class CTessaril3View : public CMapWindow {
    Q_OBJECT
public:
    // Registers itself as the map manager's view and connects its drawing.
    CTessaril3View(CMainFrame& frame, CMapManage& manager, QWidget* parent = nullptr);
    ~CTessaril3View() override;

    // Runs a map command; false when id is not one of the view's.
    bool OnCommand(uint32_t id);
    // The cursor of the current tool mode (what a cursor request sets).
    void OnSetCursor();

    // The open command's file dialog; returns the chosen path or the empty text. Replaceable
    // where no one can answer a dialog.
    std::function<std::string()> chooseImageFile;
    // The folder chooser of Export GCP, given its title; the empty text when cancelled.
    std::function<std::string(const std::string& title)> chooseFolder;

    // File > Export: the export dialog, modal.
    void OnFileExport();
    // File > Export GCP: writes the GCP file into a folder the user chooses.
    void OnExportGcp();

    // Mouse-key flags of a message: 1 left, 2 right, 4 Shift, 8 Ctrl, 16 middle button.
    static uint32_t KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    void OnFileOpen();
    void SelectTool(int32_t toolMode, bool clearListener);
    // The coordinate texts of the info bar, the listener and the cursor for a move to (x, y).
    void OnMouseMove(int32_t x, int32_t y, uint32_t keyFlags);
    // The cursor of a move: onImage when the pointer is over a pixel of the image.
    void SetMoveCursor(bool onImage);
    // The cursor of a tool mode; pick is the one the pick tool shows.
    const QCursor& ToolCursor(int32_t toolMode, const QCursor& pick) const;
    // Picking a control point on a press of the pick tool.
    void PickPoint(int32_t x, int32_t y);
    MouseEvent MakeEvent(int32_t x, int32_t y, uint32_t keyFlags) const;

    CMainFrame& frame_;
    QCursor handCursor_;
    QCursor pickCursor_;
    QCursor crossCursor_;
    QCursor arrowCursor_;
    int wheelRemainder_ = 0;
};

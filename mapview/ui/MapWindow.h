#pragma once
// The window the map is drawn in: a surface window that registers itself as the map manager's
// view, paints through the map drawing, and moves the map from the keyboard (+ and - zoom
// about the centre, the arrow keys pan by a quarter of the view).

#include <memory>

#include "platform/qt/SurfaceWidget.h"

class CMapDrawing;
class CMapManage;

class CMapWindow : public CSurfaceWidget {
    Q_OBJECT
public:
    CMapWindow(CMapManage& manager, QWidget* parent = nullptr);
    ~CMapWindow() override;

    CMapDrawing& Drawing() { return *drawing_; }
    // The navigation of a key; false when the key has none (or no image is loaded).
    bool NavigateByKey(int key);

protected:
    void OnPaint() override;
    void keyPressEvent(QKeyEvent* event) override;

    CMapManage& manager_;

private:
    std::unique_ptr<CMapDrawing> drawing_;
};

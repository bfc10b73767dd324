/*
 * Connects the map view widget to the map manager. Commands choose a tool or call the manager, and
 * mouse presses, releases and moves become MouseEvents for the tool registry's active listener.
 * Moves also fill the frame's pixel and survey panes and set the cursor by tool, and the wheel
 * zooms in whole notches about the pointer. Presses, releases and the wheel do nothing until an
 * image is loaded.
 */
#include "app/Tessaril3View.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <cstdio>

#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/OpenImageDlg.h"
#include "georef/ui/ControlPointCommands.h"
#include "mapview/MapManage.h"
#include "platform/TextTable.h"
#include "platform/qt/Choosers.h"
#include "res/Artwork.h"

namespace {
// The same bit that KeyFlags sets for the left button.
constexpr uint32_t kLeftButtonFlag = 0x0001;
constexpr int kWheelStep = 120;  // one notch of a wheel

template <typename... Args>
QString Format(const TextPair& pair, Args... args) {
    // Texts longer than 255 bytes are cut off by snprintf; Tr(pair) is the format, so args must
    // match its conversions.
    char buf[256];
    std::snprintf(buf, sizeof buf, Tr(pair), args...);
    return QString::fromUtf8(buf);
}

QPoint PointOf(const QMouseEvent* e) { return e->position().toPoint(); }
}  // namespace

CTessaril3View::CTessaril3View(CMainFrame& frame, CMapManage& manager, QWidget* parent)
    : CMapWindow(manager, parent),
      frame_(frame),
      handCursor_(HandCursor()),
      pickCursor_(PickCursor()),
      crossCursor_(Qt::CrossCursor),
      arrowCursor_(Qt::ArrowCursor) {
    setObjectName("mapView");
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    chooseImageFile = [this] { return COpenImageDlg::Choose(this, Tr(txt::kOpenFilter)); };
    chooseFolder = [this](const std::string& title) { return ChooseFolder(this, title); };
    // Starts with the cursor of whatever tool mode the registry already holds.
    OnSetCursor();
}

CTessaril3View::~CTessaril3View() = default;

uint32_t CTessaril3View::KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    uint32_t f = 0;
    if (buttons & Qt::LeftButton) f |= 0x0001;
    if (buttons & Qt::RightButton) f |= 0x0002;
    if (modifiers & Qt::ShiftModifier) f |= 0x0004;
    if (modifiers & Qt::ControlModifier) f |= 0x0008;
    if (buttons & Qt::MiddleButton) f |= 0x0010;
    return f;
}

MouseEvent CTessaril3View::MakeEvent(int32_t x, int32_t y, uint32_t keyFlags) const {
    MouseEvent e;
    e.x = x;
    e.y = y;
    e.keyFlags = keyFlags;
    // Each event carries the tool mode current when it is made, so a listener sees a mode change
    // on its next event.
    e.toolMode = manager_.toolRegistry->toolMode;
    e.manager = &manager_;
    return e;
}

bool CTessaril3View::OnCommand(uint32_t id) {
    // The tool commands: the mode they choose and whether they end the current gesture and
    // measurement (picking keeps the measurement).
    struct ToolCommand {
        uint32_t id;
        int32_t mode;
        bool clear;
    };
    static constexpr ToolCommand kTools[] = {{ID_MAP_ZOOM_IN, ToolZoomIn, true},
                                             {ID_MAP_ZOOM_OUT, ToolZoomOut, true},
                                             {ID_MAP_PAN, ToolPan, true},
                                             {ID_PICK_POINT, ToolPickPoint, false},
                                             {ID_MEASURE, ToolMeasure, true}};
    for (const ToolCommand& t : kTools) {
        if (t.id != id) continue;
        SelectTool(t.mode, t.clear);
        if (id == ID_MEASURE) Invalidate();  // wipes the last measurement's drawing
        return true;
    }
    switch (id) {
        case ID_FILE_OPEN:
            OnFileOpen();
            return true;
        case ID_MAP_FULL_EXTENT:
            manager_.FullExtent();
            return true;
        case ID_MAP_ONE_TO_ONE:
            manager_.ZoomToOneToOne();
            return true;
        case ID_BOUNDARY:
            // Without a correction pane the command does nothing but still counts as handled.
            if (CCorrectDlg* pane = frame_.CorrectPane()) RunBoundaryCommand(manager_, *pane);
            return true;
        case ID_FILE_EXPORT:
            OnFileExport();
            return true;
        case ID_EXPORT_GCP:
            OnExportGcp();
            return true;
        default:
            return false;
    }
}

void CTessaril3View::OnFileOpen() {
    const std::string path = chooseImageFile ? chooseImageFile() : std::string();
    // A file that cannot be opened leaves no message.
    if (!path.empty()) frame_.OpenImage(path);
}

void CTessaril3View::SelectTool(int32_t toolMode, bool clearListener) {
    ToolRegistry& reg = *manager_.toolRegistry;
    // Hands the mouse back to the tool listener, whichever listener held it before.
    reg.activeListenerKey = kToolListenerKey;
    reg.toolMode = toolMode;
    if (clearListener) {
        if (IMouseListener* l = reg.ActiveListener()) l->Clear();
    }
    OnSetCursor();
}

// Returns a reference to a member cursor or to pick, so pick must stay alive until setCursor has
// used it; unknown modes get the arrow.
const QCursor& CTessaril3View::ToolCursor(int32_t toolMode, const QCursor& pick) const {
    switch (toolMode) {
        case ToolPickPoint:
            return pick;
        case ToolZoomIn:
        case ToolZoomOut:
        case ToolMeasure:
            return crossCursor_;
        case ToolPan:
            return handCursor_;
        default:
            return arrowCursor_;
    }
}

void CTessaril3View::OnSetCursor() {
    if (manager_.toolRegistry) setCursor(ToolCursor(manager_.toolRegistry->toolMode, pickCursor_));
}

void CTessaril3View::mousePressEvent(QMouseEvent* e) {
    if (!manager_.IsImageLoaded()) return;
    const QPoint p = PointOf(e);
    IMouseListener* listener = manager_.toolRegistry->ActiveListener();
    if (e->button() == Qt::LeftButton) {
        const uint32_t flags = KeyFlags(e->buttons(), e->modifiers());
        if (listener) listener->OnLButtonDown(MakeEvent(p.x(), p.y(), flags));
        // The listener sees the press before the pick, and the pick happens only in pick mode,
        // even when there is no listener.
        if (manager_.toolRegistry->toolMode == ToolPickPoint) PickPoint(p.x(), p.y());
    } else if (e->button() == Qt::RightButton) {
        if (listener) listener->Clear();
        Invalidate();
    }
}

void CTessaril3View::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !manager_.IsImageLoaded()) return;
    const uint32_t flags = KeyFlags(e->buttons(), e->modifiers());
    // At a release, buttons() no longer lists the released button, so a set left bit means left is
    // still reported down, and the release is not passed on.
    if (flags & kLeftButtonFlag) return;
    const QPoint p = PointOf(e);
    if (IMouseListener* listener = manager_.toolRegistry->ActiveListener())
        listener->OnLButtonUp(MakeEvent(p.x(), p.y(), flags));
}

void CTessaril3View::mouseMoveEvent(QMouseEvent* e) {
    // Every move first asks for the tool's cursor; the move may then refine it.
    OnSetCursor();
    const QPoint p = PointOf(e);
    OnMouseMove(p.x(), p.y(), KeyFlags(e->buttons(), e->modifiers()));
}

void CTessaril3View::OnMouseMove(int32_t x, int32_t y, uint32_t keyFlags) {
    if (!manager_.IsImageLoaded()) {
        // Pane 3 shows the survey coordinate and pane 2 the pixel; without an image both show
        // their empty texts.
        frame_.SetPaneText(3, QString::fromUtf8(Tr(txt::kSurveyEmpty)));
        frame_.SetPaneText(2, QString::fromUtf8(Tr(txt::kPixelEmpty)));
        return;
    }
    const PointerPlace place = manager_.PlaceAt(x, y);
    // Survey coordinates show only once the image is corrected; the pixel position shows either
    // way.
    if (place.corrected)
        frame_.SetPaneText(3, Format(txt::kSurveyFmt, place.survey.x, place.survey.y));
    else
        frame_.SetPaneText(3, QString::fromUtf8(Tr(txt::kSurveyNone)));
    frame_.SetPaneText(2, Format(txt::kPixelFmt, place.pixelX, place.pixelY));
    if (IMouseListener* listener = manager_.toolRegistry->ActiveListener()) {
        listener->OnMouseMove(MakeEvent(x, y, keyFlags));
        // The move cursor is refined only when a listener exists; otherwise the tool cursor set at
        // the start of the move stays.
        SetMoveCursor(place.onImage);
    }
}

void CTessaril3View::SetMoveCursor(bool onImage) {
    if (!onImage) {
        setCursor(arrowCursor_);
        return;
    }
    // Over the image the pick tool shows where a pick would land, unless picking is off.
    const bool pickable = manager_.PickingAllowed();
    // Only the pick mode uses the pickable choice, showing the arrow when picking is off; pan
    // keeps the hand, and the zoom and measure modes keep the cross.
    setCursor(ToolCursor(manager_.toolRegistry->toolMode, pickable ? crossCursor_ : arrowCursor_));
}

void CTessaril3View::PickPoint(int32_t x, int32_t y) {
    if (CCorrectDlg* pane = frame_.CorrectPane()) PickControlPoint(manager_, *pane, x, y);
}

void CTessaril3View::wheelEvent(QWheelEvent* e) {
    // Not in the middle of a drag: the gesture's rubber band or shifted map would be left
    // behind on a view that changed under it.
    if (!manager_.IsImageLoaded() || e->buttons() != Qt::NoButton) return;
    // A notch up zooms in by the click factor about the pointer, a notch down zooms out.
    wheelRemainder_ += e->angleDelta().y();
    const QPoint p = e->position().toPoint();
    // The remainder survives between events: a wheel sending 40 per event zooms once on the third
    // event, a single 240 zooms twice, and 80 then -80 cancel out.
    while (wheelRemainder_ >= kWheelStep) {
        wheelRemainder_ -= kWheelStep;
        // Both corners at the pointer make the zoom a click there rather than a box.
        manager_.ZoomIn(p.x(), p.y(), p.x(), p.y());
    }
    while (wheelRemainder_ <= -kWheelStep) {
        wheelRemainder_ += kWheelStep;
        manager_.ZoomOut(p.x(), p.y(), p.x(), p.y());
    }
    e->accept();
}

void CTessaril3View::resizeEvent(QResizeEvent* e) {
    CMapWindow::resizeEvent(e);
    // The manager's client rectangle follows the widget size, starting at the origin.
    manager_.Resize(ClientRect{0, 0, width(), height()});
}

void CTessaril3View::enterEvent(QEnterEvent* e) {
    CMapWindow::enterEvent(e);
    OnSetCursor();
}

#pragma once
// Drawing on a surface with the habits the map code was written for: lines that leave out
// their end point, rectangles whose right and bottom edges are exclusive, the NOT-XOR pen
// under which drawing a figure twice restores the pixels, block and stretched copies, and
// text in a box. Surfaces are 32-bit images (QImage::Format_RGB32).

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <functional>
#include <memory>

enum class PenStyle { Solid, Dot };

// A memory surface of w x h pixels; a null image when it cannot be had.
QImage MakeMemorySurface(int w, int h);

// A font of the default face whose line height is at most cellHeight pixels.
QFont CellHeightFont(int cellHeight);

class CDrawContext {
public:
    // Draws on target; onEnd runs when the context ends (the window surface uses it to ask
    // for a screen update).
    explicit CDrawContext(QImage& target, std::function<void()> onEnd = {});
    ~CDrawContext();
    CDrawContext(CDrawContext&&) noexcept;
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;
    CDrawContext& operator=(CDrawContext&&) = delete;

    bool IsValid() const { return painter_ != nullptr && painter_->isActive(); }
    QPainter& Painter() { return *painter_; }

    void FillRect(const QRect& rect, const QColor& colour);
    void SetPen(PenStyle style, int width, const QColor& colour);
    void SetHollowBrush();
    // Pixels become NOT(pen XOR pixel) while on.
    void SetNotXorPen(bool on);
    // Gaps of dotted lines and text backgrounds leave the pixels below alone.
    void SetTransparentBackground();

    void MoveTo(int x, int y);
    // Line from the current position to (x, y), which is not drawn; (x, y) becomes current.
    void LineTo(int x, int y);
    // Outline with the pen, inside with the brush: columns left..right-1, rows top..bottom-1.
    void Rectangle(int left, int top, int right, int bottom);

    // Text from the box's top-left corner, one line per line break, clipped to the box.
    void DrawTextInBox(const QString& text, const QRect& box, const QFont& font,
                       const QColor& colour);

    // Pixel copies. The stretched one replicates or drops pixels, never blends them.
    void BlockCopy(int x, int y, int w, int h, const QImage& source, int sx, int sy);
    void StretchCopy(int x, int y, int w, int h, const QImage& source, int sx, int sy, int sw,
                     int sh);

private:
    QImage* target_;
    std::unique_ptr<QPainter> painter_;
    std::function<void()> onEnd_;
    QPoint current_;
};
